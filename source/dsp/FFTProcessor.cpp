#include "dsp/FFTProcessor.h"

#include "editor/FFTGraphView.h"

FFTProcessor::FFTProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    pluginUniqueId = 12;
    enabled.setRealValue (1.0f);
    analyser.setFFTSize (SpectrumAnalyser::defaultFFTSize);
    registerParameters();
}

FFTProcessor::~FFTProcessor()
{
    stopWorkerThreads();
}

void FFTProcessor::prepareHook (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);
    const juce::ScopedLock sl (getCallbackLock());
    analyser.prepare (sampleRate);
}

void FFTProcessor::setFFTSize (int n)
{
    const juce::ScopedLock sl (getCallbackLock());
    analyser.setFFTSize (n);
}

void FFTProcessor::processHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    analyse (buffer);
}

void FFTProcessor::analyse (const juce::AudioBuffer<float>& block) noexcept
{
    if (enabled.getValueObject() == nullptr || enabled.getRealValue() == 0.0f)
        return;

    analyser.pushBlock (block);
}

juce::Component* FFTProcessor::createUI()
{
    return new FFTGraphView (this);
}
