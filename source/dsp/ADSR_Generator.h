#pragma once

#include <JuceHeader.h>

#include "dsp/BezierCacher.h"
#include "parameters/MidiParam.h"
#include "parameters/PlaybackContext.h"

#include <atomic>
#include <memory>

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
// Bezier curves bent by their slope parameters.
//
// Threads: construction (it registers listeners: build it on the message thread or while holding
// its lock), prepare, the parameter reactions and the mode switch run on the message thread;
// advance, startAttack, release and isActive on the audio thread. Everything both sides touch is
// atomic and the curves are read without a lock, so the audio thread never waits or allocates.
class ADSR_Generator : public juce::ChangeListener,
                       public juce::ChangeBroadcaster
{
public:
    static constexpr double minTimeMs = 0.1;
    static constexpr double maxTimeMs = 10000.0;

    ADSR_Generator();
    ~ADSR_Generator() override;

    // Takes the sample rate (ignored below 1) and re-derives the times and the sustain level.
    void prepare (int newSampleRate);

    // The playback whose transport's tempo turns times in measures into ms; the default context
    // until the owning processor hands down its own. Message thread.
    void setPlaybackContext (PlaybackContext::Ptr context);

    // Audio thread, once per block: moves the envelope on by numSamples and returns the new value.
    float advance (int numSamples);
    // Audio thread: starts a new envelope from 0 (a running one restarts).
    void startAttack();
    // Audio thread: releases from the current level, at the matching point of the release curve.
    void release();
    // Audio thread: whether an envelope runs; ends one whose output has fallen to 0 outside its attack.
    bool isActive();

    float getOutput() const noexcept { return (float) output.load(); }
    AdsrStage getStage() const noexcept { return (AdsrStage) stage.load (std::memory_order_relaxed); }
    double getStageTime() const noexcept { return stageTime.load (std::memory_order_relaxed); }
    double getSustainLevel() const noexcept { return sustainLevel.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    double getAttackTime() const noexcept { return attackTime.load (std::memory_order_relaxed); }
    double getDecayTime() const noexcept { return decayTime.load (std::memory_order_relaxed); }
    double getReleaseTime() const noexcept { return releaseTime.load (std::memory_order_relaxed); }

    // Trigger mode: attack, decay, sustain. Track mode: attack straight to sustain. The caller sends
    // the change message that tells the panels.
    void setTriggerMode (bool shouldTrigger) noexcept { triggerMode.store (shouldTrigger); }
    bool isTriggerMode() const noexcept { return triggerMode.load(); }

    // The value the current stage has at a time in ms (for drawing).
    float getStageValue (float ms);

    // Segment lengths in ms, clamped to 0.1 .. 10000.
    void setAttackTime (float ms);
    void setDecayTime (float ms);
    void setReleaseTime (float ms);

    // Re-reads the sustain level from "Sustain" (after its units or range have changed).
    void updateSustainLevel();

    // Level 0..1 of a sustain value: decibels for "dB", percent for "%", the value itself otherwise.
    static double sustainLevelFor (float value, const juce::String& units);

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void updateTime (MidiParam& param, void (ADSR_Generator::*setter) (float));
    float valueAt (AdsrStage s, float ms);

    PlaybackContext::Ptr playback { PlaybackContext::getDefault() };

    BezierCacher attackCurve { true };
    BezierCacher decayCurve;
    BezierCacher releaseCurve;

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

public:
    // Owned here and registered with no host; the envelope follower exposes linked copies.
    MidiParam attackParam { "Attack", { 0.0f, 1.0f } };
    MidiParam decayParam { "Decay", { 0.0f, 1.0f } };
    MidiParam sustainParam { "Sustain", { 0.0f, 1.0f } };
    MidiParam releaseParam { "Release", { 0.0f, 1.0f } };
    MidiParam attackSlopeParam { "Attack Slope", { 0.0f, 1.0f } };
    MidiParam decaySlopeParam { "Decay Slope", { 0.0f, 1.0f } };
    MidiParam releaseSlopeParam { "Release Slope", { 0.0f, 1.0f } };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSR_Generator)
};
