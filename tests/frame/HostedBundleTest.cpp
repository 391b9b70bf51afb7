// Loads the built VST3 bundle through JUCE's VST3 hosting, as a DAW would.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/InternalPlugin.h"
#include "parameters/MidiParam.h"
#include "support/TestHelpers.h"

namespace
{
juce::File bundle() { return juce::File (PLOVIX_TEST_VST3_BUNDLE); }

std::unique_ptr<juce::AudioPluginInstance> loadBundle (double sampleRate = 48000.0, int blockSize = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle().getFullPathName());
    if (types.isEmpty())
        return {};
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

// Prepared as a host does before playing: stereo, 48 kHz, 512-sample blocks, with a transport.
void prepare (juce::AudioPluginInstance& plugin, juce::AudioPlayHead& playHead)
{
    plugin.setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);
    plugin.setPlayHead (&playHead);
}

// The product's parameters as a host lists them, without the ones the VST3 wrapper adds itself
// (bypass, and the hidden per-channel MIDI controller parameters).
juce::Array<juce::AudioProcessorParameter*> productParameters (juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* p : plugin.getParameters())
        if (p != plugin.getBypassParameter() && ! p->getName (64).startsWith ("MIDI CC "))
            result.add (p);
    return result;
}

// The per-plug-in settings file a user leaves after learning a note for "Enabled". Written
// before the bundle loads, in the configuration folder the test process and the bundle share.
void learnNoteForEnabled (int note)
{
    juce::ValueTree settings ("settings");
    settings.setProperty ("pluginName", "Plovix", nullptr);
    MidiParam learner ("intPlugEnabled", { 0.0f, 1.0f });
    learner.loadMappings (settings.getOrCreateChildWithName ("intPlugEnabled", nullptr));
    learner.addMapping (MidiMapEntry (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127)));

    const auto file = InternalPlugin::getSettingsFile ("Plovix");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    settings.writeToStream (out);
}
} // namespace

TEST (HostedBundle, LayoutIsAValidLinuxVst3Bundle)
{
    ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
    EXPECT_EQ (bundle().getFileName(), "QM Plovix.vst3");
    EXPECT_TRUE (bundle().getChildFile ("Contents/x86_64-linux/QM Plovix.so").existsAsFile());
}

TEST (HostedBundle, DescribesItselfAsTheProduct)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle().getFullPathName());
    ASSERT_EQ (types.size(), 1);
    const auto& d = *types[0];
    EXPECT_EQ (d.name, "QM Plovix");
    EXPECT_EQ (d.manufacturerName, "Quillmoor Software");
    EXPECT_EQ (d.version, "8.2.8");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_TRUE (d.category.contains ("Filter")) << d.category;
}

TEST (HostedBundle, ProcessesAudioAndRestoresItsState)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    plovix::test::FakePlayHead playHead;
    prepare (*plugin, playHead);

    // Settings away from their defaults, in the product and in both sections; a host hands
    // them to the plug-in with the next block.
    auto params = productParameters (*plugin);
    ASSERT_EQ (params.size(), 20);
    for (int i : { 2, 3, 10, 14, 15, 16 })
        params[i]->setValueNotifyingHost (0.3f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.25f * std::sin ((float) (block * 512 + i) * 0.05f));
        plugin->processBlock (buffer, midi);
        playHead.advance (512, 48000.0);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);

    // A restored state saves back to the same bytes. The sections apply their parts of it on
    // their own loading threads, some time after the product. (A fresh LFO section saves its
    // oscillator's overtone depth before "Tone Depth" has ever been applied to it, so the
    // comparison starts from a state that has been restored once.)
    const auto restoreAndSave = [] (juce::AudioPluginInstance& target, const juce::MemoryBlock& from, juce::MemoryBlock& saved) {
        target.setStateInformation (from.getData(), (int) from.getSize());
        juce::MemoryBlock previous;
        return plovix::test::pumpMessagesUntil ([&] {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            target.getStateInformation (saved);
            const bool settled = saved == previous;
            previous = saved;
            return settled;
        }, 5000);
    };

    auto second = loadBundle();
    auto third = loadBundle();
    ASSERT_NE (second, nullptr);
    ASSERT_NE (third, nullptr);
    juce::MemoryBlock once, twice;
    ASSERT_TRUE (restoreAndSave (*second, state, once));
    ASSERT_TRUE (restoreAndSave (*third, once, twice));
    EXPECT_EQ (twice, once);
    // The cutoff scale converts to Hz and back, which is close to but not exactly the identity.
    EXPECT_NEAR (productParameters (*second)[14]->getValue(), 0.3f, 0.02f);

    plugin->releaseResources();
}

TEST (HostedBundle, ShowsTheTwentyParametersInOrder)
{
    struct Row { const char* name; const char* id; };
    // Host identifiers are derived from the parameters' own identifiers.
    const Row rows[] = {
        { "Mix", "Mix" },               { "Track Mode", "Mode" },        { "Threshold", "Threshold" },
        { "Attack", "Attack" },         { "Decay", "Decay" },            { "Sustain", "Sustain" },
        { "Release", "Release" },       { "Attack Slope", "AttackSlope" }, { "Release Slope", "ReleaseSlope" },
        { "Mix Mod", "Mix Mod" },       { "Freq Mod", "Freq Mod" },      { "Res Mod", "Res Mod" },
        { "LFO F Mod", "LFO F Mod" },   { "LFO Amp Mod", "LFO Amp Mod" }, { "Freq", "Base" },
        { "Res", "Res" },               { "LFO Freq", "Freq" },          { "LFO %", "Amp" },
        { "Warp", "Skew" },             { "Phase", "Phase" },
    };

    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    const auto params = productParameters (*plugin);
    ASSERT_EQ (params.size(), 20);

    for (int i = 0; i < 20; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (params[i]->getName (64), rows[i].name);
        auto* hosted = dynamic_cast<juce::AudioPluginInstance::HostedParameter*> (params[i]);
        ASSERT_NE (hosted, nullptr);
        // The VST3 id: the identifier's string hash with the sign bit cleared.
        const auto expected = (juce::uint32) juce::String (rows[i].id).hashCode() & 0x7fffffffu;
        EXPECT_EQ (hosted->getParameterID(), juce::String (expected));
    }
}

TEST (HostedBundle, FreshInstanceIsDryUntilALearntNoteSwitchesItOn)
{
    learnNoteForEnabled (62);

    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    plovix::test::FakePlayHead playHead;
    prepare (*plugin, playHead);
    // A low cutoff, so that the effect is plainly audible once on.
    auto params = productParameters (*plugin);
    params[14]->setValueNotifyingHost (0.1f);
    plovix::test::pumpMessages (300);

    juce::AudioBuffer<float> buffer (2, 512), input;
    juce::Random random (3);
    float dryError = 0.0f, wetDifference = 0.0f;

    for (int block = 0; block < 24; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        input.makeCopyOf (buffer);

        juce::MidiBuffer midi;
        if (block == 12)
            midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 127), 0);
        plugin->processBlock (buffer, midi);
        playHead.advance (512, 48000.0);

        // Off: every channel is the input times one steady gain (the channel strip), once the
        // strip's 10 ms fade-in is over.
        if (block >= 2 && block < 12)
            for (int c = 0; c < 2; ++c)
            {
                const float gain = buffer.getSample (c, 0) / input.getSample (c, 0);
                EXPECT_GT (gain, 0.5f);
                for (int i = 0; i < 512; ++i)
                    dryError = juce::jmax (dryError, std::abs (buffer.getSample (c, i) - gain * input.getSample (c, i)));
            }

        // On (after the one-block crossfade): the filtered signal is no longer a scaled input.
        if (block >= 14)
        {
            const float gain = buffer.getMagnitude (0, 0, 512) / input.getMagnitude (0, 0, 512);
            for (int i = 0; i < 512; ++i)
                wetDifference = juce::jmax (wetDifference, std::abs (buffer.getSample (0, i) - gain * input.getSample (0, i)));
        }
    }

    EXPECT_LT (dryError, 1.0e-5f);
    EXPECT_GT (wetDifference, 0.05f);
    plugin->releaseResources();
}
