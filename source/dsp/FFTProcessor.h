#pragma once

#include <JuceHeader.h>

#include "dsp/SpectrumAnalyser.h"

#include <atomic>

// The spectrum analyser section: sees a signal, leaves it unchanged, and keeps the newest samples
// of its first channel for a display that asks for mel-band values.
//
// Threads: analyse on the audio thread; getMelSpectrum on the display's thread; prepare and
// setFFTSize while no block runs.
class FFTProcessor
{
public:
    FFTProcessor();

    // The transform covers about a tenth of a second at the rate.
    void prepare (double sampleRate);
    // Audio thread: the analyser sees the block while switched on. The block is only read.
    void analyse (const juce::AudioBuffer<float>& block) noexcept;

    void setEnabled (bool shouldAnalyse) noexcept { enabled.store (shouldAnalyse); }
    bool isEnabled() const noexcept { return enabled.load(); }

    // Held by each display that shows the analyser, for as long as it exists: an owner feeds the
    // analyser only while one is, so no block pays for a spectrum nobody can see. Any thread.
    class Viewer
    {
    public:
        explicit Viewer (FFTProcessor* shown) noexcept : analyser (shown)
        {
            if (analyser != nullptr)
                analyser->viewers.fetch_add (1);
        }
        ~Viewer()
        {
            if (analyser != nullptr)
                analyser->viewers.fetch_sub (1);
        }

    private:
        FFTProcessor* analyser;
        JUCE_DECLARE_NON_COPYABLE (Viewer)
    };
    bool isViewed() const noexcept { return viewers.load (std::memory_order_relaxed) > 0; }

    void setFFTSize (int n) { analyser.setFFTSize (n); }
    int getFFTSize() const noexcept { return analyser.getFFTSize(); }

    const float* getMelSpectrum (int bands) { return analyser.getMelSpectrum (bands); }

    // The last block's level was audible (at least 1e-5).
    bool isActive() const noexcept { return analyser.isActive(); }
    // Blocks the analyser was given so far.
    juce::uint32 getBlockCount() const noexcept { return analyser.getBlockCount(); }

    SpectrumAnalyser& getAnalyser() noexcept { return analyser; }

private:
    SpectrumAnalyser analyser;
    std::atomic<bool> enabled { true };
    std::atomic<int> viewers { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTProcessor)
};
