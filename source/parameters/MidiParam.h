#pragma once

#include <JuceHeader.h>

#include "parameters/HostEchoGuard.h"
#include "parameters/HostGesture.h"
#include "parameters/ParameterDefinition.h"
#include "parameters/ParameterNotifier.h"
#include "parameters/ParameterValueObject.h"
#include "parameters/PlaybackContext.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class ParameterAutomator;
class ParameterAutomators;

// Where a parameter is saved.
enum class ParamPersistence : int
{
    everywhere = 0,          // every state tree: presets and host sessions
    sessionAndSettings = 1,  // host sessions and the per-plug-in settings file
    settingsOnly = 2         // the per-plug-in settings file only
};

// How learnt MIDI values are applied.
enum class MidiApplyMode : int
{
    plain = 0,
    toggle = 1, // a non-zero value flips between 0 and 1; zero is ignored
    hold = 2    // a zero is ignored while another learnt entry is held at full value
};

// While set, host change gestures are sent at once (from the message thread, or at the next
// message-thread tick when asked for elsewhere); while clear, every registered parameter of a
// store follows its gesture flag from the message thread and ends 100 ms after the last change.
extern std::atomic<bool> directGestureFlag;

// The system's host parameter. Its value lives in units in a shared ParameterValueObject; this
// class converts between the host's normalised 0..1 value and those units through the store's
// active range set, clamps to the current range, quantises, rounds and plays learnt MIDI. The
// envelope's modulation of what the DSP plays is its instance's (ParameterModulations).
//
// Threads: setValue (host automation), applyMidiValue (learnt MIDI, from its instance's
// learner) and setNormalisedInCurrentRange run on the audio thread and take no lock and allocate
// nothing; what they ask of the host, the controls and the state tree is carried to the message
// thread by ParameterNotifier. Ranges, units, quantisation, linking and state run on the message
// or loading thread.
//
// Its parts: the value store (shared) with the ranges and units its definition gave it
// (MidiParamRange.cpp), the host gesture (HostGesture), the guard against the host's stale echoes
// (HostEchoGuard), a link to the automator its instance's set made for it (ParameterAutomators,
// which owns it) and the state node (MidiParamState.cpp). Its learnt MIDI is its instance's
// (ParameterLearners). The work other threads leave for the message thread is done on the
// ParameterNotifier's tick, which also ends a gesture followed from the store.
class MidiParam : public juce::RangedAudioParameter,
                  public juce::ChangeBroadcaster
{
public:
    MidiParam (const juce::String& name, juce::NormalisableRange<float> range);
    // From a table's row: names, ranges, units, default and starting value.
    explicit MidiParam (const ParameterDefinition& definition);
    // Linked twin: its own identifier and host identity, other's store and display name.
    MidiParam (const juce::String& name, MidiParam* other);
    // Copy: host identity from other's identifier, other's store and display name.
    explicit MidiParam (MidiParam* other);
    ~MidiParam() override;

    // How many parameters exist in the process now.
    static int getInstanceCount() noexcept { return instances.load(); }

    // Identity and linking -----------------------------------------------------------------
    // The display name; the first usable one also names the state node while none is set.
    void setName (const juce::String& name);
    juce::String getName() const;
    juce::Identifier getIdentifier() const { return identifier; }
    // The state node's name (letters, digits and underscores of name; ignored when none are left).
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
    // No label: the texts carry their units, which change with the quantisation (a synced rate
    // reads in note values), and a host that shows both would name them twice.
    juce::String getLabel() const override { return {}; }
    // Stepped for the host: a switch, whole numbers, note values or a pitch scale.
    bool isDiscrete() const override;
    int getNumSteps() const override;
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
    // A learnt message's value: a host value, or a toggle or hold as the apply mode says.
    // In hold mode a zero is ignored while another learnt entry is held at full value.
    void applyMidiValue (float value, double time, bool anotherEntryHeld = false);
    int getMidiValue();
    void notifyHost() noexcept;
    // A host's restore: the host reads every value back once the restore returns, so what the
    // restore sets must not reach it as edits. While held, no change is reported to the host;
    // releasing takes the values as they are then for the ones the host holds.
    void holdHostReports() noexcept { hostReportsHeld.store (true); }
    void releaseHostReports() noexcept;
    // Drops a report still waiting from before the host could see the parameter: a host reads
    // the value itself when it first lists it.
    void dropUnsentHostReport() noexcept;

    // Ranges, units and quantisation (of the store's active set) --------------------------------
    const juce::NormalisableRange<float>& getFullRange() const noexcept;
    const juce::NormalisableRange<float>& getCurrentRange() const noexcept;
    float getActiveRangeStart() const noexcept;
    float getActiveRangeEnd() const noexcept;
    // The user's narrowing of the range (the full range grows to hold it); the value is kept inside.
    // The rest of the shape is the store's (getValueObject), set up from the parameter's definition.
    void setRange (float min, float max);
    float applyRangeSkew (float proportion) const noexcept;
    float removeRangeSkew (float value) const noexcept;
    // Units in measures only where the store has a beat set.
    void setUnits (const juce::String& units);
    juce::String getUnits() const;
    void setEnabled (bool enabled);
    bool isEnabled() const noexcept;
    bool isChanging() const noexcept;

    // Gestures ---------------------------------------------------------------------------------
    // Whether this call opened the gesture (none was open).
    bool beginGesture() noexcept;
    void endGesture() noexcept;

    // The real value without an automator's swing: what the user set, and what a saved state keeps.
    float getUnmodulatedRealValue() const;

    // Orientation ------------------------------------------------------------------
    // Inverted: the host and learnt MIDI see the stored value mirrored.
    bool isInverted() const noexcept { return inverted.load(); }
    void setInverted (bool shouldInvert) noexcept { inverted.store (shouldInvert); }

    // Any thread: tells the change listeners now on the message thread, otherwise from the
    // message thread soon (once, however often it is asked meanwhile).
    void postChangeMessage() noexcept;

    // MIDI apply mode --------------------------------------------------------------------------
    void setMidiApplyMode (MidiApplyMode mode) noexcept { midiApplyMode.store (mode); }
    MidiApplyMode getMidiApplyMode() const noexcept { return midiApplyMode.load(); }

    // Automator ----------------------------------------------------------------------------------
    // The automator its instance's set made for it (ParameterAutomators), or nullptr: while it
    // runs, values set here go to its base. Only the set attaches one.
    void attachAutomator (ParameterAutomator* automator) noexcept { automatorPtr.store (automator); }
    bool isAutomated() const noexcept;

    // State ----------------------------------------------------------------------------------------
    void saveState (juce::ValueTree parent);
    // A node with a running automator's state makes the automator through automators when none
    // is attached yet. The instance ends the parameter's modulation before it loads.
    void loadState (juce::ValueTree parent, ParameterAutomators* automators = nullptr);
    // Whether host writes are still compared with the values from before the latest load, as
    // possible stale echoes of them (for a short while after the load: see HostEchoGuard).
    bool isCheckingEchoesOfLoad() const noexcept;
    static constexpr juce::uint32 echoCheckBlocks = HostEchoGuard::echoCheckBlocks;
    static constexpr juce::uint32 echoCheckMs = HostEchoGuard::echoCheckMs;
    // A linked copy of this parameter as older states keep one in a section's child: the shared
    // value, ranges and units, written straight into the store (a copy had no automator or
    // modulation of its own). A node without a value puts the default back.
    void loadLinkedState (const juce::ValueTree& node);
    void saveLinkedState (juce::ValueTree node) const;
    void saveSettings (juce::ValueTree settings);
    void loadSettings (juce::ValueTree settings, ParameterAutomators* automators = nullptr);
    juce::ValueTree getParamState() const;
    juce::Identifier getStateNodeType() const;

    ParamPersistence persistence = ParamPersistence::everywhere;
    bool offStateTinted = false;
    juce::String displayFormat;

private:
    // What the store, its flags, the notifier and the gesture call back into: kept off the
    // parameter's own face.
    struct StoreCallbacks final : ParameterValueObject::Listener, juce::Value::Listener
    {
        explicit StoreCallbacks (MidiParam& p) noexcept : owner (p) {}
        void parameterValueChanged (ParameterValueObject* store) override { owner.parameterValueChanged (store); }
        void valueChanged (juce::Value& value) override { owner.valueChanged (value); }
        MidiParam& owner;
    };
    struct TickCallbacks final : ParameterNotifier::Client, HostGesture::Host
    {
        explicit TickCallbacks (MidiParam& p) noexcept : owner (p) {}
        void handlePendingWork() override { owner.handlePendingWork(); }
        bool canTellHost() const noexcept override { return owner.isRegistered(); }
        void tellHost (bool gestureBegins) override { owner.tellHost (gestureBegins); }
        MidiParam& owner;
    };

    // A store write (any thread, the audio thread included).
    void parameterValueChanged (ParameterValueObject* store);
    // The work other threads recorded (bits of pendingWork), and each tick of a gesture waiting
    // to end: on the notifier's tick.
    void handlePendingWork();
    bool onMessageThread() const noexcept;
    // The store's changing or enabled flag.
    void valueChanged (juce::Value& value);
    // On the notifier's tick while a gesture followed from the store waits to end.
    void tickGestureEnd();

    // The setter's work, from a host position or, given, from a value in units.
    void setFromPositionOrUnits (float position, std::optional<float> units, bool notify);
    void attachTo (ParameterValueObject* store);
    // The ranges, quantisation and units of a state node.
    void saveShapeInto (juce::ValueTree& node) const;
    void loadShapeFrom (const juce::ValueTree& node);
    // Stores the legal value a host value gives, as setNormalisedValue would without an automator.
    void storeLegal (float hostValue) noexcept;
    // The legal value of a value in units: snapped to the full and current ranges, quantised and
    // rounded (to the nearest whole number), or a switch's off or on.
    static float legalUnits (const ParameterValueObject::Shape& shape, float units) noexcept;
    // The units a host value plays (0 without a store).
    float unitsForHostValue (float hostValue) const noexcept;
    // The host value last written, while the store still holds what it gave.
    std::optional<float> writtenHostValue (const juce::NormalisableRange<float>& full, float units) const noexcept;
    void detachFromStore();
    ParameterAutomator* runningAutomator() const noexcept;
    void requestHostGesture (bool begin) noexcept;
    void followStoreGesture();
    void writeStateValue();
    void requestStateValue() noexcept;
    void tellHost (bool gestureBegins);
    void reportToHost();

    enum ParamWork : juce::uint32
    {
        pendingChange = 1,
        pendingHostValue = 2,
        pendingStateValue = 4,
        pendingGesture = 8
    };

    juce::Identifier identifier { "none" };
    juce::String displayName { "none" };
    std::atomic<bool> inverted { false };
    std::atomic<juce::uint32> pendingWork { 0 };
    StoreCallbacks storeCallbacks { *this };
    TickCallbacks tickCallbacks { *this };
    ParameterNotifier::Handle notifier;

    juce::ValueTree paramState { "paramState" };
    juce::CriticalSection stateLock; // paramState; never taken on the audio thread
    ParameterValueObject::Ptr valueObject;
    std::atomic<ParameterValueObject*> liveStore { nullptr };
    PlaybackContext::Ptr playback { PlaybackContext::getDefault() };
    std::atomic<const PlaybackContext*> liveContext { playback.get() };
    bool isMeta = false;
    std::atomic<ParameterAutomator*> automatorPtr { nullptr }; // owned by the instance's set
    std::atomic<juce::uint32> lastChangeTime { 0xffffffff };
    std::atomic<MidiApplyMode> midiApplyMode { MidiApplyMode::plain };
    std::atomic<float> lastHostValue { -1.0f }; // the host value the host holds, or is to be told of
    std::atomic<bool> hostReportsHeld { false };
    HostEchoGuard echoes;
    // The thread applying a host's write now, if any: what that write changes is the host's own
    // and is not reported back to it.
    std::atomic<juce::Thread::ThreadID> hostWriter { nullptr };
    // The host value last written that stood as written (its units not moved), with those units,
    // packed: the host reads back the very value it wrote while the store holds them.
    std::atomic<std::uint64_t> writtenPosition { ~std::uint64_t {} };

    HostGesture gesture { tickCallbacks };
    bool gestureEndDue = false; // message thread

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
