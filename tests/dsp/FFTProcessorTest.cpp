/*
 * Plays sine and silent stereo blocks into an FFTProcessor and reads back its FFT size, activity
 * flag, block count and mel bands. The tone test prepares for a rate first, since the size depends
 * on it, then feeds exactly one FFT's worth of samples. The other test compares counters taken
 * before and after switching the analyser off.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "dsp/FFTProcessor.h"

namespace
{
// The start offset carries the phase on, so blocks made at 0, 512, 1024 join into one unbroken
// sine.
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

TEST (FFTProcessor, FindsTheToneOfTheBlocksItSees)
{
    FFTProcessor analyser;
    EXPECT_EQ (analyser.getFFTSize(), 2048);
    EXPECT_TRUE (analyser.isEnabled());

    // About a tenth of a second at the rate.
    analyser.prepare (48000.0);
    EXPECT_EQ (analyser.getFFTSize(), 8192);
    EXPECT_FALSE (analyser.isActive());

    for (int start = 0; start < 8192; start += 512)
        analyser.analyse (sineBlock (512, 1000.0, 48000.0, start));
    EXPECT_TRUE (analyser.isActive());
    // 8192 / 512 = 16 blocks, just enough to fill one transform.
    EXPECT_EQ (analyser.getBlockCount(), 16u);

    constexpr int bands = 128;
    const float* values = analyser.getMelSpectrum (bands);
    const int strongest = (int) (std::max_element (values, values + bands) - values);
    const auto centre = [] (int i) {
        const float span = SpectrumAnalyser::melHigh - SpectrumAnalyser::melLow;
        return SpectrumAnalyser::melToHz (SpectrumAnalyser::melLow + (float) i / (float) bands * span);
    };
    // The tone must lie between the strongest band's two edges, with 2 % slack at the lower one.
    EXPECT_LE (centre (strongest), 1000.0f * 1.02f);
    EXPECT_GE (centre (strongest + 1), 1000.0f);
}

TEST (FFTProcessor, DisabledKeepsTheLastActivityAndQueuesNothing)
{
    FFTProcessor analyser;
    analyser.prepare (44100.0);

    analyser.analyse (sineBlock (256, 440.0, 44100.0, 0));
    ASSERT_TRUE (analyser.isActive());
    const auto ready = analyser.getAnalyser().getNumReady();
    const auto blocks = analyser.getBlockCount();

    analyser.setEnabled (false);
    juce::AudioBuffer<float> silent (2, 256);
    silent.clear();
    analyser.analyse (silent);
    EXPECT_TRUE (analyser.isActive());
    EXPECT_EQ (analyser.getBlockCount(), blocks);
    EXPECT_EQ (analyser.getAnalyser().getNumReady(), ready);

    analyser.setEnabled (true);
    analyser.analyse (silent);
    EXPECT_FALSE (analyser.isActive());
    // The silent block clears the activity flag, yet its 256 samples are queued.
    EXPECT_EQ (analyser.getAnalyser().getNumReady(), ready + 256);
}
