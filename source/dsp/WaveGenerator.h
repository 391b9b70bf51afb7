#pragma once

#include <JuceHeader.h>

#include "dsp/BlepMixer.h"
#include "dsp/DisplayFifo.h"

#include <atomic>

// The process-wide 100-point sine table, built on first use.
const juce::Array<float>& getSineTable();

// Sine of an angle in [0, 2pi] by linear interpolation in the table; no trigonometric call.
float lookupSine (float angle) noexcept;

// The system's only oscillator: a phase accumulated per sample, read through a warp and one of
// six shapes. Driven either a block at a time (advance, for modulation) or rendered sample by
// sample as audio (render), optionally band-limited.
//
// Angles are radians, increments radians per sample. Fields that the owner's parameter handlers
// write from any thread are atomics; the audio code reads each once per block or sample. Everything
// else belongs to the thread that runs advance/render.
class WaveGenerator
{
public:
    enum Shape { sine = 0, fallingSaw = 1, risingSaw = 2, triangle = 3, square = 4, randomWalk = 5 };
    enum class BandLimitMode { bandLimited = 0, plain = 2 };

    // render works through the block in runs of at most this many samples, so its scratch
    // storage and the pending corrections stay bounded whatever the host's block size.
    static constexpr int renderChunk = 256;

    WaveGenerator();

    void prepare (float newSampleRate);
    // As prepare, from the thread that advances the oscillator: allocates nothing, so the display
    // keeps at most the storage it already has.
    void prepareInPlace (float newSampleRate) noexcept;
    // Back where a new oscillator starts: its first phase, no pending correction, no output kept.
    // While it does not run.
    void restart() noexcept;

    // Stores the shape and drops every pending correction. Message or load/save thread.
    void setWaveType (int type);
    int getWaveType() const noexcept    { return waveType.load (std::memory_order_relaxed); }

    // increment = base * pitchRatio, masterIncrement = base * masterPitchOffset.
    void setBaseIncrement (float baseIncrement) noexcept;

    // Distance in semitones of the audible oscillator above the hard-sync master ("Tone").
    // Setting it leaves the increments until the next setBaseIncrement.
    void setSemitoneOffset (float semitones) noexcept;
    float getSemitoneOffset() const noexcept;

    // Transposes master and audible oscillator together ("Pitch Offset"), keeping the semitone
    // offset between them. The increments follow at the next setBaseIncrement.
    void setPitchOffset (float semitones) noexcept;

    // Target of the smoothed phase offset ("Phase"); the offset ramps to it over 50 ms.
    void setPhaseOffsetTarget (float radians) noexcept    { phaseTarget.store (radians); }
    float getPhaseOffsetTarget() const noexcept            { return phaseTarget.load(); }
    float getPhaseOffset() const noexcept                  { return phaseOffset.getCurrentValue(); }

    // Value of the current shape at an angle in [0, 2pi]. The random walk takes one step per call.
    float getShapeValue (float angle) noexcept;

    // Bends the angle by skew * cos(angle) and wraps it into [0, 2pi).
    float warpAngle (float angle) const noexcept;
    static float warpAngle (float angle, float amount) noexcept;

    // Moves the phase on by a whole block and feeds the display; the caller then reads
    // getShapeValue (warpAngle ((float) phase)). Audio thread; allocates nothing.
    void advance (int numSamples) noexcept;

    // Adds numSamples of output to channels 0 and 1 of the buffer. Audio thread.
    void render (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // Computes numSamples into blockBuffer and moves the phases (used by render, which never asks
    // for more than renderChunk; larger requests from elsewhere grow the buffer).
    void renderBlock (int numSamples) noexcept;

    void saveState (juce::ValueTree& tree) const;
    void loadState (const juce::ValueTree& tree);

    BlepMixer blepMixer;

    // Written by the owner's parameter handlers from any thread.
    std::atomic<float> blepOvertoneDepth { 128.0f };
    std::atomic<float> masterIncrement { 0.0f };
    std::atomic<float> masterPitchOffset { 1.0f };
    std::atomic<float> increment { 0.0f }; // 0 means stopped
    std::atomic<float> pitchRatio { 1.0f };
    std::atomic<float> volume { 1.0f };
    std::atomic<float> pan { 0.5f };       // 0 = left ... 1 = right; render keeps it in 0.01 ... 0.99
    std::atomic<float> skew { 0.0f };      // warp amount, -1 ... 1
    std::atomic<bool> stereo { false };    // render inverts channel 1
    std::atomic<bool> hardSync { true };
    std::atomic<BandLimitMode> bandLimitMode { BandLimitMode::plain };

    // Owned by the thread that runs advance/render. The phases are accumulated in double: in
    // single precision every addition of a small increment rounds the same way, and a 1 Hz
    // oscillator would run measurably fast or slow in parts of its cycle.
    static constexpr double startPhase = 0.01;
    double masterPhase = 0.0;
    double phase = startPhase;
    float currentAngle = 0.0f;
    float previousAngle = 0.0f;
    float lastOutput = 0.0f;   // also the state of the random walk
    float channelGain[2] {};   // gains reached at the end of the last rendered block
    float sampleRate = 44100.0f;
    juce::Array<float> blockBuffer;
    DisplayFifo displayFifo;   // decimated output for a graph: one value per 20 samples
    // Off, advance feeds the display only while a graph holds a viewer of it. Set by the owner
    // before the oscillator runs.
    bool feedsDisplayUnviewed = true;
    int displayCounter = 0;
    juce::IIRFilter highPass;

private:
    static int displayCapacityFor (float newSampleRate) noexcept;
    void prepareRate (float newSampleRate) noexcept;
    void applyPhaseTarget() noexcept;
    void renderRun (int numSamples, float inc) noexcept;
    void addDiscontinuityEvent (int sampleIndex, float delta, float inc) noexcept;

    juce::SmoothedValue<float> phaseOffset;
    std::atomic<float> phaseTarget { 0.0f };
    std::atomic<int> waveType { square };
    juce::Random random; // each oscillator has its own generator for the random walk

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGenerator)
};
