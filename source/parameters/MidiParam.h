#pragma once

#include <JuceHeader.h>

#include "parameters/HostGesture.h"
#include "parameters/MidiLearner.h"
#include "parameters/ParameterModulation.h"
#include "parameters/ParameterValueObject.h"
#include "parameters/PlaybackContext.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class ParameterAutomator;

// Where a parameter is saved.
enum ParamPersistence : int
{
    persistEverywhere = 0,          // every state tree: presets and host sessions
    persistSessionAndSettings = 1,  // host sessions and the per-plug-in settings file
    persistSettingsOnly = 2         // the per-plug-in settings file only
};

// How learnt MIDI values are applied.
enum MidiApplyMode : int
{
    midiApplyPlain = 0,
    midiApplyToggle = 1, // a non-zero value flips between 0 and 1; zero is ignored
    midiApplyHold = 2    // a zero is ignored while another learnt entry is held at full value
};

// While set, host change gestures are sent at once (from the message thread, or at the next
// message-thread tick when asked for elsewhere); while clear, every registered parameter of a
// store follows its gesture flag from the message thread and ends 100 ms after the last change.
extern std::atomic<bool> directGestureFlag;

// The system's host parameter. Its value lives in units in a shared ParameterValueObject; this
// class converts between the host's normalised 0..1 value and those units through the store's
// active range set, clamps to the current range, quantises, rounds, modulates and learns MIDI.
//
// Threads: setValue (host automation), applyMidiValue / processMidi (learnt MIDI), the
// modulation calls and setNormalisedInCurrentRange run on the audio thread and take no lock and
// allocate nothing; what they ask of the host, the controls and the state tree is carried to the
// message thread by ParameterNotifier. Ranges, units, quantisation, linking and state run on the
// message or loading thread.
//
// Its parts: the value store (shared), the host gesture (HostGesture), the modulation ramp
// (ParameterModulation), the automator (ParameterAutomator) and the state node (MidiParamState.cpp).
class MidiParam : public MidiLearner,
                  public juce::RangedAudioParameter,
                  public ParameterValueObject::Listener,
                  public juce::Value::Listener,
                  public juce::Timer,
                  private HostGesture::Host
{
public:
    MidiParam (const juce::String& name, juce::NormalisableRange<float> range);
    // Linked twin: its own identifier and host identity, other's store and display name.
    MidiParam (const juce::String& name, MidiParam* other);
    // Copy: host identity from other's identifier, other's store and display name.
    explicit MidiParam (MidiParam* other);
    ~MidiParam() override;

    // How many parameters exist in the process now.
    static int getInstanceCount() noexcept { return instances.load(); }

    // Identity and linking -----------------------------------------------------------------
    void setIdentifier (const juce::String& name);
    void linkTo (MidiParam* other, bool takeName);
    void setValueObject (ParameterValueObject* store);
    ParameterValueObject* getValueObject() const noexcept { return liveStore.load(); }

    // The playback of the processor the parameter belongs to (its sample rate sets the
    // modulation ramp's length; its automator runs at it). The default context until a processor
    // registers the parameter. Message thread; audio-thread readers see the switch atomically.
    void setPlaybackContext (PlaybackContext::Ptr context);
    const PlaybackContext& getPlaybackContext() const noexcept { return *liveContext.load(); }

    // Host side -------------------------------------------------------------------------------
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    using MidiLearner::getName;
    juce::String getLabel() const override;
    bool isDiscrete() const override { return false; }
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isOrientationInverted() const override { return isInverted(); }
    bool isAutomatable() const override { return true; }
    bool isMetaParameter() const override { return isMeta; }
    juce::String getCurrentValueAsText() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;
    bool isRegistered() const noexcept { return getParameterIndex() != -1; }

    // Values ----------------------------------------------------------------------------------
    // The one setter behind host automation, controls, learnt MIDI and the processors.
    void setNormalisedValue (float value, bool notify, double time);
    // As setNormalisedValue, from a position the way the store holds it (where graphs draw an
    // inverted parameter) instead of the way the host sees it.
    void setStoredNormalisedValue (float value, bool notify, double time) { setNormalisedValue (isInverted() ? 1.0f - value : value, notify, time); }
    void setRealValue (float units);
    float getRealValue() const noexcept
    {
        const auto* store = liveStore.load();
        return store != nullptr ? store->getValue() : 0.0f;
    }
    float getNormalisedValue() const noexcept;
    float getBaseValue() const;
    void setNormalisedInCurrentRange (float proportion);
    // What setNormalisedInCurrentRange would store for a proportion (0 without a store).
    float valueInCurrentRange (float proportion) const noexcept;
    void applyMidiValue (float value, double time) override;
    int getMidiValue() override;
    void notifyHost() noexcept;
    // A host's restore: the host reads every value back once the restore returns, so what the
    // restore sets must not reach it as edits. While held, no change is reported to the host;
    // releasing takes the values as they are then for the ones the host holds.
    void holdHostReports() noexcept { hostReportsHeld.store (true); }
    void releaseHostReports() noexcept;
    void parameterValueChanged (ParameterValueObject* store) override;

    // Ranges, units and quantisation (of the store's active set) --------------------------------
    const juce::NormalisableRange<float>& getFullRange() const noexcept;
    const juce::NormalisableRange<float>& getCurrentRange() const noexcept;
    float getActiveRangeStart() const noexcept;
    float getActiveRangeEnd() const noexcept;
    void setRange (float min, float max);
    void setRangeLimits (float min, float max);
    void setRangeSet (int set, juce::NormalisableRange<float> range);
    void setSkew (float skew);
    void setSkewForCentre (float centre);
    float applyRangeSkew (float proportion) const noexcept;
    float removeRangeSkew (float value) const noexcept;
    void setDefault (float proportion);
    void setUnits (const juce::String& units);
    juce::String getUnits() const;
    void setBeatQuantisation (int mode);
    void setPitchScale (int mask);
    void setBaseKey (int key);
    void setEnabled (bool enabled);
    bool isEnabled() const noexcept;
    bool isChanging() const noexcept;

    // Gestures ---------------------------------------------------------------------------------
    // Whether this call opened the gesture (none was open).
    bool beginGesture() noexcept;
    void endGesture() noexcept;

    // Modulation (audio thread) -----------------------------------------------------------------
    // The envelope's modulation is an offset on top of the stored value that the DSP plays; the
    // store, the host value and a saved state keep what the user set.
    //
    // Once per block: heads the offset for amount x depth, moves its ramp on by the block and
    // works out the value the DSP plays now (a running automator's value wins over it).
    void modulateBlock (float amount, int numSamples) noexcept;
    // A block the owner does not play (a load or save runs): the ramp still keeps to its time.
    void advanceModulation (int numSamples) noexcept;
    // What modulateBlock worked out: the value in units the DSP plays this block. The stored value
    // while not modulated. Audio thread.
    float getModulatedRealValue() const noexcept { return isModulated() ? modulatedUnits : getRealValue(); }
    // Where a control draws the value: the modulated position while modulated (of the last block),
    // else the stored one (0 ... 1 of the full range, in the store's orientation). Any thread.
    float getShownNormalisedValue() const noexcept;
    void clearModulation (bool keepRamping) noexcept;
    void resetModulation() noexcept;
    // The real value without an automator's swing: what the user set, and what a saved state keeps.
    float getUnmodulatedRealValue() const;
    bool isModulated() const noexcept { return modulation.isModulated(); }
    void setModulationDepth (float depth) noexcept { modulation.setDepth (depth); }
    float getModulationDepth() const noexcept { return modulation.getDepth(); }
    // 50 ms at the playback's sample rate.
    int getModulationRampLength() const noexcept;

    // MIDI apply mode --------------------------------------------------------------------------
    void setMidiApplyMode (int mode) noexcept { midiApplyMode.store (mode); }
    int getMidiApplyMode() const noexcept { return midiApplyMode.load(); }

    // Automator ----------------------------------------------------------------------------------
    // Creates the automator on the first call (message or load/save thread, never the audio
    // thread: it allocates); the audio thread finds it through getAutomator once it is built.
    ParameterAutomator* getOrCreateAutomator();
    ParameterAutomator* getAutomator() const noexcept { return automatorPtr.load(); }
    bool isAutomated() const noexcept;

    // State ----------------------------------------------------------------------------------------
    void saveState (juce::ValueTree parent);
    void loadState (juce::ValueTree parent);
    // Whether host writes are still compared with the values from before the latest load, as
    // possible stale echoes of them (for a short while after the load).
    bool isCheckingEchoesOfLoad() const noexcept;
    // How long after a load a host write may still be such an echo: the echoes come with the
    // host's next blocks, however late the first comes (a session restored before playback
    // starts), while a write long after is the host's own (automation going back). The check
    // ends once both have passed.
    static constexpr juce::uint32 echoCheckBlocks = 3;
    static constexpr juce::uint32 echoCheckMs = 2000;
    // A linked copy of this parameter as older states keep one in a section's child: the shared
    // value, ranges and units, written straight into the store (a copy had no automator or
    // modulation of its own). A node without a value puts the default back.
    void loadLinkedState (const juce::ValueTree& node);
    void saveLinkedState (juce::ValueTree node) const;
    void saveSettings (juce::ValueTree settings);
    void loadSettings (juce::ValueTree settings);
    juce::ValueTree getParamState() const;
    juce::Identifier getStateNodeType() const;

    int persistence = persistEverywhere;
    bool offStateTinted = false;
    juce::String displayFormat;

protected:
    void handleWork (juce::uint32 work) override;

private:
    void valueChanged (juce::Value& value) override;
    void timerCallback() override;

    // The setter's work, from a host position or, given, from a value in units.
    void setFromPositionOrUnits (float position, std::optional<float> units, bool notify);
    void attachTo (ParameterValueObject* store);
    // The ranges, quantisation and units of a state node.
    void saveShapeInto (juce::ValueTree& node) const;
    void loadShapeFrom (const juce::ValueTree& node);
    // Stores the legal value a host value gives, as setNormalisedValue would without an automator.
    void storeLegal (float hostValue) noexcept;
    // The legal value of a value in units: snapped to the full and current ranges, quantised and
    // rounded.
    static float legalUnits (const ParameterValueObject::Shape& shape, float units) noexcept;
    void detachFromStore();
    ParameterAutomator* runningAutomator() const noexcept;
    void requestHostGesture (bool begin) noexcept;
    void followStoreGesture();
    void writeStateValue();
    void requestStateValue() noexcept;
    // HostGesture::Host
    bool canTellHost() const noexcept override { return isRegistered(); }
    void tellHost (bool gestureBegins) override;
    void reportToHost();
    // Whether a host write carries a value from before the latest state load (see loadState).
    bool isEchoFromBeforeLoad (float newValue) noexcept;

    enum ParamWork : juce::uint32
    {
        pendingHostValue = firstDerivedWorkBit,
        pendingStateValue = firstDerivedWorkBit << 1,
        pendingGesture = firstDerivedWorkBit << 2
    };

    juce::ValueTree paramState { "paramState" };
    juce::CriticalSection stateLock; // paramState; never taken on the audio thread
    ParameterValueObject::Ptr valueObject;
    std::atomic<ParameterValueObject*> liveStore { nullptr };
    PlaybackContext::Ptr playback { PlaybackContext::getDefault() };
    std::atomic<const PlaybackContext*> liveContext { playback.get() };
    bool isMeta = false;
    ParameterModulation modulation;
    // What the last modulated block played: the stored value and ranges it started from, the
    // offset, and the units they gave (audio thread); the position for drawing (any thread).
    float modulatedUnits = 0.0f, modulatedFrom = 0.0f, modulatedOffset = 0.0f;
    std::uint32_t modulatedShape = 0;
    const ParameterValueObject* modulatedStore = nullptr;
    bool modulatedUnderAutomator = false;
    std::atomic<float> shownPosition { 0.0f };
    std::unique_ptr<ParameterAutomator> automator;
    std::atomic<ParameterAutomator*> automatorPtr { nullptr };
    juce::CriticalSection automatorLock; // creation only; never taken on the audio thread
    std::atomic<juce::uint32> lastChangeTime { 0xffffffff };
    std::atomic<int> midiApplyMode { midiApplyPlain };
    std::atomic<float> lastHostValue { -1.0f }; // the host value last reported
    std::atomic<float> lastHostWrite { -1.0f }; // the host's last write, as it came
    std::atomic<float> lastReported { -1.0f };  // the value last sent to the host's listeners
    std::atomic<bool> changedSinceReport { false }; // by anything but the host, since that report
    std::atomic<bool> hostReportsHeld { false };
    // What the parameter held and last reported when its latest state load began, and how many of
    // the host's next value-changing writes may still be echoes of them.
    std::atomic<float> heldBeforeLoad { -1.0f };
    std::atomic<float> reportedBeforeLoad { -1.0f };
    std::atomic<int> writesAfterLoadToCheck { 0 };
    std::atomic<juce::uint32> echoCheckArmedMs { 0 }; // when the check began (millisecond counter)
    std::atomic<juce::uint32> echoCheckArmedBlock { 0 }; // the playback's blocks started by then

    HostGesture gesture { *this };

    struct InstanceCount
    {
        InstanceCount() noexcept { ++instances; }
        InstanceCount (const InstanceCount&) noexcept { ++instances; }
        ~InstanceCount() { --instances; }
    };
    static inline std::atomic<int> instances { 0 };
    InstanceCount counted;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiParam)
    JUCE_DECLARE_NON_COPYABLE (MidiParam)
};
