/*
 * Checks the settings file that a main processor reads after beginLoad and writes when it is
 * destroyed, by running processors one after another or side by side against the same path. The
 * tests let an instance go out of scope to make it save, then look at the raw tree or load a fresh
 * instance to see what survived. Loading runs in the background, so each test that reads loaded
 * values waits for the processor to go idle first. The later tests overlap instances, cut a load
 * short and mix it with a host restore, to pin down which values win.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/FrameTestProcessor.h"
#include "platform/StateReader.h"

using namespace plovix::test;

namespace
{
// Carries the same name as the default in loadedMain, so files planted here are the ones those
// processors read.
juce::File settingsFile() { return midiMapsFolder.getChildFile ("Plovix"); }

// A main processor whose settings have been read.
std::unique_ptr<FrameTestProcessor> loadedMain (const juce::String& name = "Plovix")
{
    auto p = std::make_unique<FrameTestProcessor> (name);
    p->setMainProcessor (true);
    p->getSettings().beginLoad();
    // An ASSERT macro returns without a value on failure, so it cannot be used in a function that
    // returns a pointer.
    EXPECT_TRUE (waitUntilIdle (*p));
    return p;
}

// A failed ASSERT in here leaves just this helper; the calling test carries on.
void writeSettings (const juce::ValueTree& tree)
{
    ASSERT_TRUE (midiMapsFolder.createDirectory());
    juce::MemoryBlock data;
    {
        // The stream may grow the block beyond what was written and trims it when destroyed, so
        // this scope must close before getSize is used below.
        juce::MemoryOutputStream out (data, false);
        tree.writeToStream (out);
    }
    ASSERT_TRUE (settingsFile().replaceWithData (data.getData(), data.getSize()));
}
} // namespace

TEST (SettingsFile, HoldsFavouritesLiveAndMidiMapsAcrossInstances)
{
    {
        // Leaving this scope destroys the processor, which is what writes the file read next.
        auto p = loadedMain();
        p->getPresetFavourites().setFavourite (0, "Lead");
        p->getPresetFavourites().setFavourite (2, "Pad");
        p->getBuiltIns().setLive (true);
        p->getSettings().setArmedToRecord (true);
        p->getLearners().find (*p->gain)->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 7, 64)));
        p->session->setRealValue (0.3f);
        p->settingsOnly->setRealValue (0.8f);
    }

    // Reads the stored tree directly, since a property renamed in both the saving and the loading
    // code would still pass the round trip below.
    const auto tree = StateReader::readTreeFile (settingsFile());
    ASSERT_TRUE (tree.hasType ("settings"));
    EXPECT_EQ (tree.getProperty ("pluginName").toString(), "Plovix");
    EXPECT_EQ (tree.getProperty ("favorite0").toString(), "Lead");
    EXPECT_EQ (tree.getProperty ("favorite1").toString(), "");
    EXPECT_EQ (tree.getProperty ("favorite2").toString(), "Pad");
    // A missing property also reads as an empty string, so this is the check that an unused slot
    // is really written.
    EXPECT_TRUE (tree.hasProperty ("favorite9"));
    EXPECT_TRUE ((bool) tree.getProperty ("armToRec"));
    EXPECT_EQ ((double) tree.getChildWithName ("live").getProperty ("value"), 1.0);
    EXPECT_TRUE (tree.getChildWithName ("Gain").getChildWithName ("Gain").getChildWithName ("midiMap").getNumChildren() > 0);
    EXPECT_NEAR ((double) tree.getChildWithName ("SettingsOnly").getChildWithName ("SettingsOnly").getProperty ("value"), 0.8, 1e-6);
    EXPECT_NEAR ((double) tree.getChildWithName ("SessionOnly").getChildWithName ("SessionOnly").getProperty ("value"), 0.3, 1e-6);

    auto again = loadedMain();
    EXPECT_EQ (again->getPresetFavourites().getFavourites()[0], "Lead");
    EXPECT_EQ (again->getPresetFavourites().getFavourites()[2], "Pad");
    EXPECT_EQ (again->getPresetFavourites().getFavourites().size(), 10);
    EXPECT_EQ (again->getBuiltIns().getLive().getRealValue(), 1.0f);
    // Live was restored with its effect on Enabled, not just as a number.
    EXPECT_EQ (again->getBuiltIns().getEnabled().getMidiApplyMode(), MidiApplyMode::hold);
    EXPECT_TRUE (again->getSettings().isArmedToRecord());
    EXPECT_TRUE (again->getLearners().find (*again->gain)->hasMappings());
    EXPECT_NEAR (again->settingsOnly->getRealValue(), 0.8f, 1e-6f);
    EXPECT_NEAR (again->session->getRealValue(), 0.3f, 1e-6f);
}

TEST (SettingsFile, FavouritesFillTenSlots)
{
    juce::ValueTree stored ("settings");
    stored.setProperty ("favorite3", "Bass", nullptr);
    writeSettings (stored);

    auto p = loadedMain();
    ASSERT_EQ (p->getPresetFavourites().getFavourites().size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (p->getPresetFavourites().getFavourites()[i], i == 3 ? "Bass" : "") << i;

    // Loaded once: a second request does nothing.
    p->getPresetFavourites().setFavourite (3, "Changed");
    // The file still holds "Bass" at this point, because nothing is saved until destruction; a
    // second read would bring it back over "Changed".
    p->getSettings().beginLoad();
    ASSERT_TRUE (waitUntilIdle (*p));
    EXPECT_EQ (p->getPresetFavourites().getFavourites()[3], "Changed");
}

TEST (SettingsFile, IsReplacedWholeAndOnlyByTheMainProcessor)
{
    // Whatever the file claims as its name, the file is the processor's own.
    juce::ValueTree stored ("settings");
    stored.setProperty ("pluginName", "../../Escaped", nullptr);
    stored.setProperty ("favorite0", "Kept", nullptr);
    writeSettings (stored);

    // The temporary pointer dies at the end of this statement, so load, change and save all happen
    // here.
    loadedMain()->getPresetFavourites().setFavourite (1, "Changed");
    EXPECT_FALSE (userSupportFolder.getChildFile ("Escaped").exists());
    // Two levels above the folder is where "../../Escaped" would lead if the stored name were used
    // as a path.
    EXPECT_FALSE (midiMapsFolder.getParentDirectory().getParentDirectory().getChildFile ("Escaped").exists());

    const auto tree = StateReader::readTreeFile (settingsFile());
    EXPECT_EQ (tree.getProperty ("favorite0").toString(), "Kept");
    EXPECT_EQ (tree.getProperty ("pluginName").toString(), "Plovix");
    EXPECT_EQ (midiMapsFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1)
        << "no temporary file is left behind";

    // Processors that are not main, or whose settings were never read, write nothing.
    ASSERT_TRUE (settingsFile().deleteFile());
    // Destroyed at once, without ever being main; the file was deleted above, so its existence
    // would prove a write.
    FrameTestProcessor (/*inner*/ "Plovix");
    auto neverLoaded = std::make_unique<FrameTestProcessor>();
    neverLoaded->setMainProcessor (true);
    neverLoaded.reset();
    EXPECT_FALSE (settingsFile().exists());

    // A folder where the file belongs is left alone, with its content.
    ASSERT_TRUE (settingsFile().getChildFile ("inside.txt").create());
    // Creating the inner file also created its parent, so the settings path is now a folder when
    // this instance loads and closes.
    loadedMain().reset();
    EXPECT_TRUE (settingsFile().getChildFile ("inside.txt").existsAsFile());
}

TEST (SettingsFile, CorruptFileGivesFreshSettingsAndIsRewritten)
{
    ASSERT_TRUE (midiMapsFolder.createDirectory());
    ASSERT_TRUE (settingsFile().replaceWithText ("settings\0garbage that is no tree"));

    {
        // An unreadable file still counts as loaded, with default values, so the change made below
        // is saved, unlike in an instance that never loaded.
        auto p = loadedMain();
        EXPECT_EQ (p->getPresetFavourites().getFavourites().size(), 10);
        EXPECT_EQ (p->getPresetFavourites().getFavourites()[0], "");
        EXPECT_EQ (p->getBuiltIns().getLive().getRealValue(), 0.0f);
        p->getPresetFavourites().setFavourite (1, "New");
    }

    EXPECT_EQ (StateReader::readTreeFile (settingsFile()).getProperty ("favorite1").toString(), "New");
}

TEST (SettingsFile, AnInstanceThatChangedNothingKeepsWhatAnotherOneWrote)
{
    // Two instances in one project; the one closed last changed nothing.
    auto learner = loadedMain();
    // Loaded before the learner changes anything, so it holds old values and closes last; saving
    // all of them would wipe out the mapping and "Bass".
    auto bystander = loadedMain();
    learner->getLearners().find (*learner->gain)->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 7, 64)));
    learner->getPresetFavourites().setFavourite (3, "Bass");
    learner.reset();
    bystander.reset();

    auto again = loadedMain();
    EXPECT_TRUE (again->getLearners().find (*again->gain)->hasMappings());
    EXPECT_EQ (again->getPresetFavourites().getFavourites()[3], "Bass");
}

TEST (SettingsFile, TwoInstancesThatChangedDifferentSettingsKeepBoth)
{
    {
        auto p = loadedMain();
        p->getPresetFavourites().setFavourite (5, "Old");
        p->settingsOnly->setRealValue (0.3f);
    }

    // Two instances in one project, each changing something else; the learner is closed first.
    auto learner = loadedMain();
    auto other = loadedMain();
    learner->getLearners().find (*learner->gain)->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 7, 64)));
    learner->getPresetFavourites().setFavourite (3, "Bass");
    other->getPresetFavourites().setFavourite (4, "Keys");
    // The file has "Old" here; a merge that took empty slots as unchanged would keep it.
    other->getPresetFavourites().setFavourite (5, "");
    learner.reset();
    // Slots 3, 4 and 5 go from empty, empty, "Old" to "Bass", empty, "Old" with the learner's
    // save, then to "Bass", "Keys", empty with this one.
    other.reset();

    auto again = loadedMain();
    EXPECT_TRUE (again->getLearners().find (*again->gain)->hasMappings());
    EXPECT_EQ (again->getPresetFavourites().getFavourites()[3], "Bass");
    EXPECT_EQ (again->getPresetFavourites().getFavourites()[4], "Keys");
    EXPECT_EQ (again->getPresetFavourites().getFavourites()[5], "") << "a setting cleared is a change too";
    // Neither instance touched this value, so it must pass through both saves.
    EXPECT_NEAR (again->settingsOnly->getRealValue(), 0.3f, 1e-6f);
}

TEST (SettingsFileConcurrency, AnInstanceDestroyedWhileItsSettingsLoadLeavesTheFileAsItWas)
{
    {
        auto p = loadedMain();
        p->getPresetFavourites().setFavourite (0, "Lead");
        p->settingsOnly->setRealValue (0.8f);
    }
    juce::MemoryBlock before;
    ASSERT_TRUE (settingsFile().loadFileAsData (before));

    // Its load is stopped part-way, holding values that are not the file's.
    struct Interrupted : FrameTestProcessor
    {
        // Stops the load while this derived object still exists; the worker is inside
        // settingsLoaded and uses its members until it exits.
        ~Interrupted() override { stopWorkerThreads(); }
        void settingsLoaded (juce::ValueTree) override
        {
            // Set before entered, so the test destroys the processor only once it holds 0.1
            // against the file's 0.8; a save at that moment would change the bytes.
            settingsOnly->setRealValue (0.1f);
            entered = true;
            while (! juce::Thread::currentThreadShouldExit())
                juce::Thread::sleep (1);
        }
        std::atomic<bool> entered { false };
    };
    {
        Interrupted p;
        p.setMainProcessor (true);
        p.getSettings().beginLoad();
        // Without this wait the processor could be destroyed before its load had begun, and the
        // test would prove nothing.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return p.entered.load(); }));
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (settingsFile().loadFileAsData (after));
    EXPECT_EQ (after, before);
}

TEST (SettingsFile, EarlyHostRestoreDoesNotSkipTheSettings)
{
    juce::ValueTree stored ("settings");
    stored.setProperty ("favorite0", "FromFile", nullptr);
    writeSettings (stored);

    FrameTestProcessor source;
    source.gain->setRealValue (6.0f);
    const auto saved = stateOf (source);

    // As a host does: the factory starts the settings load, the host restores its session at once.
    FrameTestProcessor p;
    p.setMainProcessor (true);
    p.getSettings().beginLoad();
    // No wait comes between the two calls, so the restore can arrive while the load is pending.
    // Neither may cancel the other: the favourite comes from the file, the gain of 6 from the
    // host's state.
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (waitUntilIdle (p));

    EXPECT_EQ (p.getPresetFavourites().getFavourites()[0], "FromFile");
    EXPECT_NEAR (p.gain->getRealValue(), 6.0f, 1e-6f);
}
