#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/FrameTestProcessor.h"
#include "parameters/ParameterNotifier.h"
#include "support/AllocationCounter.h"

#include <thread>

using namespace plovix::test;

namespace
{
// Writes a ".fx" preset of the test product whose state has Gain at the given value.
void writePreset (const juce::String& name, float gain)
{
    FrameTestProcessor source;
    source.gain->setRealValue (gain);
    const auto state = stateOf (source);

    juce::ValueTree entry ("Preset");
    entry.setProperty ("name", name, nullptr);
    entry.setProperty ("state", juce::String::toHexString (state.getData(), (int) state.getSize()), nullptr);
    const auto file = userPresetsFolder.getChildFile ("Plovix").getChildFile ("User").getChildFile (name + ".fx");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (entry.createXml()->toString()));
}

struct Host
{
    Host()
    {
        p.setMainProcessor (true);
        prepare (p, playHead, 48000.0, 128);
    }

    // One block carrying the given program changes; a second pass over the MIDI in the hook, as
    // the product runs it, when twice is set.
    void block (std::initializer_list<int> programs = {}, bool twice = false)
    {
        p.hook = [this, twice] (auto& buffer, auto& midi)
        {
            if (twice)
                p.processMidiAndAutomation (buffer.getNumSamples(), midi);
        };
        juce::AudioBuffer<float> buffer (2, 128);
        buffer.clear();
        juce::MidiBuffer midi;
        int pos = 0;
        for (auto program : programs)
            midi.addEvent (juce::MidiMessage::programChange (1, program), pos++);
        p.processBlock (buffer, midi);
    }

    // Lets the posted requests run and the loads they start finish.
    void settle()
    {
        EXPECT_TRUE (waitUntilIdle (p));
    }

    FrameTestProcessor p;
    FakePlayHead playHead;
};
} // namespace

TEST (PresetRequests, DefaultPresetIsLoadedOnceByTheMainProcessor)
{
    writePreset ("Default", 4.0f);

    Host host;
    host.block();
    host.settle();
    EXPECT_EQ (host.p.getPresetSession().getLoadedPreset().getPresetName(), "Default");
    EXPECT_NEAR (host.p.gain->getRealValue(), 4.0f, 1e-6f);

    // Never again, even when the preset is gone.
    host.p.getPresetSession().getLoadedPreset().resetPresetTrees();
    host.p.gain->setRealValue (1.0f);
    host.block();
    host.settle();
    EXPECT_EQ (host.p.getPresetSession().getLoadedPreset().getPresetName(), "");
    EXPECT_EQ (host.p.gain->getRealValue(), 1.0f);

    // A host restore before the first block means the session's state, not the default preset.
    Host restored;
    FrameTestProcessor session;
    session.gain->setRealValue (2.0f);
    const auto saved = stateOf (session);
    restored.p.setStateInformation (saved.getData(), (int) saved.getSize());
    restored.block();
    restored.settle();
    EXPECT_EQ (restored.p.getPresetSession().getLoadedPreset().getPresetName(), "");
    EXPECT_NEAR (restored.p.gain->getRealValue(), 2.0f, 1e-6f);

    // Asked for by an early block, then a session restored before the request ran: the session
    // stays.
    Host early;
    early.block();
    ASSERT_TRUE (early.p.getLoadSave().hasPendingActions());
    early.p.setStateInformation (saved.getData(), (int) saved.getSize());
    early.settle();
    EXPECT_EQ (early.p.getPresetSession().getLoadedPreset().getPresetName(), "");
    EXPECT_NEAR (early.p.gain->getRealValue(), 2.0f, 1e-6f);

    // Inner processors never ask for it.
    FrameTestProcessor inner ("AutoFilter");
    FakePlayHead playHead;
    prepare (inner, playHead);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    inner.processBlock (buffer, midi);
    EXPECT_FALSE (inner.getPresetStepper().isDefaultPresetRequested());
    EXPECT_FALSE (inner.getLoadSave().hasPendingActions());
}

// A host restoring a session saved with another preset (undo, A/B compare) brings back that
// preset's asset record with it; the library's entry of the preset loaded before keeps its own.
TEST (PresetRequests, ARestoredSessionsAssetStaysWithItsOwnPresetInformation)
{
    writePreset ("Bass", 1.0f);
    FrameTestProcessor p;
    p.getPresetSession().loadPreset ("Bass");
    ASSERT_TRUE (waitUntilIdle (p));
    ASSERT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "Bass");
    ASSERT_FALSE (p.getPresetSession().getCatalogue().getPresetEntryAsset ("Bass").hasProperty ("id"));

    FrameTestProcessor source;
    source.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Store Pad", nullptr);
    juce::ValueTree asset ("asset");
    asset.setProperty ("id", 77, nullptr);
    asset.setProperty ("title", "Store Pad", nullptr);
    source.getPresetSession().getLoadedPreset().getMetaTree().appendChild (asset, nullptr);
    const auto saved = stateOf (source);

    p.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (waitUntilIdle (p));
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "Store Pad");
    EXPECT_EQ ((int) p.getPresetSession().getLoadedPreset().getAssetTree()["id"], 77);
    EXPECT_FALSE (p.getPresetSession().getCatalogue().getPresetEntryAsset ("Bass").hasProperty ("id"));
    EXPECT_FALSE (p.getPresetSession().getCatalogue().getPresetEntryAsset ("Bass").hasProperty ("title"));
}

// A restored session's preset may share its name with another preset of the library: what
// belongs to the restored one, its asset's record or a purchase, stays with it.
TEST (PresetRequests, ARestoredPresetLeavesAnotherPresetOfItsNameAlone)
{
    FrameTestProcessor p;
    auto mine = p.getPresetSession().getCatalogue().getOrAddPresetEntry ("Pad");
    mine.setProperty ("id", 30, nullptr);
    mine.setProperty ("pack", "User", nullptr);

    FrameTestProcessor source;
    auto meta = source.getPresetSession().getLoadedPreset().getMetaTree();
    meta.setProperty ("name", "Pad", nullptr);
    meta.setProperty ("product_name", "Plovix", nullptr);
    meta.setProperty ("id", 12, nullptr);
    meta.setProperty ("pack", "Keys", nullptr);
    juce::ValueTree asset ("asset");
    asset.setProperty ("id", 77, nullptr);
    meta.appendChild (asset, nullptr);
    const auto saved = stateOf (source);

    p.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (waitUntilIdle (p));
    ASSERT_EQ ((int) p.getPresetSession().getLoadedPreset().getMetaTree()["id"], 12);
    p.getPresetSession().getAssetRecords().setPresetOwned (true);
    p.getPresetSession().getAssetRecords().setAssetOwned (true);

    EXPECT_TRUE ((bool) p.getPresetSession().getLoadedPreset().getMetaTree()["owned"]);
    EXPECT_EQ ((int) mine["id"], 30);
    EXPECT_FALSE (mine.hasProperty ("owned"));
    EXPECT_FALSE (mine.getChildWithName ("asset").hasProperty ("id"));
}

TEST (PresetRequests, ProgramChangesStepThroughThePresets)
{
    for (auto [name, gain] : { std::pair { "A", 1.0f }, { "B", 2.0f }, { "C", 3.0f } })
        writePreset (name, gain);

    Host host;
    host.p.getPresetStepper().markDefaultPresetRequested();
    host.p.getPresetSession().getCatalogue().setPresetNames ({ "A", "B", "C" });
    host.p.getPresetSession().loadPreset ("B");
    host.settle();
    ASSERT_NEAR (host.p.gain->getRealValue(), 2.0f, 1e-6f);

    struct Step { std::initializer_list<int> programs; bool twice; const char* presetAfter; };
    const Step steps[] = {
        { { 5 }, false, "B" },        // the first program change steps nothing
        { { 9 }, false, "C" },        // up within ten: next
        { { 3 }, false, "B" },        // down within ten: previous
        { { 40 }, false, "B" },       // a jump of more than ten: nothing
        { { 9 }, false, "B" },
        { { 9 }, false, "B" },        // the same program: nothing
        { { 10 }, false, "C" },
        { { 11 }, false, "A" },       // next wraps around
        { { 1 }, false, "C" },        // previous wraps around
        { { 20 }, false, "C" },
        { { 5, 9 }, true, "A" },      // twice per block: next, previous, next
    };

    for (const auto& s : steps)
    {
        host.block (s.programs, s.twice);
        host.settle();
        EXPECT_EQ (host.p.getPresetSession().getLoadedPreset().getPresetName(), s.presetAfter) << "after program " << *s.programs.begin();
    }
    EXPECT_NEAR (host.p.gain->getRealValue(), 1.0f, 1e-6f);
    EXPECT_EQ (host.p.getLastProgramNumber(), 9);

    // Inner processors never step, but keep listening to nothing of it.
    FrameTestProcessor inner ("AutoFilter");
    FakePlayHead playHead;
    prepare (inner, playHead);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, 3), 0);
    inner.processBlock (buffer, midi);
    EXPECT_EQ (inner.getLastProgramNumber(), -1);
}

TEST (PresetRequests, RecentMidiHistoryOfTheMainProcessor)
{
    Host host;
    host.p.getPresetStepper().markDefaultPresetRequested();
    auto& history = host.p.getTransport().recentMidiMessages;
    ASSERT_EQ (history.getNextIndex(), 0);

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    for (int i = 0; i < 25; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, i), i);
    host.p.processBlock (buffer, midi);

    EXPECT_EQ (history.getNextIndex(), 5);
    EXPECT_EQ (history.getMessage (4)->getControllerValue(), 24);
    EXPECT_EQ (history.getMessage (5)->getControllerValue(), 5);
}

TEST (PresetRequests, DirtyRules)
{
    FrameTestProcessor p;
    EXPECT_TRUE (p.getPresetSession().getLoadedPreset().isPresetDirty()) << "nothing loaded counts as changed";

    p.getPresetSession().getLoadedPreset().setPresetDirty (false);
    EXPECT_FALSE (p.getPresetSession().getLoadedPreset().isPresetDirty());
    EXPECT_FALSE ((bool) p.getPresetSession().getLoadedPreset().getStateTree().getProperty ("dirty", true));

    // A host parameter change marks the preset changed.
    p.gain->setValueNotifyingHost (0.7f);
    EXPECT_TRUE (p.getPresetSession().getLoadedPreset().isPresetDirty());

    // So does a "dirty" raised anywhere in the preset's trees.
    p.getPresetSession().getLoadedPreset().setPresetDirty (false);
    p.getPresetSession().getLoadedPreset().getMetaTree().appendChild (juce::ValueTree ("asset"), nullptr);
    p.getPresetSession().getLoadedPreset().getMetaTree().getChildWithName ("asset").setProperty ("dirty", true, nullptr);
    EXPECT_TRUE (p.getPresetSession().getLoadedPreset().isPresetDirty());

    // A preset load leaves it unchanged, also once the load's late host notifications are in.
    FrameTestProcessor source;
    source.gain->setRealValue (9.0f);
    const auto preset = source.getLoadSave().buildStateTree (false);
    juce::MemoryBlock data;
    {
        juce::MemoryOutputStream out (data, false);
        preset.writeToStream (out);
    }
    p.getLoadSave().loadStateFromData (data.getData(), (int) data.getSize(), false);
    ASSERT_TRUE (waitUntilIdle (p));
    EXPECT_NEAR (p.gain->getRealValue(), 9.0f, 1e-6f);
    EXPECT_FALSE (p.getPresetSession().getLoadedPreset().isPresetDirty());

    // Ownership flags of the preset and its asset.
    p.getPresetSession().getAssetRecords().setPresetOwned (true);
    p.getPresetSession().getAssetRecords().setAssetOwned (true);
    EXPECT_TRUE ((bool) p.getPresetSession().getLoadedPreset().getMetaTree().getProperty ("owned"));
    EXPECT_TRUE ((bool) p.getPresetSession().getLoadedPreset().getMetaTree().getChildWithName ("asset").getProperty ("owned"));
}

// A host's wrapper reports parameter writes from the audio thread: that thread leaves the preset
// trees alone and allocates nothing; the message thread marks the preset changed soon after.
TEST (PresetRequestsConcurrency, ParameterChangeOnTheAudioThreadMarksThePresetChangedOnTheMessageThread)
{
    FrameTestProcessor p;
    p.getPresetSession().getLoadedPreset().setPresetDirty (false);

    std::size_t allocations = 0;
    std::thread audio ([&] {
        const AllocationCounter counter;
        p.gain->sendValueChangedMessageToListeners (0.3f);
        allocations = counter.count();
    });
    audio.join();

    if (AllocationCounter::isAvailable())
    {
        EXPECT_EQ (allocations, 0u);
    }
    EXPECT_FALSE ((bool) p.getPresetSession().getLoadedPreset().getMetaTree().getProperty ("dirty")) << "the audio thread wrote the preset trees";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return p.getPresetSession().getLoadedPreset().isPresetDirty(); }));

    // A change reported before a load began belongs to the old state: the load leaves it unchanged.
    p.getPresetSession().getLoadedPreset().setPresetDirty (false);
    FrameTestProcessor source;
    const auto preset = stateOf (source);
    std::thread ([&] { p.gain->sendValueChangedMessageToListeners (0.6f); }).join();
    p.getLoadSave().loadStateFromData (preset.getData(), (int) preset.getSize(), false);
    ASSERT_TRUE (waitUntilIdle (p));
    EXPECT_FALSE (p.getPresetSession().getLoadedPreset().isPresetDirty());
}

TEST (PresetRequests, SaveRequestWritesThePresetFile)
{
    FrameTestProcessor p;
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Mine", nullptr);
    p.gain->setRealValue (5.0f);
    ASSERT_TRUE (p.getPresetSession().getLoadedPreset().isPresetDirty());
    // The change's own notification arrives first, as it does long before a save in use; a late
    // one would mark the saved preset changed again.
    ParameterNotifier::deliverNow();
    ASSERT_TRUE (deliverPostedMessages());

    p.getPresetSession().requestPresetSave();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! p.getPresetSession().getLoadedPreset().isPresetDirty(); }));

    const auto file = userPresetsFolder.getChildFile ("Plovix/User/Mine.fx");
    ASSERT_TRUE (file.existsAsFile());

    // The file loads back as a preset.
    FrameTestProcessor other;
    other.getPresetSession().loadPreset ("Mine");
    ASSERT_TRUE (waitUntilIdle (other));
    EXPECT_EQ (other.getPresetSession().getLoadedPreset().getPresetName(), "Mine");
    EXPECT_NEAR (other.gain->getRealValue(), 5.0f, 1e-6f);

    // A save made directly, as the save panel makes it, marks the preset saved too.
    p.gain->setRealValue (6.0f);
    ParameterNotifier::deliverNow();
    ASSERT_TRUE (deliverPostedMessages());
    ASSERT_TRUE (p.getPresetSession().getLoadedPreset().isPresetDirty());
    ASSERT_TRUE (p.getPresetSession().savePreset());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! p.getPresetSession().getLoadedPreset().isPresetDirty(); }));

    // A name that would lead out of the preset folder is not written, nor marked saved.
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "../../Escaped", nullptr);
    p.getPresetSession().getLoadedPreset().setPresetDirty (true);
    EXPECT_FALSE (p.getPresetSession().savePreset());
    EXPECT_TRUE (p.getPresetSession().getLoadedPreset().isPresetDirty());
    EXPECT_FALSE (userPresetsFolder.getChildFile ("Escaped.fx").exists());
    EXPECT_FALSE (userPresetsFolder.getChildFile ("Plovix/Escaped.fx").exists());
}

TEST (PresetRequests, DamagedPresetFilesChangeNothing)
{
    const auto folder = userPresetsFolder.getChildFile ("Plovix/User");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("NotXml.fx").replaceWithText ("\x01\x02 garbage <<<"));
    ASSERT_TRUE (folder.getChildFile ("BadHex.fx").replaceWithText ("<Preset name=\"BadHex\" state=\"de ad be ef 00 11\"/>"));
    ASSERT_TRUE (folder.getChildFile ("NoState.fx").replaceWithText ("<Preset name=\"NoState\"/>"));

    FrameTestProcessor other ("Other");
    other.gain->setRealValue (4.0f);
    const auto foreign = stateOf (other);
    ASSERT_TRUE (folder.getChildFile ("Foreign.fx").replaceWithText (
        "<Preset name=\"Foreign\" state=\"" + juce::String::toHexString (foreign.getData(), (int) foreign.getSize()) + "\"/>"));

    FrameTestProcessor p;
    p.gain->setRealValue (1.5f);
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Current", nullptr);
    const auto before = stateOf (p);

    for (auto* name : { "NotXml", "BadHex", "NoState", "Foreign", "Missing" })
    {
        p.getPresetSession().loadPreset (name);
        ASSERT_TRUE (waitUntilIdle (p));
        EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "Current") << name;
        EXPECT_EQ (stateOf (p), before) << name;
    }
}
