#pragma once

#include <JuceHeader.h>

#include "dsp/AutoFilterEngine.h"
#include "dsp/FFTProcessor.h"
#include "dsp/WaveGenProcessor.h"
#include "frame/InternalPlugin.h"
#include "parameters/NormalisedValueCache.h"

// The auto-filter section: a stereo RBJ filter of one of nine responses whose cutoff follows
// "Freq", its LFO section and an external modulation once per block, followed by a spectrum
// analyser that sees the filtered signal. "LFO Freq", "LFO Amp", "LFO Warp" and "LFO Phase" are
// twins of the LFO section's first four parameters.
//
// Threads: processHook runs on the audio thread and owns the running filter design. The panels
// (message thread), the parameter listener (whichever thread notifies) and state loads (load/save
// thread) only post requests that the next block applies; nothing they do allocates on, waits for
// or rewrites what the audio thread runs.
class AutoFilterProcessor : public InternalPlugin
{
public:
    // Parameter indices.
    enum ParamIndex
    {
        enabledParam = 0,
        mixParam,
        freqParam,
        resParam,
        lfoFreqParam,
        lfoAmpParam,
        lfoWarpParam,
        lfoPhaseParam
    };

    AutoFilterProcessor();
    ~AutoFilterProcessor() override;

    const juce::String getName() const override { return "AutoFilter"; }
    void releaseResources() override {}
    // Clears the filter's state at the start of the next block.
    void reset() override;
    // Passes the play head on to the LFO section and the analyser as well, null included.
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    // Also hands the context to the LFO section and the analyser.
    void setPlaybackContext (PlaybackContext::Ptr context) override;

    void prepareHook (double sampleRate, int blockSize) override;
    void processHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // A new panel (chart, LFO graph and sliders) at 500 × 312, owned by the caller.
    juce::Component* createUI() override;

    // "filterType" in the state tree, and the LFO section's state as a child; a state without
    // "filterType" selects the low pass.
    void beforeSaveHook (juce::ValueTree state) override;
    void afterLoadHook (juce::ValueTree state) override;

    void parameterValueChanged (int parameterIndex, float newValue) override;

    //==============================================================================================
    // Selects one of the responses 1 … 9 (AutoFilterEngine::FilterType) for the next block: Fc
    // from "Freq", the slot "Res" drives (quality factor, bandwidth or shelf gain) from "Res", the
    // other slots at their defaults. Any thread but the audio thread. A type outside 1 … 9 is
    // refused: returns false, changes nothing.
    bool setFilterType (int type);
    int getFilterType() const noexcept { return engine.getRequestedType(); }

    // What the filter runs, for drawing its response: any thread.
    AutoFilterEngine::Snapshot getFilterSnapshot() const noexcept { return engine.getSnapshot(); }

    // Audio thread (or tests between blocks): the cutoff the last block gave the filter, and the
    // running design.
    float getLastCutoff() const noexcept { return engine.getLastCutoff(); }
    const Dsp::Filter& getRunningFilter() const noexcept { return engine.getFilter(); }

    //==============================================================================================
    // Written by the owner before each block on the audio thread: adds half of it to the
    // normalised cutoff.
    float externalModulation = 0.0f;

    MidiParam* freq = nullptr;
    MidiParam* res = nullptr;
    MidiParam* lfoAmp = nullptr;

private:
    struct ParameterControls final : AutoFilterEngine::Controls
    {
        explicit ParameterControls (const AutoFilterProcessor& p) : owner (p) {}
        float frequencyHz() const noexcept override;
        float resonance() const noexcept override;
        const AutoFilterProcessor& owner;
    };

    // "Freq" in Hz for a normalised cutoff control, through its range. Audio thread.
    float cutoffHz (float control) noexcept;
    void lookAtCutoffRange (const ParameterValueObject* store) noexcept;

    juce::AudioBuffer<float> scratch;
    NormalisedValueCache freqNormalised, lfoAmpNormalised;
    float lastCutoffControl = std::numeric_limits<float>::quiet_NaN(), lastCutoffHz = 0.0f;
    // The "Freq" range as last looked at: which store and shape, and whether it converts by the
    // mel formula (then done here, without the range's function call) between which limits.
    const ParameterValueObject* cutoffStore = nullptr;
    std::uint32_t lastCutoffVersion = 0;
    bool cutoffRangeIsMel = false;
    float cutoffLow = 0.0f, cutoffHigh = 0.0f;
    const ParameterControls controls { *this };
    AutoFilterEngine engine;

public:
    FFTProcessor analyser;
    // Only advanced and read once per block while its "Enabled" is on; its audio is not run.
    WaveGenProcessor lfo;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoFilterProcessor)
};
