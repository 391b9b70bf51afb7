#pragma once

#include <JuceHeader.h>

#include "dsp/SpectrumAnalyser.h"
#include "frame/InternalPlugin.h"

// The spectrum analyser section: sees a signal, leaves it unchanged, and keeps the newest samples
// of its first channel for a display that asks for mel-band values.
//
// Threads: processHook on the audio thread; getMelSpectrum on the display's thread; prepareHook
// and setFFTSize under the processor's callback lock.
class FFTProcessor : public InternalPlugin
{
public:
    FFTProcessor();
    ~FFTProcessor() override;

    const juce::String getName() const override { return "FFT Processor"; }
    void releaseResources() override {}

    // Two ins, two outs; the transform covers about a tenth of a second at the rate.
    void prepareHook (double sampleRate, int blockSize) override;
    void processHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // Audio thread, inside an owner's block whose pipeline has already checked the rate and the
    // play head: the analyser sees the block while switched on. The block is only read.
    void analyse (const juce::AudioBuffer<float>& block) noexcept;
    // A new spectrum view on this analyser, owned by the caller.
    juce::Component* createUI() override;

    void setFFTSize (int n);
    int getFFTSize() const noexcept { return analyser.getFFTSize(); }

    const float* getMelSpectrum (int bands) { return analyser.getMelSpectrum (bands); }

    // The last block's level was audible (at least 1e-5).
    bool isActive() const noexcept { return analyser.isActive(); }
    // Blocks the analyser was given so far.
    juce::uint32 getBlockCount() const noexcept { return analyser.getBlockCount(); }

    SpectrumAnalyser& getAnalyser() noexcept { return analyser; }

private:
    SpectrumAnalyser analyser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTProcessor)
};
