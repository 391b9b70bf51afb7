#pragma once

#include <JuceHeader.h>

#include "dsp/DisplayFifo.h"

#include <atomic>
#include <vector>

// Spectrum of a signal in mel-spaced bands. The audio thread only measures each block and queues
// the newest samples of its first channel; the transform and the band sums run on the reading
// (message) thread when a display asks.
//
// Threads: pushBlock on the audio thread; getMelSpectrum on one reading thread; setFFTSize and
// prepare only while no block is being pushed (the owner holds its callback lock). A size change
// and a spectrum request exclude each other through a lock the audio thread never takes.
class SpectrumAnalyser
{
public:
    static constexpr int defaultFFTSize = 2048;
    static constexpr float activityThreshold = 1.0e-5f;
    // mel(20 Hz) and mel(20 kHz).
    static constexpr float melLow = 31.748415f;
    static constexpr float melHigh = 3816.9136f;

    SpectrumAnalyser();

    // The transform covers about a tenth of a second: the next power of two of rate / 10.
    static int fftSizeForSampleRate (double sampleRate) noexcept;

    static float hzToMel (float hz) noexcept { return 2595.0f * std::log10 (1.0f + hz / 700.0f); }
    static float melToHz (float mel) noexcept { return 700.0f * (std::pow (10.0f, mel / 2595.0f) - 1.0f); }

    void prepare (double sampleRate);

    // Sets N to the smallest power of two at least n; a new size empties the sample queue and
    // zeroes the bands.
    void setFFTSize (int n);
    int getFFTSize() const noexcept { return fftSize; }
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

    // Audio thread: the block's level decides the activity; the newest min(n, N - 1) samples of
    // channel 0 are queued. Never allocates.
    void pushBlock (const juce::AudioBuffer<float>& buffer) noexcept;

    // Level of a block as the activity test sees it: |RMS| of channel 0, or with two or more
    // channels half of each of the first two.
    static float blockLevel (const juce::AudioBuffer<float>& buffer) noexcept;

    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }
    // Blocks pushed so far (wrapping): moves while audio arrives.
    juce::uint32 getBlockCount() const noexcept { return blocksPushed.load (std::memory_order_relaxed); }

    // Reading thread: the band values log10(sum + 1) of `bands` mel bands from 20 Hz to 20 kHz.
    // With N new samples queued they are transformed; with fewer the previous N are used again;
    // with none the previous values come back unchanged (zeros after a size change). Valid until
    // the next call; a size change in between leaves them in place.
    const float* getMelSpectrum (int bands);

    int getNumReady() const noexcept { return sampleFifo.getNumReady(); }

    // Windowed real transform of N samples into the bins (re, im pairs, N / 2 + 1 of them used).
    void performFFT (const float* samples);
    float getBinMagnitude (int bin) const noexcept;

    // Triangular mel bands: band i is centred on inverse-mel of melLow + i / count of the span,
    // its half-width the distance to the next centre. A band that no bin falls into keeps its
    // previous value.
    void computeMelBands (float* values, int count, float rate, float lowMel, float highMel) const noexcept;

private:
    juce::CriticalSection sizeLock;

    int fftSize = 0;
    std::unique_ptr<juce::dsp::FFT> fftEngine;
    std::vector<float> workBuffer;
    std::vector<float> window;
    std::vector<float> readBuffer;
    juce::Array<float> bandValues;
    bool bandsNeedClearing = false;
    DisplayFifo sampleFifo;

    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<bool> active { false };
    std::atomic<juce::uint32> blocksPushed { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyser)
};
