// Loads the built VST3 bundle through JUCE's VST3 hosting, as a DAW would.
#include <JuceHeader.h>
#include <gtest/gtest.h>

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

    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);

    plovix::test::FakePlayHead playHead;
    plugin->setPlayHead (&playHead);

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

    auto second = loadBundle();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    plovix::test::pumpMessages (200);
    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    EXPECT_EQ (restored, state);

    plugin->releaseResources();
}
