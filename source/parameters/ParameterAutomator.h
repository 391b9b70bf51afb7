#pragma once

#include <JuceHeader.h>

#include "dsp/WaveGenerator.h"
#include "dsp/WaveView.h"
#include "parameters/ParameterValueObject.h"

#include <atomic>
#include <cstdint>
#include <memory>

class MidiParam;
class PlaybackContext;

// The LFO automator of one parameter, made by its instance's set (ParameterAutomators) once it is
// first needed. While it runs (enabled, with a
// target) the host, the controls and learnt MIDI set its base value instead of the parameter's,
// and once per block the oscillator moves the parameter's value store around that base.
//
// Depth (%), rate (Hz, or measures of the shared transport), skew (%) and phase (degrees) are
// value stores of its own, so controls can bind to them. Its state is the "Automator" child of the
// parameter's state node; depth and rate are not part of it.
//
// Threads: process runs on the audio thread, allocates nothing and takes no lock. setBaseValue may
// run there too. Everything else (construction, setEnabled, loadState, the store reactions) runs
// on the message or load/save thread. Create it off the audio thread: the constructor allocates.
class ParameterAutomator : public ParameterValueObject::Listener,
                           public juce::ChangeBroadcaster
{
public:
    explicit ParameterAutomator (MidiParam* target);
    ~ParameterAutomator() override;

    // One block of automation: moves the oscillator on by numSamples and writes the target.
    void process (int numSamples, juce::AudioPlayHead* hostPlayHead) noexcept;
    // Writes the target for where the oscillator is, without moving it: for an owner whose own
    // write to the target in the same block (a modulation) must not win over the automator.
    void writeTarget() noexcept;

    // Sets the oscillator's increment from the rate store, the target's sample rate and, for
    // rates in measures, its transport (its processor's playback). Nothing while the rate is 0.
    void updateRate() noexcept;

    void parameterValueChanged (ParameterValueObject* store) override;

    MidiParam* getTarget() const noexcept { return target; }

    bool isEnabled() const noexcept { return enabled.load(); }
    void setEnabled (bool shouldBeEnabled);

    // Centre of the modulation, 0..1 of the target's full range.
    float getBaseValue() const noexcept { return baseValue.load(); }
    void setBaseValue (float base) noexcept;

    WaveGenerator& getOscillator() noexcept { return oscillator; }
    // What the automation page's graph shows and sets of the oscillator.
    WaveView& getWaveView() noexcept { return waveView; }

    ParameterValueObject* getDepthStore() const noexcept { return depthStore.get(); }
    ParameterValueObject* getRateStore() const noexcept { return rateStore.get(); }
    ParameterValueObject* getSkewStore() const noexcept { return skewStore.get(); }
    ParameterValueObject* getPhaseStore() const noexcept { return phaseStore.get(); }

    void saveState (juce::ValueTree node);
    void loadState (juce::ValueTree node);

private:
    const PlaybackContext& playback() const noexcept;

    WaveGenerator oscillator;
    OscillatorWaveView waveView { oscillator };
    MidiParam* target;
    std::atomic<float> baseValue;
    std::atomic<bool> enabled { false };
    std::atomic<double> tempo { 120.0 };
    std::atomic<double> rateSampleRate { 0.0 }; // the sample rate of the last increment
    // The metre and rate store's shape of the last increment; audio thread only.
    int rateBeatsPerBar = 0;
    std::uint32_t rateShapeVersion = 0;
    // A phase change asks the audio thread to prepare the oscillator for the shared rate.
    std::atomic<bool> prepareAsked { false };
    ParameterValueObject::Ptr depthStore, rateStore, skewStore, phaseStore;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ParameterAutomator)
    JUCE_DECLARE_NON_COPYABLE (ParameterAutomator)
};
