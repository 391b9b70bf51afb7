#pragma once

#include <JuceHeader.h>

#include "dsp/MeasuresToHz.h"
#include "dsp/WaveGenerator.h"

#include <limits>

// The LFO section: one band-limited oscillator at a rate its owner works out (free in Hz or tied to
// the tempo). Inside the auto-filter it is only advanced a block at a time and read (nextValue);
// rendered on its own (generate) it gives the oscillator's stereo output.
//
// Threads: prepare while no block runs; nextValue, generate and syncToTransport on the audio
// thread, where they allocate nothing for blocks up to the prepared size and take no lock. The
// oscillator's display feed and shape are read by graphs on the message thread.
class WaveGenProcessor
{
public:
    // What the owner hands it every block. A change is applied in the block that brings it.
    struct Controls
    {
        // NaN: the rate cannot be told; the oscillator keeps its increments.
        double rateHz = std::numeric_limits<double>::quiet_NaN();
        float warpPercent = 0.0f;   // -100 ... 100
        float phaseDegrees = 0.0f;  // -180 ... 180
        float tone = 0.0f;          // semitones of the audible oscillator above its hard-sync master
        float toneDepth = 4.0f;     // harmonics the band limiting keeps
        float pitchOffset = 0.0f;   // semitones both move by
        float gain = 1.0f;          // 0 ... 1, for generate only
        // The shape (WaveGenerator::Shape); a change is set on the oscillator by the block that
        // brings it, so no other thread writes into a running oscillator.
        int wave = WaveGenerator::sine;
    };

    WaveGenProcessor();

    // Prepares the oscillator for the rate and starts it again as a new section starts it; the
    // next block works its increments out again.
    void prepare (double sampleRate, int blockSize);

    // Takes the block's controls, advances the oscillator by numSamples and returns its value at
    // the new phase, -1 ... 1. Audio thread.
    float nextValue (int numSamples, const Controls& controls) noexcept;
    // The same without reading the value, for an owner that does not use it this block.
    void advance (int numSamples, const Controls& controls) noexcept;

    // Renders one block into the scratch buffer with a gain ramp from the last block's gain; when
    // the transport has just started playing with the rate in measures, the oscillator first moves
    // to where it would be had it started at the bar line. Audio thread.
    void generate (int numSamples, const Controls& controls, const juce::AudioPlayHead::PositionInfo* position,
                   bool rateInMeasures) noexcept;

    // On a transport start with the rate in measures: moves the oscillator forward (never back, at
    // most 15000 samples) to where it would be had it started at the bar line.
    void syncToTransport (const juce::AudioPlayHead::PositionInfo& position) noexcept;

    const juce::AudioBuffer<float>& getScratch() const noexcept { return scratch; }
    double getSampleRate() const noexcept { return sampleRate; }

    // Keys of the oscillator's own state ("WaveGenProcessor" child of the section's state).
    void saveState (juce::ValueTree& child) const { oscillator.saveState (child); }
    void loadState (const juce::ValueTree& child);

    // The oscillator as the last block left it, and its display feed (one reader: the LFO graph).
    const WaveGenerator& getOscillator() const noexcept { return oscillator; }
    DisplayFifo& getDisplay() noexcept { return oscillator.displayFifo; }
    // Before the oscillator runs: its display is fed only while a graph holds a viewer of it.
    void feedDisplayOnlyWhileViewed() noexcept { oscillator.feedsDisplayUnviewed = false; }

private:
    // Tests start the oscillator from a phase of their choosing.
    friend struct DspTestAccess;

    WaveGenerator oscillator;

    void applyControls (const Controls& controls) noexcept;
    void applyRate (double rateHz) noexcept;

    double sampleRate = 0.0;
    // The controls as last applied; the rate NaN until the first block after preparing.
    Controls applied;
    double lastAmp = 0.0;
    bool lastPlaying = false;
    bool rateStale = true;
    // Set by a state load: the next block applies every control, changed or not.
    bool reapplyAll = false;
    juce::AudioBuffer<float> scratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGenProcessor)
};
