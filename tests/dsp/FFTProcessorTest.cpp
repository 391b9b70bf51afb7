#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "dsp/FFTProcessor.h"
#include "frame/FrameTestProcessor.h"

namespace
{
juce::AudioBuffer<float> sineBlock (int numSamples, double hz, double rate, int start)
{
    juce::AudioBuffer<float> block (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (start + i) / rate);
        block.setSample (0, i, x);
        block.setSample (1, i, x);
    }
    return block;
}
} // namespace

TEST (FFTProcessor, PassesTheSignalAndFindsTheTone)
{
    FFTProcessor analyser;
    EXPECT_EQ (analyser.getName(), "FFT Processor");
    juce::PluginDescription description;
    analyser.fillInPluginDescription (description);
    EXPECT_EQ (description.uniqueId, 12);
    EXPECT_EQ (analyser.getFFTSize(), 2048);
    EXPECT_EQ (analyser.getNumParams(), 0);

    plovix::test::FakePlayHead playHead;
    plovix::test::prepare (analyser, playHead, 48000.0, 512);
    EXPECT_EQ (analyser.getFFTSize(), 8192);
    EXPECT_FALSE (analyser.isActive());

    juce::MidiBuffer midi;
    for (int start = 0; start < 8192; start += 512)
    {
        auto block = sineBlock (512, 1000.0, 48000.0, start);
        const auto original = sineBlock (512, 1000.0, 48000.0, start);
        analyser.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (0, std::memcmp (block.getReadPointer (c), original.getReadPointer (c), 512 * sizeof (float)));
    }
    EXPECT_TRUE (analyser.isActive());

    constexpr int bands = 128;
    const float* values = analyser.getMelSpectrum (bands);
    const int strongest = (int) (std::max_element (values, values + bands) - values);
    const auto centre = [] (int i) {
        const float span = SpectrumAnalyser::melHigh - SpectrumAnalyser::melLow;
        return SpectrumAnalyser::melToHz (SpectrumAnalyser::melLow + (float) i / (float) bands * span);
    };
    EXPECT_LE (centre (strongest), 1000.0f * 1.02f);
    EXPECT_GE (centre (strongest + 1), 1000.0f);
}

TEST (FFTProcessor, DisabledKeepsTheLastActivityAndQueuesNothing)
{
    FFTProcessor analyser;
    plovix::test::FakePlayHead playHead;
    plovix::test::prepare (analyser, playHead, 44100.0, 256);

    juce::MidiBuffer midi;
    auto loud = sineBlock (256, 440.0, 44100.0, 0);
    analyser.processBlock (loud, midi);
    ASSERT_TRUE (analyser.isActive());
    const auto ready = analyser.getAnalyser().getNumReady();
    const auto blocks = analyser.getBlockCount();

    analyser.getEnabledParam().setRealValue (0.0f);
    juce::AudioBuffer<float> silent (2, 256);
    silent.clear();
    analyser.processBlock (silent, midi);
    EXPECT_TRUE (analyser.isActive());
    EXPECT_EQ (analyser.getBlockCount(), blocks);
    EXPECT_EQ (analyser.getAnalyser().getNumReady(), ready);

    analyser.getEnabledParam().setRealValue (1.0f);
    analyser.processBlock (silent, midi);
    EXPECT_FALSE (analyser.isActive());
    EXPECT_EQ (analyser.getAnalyser().getNumReady(), ready + 256);
}
