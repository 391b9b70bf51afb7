#pragma once

#include <JuceHeader.h>

#include "dsp/MeasuresToHz.h"
#include "dsp/WaveGenerator.h"
#include "frame/InternalPlugin.h"

#include <cstdint>
#include <limits>

// The LFO section: one band-limited oscillator whose rate is free in Hz or tied to the tempo in
// measures. Run as a processor it replaces its input with the oscillator's stereo output; as the
// auto-filter's inner section it is only advanced a block at a time and read (nextValue).
//
// Threads: processHook, generate, syncToTransport and nextValue run on the audio thread and
// allocate nothing for blocks up to the prepared size. The parameter handler runs on the message
// thread (parameters tell their processor from there) and writes the oscillator's atomic fields.
// Until a play head is set, parameter changes are ignored and the oscillator stays stopped.
class WaveGenProcessor : public InternalPlugin
{
public:
    // Host parameter indices.
    enum ParamIndex
    {
        freqIndex = 0,
        ampIndex,
        warpIndex,
        phaseIndex,
        toneIndex,
        toneDepthIndex,
        pitchOffsetIndex,
        numWaveGenParams
    };

    WaveGenProcessor();
    ~WaveGenProcessor() override;

    const juce::String getName() const override { return "LFO"; }
    void releaseResources() override {}

    // Two ins, two outs; prepares the oscillator for the rate. Never on the audio thread.
    void prepareHook (double sampleRate, int blockSize) override;
    // Overwrites up to two channels with the oscillator's output; the input is discarded.
    void processHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // The section's editor, shown without the editor shell; the panel is the same editor.
    juce::AudioProcessorEditor* createEditor() override;
    juce::Component* createUI() override;
    // A new graph of the oscillator, bound to "Freq" (x) and "Amp" (y); the caller owns it.
    juce::Component* createGraph();

    // The oscillator's keys, in the child "WaveGenProcessor" of the state tree.
    void afterLoadHook (juce::ValueTree tree) override;
    void beforeSaveHook (juce::ValueTree tree) override;

    // Applies a change of one of the section's parameters to the oscillator. Replaces the base's
    // handler: these parameters never mark the preset as changed.
    void parameterValueChanged (int parameterIndex, float newValue) override;

    //==============================================================================
    // Follows the shared tempo, advances the oscillator by numSamples and returns its value at
    // the new phase, -1 ... 1. Audio thread.
    float nextValue (int numSamples) noexcept;

    // Oscillator increments from "Freq". Does nothing before a play head is set.
    void updateRate() noexcept;

    // Renders one block into the scratch buffer, with the "Amp" gain ramp. Audio thread.
    void generate (int numSamples) noexcept;

    // On a transport start with "Freq" in measures: moves the oscillator forward (never back, at
    // most 15000 samples) to where it would be had it started at the bar line.
    void syncToTransport (const juce::AudioPlayHead::PositionInfo& position) noexcept;

    // The rate in Hz that "Freq" asks for at a tempo and metre; NaN when it cannot tell.
    double getRateHz (double bpm, int beatsPerBar) const noexcept;

    const juce::AudioBuffer<float>& getScratch() const noexcept { return scratch; }

    //==============================================================================
    WaveGenerator oscillator;

    MidiParam* freq = nullptr;
    MidiParam* amp = nullptr;
    MidiParam* warp = nullptr;
    MidiParam* phase = nullptr;
    MidiParam* tone = nullptr;
    MidiParam* toneDepth = nullptr;
    MidiParam* pitchOffset = nullptr;

private:
    void followTempo() noexcept;
    void applyRate (bool mayRepairUnits) noexcept;
    // The rate the increments are relative to: the prepared rate, else the shared one.
    double getRunningSampleRate() const noexcept;
    // Off the audio thread: a "Freq" in units the rate cannot read goes to mid-range measures.
    void repairFreqUnits();

    // What the increment was last worked out for: a new tempo, metre or shape of "Freq" (its
    // units switched between Hz and measures) needs it again. NaN: nothing yet, as after a new
    // sample rate; a host may report a tempo of 0.
    double lastBpm = std::numeric_limits<double>::quiet_NaN();
    int lastBeatsPerBar = 0;
    std::uint32_t lastFreqShape = 0;
    double lastAmp = 0.0;
    bool lastPlaying = false;
    juce::AudioBuffer<float> scratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGenProcessor)
};
