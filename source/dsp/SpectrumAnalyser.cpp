/*
 * Measures incoming blocks on the audio thread and queues their newest samples; a reader's request
 * then windows one transform length of them, transforms it and sums the bin magnitudes under
 * triangular mel weights. The two sides share the sample queue and a few relaxed atomics. Resizing
 * rebuilds the engine, window and buffers together under the lock that requests also take, and
 * leaves zeroing the bands to the next request.
 */
#include "dsp/SpectrumAnalyser.h"

#include "dsp/BlockLevel.h"

#include <cmath>

SpectrumAnalyser::SpectrumAnalyser()
{
    // The size starts at 0, so this call builds the buffers and a request is valid even before
    // prepare.
    setFFTSize (defaultFFTSize);
}

int SpectrumAnalyser::fftSizeForSampleRate (double rate) noexcept
{
    // 44100 gives 4410 and so 8192; the floor of 1 covers rates below 10.
    return juce::nextPowerOfTwo (juce::jmax (1, (int) (rate / 10.0)));
}

void SpectrumAnalyser::prepare (double rate)
{
    sampleRate.store (rate, std::memory_order_relaxed);
    setFFTSize (fftSizeForSampleRate (rate));
}

void SpectrumAnalyser::setFFTSize (int n)
{
    const int size = juce::nextPowerOfTwo (juce::jmax (1, n));

    const juce::ScopedLock sizing (sizeLock);
    // An unchanged size keeps the queued samples and the bands.
    if (size == fftSize)
        return;

    fftSize = size;
    fftEngine = std::make_unique<juce::dsp::FFT> (juce::roundToInt (std::log2 (size)));

    // The real-only transform works in place and needs room for twice its length.
    workBuffer.assign (2 * (size_t) size, 0.0f);
    readBuffer.assign ((size_t) size, 0.0f);
    sampleFifo.setSize (2 * size);

    // Periodic Hann window.
    window.resize ((size_t) size);
    // Dividing by size rather than size - 1 puts the peak of 1 exactly at size / 2.
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) size));

    // The band values belong to the reader (its pointer stays valid until its next request), so
    // they are zeroed by that next request.
    bandsNeedClearing = true;
}

float SpectrumAnalyser::blockLevel (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1 || n < 1)
        return 0.0f;

    if (buffer.hasBeenCleared())
        return 0.0f;

    if (buffer.getNumChannels() < 2)
        return std::abs (rmsLevel (buffer.getReadPointer (0), n));

    float left, right;
    rmsLevels (buffer.getReadPointer (0), buffer.getReadPointer (1), n, left, right);
    return std::abs (0.5f * right) + 0.5f * std::abs (left);
}

void SpectrumAnalyser::pushBlock (const juce::AudioBuffer<float>& buffer) noexcept
{
    // Done before the empty-block return, so an empty block counts too and, at level 0, ends the
    // activity.
    active.store (blockLevel (buffer) >= activityThreshold, std::memory_order_relaxed);
    // Counted, not timed: the view times the count's moves on its own thread, so the audio
    // thread reads no clock.
    blocksPushed.store (blocksPushed.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);

    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1 || n < 1)
        return;

    const int count = juce::jmin (n, fftSize - 1);
    sampleFifo.write (buffer.getReadPointer (0) + (n - count), count);
}

const float* SpectrumAnalyser::getMelSpectrum (int bands)
{
    const juce::ScopedLock sizing (sizeLock);

    bands = juce::jmax (0, bands);
    // Grows only, so a smaller request leaves the higher bands' values in place.
    if (bandValues.size() < bands)
        bandValues.resize (bands);
    if (bandsNeedClearing)
    {
        bandValues.fill (0.0f);
        bandsNeedClearing = false;
    }

    const int ready = sampleFifo.getNumReady();
    if (ready == 0)
        return bandValues.getRawDataPointer();

    // Short of a full length, the samples stay queued to accumulate.
    if (ready >= fftSize)
        sampleFifo.read (readBuffer.data(), fftSize);

    performFFT (readBuffer.data());
    computeMelBands (bandValues.getRawDataPointer(), bands, (float) getSampleRate(), melLow, melHigh);
    return bandValues.getRawDataPointer();
}

void SpectrumAnalyser::performFFT (const float* samples)
{
    juce::FloatVectorOperations::multiply (workBuffer.data(), samples, window.data(), fftSize);
    juce::FloatVectorOperations::clear (workBuffer.data() + fftSize, fftSize);
    fftEngine->performRealOnlyForwardTransform (workBuffer.data(), true);
}

float SpectrumAnalyser::getBinMagnitude (int bin) const noexcept
{
    if (bin < 0 || bin > fftSize / 2)
        return 0.0f;
    return std::hypot (workBuffer[2 * (size_t) bin], workBuffer[2 * (size_t) bin + 1]);
}

void SpectrumAnalyser::computeMelBands (float* values, int count, float rate, float lowMel, float highMel) const noexcept
{
    const float nyquist = rate / 2.0f;
    const int half = fftSize / 2;
    const float span = highMel - lowMel;

    for (int i = 0; i < count; ++i)
    {
        const float centre = melToHz (lowMel + (float) i / (float) count * span);
        const float next = melToHz (lowMel + (float) (i + 1) / (float) count * span);
        const float width = next - centre;

        // Rounding inwards keeps only bins inside the triangle: with N = 2048 at 44100 Hz, centre
        // 100 and width 20 give bins 4 to 5.
        const int lo = (int) std::ceil ((centre - width) / nyquist * (float) half);
        const int hi = (int) std::floor ((centre + width) / nyquist * (float) half);
        if (hi < lo)
            continue;

        float sum = 0.0f;
        // A band wholly above Nyquist runs no iteration and is written as 0.
        for (int j = juce::jmax (0, lo); j <= juce::jmin (hi, half); ++j)
        {
            const float distance = std::abs (centre - (float) j / (float) half * nyquist);
            if (distance < width)
                sum += getBinMagnitude (j) * (1.0f - distance / width);
        }
        // Adding 1 maps silence to 0 and keeps values non-negative; a sum of 99 gives 2.
        values[i] = std::log10 (sum + 1.0f);
    }
}
