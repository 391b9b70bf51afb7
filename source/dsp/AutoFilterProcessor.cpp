#include "dsp/AutoFilterProcessor.h"

#include "dsp/MelScale.h"

AutoFilterProcessor::AutoFilterProcessor()
    : engine (AutoFilterEngine::lowPass, AutoFilterEngine::defaultSampleRate, initialFreqHz, initialResControl)
{
    scratch.setSize (2, 512);
    scratch.clear();
    // Its display costs a shape per 20 samples: computed only while a graph shows it.
    lfo.feedDisplayOnlyWhileViewed();
    setFilterType (AutoFilterEngine::lowPass);
}

//==================================================================================================
bool AutoFilterProcessor::setFilterType (int type)
{
    if (! engine.requestType (type))
        return false;

    typeChanges.fetch_add (1);
    return true;
}

void AutoFilterProcessor::prepare (double sampleRate, int samplesPerBlock, const Controls& controls)
{
    engine.prepare (sampleRate, controls.freqHz, controls.resonance);

    // Blocks up to this size run without allocating; longer ones are filtered in pieces.
    samplesPerBlock = juce::jmax (1, samplesPerBlock);
    if (scratch.getNumSamples() != samplesPerBlock)
        scratch.setSize (2, samplesPerBlock);
    scratch.clear();

    analyser.prepare (sampleRate);
    lfo.prepare (sampleRate, samplesPerBlock);
}

float AutoFilterProcessor::cutoffHz (float control) noexcept
{
    return melCutoffHz (control);
}

void AutoFilterProcessor::process (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    if (n <= 0 || channels <= 0)
        return;

    // With the LFO section on, the block's cutoff follows "Freq" below; off, the cutoff stays where
    // "Freq" changes and type changes put it.
    engine.applyControls (controls.freqHz, controls.resonance, ! controls.lfoEnabled);

    if (controls.lfoEnabled)
    {
        // At no amount the LFO's value adds nothing to the cutoff, so it is not read; the random
        // walk steps with every read and is read all the same.
        float lfoValue = 0.0f;
        if (controls.lfoAmount != 0.0f || lfo.getOscillator().getWaveType() == WaveGenerator::randomWalk)
            lfoValue = lfo.nextValue (n, controls.lfo);
        else
            lfo.advance (n, controls.lfo);
        const float u = AutoFilterEngine::cutoffControl (lfoValue, controls.lfoAmount, controls.freqNormalised, controls.externalModulation);
        if (! (u == cutoffControl))
        {
            cutoffControl = u;
            cutoffControlHz = cutoffHz (u);
        }
        engine.setCutoff (cutoffControlHz);
    }

    // scratch keeps the size prepared; a shorter block uses the front of it.
    const int capacity = scratch.getNumSamples();
    auto* const* work = scratch.getArrayOfWritePointers();
    float* pieces[2];

    for (int start = 0; start < n; start += capacity)
    {
        const int length = juce::jmin (capacity, n - start);

        // Filtered in place; a mono block is filtered on both channels, the second in scratch, so
        // it never carries stale audio into the analyser's level.
        pieces[0] = buffer.getWritePointer (0, start);
        if (channels == 2)
        {
            pieces[1] = buffer.getWritePointer (1, start);
        }
        else
        {
            juce::FloatVectorOperations::copy (work[1], pieces[0], length);
            pieces[1] = work[1];
        }
        engine.process (length, pieces);

        // The analyser only reads what was filtered: no copy and no pipeline of its own; with no
        // display showing it, it is not fed at all.
        if (analyser.isViewed())
            analyser.analyse (juce::AudioBuffer<float> (pieces, 2, length));
    }
}
