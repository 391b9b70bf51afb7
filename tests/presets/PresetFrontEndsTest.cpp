// The preset session's front ends on a fake owner: stepping and program change, the favourite
// slots, what the preset menus list, the browser's queries, the asset's records and downloads.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "presets/FakePresetOwner.h"
#include "presets/PresetBrowserQueries.h"
#include "presets/PresetMenu.h"

using namespace plovix::test;

namespace
{
struct SteppingCase
{
    const char* from;
    int step;
    const char* to;
};
} // namespace

TEST (PresetStepper, StepsWrapRoundAndSkipPresetsThatCannotLoad)
{
    writeFakePreset ("Keys/a.fx", 1.0f);
    writeFakePreset ("User/b.fx", 2.0f);
    writeFakePreset ("User/c.fx", 3.0f);
    // Listed, but its file holds no state of this owner.
    const auto broken = userPresetsFolder.getChildFile ("Plovix/User/bb.fx");
    ASSERT_TRUE (broken.replaceWithText ("<Preset name=\"bb\" state=\"00\"/>"));

    FakeOwnedSession s;
    ASSERT_EQ (listedNamesOf (s.session), juce::StringArray ({ "a", "b", "bb", "c" }));

    // A name not in the list counts as index -1: forward lands on the first, back on the one
    // before the last (here the broken one, so on the one before that).
    const SteppingCase cases[] { { "", 1, "a" }, { "", -1, "b" }, { "a", 1, "b" }, { "b", 1, "c" },
                                 { "c", 1, "a" }, { "a", -1, "c" }, { "c", -1, "b" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " " + juce::String (c.step));
        if (juce::String (c.from).isEmpty())
            s.session.getLoadedPreset().resetPresetTrees();
        else
            s.session.loadPreset (c.from);
        ASSERT_EQ (s.session.getLoadedPreset().getPresetName(), c.from);

        if (c.step > 0)
            s.stepper.loadNextPreset();
        else
            s.stepper.loadPreviousPreset();
        EXPECT_EQ (s.session.getLoadedPreset().getPresetName(), c.to);
    }
    EXPECT_FLOAT_EQ (s.owner.gain(), 2.0f);

    // A program change loads the preset at its place in the list; none past either end.
    s.stepper.loadPresetByIndex (2 + 1);
    EXPECT_EQ (s.session.getLoadedPreset().getPresetName(), "c");
    for (const int index : { -1, 4 })
    {
        s.stepper.loadPresetByIndex (index);
        EXPECT_EQ (s.session.getLoadedPreset().getPresetName(), "c");
    }
}

TEST (PresetStepper, AStepBeforeTheFirstListIsTakenWhenItArrives)
{
    writeFakePreset ("User/a.fx", 1.0f);
    writeFakePreset ("User/b.fx", 2.0f);

    FakeOwnedSession s;
    // Two steps back before any list: one step back is taken once the list is there, landing
    // where a step back from no preset does.
    s.stepper.loadPreviousPreset();
    s.stepper.loadPreviousPreset();
    EXPECT_EQ (s.session.getLoadedPreset().getPresetName(), "");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return s.session.getLoadedPreset().getPresetName().isNotEmpty(); }));
    EXPECT_EQ (s.session.getLoadedPreset().getPresetName(), "a");
    EXPECT_EQ (s.owner.statesApplied, 1);
}

TEST (PresetFavourites, TenSlotsThatGrowButNeverBelowZero)
{
    FakeOwnedSession s;
    auto& slots = s.favourites;
    for (int i = 0; i < 10; ++i)
        slots.setFavourite (i, {});
    slots.setFavourite (3, "Bass");

    EXPECT_EQ (slots.getFavourite (3), "Bass");
    EXPECT_EQ (slots.getFavourite (4), "");
    EXPECT_EQ (slots.getFavourite (12), "");
    EXPECT_EQ (slots.getFavourite (-1), "");

    // A slot past the end appends; a negative one changes nothing.
    slots.setFavourite (15, "Lead");
    EXPECT_EQ (slots.getFavourite (10), "Lead");
    EXPECT_EQ (slots.getFavourite (15), "");
    slots.setFavourite (-2, "Nothing");
    EXPECT_EQ (slots.getFavourite (11), "");
    EXPECT_EQ (slots.getFavourites().size(), 11);
}

TEST (PresetMenu, ListsPacksAsTheListFoundThemAndAsTheyAreOnDisk)
{
    writeFakePreset ("Keys/a.fx", 1.0f);
    writeFakePreset ("User/b.fx", 2.0f);
    writeFakePreset ("c.fx", 3.0f);

    FakeOwnedSession s;
    PresetMenu menu (s.session);
    EXPECT_TRUE (menu.getListedPacks().empty());

    listedNamesOf (s.session);
    const PresetMenu::Packs listed { { "", { "c" } }, { "Keys", { "a" } }, { "User", { "b" } } };
    EXPECT_EQ (menu.getListedPacks(), listed);

    // Folders on disk now, and the packs the service named.
    writeFakePreset ("Drums/d.fx", 4.0f);
    s.session.getCatalogue().getPacksTree().appendChild (juce::ValueTree ("Bass").setProperty ("name", "Bass", nullptr), nullptr);
    EXPECT_EQ (menu.getPackNames(), juce::StringArray ({ "Bass", "Drums", "Keys", "User" }));
    EXPECT_EQ (menu.getPresetNamesInPack ("Drums"), juce::StringArray ({ "d" }));
    EXPECT_EQ (menu.getPresetNamesInPack (""), juce::StringArray ({ "c" }));
    EXPECT_EQ (menu.getPresetNamesInPack ("Bass"), juce::StringArray());
    // The listing stays as the list found it until the next one.
    EXPECT_EQ (menu.getListedPacks(), listed);
}

TEST (PresetBrowserQueries, ARowsPurchaseReachesTheLoadedPresetOnly)
{
    FakeOwnedSession s;
    auto& core = s.session;
    PresetBrowserQueries browser (core);
    EXPECT_EQ (browser.getSearchSource(), core.getCatalogue().getPresetsTree());

    auto entry = core.getCatalogue().getOrAddPresetEntry ("Pad");
    entry.setProperty ("id", 4, nullptr);
    auto meta = core.getLoadedPreset().getMetaTree();
    meta.setProperty ("name", "Pad", nullptr);
    meta.setProperty ("id", 4, nullptr);

    const auto row = [] (const char* name, int id)
    {
        juce::ValueTree tree ("Preset");
        tree.setProperty ("name", name, nullptr);
        tree.setProperty ("id", id, nullptr);
        tree.setProperty ("product_name", "Plovix", nullptr);
        tree.setProperty ("owned", true, nullptr);
        return tree;
    };

    // Another preset's row is the browser's own business.
    browser.rowOwnershipChanged (row ("Lead", 5));
    EXPECT_FALSE (core.getCatalogue().findPresetEntry ("Lead").isValid());

    browser.rowOwnershipChanged (row ("Pad", 4));
    EXPECT_TRUE ((bool) entry["owned"]);
    EXPECT_TRUE ((bool) meta["owned"]);
}

TEST (PresetAssetRecords, RecordsAndPurchasesReachTheLoadedCopyAndItsEntry)
{
    FakeOwnedSession s;
    auto& core = s.session;
    auto& records = core.getAssetRecords();
    const auto entry = core.getCatalogue().getOrAddPresetEntry ("Pad");
    auto meta = core.getLoadedPreset().getMetaTree();
    meta.setProperty ("name", "Pad", nullptr);

    records.setPresetOwned (true);
    EXPECT_TRUE ((bool) meta["owned"]);
    EXPECT_TRUE ((bool) entry["owned"]);

    // Another asset's record changes nothing; the asset's own fills the copy and the entry.
    auto asset = core.getLoadedPreset().getAssetTree();
    asset.setProperty ("id", 7, nullptr);
    s.reports.changes = 0;
    records.applyAssetInfo (juce::ValueTree ("resp").setProperty ("id", 5, nullptr).setProperty ("title", "x", nullptr));
    EXPECT_FALSE (asset.hasProperty ("title"));
    EXPECT_EQ (s.reports.changes.load(), 0);

    records.applyAssetInfo (juce::ValueTree ("resp").setProperty ("id", 7, nullptr).setProperty ("title", "Pad", nullptr));
    EXPECT_EQ (asset["title"].toString(), "Pad");
    EXPECT_EQ ((int) entry.getChildWithName ("asset")["id"], 7);
    EXPECT_EQ (records.getAssetId(), 7);
    EXPECT_GT (s.reports.changes.load(), 0);

    records.setAssetOwned (true);
    EXPECT_TRUE ((bool) asset["owned"]);
    EXPECT_TRUE ((bool) entry.getChildWithName ("asset")["owned"]);

    // Only the main processor asks the service for preset records.
    records.requestPresetInfo (false);
    EXPECT_EQ (core.getApiAdaptor().getNumWaitingRequests(), 0);
}

TEST (PresetDownloads, DownloadedFilesAreFiledIntoTheirPacks)
{
    FakeOwnedSession s;
    const auto folder = userPresetsFolder.getChildFile ("Plovix");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Kick.fx").replaceWithText (PresetFiles::toText (makeFakePreset ("Kick", 1.0f).setProperty ("pack", "Drums", nullptr))));
    writeFakePreset ("Snare.fx", 2.0f);

    s.session.getDownloads().registerDownloadedPreset ("Kick");
    s.session.getDownloads().registerDownloadedPreset ("Snare");
    EXPECT_TRUE (folder.getChildFile ("Drums/Kick.fx").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("User/Snare.fx").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("Kick.fx").exists());
    EXPECT_FALSE (folder.getChildFile ("Snare.fx").exists());
    EXPECT_GT (s.reports.changes.load(), 0);

    // The entry carries the file's information, but never its state.
    const auto kick = s.session.getCatalogue().getOrAddPresetEntry ("Kick");
    EXPECT_EQ (kick.getProperty ("pack").toString(), "Drums");
    EXPECT_EQ (kick.getProperty ("product_version").toString(), PresetFiles::currentVersionText);
    EXPECT_FALSE (kick.hasProperty ("state"));
    EXPECT_TRUE (kick.getChildWithName ("asset").isValid());
    EXPECT_TRUE (listedNamesOf (s.session).contains ("Kick"));

    // An unreadable file loses its entry and stays for whoever can mend it.
    const auto bad = folder.getChildFile ("Bad.fx");
    ASSERT_TRUE (bad.replaceWithText ("not a preset"));
    const auto entries = s.session.getCatalogue().getPresetsTree().getNumChildren();
    s.session.getCatalogue().getOrAddPresetEntry ("Bad");
    s.session.addPresetToPackList (bad);
    EXPECT_EQ (s.session.getCatalogue().getPresetsTree().getNumChildren(), entries);
    EXPECT_TRUE (bad.existsAsFile());
}
