/*
 * Tests how MIDI messages become parameter values through learnt mappings, from a single
 * MidiMapEntry up to mappings stored in a ValueTree and read back. Mappings enter a
 * RecordingLearner by addMapping(), learning or loadMappings(); blocks then go through
 * processMidi(), and what a parameter would have received lands in its list. Learning crosses
 * threads: processMidi() catches the message on the audio thread, and the entry exists only after
 * ParameterNotifier::deliverNow() has run on the message thread. A ValueTree is a shared handle,
 * so the tests see the learner's writes through the tree they passed in.
 */
#include "parameters/MidiLearner.h"
#include "parameters/ParameterNotifier.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
using juce::MidiMessage;

// One call of applyMidiValue(), kept in the order of arrival.
struct Applied
{
    float value;
    // For the blocks built here this is the message's sample position within its buffer.
    double time;
};

// Acts as its own target. Target is the first base, so it is already constructed when MidiLearner
// receives the pointer to it, and it is destroyed after MidiLearner.
class RecordingLearner : private MidiLearner::Target, public MidiLearner
{
public:
    explicit RecordingLearner (const juce::String& name = "Cutoff") : MidiLearner (this) { setIdentifier (name); }
    std::vector<Applied> applied;

private:
    // The list has no lock: a test that runs processMidi() on another thread joins that thread
    // before reading it.
    void applyMidiValue (float v, double time) override { applied.push_back ({ v, time }); }
    void learnerChanged() noexcept override {}
};

MidiMessage cc (int channel, int number, int value) { return MidiMessage::controllerEvent (channel, number, value); }
MidiMessage noteOn (int channel, int note, int velocity) { return MidiMessage::noteOn (channel, note, (juce::uint8) velocity); }

// Places the messages at samples 0, 1, 2 and so on, which keeps their order and lets a test
// recognise each one by its time.
juce::MidiBuffer block (std::initializer_list<MidiMessage> messages)
{
    juce::MidiBuffer b;
    int t = 0;
    for (const auto& m : messages)
        b.addEvent (m, t++);
    return b;
}

} // namespace

TEST (MidiMapEntry, LearntValuesTypesAndMatching)
{
    struct Case
    {
        const char* what;
        MidiMessage message;
        // Selects the constructor that takes no device name, which treats low controller values
        // differently.
        bool singleArgument;
        float learnt;
        const char* type;
    };

    // The scale of a learnt value depends on the type. A controller keeps its raw value, a note
    // gives velocity / 127, and a wheel is divided by 127 * 127 = 16129, so 8192 gives about
    // 0.508. Without a device, a controller learnt at 3 is stored as 0 while one at 4 stays 4.
    const Case cases[] = {
        { "controller", cc (1, 7, 64), false, 64.0f, "Control" },
        { "low controller, device given", cc (1, 7, 3), false, 3.0f, "Control" },
        { "low controller, no device", cc (1, 7, 3), true, 0.0f, "Control" },
        { "controller above 3, no device", cc (1, 7, 4), true, 4.0f, "Control" },
        { "note on", noteOn (1, 60, 100), false, 100.0f / 127.0f, "NoteOn" },
        { "note on velocity 0", noteOn (1, 60, 0), false, 0.0f, "NoteOn" },
        { "note off", MidiMessage::noteOff (1, 60), false, 0.0f, "NoteOn" },
        { "program", MidiMessage::programChange (1, 42), false, 42.0f, "Program" },
        { "pitch wheel", MidiMessage::pitchWheel (1, 8192), false, 8192.0f / 16129.0f, "PitchWheel" },
        { "aftertouch", MidiMessage::channelPressureChange (1, 10), false, 0.0f, "" },
    };

    for (const auto& c : cases)
    {
        const auto entry = c.singleArgument ? MidiMapEntry (c.message) : MidiMapEntry (c.message, "Keys");
        EXPECT_FLOAT_EQ (entry.learntValue, c.learnt) << c.what;
        EXPECT_EQ (entry.getTypeName(), juce::String (c.type)) << c.what;
        // No note or controller message normalises to -1, so it marks an entry that nothing has
        // matched yet.
        EXPECT_EQ (entry.lastValue.load(), -1.0f) << c.what;
        EXPECT_FALSE (entry.fine) << c.what;
    }

    struct Match
    {
        MidiMessage learnt;
        MidiMessage incoming;
        bool equal;
    };

    // Kind, channel and number decide a match; velocity and controller value do not. A learnt note
    // also answers to its note off, so that a release reaches the parameter too.
    const Match matches[] = {
        { noteOn (1, 60, 100), MidiMessage::noteOff (1, 60), true },
        { noteOn (1, 60, 100), noteOn (1, 60, 0), true },
        { noteOn (1, 60, 100), noteOn (2, 60, 100), false },
        { noteOn (1, 60, 100), noteOn (1, 61, 100), false },
        { cc (1, 7, 64), cc (1, 7, 0), true },
        { cc (1, 7, 64), cc (2, 7, 64), false },
        { cc (1, 7, 64), cc (1, 8, 64), false },
        { MidiMessage::programChange (1, 5), cc (1, 5, 0), false },
        { MidiMessage(), cc (1, 7, 64), false },
    };

    for (const auto& m : matches)
        EXPECT_EQ (MidiMapEntry (m.learnt) == m.incoming, m.equal)
            << m.learnt.getDescription() << " vs " << m.incoming.getDescription();
}

TEST (MidiMapEntry, NormalisedValuesOfMessages)
{
    EXPECT_FLOAT_EQ (midiMessageToNormalised (cc (1, 7, 127)), 1.0f);
    EXPECT_FLOAT_EQ (midiMessageToNormalised (noteOn (1, 60, 100)), 100.0f / 127.0f);
    EXPECT_FLOAT_EQ (midiMessageToNormalised (noteOn (1, 60, 0)), 0.0f);
    // The release velocity of 64 is ignored: a note off is 0.
    EXPECT_FLOAT_EQ (midiMessageToNormalised (MidiMessage::noteOff (1, 60, (juce::uint8) 64)), 0.0f);
    // A program number passes through unscaled, so this result is not confined to 0..1.
    EXPECT_FLOAT_EQ (midiMessageToNormalised (MidiMessage::programChange (1, 9)), 9.0f);
    EXPECT_FLOAT_EQ (midiMessageToNormalised (MidiMessage::pitchWheel (1, 16129)), 1.0f);
    EXPECT_FLOAT_EQ (midiMessageToNormalised (MidiMessage::aftertouchChange (1, 60, 90)), 0.0f);
}

TEST (MidiLearner, CoarseAndFineMatching)
{
    RecordingLearner learner;
    learner.addMapping (MidiMapEntry (noteOn (1, 60, 100)));
    learner.addMapping (MidiMapEntry (cc (1, 7, 64)));
    // Controller 39 is 7 + 32, the number MIDI pairs with 7 for the finer part, but here it
    // becomes fine only through the setFine() call below.
    learner.addMapping (MidiMapEntry (cc (1, 39, 64)));
    learner.setFine (cc (1, 39, 0), true);

    // One step of a coarse controller. A fine controller moves within such a step, by its value /
    // 127 of it.
    const float step = 1.0f / 127.0f;
    struct Case
    {
        const char* what;
        juce::MidiBuffer midi;
        // The value a fine message starts from when no coarse message came before it in the block.
        float reference;
        std::vector<float> expected;
    };

    // The reference is first brought down to a whole step: 0.5 * 127 = 63.5 gives 63, and 0.25 *
    // 127 = 31.75 gives 31. The fine part is then added. A coarse message earlier in the block
    // takes the reference's place, so 0.9 plays no part once controller 7 has sent 64.
    const Case cases[] = {
        { "note on", block ({ noteOn (1, 60, 100) }), 0.0f, { 100.0f / 127.0f } },
        { "its note off", block ({ MidiMessage::noteOff (1, 60) }), 0.0f, { 0.0f } },
        { "note on velocity 0", block ({ noteOn (1, 60, 0) }), 0.0f, { 0.0f } },
        { "other channel", block ({ cc (2, 7, 64), noteOn (2, 60, 100) }), 0.0f, {} },
        { "any value of the controller", block ({ cc (1, 7, 0), cc (1, 7, 127) }), 0.0f, { 0.0f, 1.0f } },
        { "fine from the reference", block ({ cc (1, 39, 64) }), 0.5f, { 63 * step + (64.0f / 127.0f) / 127.0f } },
        { "coarse then fine combine", block ({ cc (1, 7, 64), cc (1, 39, 127) }), 0.9f, { 64 * step, 64 * step + 1.0f / 127.0f } },
        { "two fines share one reference", block ({ cc (1, 39, 10), cc (1, 39, 20) }), 0.25f,
          { 31 * step + (10.0f / 127.0f) / 127.0f, 31 * step + (20.0f / 127.0f) / 127.0f } },
        { "programs, wheels and pressure are ignored",
          block ({ MidiMessage::programChange (1, 7), MidiMessage::pitchWheel (1, 100), MidiMessage::channelPressureChange (1, 7) }), 0.0f, {} },
    };

    for (const auto& c : cases)
    {
        learner.applied.clear();
        learner.processMidi (c.midi, {}, c.reference);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ (learner.applied.size(), c.expected.size()) << c.what;

        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_FLOAT_EQ (learner.applied[i].value, c.expected[i]) << c.what;
            // The index equals the time only because no case mixes ignored messages with applied
            // ones; a skipped message would leave a gap.
            EXPECT_EQ (learner.applied[i].time, (double) i) << c.what;
        }
    }

    // A fine controller at 64 from a reference of 0.5: 63/127 + 64/16129.
    learner.applied.clear();
    learner.processMidi (block ({ cc (1, 39, 64) }), {}, 0.5f);
    EXPECT_NEAR (learner.applied.at (0).value, 63.0f / 127.0f + 64.0f / 16129.0f, 1e-6f);

    // Every coarse position keeps its own step under the fine controller, at both ends of it.
    for (int k = 0; k < 128; ++k)
        for (const int fine : { 0, 127 })
        {
            learner.applied.clear();
            // The fine message has to find step k again from the coarse value k / 127. If that
            // came back just under k and was cut down, a whole step would be lost, hence the run
            // through all 128 positions.
            learner.processMidi (block ({ cc (1, 7, k), cc (1, 39, fine) }), {}, 0.0f);
            ASSERT_EQ (learner.applied.size(), 2u);
            // The tolerance is far below one fine step, 1 / 16129 or about 0.00006. The sum is not
            // limited to 1: k = 127 with fine at 127 gives about 1.008.
            EXPECT_NEAR (learner.applied[1].value, (float) k / 127.0f + (float) fine / 16129.0f, 1e-6f) << k << " " << fine;
        }
}

TEST (MidiLearner, DeviceNamesNarrowMatching)
{
    RecordingLearner learner;
    learner.addMapping (MidiMapEntry (cc (1, 7, 64), "Pads"));

    learner.processMidi (block ({ cc (1, 7, 127) }), "Keys", 0.0f);
    EXPECT_TRUE (learner.applied.empty());
    learner.processMidi (block ({ cc (1, 7, 127) }), "Pads", 0.0f);
    // A block without a device name still reaches a mapping bound to a device.
    learner.processMidi (block ({ cc (1, 7, 0) }), {}, 0.0f);
    EXPECT_EQ (learner.applied.size(), 2u);
}

TEST (MidiLearner, OnlyTheFirstOfTwoEqualEntriesActs)
{
    RecordingLearner learner;
    learner.addMapping (MidiMapEntry (cc (1, 7, 10)));
    // addMapping() keeps this second entry although it matches the same messages; only loading
    // skips repeats.
    learner.addMapping (MidiMapEntry (cc (1, 7, 20)));

    learner.processMidi (block ({ cc (1, 7, 127) }), {}, 0.0f);
    const auto entries = learner.getEntries();
    // Only the first match records the value, 127 / 127 = 1. The second entry keeps its starting
    // -1, and the target is called once.
    EXPECT_EQ (entries[0].lastValue.load(), 1.0f);
    EXPECT_EQ (entries[1].lastValue.load(), -1.0f);
    EXPECT_TRUE (learner.hasEntryAtMax());
    EXPECT_EQ (learner.applied.size(), 1u);
}

TEST (MidiLearnerConcurrency, LearningOnTheAudioThreadOnlyRecordsTheMessage)
{
    // The notices go where the learning's starter said, on the message thread.
    juce::StringArray notices;
    RecordingLearner learner;
    learner.startLearning ([&notices] (const juce::String& text)
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        notices.add (text);
    });
    EXPECT_TRUE (learner.isLearning());
    ParameterNotifier::deliverNow();
    EXPECT_EQ (notices, juce::StringArray (" Waiting for Midi "));

    std::thread audio ([&learner]
    {
        // Programs and wheels are skipped; the controller is learnt and not applied.
        learner.processMidi (block ({ MidiMessage::programChange (1, 3), MidiMessage::pitchWheel (1, 9), cc (3, 21, 99) }), {}, 0.0f);
    });
    // Joining first makes the reads below free of races and ensures that the whole block has been
    // handled.
    audio.join();

    // Learning ends on the audio thread as soon as a message is caught, so for a while the learner
    // is neither learning nor mapped.
    EXPECT_FALSE (learner.isLearning());
    EXPECT_TRUE (learner.applied.empty());
    EXPECT_FALSE (learner.hasMappings()); // the entry is made on the message thread

    ParameterNotifier::deliverNow();
    ASSERT_TRUE (learner.hasMappings());
    const auto entries = learner.getEntries();
    EXPECT_TRUE (entries[0] == cc (3, 21, 0));
    // The learnt value is the raw 99, not 99 / 127.
    EXPECT_EQ (entries[0].learntValue, 99.0f);
    EXPECT_TRUE (entries[0].deviceName.isEmpty());
    EXPECT_EQ (notices, juce::StringArray (" Waiting for Midi ", "Mapped " + cc (3, 21, 99).getDescription()));

    // The same controller now acts as a mapping, which shows that the new entry is in use by
    // processMidi().
    learner.processMidi (block ({ cc (3, 21, 127) }), {}, 0.0f);
    ASSERT_EQ (learner.applied.size(), 1u);
    EXPECT_EQ (learner.applied[0].value, 1.0f);

    // A learning started without a target shows nothing, not even where the last one's went.
    learner.startLearning();
    std::thread second ([&learner] { learner.processMidi (block ({ cc (3, 22, 5) }), {}, 0.0f); });
    second.join();
    ParameterNotifier::deliverNow();
    // The second mapping is made all the same, so the unchanged number of notices does not come
    // from a learning that failed.
    EXPECT_EQ (learner.getEntries().size(), 2u);
    EXPECT_EQ (notices.size(), 2);
}

TEST (MidiLearner, MapTreeListsEntriesNewestFirst)
{
    // The space and the exclamation mark are dropped for the node name, so the mappings are found
    // under "Cutoff".
    RecordingLearner learner ("Cut off!");
    // The root has the same type as the learner's own node. The learner must still create a child
    // in it instead of taking the root for its node.
    juce::ValueTree settings ("Cutoff");
    // Loading from the empty tree comes first because it ties the learner to the tree that the
    // later addMapping() calls write to.
    learner.loadMappings (settings);

    learner.addMapping (MidiMapEntry (cc (2, 74, 64)));
    learner.addMapping (MidiMapEntry (noteOn (10, 36, 127)));

    const auto map = settings.getChildWithName ("Cutoff").getChildWithName ("midiMap");
    ASSERT_EQ (map.getNumChildren(), 2);

    // The note was added last and is child 0, while getEntries() lists entries in the order they
    // were added.
    const auto note = map.getChild (0);
    EXPECT_EQ (note.getType().toString(), "mapEntry");
    EXPECT_EQ (note["type"].toString(), "NoteOn");
    EXPECT_EQ ((int) note["channel"], 10);
    EXPECT_EQ ((int) note["number"], 36);
    EXPECT_DOUBLE_EQ ((double) note["midiValueNormalized"], 1.0);
    EXPECT_FALSE (note.hasProperty ("controllerNumber"));

    const auto controller = map.getChild (1);
    const char* keys[] = { "device", "type", "channel", "number", "midiValueNormalized", "deviceMode", "fine", "controllerNumber", "controllerValue" };
    // Pins both the number and the order of the stored properties. The last two belong to
    // controllers and are missing from the note above.
    ASSERT_EQ (controller.getNumProperties(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (controller.getPropertyName (i).toString(), juce::String (keys[i]));
    EXPECT_EQ (controller["type"].toString(), "Control");
    EXPECT_EQ ((int) controller["controllerNumber"], 74);
    EXPECT_EQ ((int) controller["controllerValue"], 64);
    // Despite the property's name, a controller stores its raw value here; only the note's
    // velocity is scaled to 1.0.
    EXPECT_EQ ((double) controller["midiValueNormalized"], 64.0);

    learner.setFine (cc (5, 74, 0), true); // any channel
    // This handle refers to the live node, so the new flag shows without fetching the node again.
    EXPECT_TRUE ((bool) controller["fine"]);
    EXPECT_TRUE (learner.getEntries()[0].fine);
    EXPECT_FALSE (learner.getEntries()[1].fine);

    learner.clearMappings();
    EXPECT_FALSE (learner.hasMappings());
    EXPECT_TRUE (map.isValid());
    EXPECT_EQ (map.getNumChildren(), 0);
    // Clearing empties the map node but neither removes nor replaces it, so handles taken earlier
    // stay attached to the settings.
    EXPECT_EQ (settings.getChildWithName ("Cutoff").getChildWithName ("midiMap"), map);
}

TEST (MidiLearner, FineFlagsAreStoredForEveryEntryTheyChanged)
{
    juce::ValueTree settings ("settings");
    RecordingLearner learner;
    learner.loadMappings (settings);
    // A note and a controller sharing a number, and one controller on two channels.
    learner.addMapping (MidiMapEntry (noteOn (1, 39, 100)));
    learner.addMapping (MidiMapEntry (cc (1, 39, 64)));
    learner.addMapping (MidiMapEntry (cc (1, 40, 64)));
    learner.addMapping (MidiMapEntry (cc (2, 40, 64)));

    // Flags the note alone: controller 39 shares its number but not its type. The call after it
    // reaches controller 40 on both channels.
    learner.setFine (noteOn (1, 39, 1), true);
    learner.setFine (cc (1, 40, 0), true);

    RecordingLearner reloaded;
    reloaded.loadMappings (settings);
    const auto before = learner.getEntries();
    const auto after = reloaded.getEntries();
    ASSERT_EQ (after.size(), before.size());
    for (const auto& entry : before)
    {
        // Byte 1 of the raw message is the note number for a note and the controller number for a
        // controller, so one expression serves both.
        const auto key = entry.getTypeName() + " " + juce::String (entry.message.getChannel()) + " "
                         + juce::String (entry.message.getRawData()[1]);
        SCOPED_TRACE (key);
        // Controller 39 is the one entry that neither call flagged.
        EXPECT_EQ (entry.fine, ! (entry.message.isController() && entry.message.getControllerNumber() == 39));
        // Looks entries up by type, channel and number instead of by index, because the tree holds
        // the newest first and the reloaded list therefore runs the other way round.
        const auto same = std::find_if (after.begin(), after.end(), [&] (const MidiMapEntry& e) {
            return e.getTypeName() == entry.getTypeName() && e.message.getChannel() == entry.message.getChannel()
                   && e.message.getRawData()[1] == entry.message.getRawData()[1];
        });
        ASSERT_NE (same, after.end());
        EXPECT_EQ (same->fine, entry.fine);
    }
}

TEST (MidiLearner, LoadingRebuildsEveryStoredMappingAndSkipsRepeats)
{
    juce::ValueTree settings ("settings");
    // Builds by hand the layout a learner named "Cutoff" reads: its own node, with the map inside
    // it.
    auto map = settings.getOrCreateChildWithName ("Cutoff", nullptr).getOrCreateChildWithName ("midiMap", nullptr);
    auto add = [&map] (std::initializer_list<std::pair<const char*, juce::var>> props)
    {
        juce::ValueTree e ("mapEntry");
        for (const auto& [key, value] : props)
            e.setProperty (key, value, nullptr);
        map.appendChild (e, nullptr);
    };

    add ({ { "type", "NoteOn" }, { "channel", 1 }, { "number", 60 }, { "midiValueNormalized", 0.5 } });
    // Values out of range are brought back: channel 20 becomes 16, and number 135 and value 200
    // keep their low seven bits, giving 7 and 72.
    add ({ { "type", "Control" }, { "channel", 20 }, { "number", 7 + 128 }, { "controllerValue", 200 }, { "fine", true } });
    // Same type, channel and number as the first node, so it counts as a repeat even though its
    // value differs.
    add ({ { "type", "NoteOn" }, { "channel", 1 }, { "number", 60 }, { "midiValueNormalized", 1.0 } }); // repeat
    // Channel 0 is raised to 1, the lowest there is.
    add ({ { "type", "Program" }, { "channel", 0 }, { "number", 12 } });
    add ({ { "type", "PitchWheel" }, { "channel", 2 }, { "number", 0 }, { "midiValueNormalized", 8192.0 / 16129.0 } });
    add ({ { "type", "Sysex" }, { "channel", 1 }, { "number", 1 } });
    add ({ { "type", "Control" }, { "channel", 1 }, { "number", 1 }, { "deviceMode", 0 }, { "device", "Pads" } });

    RecordingLearner learner;
    learner.loadMappings (settings);
    const auto entries = learner.getEntries();
    ASSERT_EQ (entries.size(), 6u); // the repeat is skipped, the ones after it are read

    EXPECT_TRUE (entries[0].message.isNoteOn());
    EXPECT_EQ (entries[0].message.getVelocity(), 64); // 63.5 rounds to even
    // The learnt value stays the stored 0.5; only the rebuilt message's velocity is rounded, from
    // 0.5 * 127 = 63.5.
    EXPECT_EQ (entries[0].learntValue, 0.5f);
    EXPECT_TRUE (entries[1].message.isController());
    EXPECT_EQ (entries[1].message.getChannel(), 16);
    EXPECT_EQ (entries[1].message.getControllerNumber(), 7);
    EXPECT_EQ (entries[1].message.getControllerValue(), 200 & 0x7f);
    EXPECT_TRUE (entries[1].fine);
    EXPECT_TRUE (entries[2].message.isProgramChange());
    EXPECT_EQ (entries[2].message.getChannel(), 1);
    EXPECT_TRUE (entries[3].message.isPitchWheel());
    EXPECT_EQ (entries[3].message.getPitchWheelValue(), 8192);
    EXPECT_EQ (entries[4].getTypeName(), juce::String());
    // The device name is read even though the node's deviceMode is 0.
    EXPECT_EQ (entries[5].deviceName, juce::String ("Pads"));

    // An entry of unknown type matches nothing and its node stays as it was.
    EXPECT_FALSE (entries[4] == cc (1, 1, 5));
    EXPECT_FALSE (entries[4] == noteOn (1, 1, 5));
    // This is child 5 but entry 4, since the skipped repeat still takes up a place in the tree.
    EXPECT_EQ (map.getChild (5)["type"].toString(), "Sysex");

    // Loading the same tree again adds nothing.
    learner.loadMappings (settings);
    EXPECT_EQ (learner.getEntries().size(), 6u);
    // All seven nodes remain: loading skips the repeat without deleting it from the settings.
    EXPECT_EQ (map.getNumChildren(), 7);
}

TEST (MidiLearner, LearnersWithoutAUsableNameKeepTheirMapsApart)
{
    juce::ValueTree settings ("settings");
    // Neither name holds a character a node name could use. Were both to fall back on one common
    // node, each would pick up the other's mappings.
    RecordingLearner first ("??"), second ("");
    first.loadMappings (settings);
    second.loadMappings (settings);

    first.addMapping (MidiMapEntry (cc (1, 1, 64)));
    EXPECT_FALSE (second.hasMappings());
    EXPECT_FALSE (settings.getChildWithName ("none").isValid());

    // Reading the tree again after the first learner has written to it is what would reveal a
    // shared node; the check above sees only the entries in memory.
    second.loadMappings (settings);
    EXPECT_FALSE (second.hasMappings());
}
