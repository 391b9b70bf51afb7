#pragma once

#include <JuceHeader.h>

#include "dsp/ADSR_Generator.h"
#include "dsp/DisplayFifo.h"

// The envelope follower: once per block it measures the input's level in dB against the threshold
// and starts, keeps or releases its envelope, publishing the envelope's value. The audio passes
// through unchanged.
//
// Threads: prepare and reset while no block runs; process on the audio thread, where it allocates
// nothing and takes no lock; the displays and the generator's published values are read by graphs
// on the message thread.
class EnvFollowerProcessor
{
public:
    // What the owner hands it every block.
    struct Controls
    {
        float thresholdDb = -40.0f;
        ADSR_Generator::Controls envelope;
    };

    EnvFollowerProcessor();

    void prepare (double sampleRate);
    // Ends a running envelope: the next block starts from idle.
    void reset() noexcept;

    // Audio thread: measures the block against the controls and moves the envelope on; returns the
    // new envelope value. The block is only read.
    float process (const juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept;
    // The same from the RMS levels of channels 0 and 1 (rmsLevel of each, 0 for a silent block)
    // that the caller measured on its own pass over the block; a mono block has no right level.
    float processLevels (float left, float right, int numChannels, int numSamples, const Controls& controls) noexcept;

    // The block's level in dB (-100 for silence) from its channels' RMS levels: the mean of the two
    // channels of a stereo block, the one channel of a mono block.
    static float levelInDecibels (float left, float right, int numChannels) noexcept;

    // The envelope value of the last block (both hold the same value). Audio thread.
    float getEnvelopeLeft() const noexcept { return envelopeLeft; }
    float getEnvelopeRight() const noexcept { return envelopeRight; }
    // RMS levels of channels 0 and 1 of the last block that had them. Audio thread.
    float getLevelLeft() const noexcept { return levelLeft; }
    float getLevelRight() const noexcept { return levelRight; }

    // One value per block each, for the envelope graph (their single reader): the level in dB and
    // the envelope value. Each is fed only while a graph holds a viewer of it.
    struct Displays
    {
        DisplayFifo level, envelope;
    };
    Displays& getDisplays() noexcept { return displays; }

    // The envelope as the last block left it, for drawing. Any thread.
    const ADSR_Generator& getEnvelope() const noexcept { return generator; }

private:
    // Tests drive the envelope directly.
    friend struct DspTestAccess;

    ADSR_Generator generator;
    Displays displays;
    float envelopeLeft = 0.0f, envelopeRight = 0.0f;
    float levelLeft = 0.0f, levelRight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvFollowerProcessor)
};
