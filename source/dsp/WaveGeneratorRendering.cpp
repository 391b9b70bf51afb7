// Audio rendering of WaveGenerator: per-sample shapes with hard sync and band-limiting
// corrections, then high-pass, display feed and the panned, ramped output.

#include "dsp/WaveGenerator.h"
#include "dsp/TriangleWave.h"

#include <cmath>

namespace
{
constexpr float piF = 3.14159265358979323846f;
constexpr float twoPiF = 6.28318530717958647692f;
constexpr double twoPi = 6.28318530717958647692;
constexpr int displayDecimation = 20;

float panGain (float levelDb) noexcept
{
    return levelDb > -100.0f ? std::pow (10.0f, levelDb / 20.0f) : 0.0f;
}
} // namespace

void WaveGenerator::render (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const float inc = increment.load (std::memory_order_relaxed);
    const float gain = volume.load (std::memory_order_relaxed);

    // Above half the sample rate, stopped, or silent with nothing left to ramp down.
    if (inc > piF || inc == 0.0f || (gain == 0.0f && channelGain[0] == 0.0f && channelGain[1] == 0.0f))
        return;

    jassert (buffer.getNumChannels() >= 2 && numSamples <= buffer.getNumSamples());
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    if (numSamples <= 0)
        return;

    const bool limited = bandLimitMode.load (std::memory_order_relaxed) == BandLimitMode::bandLimited;
    bool filtering = false;
    if (limited)
    {
        // The corrections keep about blepOvertoneDepth harmonics of the oscillator.
        blepMixer.setCutoffRatio (inc / piF * blepOvertoneDepth.load (std::memory_order_relaxed));

        // DC and the sub-fundamental rumble that hard sync leaves go through a high-pass at half
        // the master's frequency; at LFO rates the block is left as it is.
        const double masterHz = (double) masterIncrement.load (std::memory_order_relaxed) / twoPi * (double) sampleRate;
        if (masterHz >= 20.0 && masterHz * 0.5 < (double) sampleRate * 0.5)
        {
            highPass.setCoefficients (juce::IIRCoefficients::makeHighPass ((double) sampleRate, masterHz * 0.5));
            filtering = true;
        }
    }

    // Channel gains: -3 dB each at the centre, ramped from where the last block ended.
    const float p = juce::jlimit (0.01f, 0.99f, pan.load (std::memory_order_relaxed));
    pan.store (p);
    float target[2];
    target[1] = panGain (3.0f - 3.0f / p) * gain;
    target[0] = panGain (3.0f - 3.0f / (1.0f - p)) * gain;

    float from[2], perSample[2];
    bool constant[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        const float sign = (ch == 1 && stereo.load (std::memory_order_relaxed)) ? -1.0f : 1.0f;
        from[ch] = sign * channelGain[ch];
        const float to = sign * target[ch];
        constant[ch] = juce::approximatelyEqual (from[ch], to);
        perSample[ch] = (to - from[ch]) / (float) numSamples;
    }

    const int c = displayCounter;
    const int displayEnd = c + displayDecimation * ((numSamples - c) / displayDecimation);
    int nextDisplay = c;
    const int outputChannels = juce::jmin (2, buffer.getNumChannels());

    for (int start = 0; start < numSamples; start += renderChunk)
    {
        const int length = juce::jmin (renderChunk, numSamples - start);
        renderRun (length, inc);
        float* samples = blockBuffer.getRawDataPointer();

        if (limited)
        {
            blepMixer.mixSteps (samples, length);
            if (filtering)
                highPass.processSamples (samples, length);
        }

        for (; nextDisplay < displayEnd && nextDisplay < start + length; nextDisplay += displayDecimation)
        {
            const float x = samples[nextDisplay - start];
            if (std::abs (x) < 10.0f) // also skips not-a-number
                displayFifo.write (x);
        }

        for (int ch = outputChannels; --ch >= 0;)
        {
            if (constant[ch])
                buffer.addFrom (ch, start, samples, length, from[ch]);
            else
                buffer.addFromWithRamp (ch, start, samples, length,
                                        from[ch] + perSample[ch] * (float) start,
                                        from[ch] + perSample[ch] * (float) (start + length));
        }
    }

    displayCounter = (c + numSamples) % displayDecimation;
    channelGain[0] = target[0];
    channelGain[1] = target[1];
}

void WaveGenerator::renderBlock (int numSamples) noexcept
{
    renderRun (numSamples, increment.load (std::memory_order_relaxed));
}

// The increment is read once per block by render, so a rate change from another thread never
// leaves part of a block unrendered.
void WaveGenerator::renderRun (int numSamples, float inc) noexcept
{
    if (inc == 0.0f || numSamples <= 0)
        return;

    if (blockBuffer.size() < numSamples)
        blockBuffer.resize (numSamples);

    applyPhaseTarget();

    const float masterInc = masterIncrement.load (std::memory_order_relaxed);
    const bool syncing = hardSync.load (std::memory_order_relaxed) && masterInc != inc;
    const bool limited = bandLimitMode.load (std::memory_order_relaxed) == BandLimitMode::bandLimited;
    const bool shapeHasEdges = waveType.load (std::memory_order_relaxed) != sine;
    float* out = blockBuffer.getRawDataPointer();

    for (int i = 0; i < numSamples; ++i)
    {
        const float before = phaseOffset.getCurrentValue();
        const float delta = phaseOffset.getNextValue() - before;
        bool synced = false;

        if (syncing)
        {
            masterPhase = std::fmod ((double) masterInc + masterPhase + delta + twoPi, twoPi);

            if ((double) masterInc > masterPhase) // the master wrapped during this sample
            {
                const double afterWrap = masterPhase / masterInc;
                const double syncAngle = std::fmod (inc * (1.0 - afterWrap) + phase, twoPi);

                // Every evaluation is a step of the random walk, so the probes around the restart
                // are made even though only two values are used.
                getShapeValue (warpAngle ((float) std::fmod (syncAngle - 1.0e-7, twoPi)));
                const float end = getShapeValue (warpAngle ((float) syncAngle));
                const float restart = getShapeValue (warpAngle (0.0f));
                getShapeValue (warpAngle (1.0e-7f));

                if (limited)
                    blepMixer.addStep ({ (float) afterWrap - (float) i, 0.0f, end - restart, 0.0f });

                phase = twoPi - inc * (1.0 - afterWrap);
                synced = true;
            }
        }

        phase = std::fmod ((double) inc + phase + delta, twoPi);
        currentAngle = warpAngle ((float) phase);

        if (limited && ! synced && shapeHasEdges)
            addDiscontinuityEvent (i, delta, inc);

        const float value = getShapeValue (currentAngle);
        out[i] = value;
        previousAngle = currentAngle;
        lastOutput = value;
    }
}

// Records a correction when the sample just rendered crossed a jump or a corner of the shape.
void WaveGenerator::addDiscontinuityEvent (int i, float delta, float inc) noexcept
{
    float travelled = currentAngle - previousAngle;
    if (travelled < 0.0f)
        travelled += twoPiF;

    switch (getWaveType())
    {
        case square:
        {
            const float pastEdge = std::fmod (currentAngle, piF);
            if (travelled > pastEdge)
            {
                const bool risingEdge = travelled > currentAngle; // the edge at 0
                blepMixer.addStep ({ pastEdge / travelled - (float) i, 0.0f, risingEdge ? -2.0f : 2.0f, 0.0f });
            }
            break;
        }

        case fallingSaw:
        case risingSaw:
        {
            const float pastJump = std::fmod (currentAngle, piF);
            if (currentAngle > travelled && travelled > pastJump)
                blepMixer.addStep ({ pastJump / travelled - (float) i, 0.0f,
                                     getWaveType() == fallingSaw ? -2.0f : 2.0f, 0.0f });
            break;
        }

        case triangle:
        {
            if (delta != 0.0f)
                break;

            const float pastLowCorner = std::fmod (currentAngle + piF * 0.5f, twoPiF);
            const float pastHighCorner = std::fmod (currentAngle + piF * 1.5f, twoPiF);
            float corner, distance;
            if (travelled > pastHighCorner)
            {
                corner = piF * 0.5f;
                distance = pastHighCorner;
            }
            else if (travelled > pastLowCorner)
            {
                corner = piF * 1.5f;
                distance = pastLowCorner;
            }
            else
            {
                break;
            }

            // One skew and the triangle itself for all three probes: a skew or wave change from
            // another thread between them would make the bend, and the ramp, explode.
            const float amount = skew.load (std::memory_order_relaxed);
            const float before = triangleWave (warpAngle (corner - 0.0001f, amount));
            const float at = triangleWave (warpAngle (corner, amount));
            const float after = triangleWave (warpAngle (corner + 0.0001f, amount));
            const float bend = ((after - at) - (at - before)) * 5000.0f;
            const auto ramp = (float) ((double) bend * 64.7 * (1.0 / (double) blepMixer.getCutoffRatio()) * (double) inc);
            blepMixer.addStep ({ distance / travelled - (float) (i + 1), 0.0f, 0.0f, ramp });
            break;
        }

        default:
            break;
    }
}
