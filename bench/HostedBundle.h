#pragma once

// The built VST3 bundle hosted as a DAW hosts it, switched on and set up as the product benchmarks
// play the product: loaded through JUCE's VST3 hosting, with its audio processor also called
// directly. "Enabled" never reaches the host, so the bundle is switched on by a note learnt for it
// in the product's settings file (in the program's own settings folder).

#include "BenchPlayHead.h"
#include "ProductTiming.h"

#include "frame/PlovixProcessor.h"
#include "plugin/ProcessServices.h"
#include "frame/PluginSettingsFile.h"
#include "parameters/MidiParam.h"
#include "parameters/ParameterLearners.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

namespace HostedBundle
{
using namespace ProductTiming;

constexpr int enableNote = 100;

// Writes a settings file with a note learnt for "Enabled" (into the benchmarks' own temporary
// home, see BenchMain.cpp).
inline void learnEnableNote()
{
    const auto file = PluginSettingsFile::fileFor ("Plovix");

    juce::ValueTree settings ("settings");
    settings.setProperty ("pluginName", "Plovix", nullptr);
    MidiLearner learner;
    learner.setIdentifier ("intPlugEnabled");
    learner.loadMappings (settings.getOrCreateChildWithName ("intPlugEnabled", nullptr));
    learner.addMapping (MidiMapEntry (juce::MidiMessage::noteOn (1, enableNote, (juce::uint8) 127)));

    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    settings.writeToStream (out);
}

inline std::unique_ptr<juce::AudioPluginInstance> loadBundle (int blockSize, const juce::String& bundlePath = PLOVIX_BENCH_VST3_BUNDLE)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath);
    juce::String error;
    return types.isEmpty() ? nullptr : format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
}

// Whether the bundle's block (a) is not silent and its first channel within 1e-3 of the product's.
inline bool playTheSame (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getMagnitude (0, 0, a.getNumSamples()) == 0.0f)
        return false;
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (std::abs (a.getSample (0, i) - b.getSample (0, i)) > 1.0e-3f)
            return false;
    return true;
}

// Plays a hit through the bundle, with the note that switches it on, until accepts (what it
// played, the hit) is true or patienceMs have gone; the message loop runs between tries.
// Whether it was accepted.
template <class Accepts>
bool playHitsUntil (juce::AudioPluginInstance& hosted, int blockSize, Accepts&& accepts, juce::uint32 patienceMs = 5000)
{
    const auto hit = makeDrumLoop (blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto deadline = juce::Time::getMillisecondCounter() + patienceMs;
    do
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        block.makeCopyOf (hit, true);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, enableNote, (juce::uint8) 127), 0);
        hosted.processBlock (block, midi);
        if (accepts (block, hit))
            return true;
    } while (juce::Time::getMillisecondCounter() < deadline);
    return false;
}

// The product in-process and the bundle, both switched on with the settings of the drum-loop
// benchmark; the in-process product gives the host values the bundle's parameters take. Each
// settings load gets patienceMs (a run under an instrumenting tool is many times slower).
inline void prepare (PlovixProcessor& product, juce::AudioPluginInstance& hosted, BenchPlayHead& playHead, int blockSize,
                     juce::uint32 patienceMs = 5000)
{
    for (auto* processor : { (juce::AudioProcessor*) &product, (juce::AudioProcessor*) &hosted })
    {
        processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        processor->setPlayHead (&playHead);
    }
    product.getBuiltIns().getEnabled().setRealValue (1.0f);

    for (const auto& [index, value] : productSettings)
    {
        product.getParam (index)->setRealValue (value);
        hosted.getParameters()[index]->setValueNotifyingHost (product.getParam (index)->getValue());
    }
    // Settle both settings loads, which keep the output silent while they run.
    const auto loaded = juce::Time::getMillisecondCounter() + patienceMs / 5;
    while (product.getLoadSave().isBusy() && juce::Time::getMillisecondCounter() < loaded)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    // The host hands the settings to the bundle through its message loop, and the bundle loads its
    // own settings (the learnt note among them) on a thread of its own, silent meanwhile. Neither
    // can be asked about, so both play a hit, with the note for the bundle, until they play the
    // same. A bundle that never gets there shows in out_diff.
    juce::AudioBuffer<float> productBlock (2, blockSize);
    juce::MidiBuffer none;
    playHitsUntil (hosted, blockSize, [&] (const juce::AudioBuffer<float>& played, const juce::AudioBuffer<float>& hit) {
        productBlock.makeCopyOf (hit, true);
        product.processBlock (productBlock, none);
        return playTheSame (played, productBlock);
    }, patienceMs);
}

// Calls the bundle's audio processor the way a DAW does, on the instance JUCE's host prepared.
class DirectProcess
{
public:
    explicit DirectProcess (juce::AudioPluginInstance& hosted)
    {
        struct FindComponent : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } find;
        hosted.getExtensions (find);

        if (find.component != nullptr)
            find.component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor);

        context.sampleRate = sampleRate;
        context.tempo = 120.0;
        context.timeSigNumerator = context.timeSigDenominator = 4;
        context.state = Steinberg::Vst::ProcessContext::kPlaying | Steinberg::Vst::ProcessContext::kTempoValid
                        | Steinberg::Vst::ProcessContext::kTimeSigValid;

        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        data.processContext = &context;
        input.numChannels = output.numChannels = 2;
    }

    ~DirectProcess()
    {
        if (processor != nullptr)
            processor->release();
    }

    bool isValid() const noexcept { return processor != nullptr; }

    // In place, as JUCE's host passes the same channels in and out.
    void process (juce::AudioBuffer<float>& block) noexcept
    {
        auto* channels = block.getArrayOfWritePointers();
        input.channelBuffers32 = output.channelBuffers32 = const_cast<float**> (channels);
        data.numSamples = block.getNumSamples();
        processor->process (data);
        context.projectTimeSamples += block.getNumSamples();
    }

private:
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::ProcessData data;
    Steinberg::Vst::AudioBusBuffers input, output;
    Steinberg::Vst::ProcessContext context {};
};

} // namespace HostedBundle
