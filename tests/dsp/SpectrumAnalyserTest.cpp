#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "dsp/SpectrumAnalyser.h"

#include <atomic>
#include <thread>

namespace
{
juce::AudioBuffer<float> sine (int channels, int numSamples, double hz, double rate, float amplitude = 0.5f, int phaseOffset = 0)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (i + phaseOffset) / rate));
    return buffer;
}

// Band centre in Hz of band i of `count`, as the bands are laid out from 20 Hz to 20 kHz.
float bandCentre (int i, int count)
{
    const float span = SpectrumAnalyser::melHigh - SpectrumAnalyser::melLow;
    return SpectrumAnalyser::melToHz (SpectrumAnalyser::melLow + (float) i / (float) count * span);
}

int strongestBand (const float* values, int count)
{
    return (int) (std::max_element (values, values + count) - values);
}
} // namespace

TEST (SpectrumAnalyser, TransformSizeFollowsTheSampleRateAndTheQueueHoldsTwoTransforms)
{
    struct Case
    {
        double rate;
        int size;
    };
    for (const auto k : { Case { 44100.0, 8192 }, Case { 48000.0, 8192 }, Case { 96000.0, 16384 }, Case { 8000.0, 1024 } })
    {
        SpectrumAnalyser analyser;
        analyser.prepare (k.rate);
        EXPECT_EQ (analyser.getFFTSize(), k.size) << k.rate;

        // Blocks as long as the transform queue N - 1 samples each; the queue of 2N keeps 2N - 1.
        const auto block = sine (1, k.size, 100.0, k.rate);
        for (int expected : { k.size - 1, 2 * k.size - 2, 2 * k.size - 1 })
        {
            analyser.pushBlock (block);
            EXPECT_EQ (analyser.getNumReady(), expected) << k.rate;
        }
    }

    SpectrumAnalyser fresh;
    EXPECT_EQ (fresh.getFFTSize(), 2048);
    for (const auto& [asked, size] : { std::pair { 1, 1 }, { 3, 4 }, { 4410, 8192 }, { 4096, 4096 } })
    {
        fresh.setFFTSize (asked);
        EXPECT_EQ (fresh.getFFTSize(), size) << asked;
    }
}

TEST (SpectrumAnalyser, QueuesOnlyTheNewestSamplesOfALongBlock)
{
    SpectrumAnalyser analyser;
    analyser.prepare (44100.0); // N = 8192

    analyser.pushBlock (sine (2, 1024, 1000.0, 44100.0));
    EXPECT_EQ (analyser.getNumReady(), 1024);

    // A block of 10000 samples whose first 1809 are loud and whose last 8191 are silent: only the
    // silent ones are queued, so once one more silent sample completes N, every band reads 0.
    SpectrumAnalyser fresh;
    fresh.prepare (44100.0);
    juce::AudioBuffer<float> longBlock (1, 10000);
    longBlock.clear();
    for (int i = 0; i < 1809; ++i)
        longBlock.setSample (0, i, 1.0f);
    fresh.pushBlock (longBlock);
    EXPECT_EQ (fresh.getNumReady(), 8191);

    juce::AudioBuffer<float> oneSample (1, 1);
    oneSample.clear();
    fresh.pushBlock (oneSample);
    const float* bands = fresh.getMelSpectrum (128);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (bands[i], 0.0f) << i;
}

TEST (SpectrumAnalyser, ActivityFollowsTheBlockLevel)
{
    struct Case
    {
        int channels;
        float rms0, rms1;
        float level;
        bool active;
    };
    const Case cases[] = {
        { 1, 0.5f, 0.0f, 0.5f, true },
        { 2, 0.5f, 0.0f, 0.25f, true },
        { 2, 0.0f, 0.5f, 0.25f, true },
        { 2, 0.4f, 0.2f, 0.3f, true },
        { 1, 0.000009f, 0.0f, 0.000009f, false },
        { 1, 0.00001f, 0.0f, 0.00001f, true },
    };

    for (const auto& k : cases)
    {
        // Constant blocks: the RMS is the value.
        juce::AudioBuffer<float> block (k.channels, 256);
        block.clear();
        juce::FloatVectorOperations::fill (block.getWritePointer (0), k.rms0, 256);
        if (k.channels > 1)
            juce::FloatVectorOperations::fill (block.getWritePointer (1), k.rms1, 256);

        EXPECT_NEAR (SpectrumAnalyser::blockLevel (block), k.level, k.level * 1e-5f);

        SpectrumAnalyser analyser;
        analyser.pushBlock (block);
        EXPECT_EQ (analyser.isActive(), k.active) << k.rms0 << " " << k.rms1;
        EXPECT_EQ (analyser.getBlockCount(), 1u);
    }
}

TEST (SpectrumAnalyser, StrongestBandHoldsTheTone)
{
    // The band whose triangle weighs the tone most, from the band layout alone.
    const auto expectedBand = [] (float hz, int count) {
        int best = 0;
        float bestWeight = -1.0f;
        for (int i = 0; i < count; ++i)
        {
            const float centre = bandCentre (i, count), width = bandCentre (i + 1, count) - centre;
            const float weight = 1.0f - std::abs (centre - hz) / width;
            if (weight > bestWeight)
                bestWeight = weight, best = i;
        }
        return best;
    };

    struct Case
    {
        double rate;
        double hz;
        int bands;
    };
    for (const auto k : { Case { 48000.0, 1000.0, 128 }, Case { 44100.0, 1000.0, 256 }, Case { 44100.0, 1000.0, 512 },
                          Case { 48000.0, 5000.0, 128 }, Case { 96000.0, 300.0, 256 } })
    {
        SpectrumAnalyser analyser;
        analyser.prepare (k.rate);
        analyser.pushBlock (sine (2, analyser.getFFTSize() - 1, k.hz, k.rate));
        analyser.pushBlock (sine (2, 1, k.hz, k.rate, 0.5f, analyser.getFFTSize() - 1));

        const float* bands = analyser.getMelSpectrum (k.bands);
        const int strongest = strongestBand (bands, k.bands);
        EXPECT_EQ (strongest, expectedBand ((float) k.hz, k.bands)) << k.hz << " Hz, " << k.bands << " bands";
        EXPECT_LE (bandCentre (strongest - 1, k.bands), k.hz);
        EXPECT_GE (bandCentre (strongest + 1, k.bands), k.hz);
        EXPECT_GT (bands[strongest], 2.0f); // a half-scale sine over thousands of samples
    }
}

TEST (SpectrumAnalyser, RequestsWithoutAFullTransformReuseTheLastSamples)
{
    SpectrumAnalyser analyser;
    analyser.prepare (48000.0);
    const int n = analyser.getFFTSize();

    // Nothing queued yet: the (zeroed) previous values come back.
    const float* empty = analyser.getMelSpectrum (128);
    EXPECT_EQ (empty[40], 0.0f);

    analyser.pushBlock (sine (1, n, 1000.0, 48000.0)); // N - 1 queued: not yet a transform
    EXPECT_EQ (analyser.getMelSpectrum (128)[40], 0.0f);
    analyser.pushBlock (sine (1, 1, 1000.0, 48000.0, 0.5f, n - 1));

    const float* computed = analyser.getMelSpectrum (128);
    std::vector<float> first (computed, computed + 128);
    ASSERT_GT (*std::max_element (first.begin(), first.end()), 1.0f);

    // A few new samples (fewer than N) of another tone: the previous N samples are transformed again.
    analyser.pushBlock (sine (1, 100, 5000.0, 48000.0));
    const float* again = analyser.getMelSpectrum (128);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (again[i], first[(size_t) i]) << i;

    // With none new, even a different band count returns the previous values untouched.
    SpectrumAnalyser idle;
    idle.prepare (48000.0);
    idle.pushBlock (sine (1, idle.getFFTSize() - 1, 1000.0, 48000.0));
    idle.pushBlock (sine (1, 1, 1000.0, 48000.0, 0.5f, idle.getFFTSize() - 1));
    const float* wideValues = idle.getMelSpectrum (256);
    std::vector<float> wide (wideValues, wideValues + 256);
    const float* narrow = idle.getMelSpectrum (64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (narrow[i], wide[(size_t) i]) << i;
}

TEST (SpectrumAnalyser, LowBandsWithoutABinKeepTheirValue)
{
    // 512 bands at N = 2048 and 44100 Hz: bins lie 21.5 Hz apart, wider than the lowest bands.
    SpectrumAnalyser analyser;
    analyser.setFFTSize (2048);
    auto noise = juce::AudioBuffer<float> (1, 2048);
    juce::Random random (7);
    for (int i = 0; i < 2048; ++i)
        noise.setSample (0, i, random.nextFloat() - 0.5f);
    analyser.pushBlock (noise);
    analyser.pushBlock (juce::AudioBuffer<float> (noise.getArrayOfWritePointers(), 1, 1, 1)); // completes N

    const float* bands = analyser.getMelSpectrum (512);
    int empty = 0;
    for (int i = 0; i < 40; ++i)
        empty += bands[i] == 0.0f ? 1 : 0;
    EXPECT_GT (empty, 0);                // some band around 30 Hz gets no bin ...
    EXPECT_GT (bands[100], 0.0f);        // ... while noise fills every band that has one
    EXPECT_GT (bands[0], 0.0f);
}

TEST (SpectrumAnalyserConcurrency, ReadsSizeChangesAndBlocksRunTogether)
{
    SpectrumAnalyser analyser;
    analyser.prepare (48000.0);

    std::atomic<bool> stop { false };
    std::thread reader ([&] {
        while (! stop.load())
        {
            const float* bands = analyser.getMelSpectrum (128);
            for (int i = 0; i < 128; ++i)
                ASSERT_TRUE (std::isfinite (bands[i]));
        }
    });

    const auto block = sine (2, 480, 1000.0, 48000.0);
    for (int round = 0; round < 6; ++round)
    {
        // Enough blocks for several analyses while the reader reads.
        std::atomic<int> pushed { 0 };
        std::thread audio ([&] {
            for (; pushed.load() < 200; ++pushed)
                analyser.pushBlock (block);
        });
        audio.join();

        // A new size while no block runs, as preparation does under the callback lock.
        analyser.prepare (round % 2 == 0 ? 96000.0 : 44100.0);
    }

    stop = true;
    reader.join();
}
