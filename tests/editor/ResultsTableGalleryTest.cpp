// Writes the browser's results table into the build's "gallery" folder: twenty presets and clips,
// sorted by name, one row focused, in a dark and a light theme.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/BrowserTestSupport.h"
#include "editor/ValueTreeTable.h"
#include "frame/SharedProcessData.h"
#include "support/TestHelpers.h"
#include "ui_kit/GalleryPanel.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

using plovix::test::resultRow;

namespace
{
// One mixed list of rows is built, shown in a table on a panel and pictured once for each theme.
// mixedResults is called anew in each round because sorting reorders the tree itself. Free presets
// get a real file through this helper and the priced ones a link, so both kinds of row appear. The
// shared services, the style sheet and the downloaded clip's file are set up before the first
// table is made.
juce::String presetsFolderFile (const juce::String& name)
{
    const auto file = userPresetsFolder.getChildFile ("Plovix/Core/" + name + ".fx");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<Preset/>");
    return file.getFullPathName();
}
juce::ValueTree mixedResults()
{
    juce::ValueTree rows ("Results");
    // Name, user, pack and price, all as text. The two "Heavy Lowpass" names differ only in their
    // numbers, 2 and 10, where plain text order and an order that reads numbers would disagree.
    const char* const presets[][4] = {
        { "Acid Sweep", "mara", "Core", "0" },       { "Breathing Pad", "jon_k", "Pads", "1.5" },
        { "Dub Chord Gate", "mara", "Dub", "2" },    { "Funk Wah", "", "User", "0" },
        { "Glass Ripple", "lena", "Pads", "0.5" },   { "Heavy Lowpass 2", "mara", "Core", "0" },
        { "Heavy Lowpass 10", "mara", "Core", "0" }, { "Night Drive", "oskar", "Synthwave", "3" },
        { "Squelch Bass", "jon_k", "Bass", "1" },    { "Vowel Shift", "lena", "Vocal FX", "0" },
    };
    // Counted up before each use and through both lists, so presets get 101 to 110, clips 111 to
    // 120, and no id occurs twice.
    int id = 100;
    for (const auto& p : presets)
    {
        auto row = resultRow ({ { "name", p[0] }, { "pack", p[2] }, { "price", p[3] }, { "id", ++id },
                                { "searchtype", "presets" } });
        // "Funk Wah" has no user, and the property is left out instead of being set to an empty
        // text.
        if (juce::String (p[1]).isNotEmpty())
            row.setProperty ("user_name", p[1], nullptr);
        // The comparison is with the text "0", so "0.5" counts as priced. The links end in
        // .invalid, a reserved name that leads to no host, so no real site can be reached.
        if (juce::String (p[3]) == "0")
            row.setProperty ("path", presetsFolderFile (p[0]), nullptr);
        else
            row.setProperty ("download_link", "https://example.invalid/presets/" + juce::String (id) + ".fx", nullptr);
        rows.appendChild (row, nullptr);
    }

    const char* const clips[][5] = {
        { "Kick Tight 01", "Ravel Beats", "Drum Hits", "1", "128" }, { "Clap Wide", "Ravel Beats", "Drum Hits", "1", "128" },
        { "Bass Loop A", "Deepline", "Bass Loops", "8", "122.5" },   { "Hat Shuffle", "Ravel Beats", "Grooves", "4", "96" },
        { "Pad Swell", "Nimbus", "Textures", "32", "90" },         { "Vocal Chop 3", "Aya", "Vocal Cuts", "2", "140" },
        { "Riser Long", "Nimbus", "FX", "75", "0" },               { "Guitar Stab", "Deepline", "Stabs", "1", "110" },
        { "Snare Roll", "Ravel Beats", "Drum Hits", "3", "174" },  { "Ambient Bed", "Nimbus", "Textures", "3725", "60" },
    };
    for (const auto& c : clips)
    {
        // The text is stored as title and as name, since the check of the sorted order reads name
        // for clips as well.
        auto row = resultRow ({ { "title", c[0] }, { "name", c[0] }, { "producer", c[1] }, { "pack_name", c[2] }, { "length", c[3] },
                                { "bpm", c[4] }, { "price", "0.99" }, { "id", ++id }, { "searchtype", "clips" } });
        // Blanks are escaped to keep the link a valid address: "Clap Wide" becomes
        // "Clap%20Wide.wav".
        row.setProperty ("download_link", "https://example.invalid/clips/" + juce::String (c[0]).replace (" ", "%20") + ".wav", nullptr);
        rows.appendChild (row, nullptr);
    }
    // One clip is downloaded already, one has lost its links.
    rows.getChild (10).setProperty ("owned", true, nullptr);
    // With ten presets in front, index 16 is the seventh clip, "Riser Long", and index 10 the
    // first, "Kick Tight 01". Both lines count on the order of the two lists, so they must run
    // before any sorting.
    rows.getChild (16).removeProperty ("download_link", nullptr);
    return rows;
}

} // namespace

TEST (ResultsTableGallery, TwentyPresetsAndClipsSortedWithOneFocused)
{
    const auto shared = plovix::test::sharedServices();
    auto& sheet = plovix::test::installStyleSheet();

    // Named after the clip marked as owned, so that the mark has a file to go with it. One letter
    // is enough, as the test never plays it.
    const auto downloaded = downloadsFolder.getChildFile ("clips/Kick Tight 01.wav");
    ASSERT_TRUE (downloaded.getParentDirectory().createDirectory());
    ASSERT_TRUE (downloaded.replaceWithText ("x"));

    for (const auto& [name, seed] : { std::pair { "dark", plovix::test::productSeed() }, { "light", plovix::test::lightSeed() } })
    {
        sheet.setColourScheme (seed, 1.0f, 0.0f);
        // Declared before the table, so the table is destroyed first and leaves its parent while
        // that still exists.
        plovix::test::GalleryPanel panel;
        auto rows = mixedResults();
        ValueTreeTable table (rows, plovix::test::services(), plovix::test::onlineSession());
        table.setColumns ({ "name", "user_name", "pack", "length", "bpm", "price" });
        panel.addAndMakeVisible (table);
        // Two margins of 8, 20 above the rows and twenty rows of 22 give 476, so that the rows fit
        // without scrolling.
        panel.setSize (640, 8 + 20 + 20 * 22 + 8);
        table.setBounds (panel.getLocalBounds().reduced (8));

        table.sortOrderChanged (1, true);
        table.sortOrderChanged (1, true);
        // Looked up after the sort: index 6 is then "Funk Wah", the preset without a user.
        table.setFocusedItem (rows.getChild (6), false);
        ASSERT_TRUE (plovix::test::deliverPostedMessages());

        // Sorted by name: clips are named by their titles.
        EXPECT_EQ (rows.getChild (0)["name"].toString(), "Acid Sweep");
        // This clip was appended last, so its second place shows that presets and clips are sorted
        // together and not one kind after the other.
        EXPECT_EQ (rows.getChild (1)["name"].toString(), "Ambient Bed");
        EXPECT_TRUE (plovix::test::writeGalleryPng (plovix::test::snapshot (panel), juce::String ("results-table-") + name + ".png"));
    }
}
