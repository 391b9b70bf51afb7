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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTProcessor)
};
