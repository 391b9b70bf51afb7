#pragma once

#include <JuceHeader.h>

#include "dsp/BezierCacher.h"

#include <atomic>

// Length in ms of a span of measures; a tempo of 0 counts as 120 BPM and a bar of 0 beats as 4.
double measuresToMs (double measures, double bpm, double beatsPerBar);

enum class AdsrStage : int
{
    idle = 0,
    attack,
    decay,
    sustain,
    release
};

// The attack-decay-sustain-release envelope that the envelope follower starts and releases. It moves
// on once per audio block and publishes one value 0..1 per block. Attack, decay and release follow
// Bezier curves bent by their slopes.
//
// Threads: the owner hands it its controls and moves it on from the audio thread; graphs read its
// stage, output, times and curves from the message thread. Everything both sides touch is atomic
// and the curves are read without a lock, so the audio thread never waits or allocates.
class ADSR_Generator
{
public:
    static constexpr double minTimeMs = 0.1;
    static constexpr double maxTimeMs = 10000.0;

    // The segment lengths a new generator starts with, in ms.
    static constexpr float startAttackMs = 0.1f, startDecayMs = 0.2f, startReleaseMs = 50.0f;

    // What shapes the envelope, read by the owner every block. Times are in ms (times in
    // measures already converted), the sustain a level 0..1 and the slopes controls 0..1 (0.5 is
    // a straight line).
    struct Controls
    {
        float attackMs = startAttackMs, decayMs = startDecayMs, releaseMs = startReleaseMs;
        double sustainLevel = 1.0;
        float attackSlope = 0.5f, decaySlope = 0.5f, releaseSlope = 0.5f;
        bool triggerMode = true;
    };

    ADSR_Generator();

    // Takes the sample rate (ignored below 1). Not while a block runs.
    void prepare (int newSampleRate);

    // Audio thread, before the block's advance: takes what changed since the last call. A curve's
    // table is only invalidated when its length or slope really moved.
    void setControls (const Controls& controls) noexcept;

    // Audio thread, once per block: moves the envelope on by numSamples and returns the new value.
    float advance (int numSamples);
    // Audio thread: starts a new envelope from 0 (a running one restarts).
    void startAttack();
    // Audio thread: releases from the current level, at the matching point of the release curve.
    void release();
    // Audio thread: whether an envelope runs; ends one whose output has fallen to 0 outside its attack.
    bool isActive();
    // Back to idle at 0, as a new generator.
    void reset() noexcept;

    float getOutput() const noexcept { return (float) output.load(); }
    AdsrStage getStage() const noexcept { return (AdsrStage) stage.load (std::memory_order_relaxed); }
    double getStageTime() const noexcept { return stageTime.load (std::memory_order_relaxed); }
    double getSustainLevel() const noexcept { return sustainLevel.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    double getAttackTime() const noexcept { return attackTime.load (std::memory_order_relaxed); }
    double getDecayTime() const noexcept { return decayTime.load (std::memory_order_relaxed); }
    double getReleaseTime() const noexcept { return releaseTime.load (std::memory_order_relaxed); }

    // Trigger mode: attack, decay, sustain. Track mode: attack straight to sustain.
    void setTriggerMode (bool shouldTrigger) noexcept { triggerMode.store (shouldTrigger); }
    bool isTriggerMode() const noexcept { return triggerMode.load(); }

    // The value the current stage has at a time in ms (for drawing).
    float getStageValue (float ms);

    // Segment lengths in ms, clamped to 0.1 .. 10000; the sustain level, clamped to 0 .. 1; the
    // slopes as controls 0 .. 1.
    void setAttackTime (float ms);
    void setDecayTime (float ms);
    void setReleaseTime (float ms);
    void setSustainLevel (double level) noexcept { sustainLevel.store (juce::jlimit (0.0, 1.0, level)); }
    void setSlopes (float attack, float decay, float release) noexcept;

    // Level 0..1 of a sustain value: decibels for "dB", percent for "%", the value itself otherwise.
    static double sustainLevelFor (float value, const juce::String& units);

private:
    float valueAt (AdsrStage s, float ms);

    BezierCacher attackCurve { true, startAttackMs };
    BezierCacher decayCurve { false, startDecayMs };
    BezierCacher releaseCurve { false, startReleaseMs };

    std::atomic<double> attackTime { 1000.0 };
    std::atomic<double> decayTime { 1000.0 };
    std::atomic<double> releaseTime { 1000.0 };
    std::atomic<int> stage { (int) AdsrStage::idle };
    std::atomic<double> output { 0.0 };
    std::atomic<double> sustainLevel { 1.0 };
    std::atomic<double> stageTime { 0.0 };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<bool> active { false };
    std::atomic<bool> triggerMode { true };

    // The controls as last applied: a block that brings the same ones changes nothing.
    Controls applied;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSR_Generator)
};
