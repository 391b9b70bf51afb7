// Cost per stereo frame of the built VST3 bundle, loaded through JUCE's VST3 hosting as a DAW
// would, with the same settings and drum loop as ProductPerStereoFrame, beside the bare biquad
// and the product in-process in the same run:
//   hosted_ns    the bundle's processBlock, JUCE's VST3 wrapper included,
//   inproc_ns    the product's own processBlock in this process,
//   wrapper_ns   hosted_ns - inproc_ns: what the wrapper adds per frame,
//   hosted_x     hosted_ns over biquad_ns,
//   direct_ns    the bundle's VST3 process() called directly, as a DAW calls it: one prepared
//                process data per block, no parameter changes and no events. JUCE's own host
//                (hosted_ns) also goes through every parameter the bundle exposes each block,
//                the controller parameters that carry MIDI to the plug-in among them, which is
//                that host's cost and not the bundle's,
//   direct_x     direct_ns over biquad_ns.
// HostedBlockSizeCost calls the bundle's process() directly with 64- and 512-sample blocks in
// alternating rounds and gives the ratio of their costs per frame (x64_over_512).
// "Enabled" never reaches the host, so the bundle is switched on by a note learnt for it in the
// product's settings file, written into the benchmarks' temporary home.
// Runs for real time, as the product benchmarks do (the timed blocks are on a thread of their own).

#include <benchmark/benchmark.h>

#include "BenchPlayHead.h"
#include "ProductTiming.h"

#include "frame/PlovixProcessor.h"
#include "parameters/MidiParam.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <thread>

namespace
{
using namespace ProductTiming;

constexpr int enableNote = 100;

// Writes a settings file with a note learnt for "Enabled" (into the benchmarks' own temporary
// home, see BenchMain.cpp).
void learnEnableNote()
{
    const auto file = PluginSettingsFile::fileFor ("Plovix");

    juce::ValueTree settings ("settings");
    settings.setProperty ("pluginName", "Plovix", nullptr);
    MidiParam learner ("intPlugEnabled", { 0.0f, 1.0f });
    learner.getLearner().loadMappings (settings.getOrCreateChildWithName ("intPlugEnabled", nullptr));
    learner.getLearner().addMapping (MidiMapEntry (juce::MidiMessage::noteOn (1, enableNote, (juce::uint8) 127)));

    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    settings.writeToStream (out);
}

std::unique_ptr<juce::AudioPluginInstance> loadBundle (int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, PLOVIX_BENCH_VST3_BUNDLE);
    juce::String error;
    return types.isEmpty() ? nullptr : format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
}

// Whether the bundle's block (a) is not silent and its first channel within 1e-3 of the product's.
bool playTheSame (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getMagnitude (0, 0, a.getNumSamples()) == 0.0f)
        return false;
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (std::abs (a.getSample (0, i) - b.getSample (0, i)) > 1.0e-3f)
            return false;
    return true;
}

// Plays a hit through the bundle, with the note that switches it on, until accepts (what it
// played, the hit) is true or five seconds have gone; the message loop runs between tries.
// Whether it was accepted.
template <class Accepts>
bool playHitsUntil (juce::AudioPluginInstance& hosted, int blockSize, Accepts&& accepts)
{
    const auto hit = makeDrumLoop (blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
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
// benchmark; the in-process product gives the host values the bundle's parameters take.
void prepare (PlovixProcessor& product, juce::AudioPluginInstance& hosted, BenchPlayHead& playHead, int blockSize)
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
    for (int i = 0; i < 100 && product.getLoadSave().isBusy(); ++i)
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
    });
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

void HostedProductPerStereoFrame (benchmark::State& benchState)
{
    const int blockSize = (int) benchState.range (0);
    learnEnableNote();
    auto hosted = loadBundle (blockSize);
    if (hosted == nullptr)
    {
        benchState.SkipWithError ("the built VST3 bundle did not load");
        return;
    }

    PlovixProcessor product;
    BenchPlayHead playHead;
    prepare (product, *hosted, playHead, blockSize);
    Biquad biquad;
    prepareBiquad (biquad);

    const auto loop = makeDrumLoop (framesPerRound);
    juce::AudioBuffer<float> work (2, framesPerRound);
    juce::MidiBuffer midi;

    DirectProcess direct (*hosted);
    if (! direct.isValid())
    {
        benchState.SkipWithError ("the bundle has no VST3 audio processor");
        return;
    }

    Clock::duration hostedTime {}, directTime {}, productTime {}, biquadTime {};
    std::int64_t frames = 0, hostedFrames = 0, directFrames = 0;
    juce::AudioBuffer<float> hostedOut (2, framesPerRound);
    float outputDifference = 0.0f;

    for (auto _ : benchState)
    {
        // The bundle plays each round once, through JUCE's host and directly in turn, so it
        // stays in step with the product in-process.
        if (hostedFrames <= directFrames)
        {
            hostedTime += timeBlocks (loop, work, blockSize, [&] (juce::AudioBuffer<float>& block) { hosted->processBlock (block, midi); });
            hostedFrames += framesPerRound;
        }
        else
        {
            directTime += timeBlocks (loop, work, blockSize, [&] (juce::AudioBuffer<float>& block) { direct.process (block); });
            directFrames += framesPerRound;
        }
        hostedOut.makeCopyOf (work, true);
        productTime += timeBlocks (loop, work, blockSize, [&] (juce::AudioBuffer<float>& block) { product.processBlock (block, midi); });
        // Untimed: the largest difference between the two outputs of this round.
        outputDifference = 0.0f;
        for (int i = 0; i < framesPerRound; ++i)
            outputDifference = juce::jmax (outputDifference, std::abs (hostedOut.getSample (0, i) - work.getSample (0, i)));
        biquadTime += timeBlocks (loop, work, blockSize, [&] (juce::AudioBuffer<float>& block) {
            biquad.process (block.getNumSamples(), block.getArrayOfWritePointers());
        });
        frames += framesPerRound;
    }

    const auto biquadNs = juce::jmax (1.0e-9, nsPerFrame (biquadTime, frames));
    benchState.counters["hosted_ns"] = nsPerFrame (hostedTime, hostedFrames);
    benchState.counters["inproc_ns"] = nsPerFrame (productTime, frames);
    benchState.counters["wrapper_ns"] = nsPerFrame (hostedTime, hostedFrames) - nsPerFrame (productTime, frames);
    benchState.counters["biquad_ns"] = biquadNs;
    benchState.counters["hosted_x"] = nsPerFrame (hostedTime, hostedFrames) / biquadNs;
    benchState.counters["direct_ns"] = nsPerFrame (directTime, directFrames);
    benchState.counters["direct_x"] = nsPerFrame (directTime, directFrames) / biquadNs;
    // Near 0 when the bundle plays what the product in-process plays, so it really was switched on.
    benchState.counters["out_diff"] = outputDifference;
    benchState.SetItemsProcessed (frames);

    hosted->releaseResources();
    product.releaseResources();
}

// One bundle instance prepared for a block size, with the product in-process that set it up.
struct BundleAtBlockSize
{
    explicit BundleAtBlockSize (int size) : blockSize (size), hosted (loadBundle (size)) {}

    // Whether it plays, switched on, through its VST3 audio processor. Switched on, it filters a
    // hit; off, it passes the hit as it is, and while its settings load it is silent. (Its output
    // may differ from the product's in-process when one of them came on a hit later.)
    bool setUp (BenchPlayHead& playHead)
    {
        if (hosted == nullptr)
            return false;
        prepare (product, *hosted, playHead, blockSize);

        const bool filters = playHitsUntil (*hosted, blockSize, [] (juce::AudioBuffer<float>& played, const juce::AudioBuffer<float>& hit) {
            played.addFrom (0, 0, hit, 0, 0, played.getNumSamples(), -1.0f);
            return played.getMagnitude (0, 0, played.getNumSamples()) > 1.0e-2f;
        });
        direct = std::make_unique<DirectProcess> (*hosted);
        return filters && direct->isValid();
    }

    const int blockSize;
    std::unique_ptr<juce::AudioPluginInstance> hosted;
    PlovixProcessor product;
    std::unique_ptr<DirectProcess> direct;
};

// The bundle's VST3 process() with 64- and 512-sample blocks in alternating rounds, as
// ProductBlockSizeCost does in-process: x64_over_512 is what a frame costs through the VST3 in
// 64-sample blocks over what it costs in 512-sample ones, the wrapper's share included.
void HostedBlockSizeCost (benchmark::State& benchState)
{
    learnEnableNote();
    BenchPlayHead playHead;
    BundleAtBlockSize small (64), large (512);
    if (! small.setUp (playHead) || ! large.setUp (playHead))
    {
        benchState.SkipWithError ("the built VST3 bundle did not load or switch on");
        return;
    }

    const auto loop = makeDrumLoop (framesPerRound);
    juce::AudioBuffer<float> work (2, framesPerRound);

    compareBlockSizes (benchState, [&] (int blockSize) {
        auto& bundle = blockSize == 64 ? small : large;
        return timeBlocks (loop, work, blockSize, [&] (juce::AudioBuffer<float>& block) { bundle.direct->process (block); });
    }, "direct_");

    for (auto* bundle : { &small, &large })
    {
        bundle->hosted->releaseResources();
        bundle->product.releaseResources();
    }
}
} // namespace

BENCHMARK (HostedProductPerStereoFrame)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond)->MinTime (1.0)->UseRealTime();
BENCHMARK (HostedBlockSizeCost)->Unit (benchmark::kMillisecond)->MinTime (2.0)->UseRealTime();
