#pragma once

#include <JuceHeader.h>

#include "parameters/ParameterNotifier.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// One learnt note or controller.
class MidiMapEntry
{
public:
    // Learnt value: controller value 0..127, note-on velocity / 127, program number, pitch-wheel
    // position / 16129, otherwise 0.
    MidiMapEntry (const juce::MidiMessage& message, const juce::String& deviceName);
    // The same with no device name, except that a controller value of 3 or less is learnt as 0.
    explicit MidiMapEntry (const juce::MidiMessage& message);
    MidiMapEntry (const MidiMapEntry& other);
    MidiMapEntry& operator= (const MidiMapEntry& other);

    // Same length and either note messages of the same channel and note, or the same first two
    // bytes: a note entry also matches its note off, a controller entry any value of it.
    bool operator== (const juce::MidiMessage& message) const noexcept;
    bool matches (const juce::uint8* data, int size) const noexcept;

    // "NoteOn", "Control", "Program", "PitchWheel" or empty.
    juce::String getTypeName() const;

    juce::String deviceName;
    juce::MidiMessage message;
    int deviceMode = 0;
    float learntValue = 0.0f;
    mutable std::atomic<float> lastValue { -1.0f }; // normalised value of the last match; -1 before any
    bool fine = false;
};

// Normalised value of a message: controller value / 127, note-on velocity / 127, the program
// number itself, pitch-wheel position / 16129, otherwise 0.
float midiMessageToNormalised (const juce::MidiMessage& message) noexcept;
float midiMessageToNormalised (const juce::uint8* data, int size) noexcept;

// The learnt notes and controllers of one parameter and its learn state, mirrored entry by entry
// in the "midiMap" node of the settings tree. Its instance's set (ParameterLearners) holds one per
// parameter and is its target: what matches is applied to the parameter, which hears of every
// change of the map or the learn state.
//
// Threads: processMidi runs on the audio thread; it reads the map without locks and, while
// learning, only records the message: the entry, the tree edit and the confirmation text are made
// on the message thread. Everything else runs on the message thread or the loading thread.
class MidiLearner : private ParameterNotifier::Client
{
public:
    struct Target
    {
        virtual ~Target() = default;
        // Audio thread (from processMidi): a learnt message's value, at its sample in the block.
        virtual void applyMidiValue (float value, double time) = 0;
        // Any thread: the map or the learn state changed.
        virtual void learnerChanged() noexcept = 0;
    };

    // Without a target, what matches goes nowhere.
    explicit MidiLearner (Target* target = nullptr);
    ~MidiLearner() override;

    // Names the learner's node in the settings tree: the name's letters, digits and underscores.
    // A name without any leaves it "none", which keeps its map to itself.
    void setIdentifier (const juce::String& name);
    juce::Identifier getIdentifier() const { return identifier; }

    bool isLearning() const noexcept { return learning.load(); }
    bool hasMappings() const noexcept;
    bool hasEntryAtMax() const noexcept;

    // Where the notices of one learning go (" Waiting for Midi ", then "Mapped ..."): called on
    // the message thread. Whoever starts the learning says where; without one nothing is shown.
    using Notices = std::function<void (const juce::String&)>;

    void startLearning (Notices whereNoticesGo = {});
    void clearMappings();
    void addMapping (const MidiMapEntry& entry);
    void setFine (const juce::MidiMessage& message, bool fine);
    void loadMappings (juce::ValueTree settings);

    // A copy of the map, in map order.
    std::vector<MidiMapEntry> getEntries() const;
    juce::ValueTree getSettingsTree() const;

    // Audio thread: matches the block's notes and controllers and applies what matches.
    void processMidi (const juce::MidiBuffer& midi, const juce::String& device, float currentValue);

    // Expires when the learner is destroyed, so a menu or call still pending can tell.
    std::weak_ptr<const int> getLifetimeToken() const noexcept { return lifeToken; }

    // Stops the message-thread work for this learner; an owner whose parts it calls into stops it
    // before they go.
    void stopPendingWork() { notifier.remove (this); }

private:
    struct EntryList
    {
        std::vector<MidiMapEntry> entries;
    };

    void handlePendingWork() final;
    void changed() noexcept;
    void apply (float value, double time);
    bool matchEntry (const juce::uint8* data, int size, const juce::String& device, bool includeFine) noexcept;
    void publish (EntryList* next);
    juce::ValueTree getMapNode();
    void learnFromPendingMessage();
    void tellUser (const juce::String& text);

    enum PendingWork : juce::uint32
    {
        pendingLearnt = 1,
        pendingWaitingText = 2
    };

    Target* const target;
    juce::Identifier identifier { "none" };
    std::atomic<bool> learning { false };
    std::atomic<const EntryList*> entryList;
    std::atomic<float> referenceValue { 0.0f };
    std::atomic<juce::uint32> learntBytes { 0 }; // size << 24 | the message's bytes
    juce::ValueTree settingsTree { "settings" };
    juce::CriticalSection treeLock; // the map tree and entry edits; never taken on the audio thread
    std::shared_ptr<const int> lifeToken = std::make_shared<const int> (0);
    std::atomic<juce::uint32> pendingWork { 0 };
    Notices notices; // under treeLock
    ParameterNotifier::Handle notifier;

    JUCE_DECLARE_NON_COPYABLE (MidiLearner)
};
