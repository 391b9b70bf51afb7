#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "presets/PresetTestSupport.h"
#include "support/TestServices.h"

#include <thread>

using namespace plovix::test;

TEST (PresetState, FreshProcessorHasNoPresetAndOneAssetChild)
{
    FrameTestProcessor p;
    EXPECT_TRUE (p.getPresetSession().isPresetDirty());
    EXPECT_EQ (p.getPresetSession().getPresetName(), "");
    EXPECT_EQ (p.getProgramName (0), "Default");

    auto asset = p.getPresetSession().getAssetTree();
    EXPECT_TRUE (asset.hasType ("asset"));
    EXPECT_EQ (asset.getNumProperties(), 0);
    EXPECT_EQ (p.getPresetSession().getAssetTree(), asset);
    EXPECT_EQ (p.getPresetSession().getMetaTree().getNumChildren(), 1);

    // The preset name: "name", else "preset_name", else "presetName"; hosts see it as the program.
    auto meta = p.getPresetSession().getMetaTree();
    meta.setProperty ("presetName", "C", nullptr);
    meta.setProperty ("preset_name", "B", nullptr);
    EXPECT_EQ (p.getPresetSession().getPresetName(), "B");
    meta.setProperty ("name", "A", nullptr);
    EXPECT_EQ (p.getPresetSession().getPresetName(), "A");
    EXPECT_EQ (p.getProgramName (0), "A");

    // A reset gives new trees; whoever holds the old ones keeps their content.
    p.getPresetSession().resetPresetTrees();
    EXPECT_EQ (p.getPresetSession().getPresetName(), "");
    EXPECT_EQ (meta.getProperty ("name").toString(), "A");
    EXPECT_TRUE (p.getPresetSession().getMetaTree().hasType ("meta"));
}

TEST (PresetState, EntriesAreFoundByExactNameOrTheLoadedPresetsOwn)
{
    FrameTestProcessor p;
    auto presets = p.getPresetSession().getPresetsTree();
    auto loaded = p.getPresetSession().getOrAddPresetEntry ("Default");
    p.getPresetSession().getMetaTree().setProperty ("name", "Default", nullptr);
    ASSERT_EQ (presets.getNumChildren(), 1);

    // A name that differs from the loaded preset's only in case means the loaded preset.
    EXPECT_EQ (p.getPresetSession().getOrAddPresetEntry ("default"), loaded);
    EXPECT_EQ (presets.getNumChildren(), 1);

    // Any other name is compared exactly and added once.
    auto pad = p.getPresetSession().getOrAddPresetEntry ("Pad");
    EXPECT_TRUE (pad.hasType ("Preset"));
    EXPECT_EQ (pad.getProperty ("name").toString(), "Pad");
    EXPECT_EQ (p.getPresetSession().getOrAddPresetEntry ("Pad"), pad);
    EXPECT_NE (p.getPresetSession().getOrAddPresetEntry ("pad"), pad);
    EXPECT_EQ (presets.getNumChildren(), 3);

    auto asset = p.getPresetSession().getPresetEntryAsset ("Pad");
    EXPECT_EQ (asset, pad.getChildWithName ("asset"));
    EXPECT_EQ (p.getPresetSession().getPresetEntryAsset ("Pad"), asset);
}

TEST (PresetState, DirtyFlagFollowsMetaAndState)
{
    FrameTestProcessor p;
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;
    p.addChangeListener (&counter);

    p.getPresetSession().setPresetDirty (false);
    EXPECT_FALSE (p.getPresetSession().isPresetDirty());
    EXPECT_FALSE ((bool) p.getPresetSession().getMetaTree().getProperty ("dirty"));
    // Written as a bool, it reads back as "0" or "1" after a trip through a file.
    EXPECT_EQ (p.getPresetSession().getMetaTree().getProperty ("dirty").toString(), "0");

    // The same value again still tells the listeners.
    counter.count = 0;
    p.getPresetSession().setPresetDirty (false);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return counter.count > 0; }));
    p.removeChangeListener (&counter);
}

TEST (PresetStateConcurrency, ParameterChangesOffTheMessageThreadMarkThePresetThere)
{
    FrameTestProcessor p;
    p.getPresetSession().setPresetDirty (false);

    std::thread audio ([&] { p.gain->setValueNotifyingHost (0.7f); });
    audio.join();
    // The preset's trees are not touched from that thread.
    EXPECT_FALSE ((bool) p.getPresetSession().getMetaTree().getProperty ("dirty"));

    EXPECT_TRUE (pumpMessagesUntil ([&] { return p.getPresetSession().isPresetDirty(); }));
}

TEST (PresetState, FavouriteSlots)
{
    FrameTestProcessor p;
    for (int i = 0; i < 10; ++i)
        p.getPresetSession().setFavourite (i, {});
    p.getPresetSession().setFavourite (3, "Bass");

    EXPECT_EQ (p.getPresetSession().getFavourite (3), "Bass");
    EXPECT_EQ (p.getPresetSession().getFavourite (4), "");
    EXPECT_EQ (p.getPresetSession().getFavourite (12), "");
    EXPECT_EQ (p.getPresetSession().getFavourite (-1), "");

    // A slot past the end appends; a negative one changes nothing.
    p.getPresetSession().setFavourite (15, "Lead");
    EXPECT_EQ (p.getPresetSession().getFavourite (10), "Lead");
    EXPECT_EQ (p.getPresetSession().getFavourite (15), "");
    p.getPresetSession().setFavourite (-2, "Nothing");
    EXPECT_EQ (p.getPresetSession().getFavourite (11), "");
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
    EXPECT_EQ (p.getPresetSession().getPresetsTree(), plovix::test::sharedServices()->library.getLibraryManager()->getCatalogChild ("Plovix"));

    writePreset ("User/d.fx", 1.0f);
    EXPECT_EQ (presetNamesOf (p).size(), 3);

    // A rebuild adds new names and never drops one whose file is gone.
    presetFolder().getChildFile ("User/b.fx").deleteFile();
    p.getPresetSession().rebuildPresetList (true);
    ASSERT_TRUE (waitUntilIdle (p));
    EXPECT_EQ (p.getPresetSession().getPresetNames(), juce::StringArray ({ "a", "b", "C", "d" }));
}
