#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "presets/PresetTestSupport.h"
#include "support/TestServices.h"

#include <thread>

using namespace plovix::test;

// The session's own part is tested on a fake owner (PresetCoreTest); here what the processor
// makes of it.
TEST (PresetState, HostsSeeTheLoadedPresetAsTheProgram)
{
    FrameTestProcessor p;
    EXPECT_EQ (p.getProgramName (0), "Default");
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("preset_name", "B", nullptr);
    EXPECT_EQ (p.getProgramName (0), "B");
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "A", nullptr);
    EXPECT_EQ (p.getProgramName (0), "A");
}

TEST (PresetState, SessionChangesReachTheProcessorsListeners)
{
    FrameTestProcessor p;
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;
    p.addChangeListener (&counter);

    p.getPresetSession().getLoadedPreset().setPresetDirty (false);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return counter.count > 0; }));
    p.removeChangeListener (&counter);
}

TEST (PresetStateConcurrency, ParameterChangesOffTheMessageThreadMarkThePresetThere)
{
    FrameTestProcessor p;
    p.getPresetSession().getLoadedPreset().setPresetDirty (false);

    std::thread audio ([&] { p.gain->setValueNotifyingHost (0.7f); });
    audio.join();
    // The preset's trees are not touched from that thread.
    EXPECT_FALSE ((bool) p.getPresetSession().getLoadedPreset().getMetaTree().getProperty ("dirty"));

    EXPECT_TRUE (pumpMessagesUntil ([&] { return p.getPresetSession().getLoadedPreset().isPresetDirty(); }));
}

TEST (PresetState, FirstPresetNameRequestBuildsTheListLaterOnesOnlyCopyIt)
{
    writePreset ("User/b.fx", 1.0f);
    writePreset ("Keys/a.fx", 1.0f);
    writePreset ("C.fx", 1.0f);

    FrameTestProcessor p;
    // Built on the searcher's thread and handed over.
    EXPECT_EQ (presetNamesOf (p), juce::StringArray ({ "a", "b", "C" }));
    // The presets tree is the library's catalog of the product from then on.
    EXPECT_EQ (p.getPresetSession().getCatalogue().getPresetsTree(), plovix::test::sharedServices()->library.getLibraryManager()->getCatalogChild ("Plovix"));

    writePreset ("User/d.fx", 1.0f);
    EXPECT_EQ (presetNamesOf (p).size(), 3);

    // A rebuild adds new names and never drops one whose file is gone.
    presetFolder().getChildFile ("User/b.fx").deleteFile();
    p.getPresetSession().rebuildPresetList (true);
    ASSERT_TRUE (waitUntilIdle (p));
    EXPECT_EQ (p.getPresetSession().getPresetNames(), juce::StringArray ({ "a", "b", "C", "d" }));
}
