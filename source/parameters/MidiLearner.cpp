/*
 * Maps incoming notes and controllers to a target's value and keeps the learnt map both in memory
 * and in a settings tree. While learning, processMidi only packs one message into an atomic and
 * sets a work bit; handlePendingWork later turns it into an entry through addMapping. Otherwise
 * processMidi looks the message up and applies its value. The entry list is replaced, not edited:
 * writers copy it under treeLock, change the copy and publish it, while readers hold a
 * RealtimeGrace::ReadScope for as long as they use the pointer.
 */
#include "parameters/MidiLearner.h"

#include "parameters/MakeIdentifier.h"
#include "parameters/MessageThreadCheck.h"
#include "parameters/RealtimeGrace.h"

#include <cmath>

namespace
{
// These names are written into the settings, so renaming one makes maps stored under it
// unreadable.
const juce::Identifier midiMapId ("midiMap");
const juce::Identifier mapEntryId ("mapEntry");
const juce::Identifier deviceKey ("device");
const juce::Identifier typeKey ("type");
const juce::Identifier channelKey ("channel");
const juce::Identifier numberKey ("number");
const juce::Identifier learntKey ("midiValueNormalized");
const juce::Identifier deviceModeKey ("deviceMode");
const juce::Identifier fineKey ("fine");
const juce::Identifier controllerNumberKey ("controllerNumber");
const juce::Identifier controllerValueKey ("controllerValue");

bool isNoteStatus (juce::uint8 status) noexcept { return status >= 0x80 && status <= 0x9f; }
bool isControllerStatus (juce::uint8 status) noexcept { return status >= 0xb0 && status <= 0xbf; }

// The scale depends on the type: controllers and program changes keep their raw number, a velocity
// is divided by 127, and a pitch wheel at 8192 gives about 0.508. rebuildMessage relies on the
// velocity and pitch wheel scales to get the data bytes back.
float learntValueOf (const juce::MidiMessage& m) noexcept
{
    if (m.isController())
        return (float) m.getControllerValue();

    if (m.isNoteOn())
        return (float) m.getVelocity() / 127.0f;

    if (m.isProgramChange())
        return (float) m.getProgramChangeNumber();

    if (m.isPitchWheel())
        return (float) m.getPitchWheelValue() / 16129.0f;

    return 0.0f;
}

// The message a stored "mapEntry" stands for; unknown types give a message nothing matches.
juce::MidiMessage rebuildMessage (const juce::ValueTree& node)
{
    const auto type = node[typeKey].toString();
    // Stored channels count from 1 and status bytes from 0: channel 10 becomes 9, so a note gets
    // status 0x99. A missing channel reads as 0 and is clamped to the first one.
    const int channel = juce::jlimit (0, 15, (int) node[channelKey] - 1);
    const int number = (int) node[numberKey] & 0x7f;
    const double learnt = node[learntKey];

    if (type == "NoteOn")
    {
        const auto velocity = juce::jlimit (0, 127, (int) std::nearbyint (learnt * 127.0));
        return juce::MidiMessage ((juce::uint8) (0x90 + channel), number, velocity, 0.0);
    }

    if (type == "Control")
        return juce::MidiMessage ((juce::uint8) (0xb0 + channel), number, (int) node[controllerValueKey] & 0x7f, 0.0);

    if (type == "Program")
        return juce::MidiMessage ((juce::uint8) (0xc0 + channel), number, 0.0);

    if (type == "PitchWheel")
    {
        // Only the low seven bits of the position are stored; the high ones come from the value.
        const auto position = juce::jlimit (0, 16383, (int) std::lround (learnt * 16129.0));
        // For example, a stored value of 0.50791 gives position 8192, whose high seven bits are
        // 64; number supplies the low seven.
        return juce::MidiMessage ((juce::uint8) (0xe0 + channel), number, (position >> 7) & 0x7f, 0.0);
    }

    return {};
}
} // namespace

//==============================================================================
MidiMapEntry::MidiMapEntry (const juce::MidiMessage& m, const juce::String& device)
    : deviceName (device), message (m), learntValue (learntValueOf (m))
{
}

// Only this constructor takes a controller value of 0 to 3 as zero; the one with a device name
// keeps it as received.
MidiMapEntry::MidiMapEntry (const juce::MidiMessage& m) : MidiMapEntry (m, {})
{
    if (m.isController() && m.getControllerValue() <= 3)
        learntValue = 0.0f;
}

// Written out because the atomic lastValue cannot be copied by default. Each new list is built
// from such copies, so a member left out here or in operator= would be lost with the next mapping
// change.
MidiMapEntry::MidiMapEntry (const MidiMapEntry& other)
    : deviceName (other.deviceName),
      message (other.message),
      deviceMode (other.deviceMode),
      learntValue (other.learntValue),
      lastValue (other.lastValue.load()),
      fine (other.fine)
{
}

MidiMapEntry& MidiMapEntry::operator= (const MidiMapEntry& other)
{
    deviceName = other.deviceName;
    message = other.message;
    deviceMode = other.deviceMode;
    learntValue = other.learntValue;
    lastValue.store (other.lastValue.load());
    fine = other.fine;
    return *this;
}

// Compares kind, channel and number, not the value: B0 07 40 matches B0 07 64. Messages of
// different lengths never match.
bool MidiMapEntry::matches (const juce::uint8* data, int size) const noexcept
{
    const auto* own = message.getRawData();

    if (message.getRawDataSize() != size || size < 1)
        return false;

    if (size < 2)
        return own[0] == data[0];

    // Note-on and note-off count as the same control, so an entry learnt from 90 3C also follows
    // the release sent as 80 3C.
    if (isNoteStatus (own[0]) && isNoteStatus (data[0]) && (own[0] & 0x0f) == (data[0] & 0x0f) && own[1] == data[1])
        return true;

    return own[0] == data[0] && own[1] == data[1];
}

bool MidiMapEntry::operator== (const juce::MidiMessage& m) const noexcept
{
    return matches (m.getRawData(), m.getRawDataSize());
}

// The name is stored with the entry and read back by rebuildMessage, so the two must agree.
// Note-off is stored as "NoteOn" too, as matches treats them alike.
juce::String MidiMapEntry::getTypeName() const
{
    const auto status = message.getRawData()[0];

    if (isNoteStatus (status))
        return "NoteOn";
    if (isControllerStatus (status))
        return "Control";
    if (status >= 0xc0 && status <= 0xcf)
        return "Program";
    if (status >= 0xe0 && status <= 0xef)
        return "PitchWheel";

    return {};
}

// Controllers and velocities end at exactly 1.0 for 127, which hasEntryAtMax compares against. A
// note-off, or a note-on with velocity 0, gives 0. A program change returns its plain number, so 5
// gives 5.0.
float midiMessageToNormalised (const juce::uint8* d, int size) noexcept
{
    if (size < 2)
        return 0.0f;

    const auto status = d[0] & 0xf0;

    if (status == 0xb0 && size >= 3)
        return (float) d[2] / 127.0f;
    if (status == 0x90 && size >= 3 && d[2] > 0)
        return (float) d[2] / 127.0f;
    if (status == 0xc0)
        return (float) d[1];
    if (status == 0xe0 && size >= 3)
        return (float) (d[2] * 128 + d[1]) / 16129.0f;

    return 0.0f;
}

float midiMessageToNormalised (const juce::MidiMessage& m) noexcept
{
    return midiMessageToNormalised (m.getRawData(), m.getRawDataSize());
}

//==============================================================================
MidiLearner::MidiLearner (Target* t) : target (t), entryList (new EntryList())
{
    notifier.add (this);
}

MidiLearner::~MidiLearner()
{
    // Pending work is stopped first, as it could still publish a list; the last list is deleted
    // only once waitForReaders has returned.
    stopPendingWork();
    RealtimeGrace::waitForReaders();
    delete entryList.load();
}

// "Gain (dB)" becomes "GaindB". A name with no usable character leaves the identifier as it was.
void MidiLearner::setIdentifier (const juce::String& name)
{
    const auto reduced = makeIdentifier (name);

    if (reduced.isNotEmpty())
        identifier = reduced;
}

void MidiLearner::changed() noexcept
{
    if (target != nullptr)
        target->learnerChanged();
}

void MidiLearner::apply (float value, double time)
{
    if (target != nullptr)
        target->applyMidiValue (value, time);
}

bool MidiLearner::hasMappings() const noexcept
{
    // The scope must outlive the use of the loaded pointer, or a list replaced meanwhile could be
    // deleted while it is read.
    RealtimeGrace::ReadScope scope;
    return ! entryList.load()->entries.empty();
}

bool MidiLearner::hasEntryAtMax() const noexcept
{
    RealtimeGrace::ReadScope scope;

    // An exact comparison: a controller last seen at 127 counts, one at 126 does not.
    for (const auto& e : entryList.load()->entries)
        if (e.lastValue.load() == 1.0f)
            return true;

    return false;
}

void MidiLearner::startLearning (Notices whereNoticesGo)
{
    {
        // Stored before learning is switched on, so a message captured at once is already
        // announced through the new notices.
        const juce::ScopedLock l (treeLock);
        notices = std::move (whereNoticesGo);
    }
    learning.store (true);

    // The notice is shown directly only on the message thread; elsewhere a bit leaves it to
    // handlePendingWork.
    if (isMessageThreadNow())
        tellUser (" Waiting for Midi ");
    else
        pendingWork.fetch_or (pendingWaitingText);

    changed();
}

void MidiLearner::handlePendingWork()
{
    // Takes all bits at once, so work requested from here on waits for the next call. Waiting is
    // announced before a learnt message, in the order the user expects.
    const auto work = pendingWork.exchange (0);

    if ((work & pendingWaitingText) != 0)
        tellUser (" Waiting for Midi ");

    if ((work & pendingLearnt) != 0)
        learnFromPendingMessage();
}

void MidiLearner::learnFromPendingMessage()
{
    // The top byte holds the size and the three below it the message: 0x03B00740 is the three
    // bytes B0 07 40. Taking it leaves 0, whose size of 0 makes a second call return without
    // adding anything.
    const auto packed = learntBytes.exchange (0);
    const int size = (int) (packed >> 24);

    if (size < 1)
        return;

    const juce::uint8 bytes[] = { (juce::uint8) (packed >> 16), (juce::uint8) (packed >> 8), (juce::uint8) packed };
    const juce::MidiMessage message (bytes, size, 0.0);

    addMapping (MidiMapEntry (message, {}));
    tellUser ("Mapped " + message.getDescription());
}

void MidiLearner::tellUser (const juce::String& text)
{
    Notices show;
    {
        const juce::ScopedLock l (treeLock);
        show = notices;
    }

    // A copy: what shows the notice may start another learning, which replaces the target.
    if (show)
        show (text);
}

//==============================================================================
void MidiLearner::publish (EntryList* next)
{
    // Callers hold treeLock from copying the list to this swap, so no other writer's change is
    // lost. The old list goes to retire rather than being deleted here, since a reader may still
    // be walking it.
    const auto* old = entryList.exchange (next);
    RealtimeGrace::retire ([old] { delete old; });
}

// Creates whichever of the two levels is absent: the learner's own node, then its map node.
// Callers hold treeLock. Without an undo manager these edits cannot be undone.
juce::ValueTree MidiLearner::getMapNode()
{
    return settingsTree.getOrCreateChildWithName (identifier, nullptr)
                       .getOrCreateChildWithName (midiMapId, nullptr);
}

juce::ValueTree MidiLearner::getSettingsTree() const
{
    const juce::ScopedLock l (treeLock);
    return settingsTree;
}

std::vector<MidiMapEntry> MidiLearner::getEntries() const
{
    // The copy is made while the scope is alive; changing the returned entries does not affect the
    // learner.
    RealtimeGrace::ReadScope scope;
    return entryList.load()->entries;
}

void MidiLearner::clearMappings()
{
    // The list and the stored nodes are emptied under one lock so that they stay in step; learning
    // in progress ends as well.
    const juce::ScopedLock l (treeLock);
    publish (new EntryList());
    getMapNode().removeAllChildren (nullptr);
    learning.store (false);
}

void MidiLearner::addMapping (const MidiMapEntry& entry)
{
    {
        const juce::ScopedLock l (treeLock);
        // No ReadScope is needed for this load: lists are replaced only under treeLock, which is
        // held here.
        auto* next = new EntryList (*entryList.load());
        next->entries.push_back (entry);
        publish (next);
        learning.store (false);

        juce::ValueTree node (mapEntryId);
        node.setProperty (deviceKey, entry.deviceName, nullptr);
        node.setProperty (typeKey, entry.getTypeName(), nullptr);
        node.setProperty (channelKey, entry.message.getChannel(), nullptr);
        // The first data byte is the controller or note number, or the low seven bits of a pitch
        // wheel position. rebuildMessage puts it back in the same place.
        node.setProperty (numberKey, entry.message.getRawDataSize() > 1 ? (int) entry.message.getRawData()[1] : 0, nullptr);
        node.setProperty (learntKey, (double) entry.learntValue, nullptr);
        node.setProperty (deviceModeKey, entry.deviceMode, nullptr);
        node.setProperty (fineKey, entry.fine, nullptr);

        if (entry.message.isController())
        {
            node.setProperty (controllerNumberKey, entry.message.getControllerNumber(), nullptr);
            node.setProperty (controllerValueKey, entry.message.getControllerValue(), nullptr);
        }

        // Index 0 puts the newest first in the tree, whereas the list in memory keeps the order of
        // adding.
        getMapNode().addChild (node, 0, nullptr);
    }

    // Called after the lock is released, so the target does not run its own code while treeLock is
    // held.
    changed();
}

void MidiLearner::setFine (const juce::MidiMessage& message, bool fine)
{
    const juce::ScopedLock l (treeLock);
    auto map = getMapNode();
    auto* next = new EntryList (*entryList.load());

    // Every stored entry of that type and number, on any channel, as in memory: a note and a
    // controller may share a number, and one controller may be learnt on several channels.
    auto markStored = [&map, fine] (const char* type, int number)
    {
        for (auto node : map)
            if (node[typeKey].toString() == type && ((int) node[numberKey] & 0x7f) == number)
                node.setProperty (fineKey, fine, nullptr);
    };

    for (auto& e : next->entries)
    {
        if (e.message.isController() && message.isController()
            && e.message.getControllerNumber() == message.getControllerNumber())
            e.fine = fine;
        else if (e.message.isNoteOnOrOff() && message.isNoteOnOrOff()
                 && e.message.getNoteNumber() == message.getNoteNumber())
            e.fine = fine;
    }

    // The tree gets the same change as the list, or the flag would be lost on the next load.
    // "NoteOn" covers entries learnt from note-offs too, since they are stored under that name.
    if (message.isController())
        markStored ("Control", message.getControllerNumber());
    else if (message.isNoteOnOrOff())
        markStored ("NoteOn", message.getNoteNumber());

    publish (next);
}

void MidiLearner::loadMappings (juce::ValueTree settings)
{
    // A learner that never got a usable name keeps its map to itself: sharing the one "none"
    // node would hand every such learner the others' mappings.
    if (! juce::Identifier::isValidIdentifier (identifier.toString()) || identifier == juce::Identifier ("none"))
        return;

    const juce::ScopedLock l (treeLock);
    // A ValueTree refers to shared data, so later mapping changes go straight into the caller's
    // settings.
    settingsTree = settings;
    auto map = getMapNode();
    // Starts from the entries already held: loading adds to them, and the duplicate check below
    // compares against them too.
    auto* next = new EntryList (*entryList.load());

    for (const auto node : map)
    {
        if (! node.hasType (mapEntryId))
            continue;

        MidiMapEntry entry (rebuildMessage (node), node[deviceKey].toString());
        // The constructor derived this from the rebuilt message, whose data bytes are rounded; the
        // stored value replaces it.
        entry.learntValue = (float) (double) node[learntKey];
        entry.deviceMode = node[deviceModeKey];

        // An existing entry without a device name covers the same message from every device; a
        // named one covers only its own.
        const bool duplicate = std::any_of (next->entries.begin(), next->entries.end(), [&entry] (const MidiMapEntry& existing)
        {
            return existing == entry.message
                   && (existing.deviceName.isEmpty() || existing.deviceName == entry.deviceName);
        });

        // A repeated mapping is skipped; the ones after it are still read.
        if (duplicate)
            continue;

        entry.fine = node[fineKey];
        next->entries.push_back (entry);
    }

    publish (next);
}

//==============================================================================
bool MidiLearner::matchEntry (const juce::uint8* data, int size, const juce::String& device, bool includeFine) noexcept
{
    // The caller must hold a ReadScope. The first match wins and later ones are not updated.
    // Writing lastValue into a published list is possible because it is atomic.
    for (auto& e : entryList.load()->entries)
    {
        if (e.fine && ! includeFine)
            continue;

        // With no device given, entries of every device qualify; otherwise the names must be
        // equal.
        if (device.isNotEmpty() && e.deviceName != device)
            continue;

        if (e.matches (data, size))
        {
            e.lastValue.store (midiMessageToNormalised (data, size));
            return true;
        }
    }

    return false;
}

void MidiLearner::processMidi (const juce::MidiBuffer& midi, const juce::String& device, float currentValue)
{
    referenceValue.store (currentValue);

    if (! learning.load() && ! hasMappings())
        return;

    // One scope spans the whole buffer, as matchEntry loads the list without opening its own.
    RealtimeGrace::ReadScope scope;
    constexpr float step = 1.0f / 127.0f;

    for (const auto event : midi)
    {
        const auto* d = event.data;
        const int size = event.numBytes;

        // Program changes and pitch wheel messages stop here: they are neither learnt nor matched
        // by this method.
        if (size < 1 || ! (isNoteStatus (d[0]) || isControllerStatus (d[0])))
            continue;

        // The plain load spares an atomic write per event when not learning; the exchange lets
        // exactly one message be taken. That message is not applied as a value.
        if (learning.load() && learning.exchange (false))
        {
            // Only recorded here: the message thread makes the entry and says so.
            juce::uint32 packed = (juce::uint32) juce::jmin (size, 3) << 24;
            for (int i = 0; i < juce::jmin (size, 3); ++i)
                packed |= (juce::uint32) d[i] << (16 - 8 * i);

            // The bytes go in before the bit is set, so whoever sees the bit finds the message.
            learntBytes.store (packed);
            pendingWork.fetch_or (pendingLearnt);
            continue;
        }

        // Coarse entries are tried first. If none matches, a hit in the second search can only be
        // a fine one.
        if (matchEntry (d, size, device, false))
        {
            const auto v = midiMessageToNormalised (d, size);
            // A fine message later in the same buffer then builds on this value instead of the one
            // from the start of the block.
            referenceValue.store (v);
            apply (v, (double) event.samplePosition);
        }
        else if (matchEntry (d, size, device, true))
        {
            const auto v = midiMessageToNormalised (d, size);
            // The coarse step the reference lies on. k / 127 in float can sit a hair below k
            // steps, which a plain remainder would take for the step below.
            const auto coarse = std::floor (referenceValue.load() / step + 1.0e-3f) * step;
            // A fine controller spans one coarse step: with the reference at 0.505, coarse is 64 /
            // 127, about 0.5039, and a fine value of 64 adds about 0.0040 to give 0.5079. The
            // reference stays put, so further fine messages in this buffer use the same step.
            apply (coarse + v / 127.0f, (double) event.samplePosition);
        }
    }
}
