/*
 * Gates the spectrum analyser: a block reaches it only while the switch is on, otherwise it is
 * skipped.
 */
#include "dsp/FFTProcessor.h"

FFTProcessor::FFTProcessor()
{
    analyser.setFFTSize (SpectrumAnalyser::defaultFFTSize);
}

void FFTProcessor::prepare (double sampleRate)
{
    analyser.prepare (sampleRate);
}

void FFTProcessor::analyse (const juce::AudioBuffer<float>& block) noexcept
{
    if (enabled.load (std::memory_order_relaxed))
        analyser.pushBlock (block);
}
