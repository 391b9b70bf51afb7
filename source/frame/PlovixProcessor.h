#pragma once

#include <array>

#include <JuceHeader.h>

#include "dsp/AutoFilterProcessor.h"
#include "dsp/EnvFollowerProcessor.h"
#include "frame/InternalPlugin.h"
#include "platform/ProductIdentity.h"

// The processor the host sees: each block passes through the envelope follower and then the
// auto-filter. The follower's envelope, scaled by five depth parameters, moves the mix, the
// filter's resonance, its LFO's rate and amount, and its cutoff.
//
// Its twenty host parameters share the value stores of the inner sections' parameters (copies and
// linked twins), plus the five depths of its own. A new processor is switched off ("Enabled" 0):
// it passes its input dry through the channel strip until its Enabled control, a learnt MIDI
// toggle or live mode switches it on; restoring a state never switches it.
// Hosts may build and delete the processor on a thread other than the message thread (a Linux
// host before it opens an editor). The frame registers listeners and runs timers that belong to
// the message thread, so construction and destruction then hold the message-manager lock.
class MessageLockedLifecycle
{
protected:
    MessageLockedLifecycle() { acquire(); }
    void acquire();
    void release() { lock.reset(); }

private:
    std::unique_ptr<juce::MessageManagerLock> lock;
};

class PlovixProcessor : private MessageLockedLifecycle,
                        public InternalPlugin
{
public:
    // Host parameter indices.
    enum ParamIndex
    {
        mixIndex = 0,
        modeIndex,
        thresholdIndex,
        attackIndex,
        decayIndex,
        sustainIndex,
        releaseIndex,
        attackSlopeIndex,
        releaseSlopeIndex,
        mixModIndex,
        freqModIndex,
        resModIndex,
        lfoFreqModIndex,
        lfoAmpModIndex,
        freqIndex,
        resIndex,
        lfoFreqIndex,
        lfoAmountIndex,
        warpIndex,
        phaseIndex,
        numParams
    };

    PlovixProcessor();
    ~PlovixProcessor() override;

    const juce::String getName() const override { return ProductIdentity::shortName(); }
    void releaseResources() override {}
    juce::AudioProcessorEditor* createEditor() override;
    // Keeps the play head like the base does and hands the same pointer (null too) to both sections.
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;

    void prepareHook (double sampleRate, int blockSize) override;
    // A host's reset (its playback stopped) reaches the auto-filter, whose filter stops ringing.
    void reset() override;
    void processHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    juce::Component* createUI() override;

    // The sections' own states live as children of the product's state tree.
    void afterLoadHook (juce::ValueTree state) override;
    void beforeSaveHook (juce::ValueTree state) override;

    // Replaces the base's dirty rule: keeps the mode rule and tells listeners of any change.
    void parameterValueChanged (int parameterIndex, float newValue) override;
    // The mode parameter's change messages bring the mode rule of a host write made on the
    // audio thread, and those of "Decay" and "Sustain" put back their switches after a load
    // enabled them; the rest go to the base.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // The envelope value of the last processed block and the cutoff it gave the filter. Audio
    // thread, or between blocks.
    float getLastEnvelope() const noexcept { return lastEnvelope; }

    // The external cutoff modulation for an envelope value and a "Freq Mod" depth in % (-100 … 100).
    static float cutoffModulation (float envelope, float depthPercent) noexcept;

    EnvFollowerProcessor envFollower;
    AutoFilterProcessor autoFilter;

private:
    // Trigger mode while "Mode" is not 0: the name of "Mode", the generator's mode and whether
    // "Decay" and "Sustain" can be edited follow it.
    void applyModeRule (bool trigger);
    static juce::String modeName (bool trigger) { return trigger ? "Trigger Mode" : "Track Mode"; }
    bool isTriggerMode();
    // "Decay" and "Sustain", the product's and the follower's: a load enables every parameter
    // it sets, these included, whatever the mode.
    std::array<MidiParam*, 4> modeSwitched {};

    float lastEnvelope = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlovixProcessor)
};
