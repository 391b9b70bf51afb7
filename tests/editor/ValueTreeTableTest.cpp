// The results table: columns and widths, sorting, focus and its change message, paging at the
// end of the list, drag descriptions and purchases.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/BrowserTestSupport.h"
#include "editor/ValueTreeTable.h"
#include "frame/SharedProcessData.h"
#include "online/OnlineTestSupport.h"
#include "presets/LibraryManager.h"
#include "support/DisplayCheck.h"
#include "support/TestServices.h"

#include <optional>

using namespace plovix::test;

namespace
{
struct MessageCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Lists the columns from left to right, hidden ones included. It goes from position to id to name,
// because ids need not follow the positions.
juce::StringArray columnNames (ValueTreeTable& t)
{
    juce::StringArray names;
    auto& header = t.table.getHeader();
    for (int i = 0; i < header.getNumColumns (false); ++i)
        names.add (header.getColumnName (header.getColumnIdOfIndex (i, false)));
    return names;
}

// Reads the order from the tree, because sorting the table moves the rows themselves.
juce::StringArray titlesOf (const juce::ValueTree& rows)
{
    juce::StringArray titles;
    for (const auto& row : rows)
        titles.add (row["title"].toString());
    return titles;
}

// The tree is a handle to shared data, so rows appended here reach the table, and a sort made by
// the table shows up here.
class ResultsTable : public SharedDataOnlineTest
{
protected:
    juce::ValueTree rows { "results" };
};
} // namespace

TEST (RowComparator, NaturalCaseInsensitiveOrderOrTypesAndDirection)
{
    RowComparator comparator;
    const auto a = resultRow ({ { "title", "b2" } }), b = resultRow ({ { "title", "B10" } });
    // No key has been set yet, so this also fixes the default: by title, ascending. Numbers count
    // as numbers and case is ignored, so 2 comes before 10; plain text order would put "B10"
    // first.
    EXPECT_LT (comparator.compareElements (a, b), 0);
    comparator.setSortKey ("title", false);
    EXPECT_GT (comparator.compareElements (a, b), 0);

    // An empty key compares the types of the trees instead of a property.
    comparator.setSortKey ("", true);
    EXPECT_LT (comparator.compareElements (juce::ValueTree ("Alpha"), juce::ValueTree ("beta")), 0);

    comparator.setSortKey ("title", true);
    // A row with no properties at all, or an invalid tree, counts as equal to the other one. That
    // differs from a row that has other properties but lacks the sort key.
    EXPECT_EQ (comparator.compareElements (juce::ValueTree ("empty"), b), 0);
    EXPECT_EQ (comparator.compareElements ({}, b), 0);
    // A missing property reads as empty text.
    EXPECT_GT (comparator.compareElements (a, resultRow ({ { "name", "x" } })), 0);
}

TEST_F (ResultsTable, NamedColumnsTakeTheirPreferredWidthsAndCutNamesAtTheUnderscore)
{
    ValueTreeTable table (rows, plovix::test::services(), plovix::test::onlineSession());
    // Column ids count from 1 in the order given, so "artist" is 3 and "user_name" is 5. The cut
    // at the first underscore leaves "_x" with an empty name.
    table.setColumns ({ "name", "title", "artist", "_x", "user_name" });

    EXPECT_EQ (columnNames (table), juce::StringArray ({ "name", "title", "artist", "", "user" }));
    auto& header = table.table.getHeader();
    // The first three are set to 120, 65 and 70 within each column's minimum.
    const std::pair<int, int> widths[] = { { 1, 120 }, { 2, 110 }, { 3, 210 }, { 5, 110 } };
    for (const auto& [id, width] : widths)
        EXPECT_EQ (header.getColumnWidth (id), width) << id;

    for (const auto& [name, expected] : { std::pair { "Artist", 100 }, { "title", 130 }, { "bpm", 28 } })
    {
        // A new table each time, so the column under test has the id 1 and no neighbours affect
        // its width.
        ValueTreeTable empty (juce::ValueTree ("none"), plovix::test::services(), plovix::test::onlineSession());
        empty.setColumns ({ name });
        EXPECT_EQ (empty.getColumnAutoSizeWidth (1), expected) << name;
    }
}

TEST_F (ResultsTable, TheFirstRowMakesTheColumnsOfATableWithoutAny)
{
    rows.appendChild (resultRow ({ { "name", "A" }, { "bpm", 120 } }), nullptr);
    {
        // The row is there at construction, so the columns are ready at once and follow the order
        // of its properties.
        ValueTreeTable built (rows, plovix::test::services(), plovix::test::onlineSession());
        EXPECT_EQ (columnNames (built), juce::StringArray ({ "name", "bpm" }));
        EXPECT_EQ (built.table.getHeader().getColumnWidth (1), 150);
    }

    juce::ValueTree empty ("results");
    ValueTreeTable table (empty, plovix::test::services(), plovix::test::onlineSession());
    EXPECT_EQ (table.table.getHeader().getNumColumns (false), 0);
    empty.appendChild (resultRow ({ { "name", "A" }, { "bpm", 120 }, { "pack_name", "P" } }), nullptr);
    // For a table that is already built the columns are made from a posted message, so they must
    // not be checked before it is delivered.
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (columnNames (table), juce::StringArray ({ "pack", "bpm", "name" }));
    // Here the columns stand in reverse order of the row's properties, while the ids still count
    // in property order: pack_name is the third property and has the id 3, but comes first.
    EXPECT_EQ (table.table.getHeader().getColumnIdOfIndex (0, false), 3);

    // The columns exist by now, so a row with a new property adds a line to the table but no
    // column.
    empty.appendChild (resultRow ({ { "title", "B" } }), nullptr);
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (table.table.getHeader().getNumColumns (false), 3);
    EXPECT_EQ (table.getNumRows(), 2);
}

TEST_F (ResultsTable, TheSameColumnTwiceReversesAndTheDirectionCarriesToTheNext)
{
    for (const auto* title : { "b2", "B10", "a", "B" })
        rows.appendChild (resultRow ({ { "title", title }, { "name", juce::String (title).toUpperCase() } }), nullptr);
    ValueTreeTable table (rows, plovix::test::services(), plovix::test::onlineSession());
    table.setColumns ({ "title", "name" });

    // Column 2 holds the names, which are the titles in capitals. They sort as A, B, B2, B10,
    // which gives the titles a, B, b2, B10.
    table.sortOrderChanged (2, true);
    EXPECT_EQ (titlesOf (rows), juce::StringArray ({ "a", "B", "b2", "B10" }));
    // The same arguments turn the order round: the repeated column decides and not the direction
    // passed in.
    table.sortOrderChanged (2, true);
    EXPECT_EQ (titlesOf (rows), juce::StringArray ({ "B10", "b2", "B", "a" }));
    // Another column takes over the descending order reached by the step before, although true is
    // passed.
    table.sortOrderChanged (1, true);
    EXPECT_EQ (titlesOf (rows), juce::StringArray ({ "B10", "b2", "B", "a" }));
    // Column 1 for the second time, so the order turns back to ascending, although false is
    // passed.
    table.sortOrderChanged (1, false);
    EXPECT_EQ (titlesOf (rows), juce::StringArray ({ "a", "B", "b2", "B10" }));

    // Column ids start at 1, so 0 names no column; it is ignored and the last sorted column is
    // kept.
    table.sortOrderChanged (0, true);
    EXPECT_EQ (table.lastSortColumnId, 1);
}

TEST_F (ResultsTable, OnlyADoubleClickSendsAChangeMessageAndTheFocusIsACopy)
{
    for (const auto* name : { "A", "B", "C" })
        rows.appendChild (resultRow ({ { "name", name } }), nullptr);
    ValueTreeTable table (rows, plovix::test::services(), plovix::test::onlineSession());
    table.setColumns ({ "name" });
    table.setSize (300, 200);
    MessageCounter counter;
    table.addChangeListener (&counter);

    // Before a row has the focus, getFocusedItem gives back focusedItem itself.
    EXPECT_EQ (table.getFocusedItem(), table.focusedItem);

    // The handler is called directly with the row number, so the selection has to be set by hand
    // first.
    table.table.selectRow (1);
    table.cellClicked (1, 1, mouseEventOn (table, { 10.0f, 30.0f }));
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (counter.count, 0);
    EXPECT_EQ (table.getFocusedItem()["name"].toString(), "B");
    // Comparing two ValueTrees asks whether they are the same node, not whether their contents
    // match. The name is equal and the node is not, so changing the focused item leaves the
    // results alone.
    EXPECT_NE (table.getFocusedItem(), rows.getChild (1));

    table.table.selectRow (2);
    table.cellDoubleClicked (2, 1, mouseEventOn (table, { 10.0f, 50.0f }, {}, 2));
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (table.getFocusedItem()["name"].toString(), "C");
    // Two rows have had the focus but there is one child, so a new focus replaces the former copy.
    EXPECT_EQ (table.focusedItem.getNumChildren(), 1);
    // The counter is declared after the table and destroyed before it, so it has to leave the
    // listener list while it still exists.
    table.removeChangeListener (&counter);
}

TEST_F (ResultsTable, ScrollingAtTheEndAsksForTheNextPageUnlessTheClientIsBusy)
{
    // Sixty rows are far more than fit into a height of 200, so the list has an end to scroll to.
    for (int i = 0; i < 60; ++i)
        rows.appendChild (resultRow ({ { "name", "Row " + juce::String (i) } }), nullptr);
    ValueTreeTable table (rows, plovix::test::services(), plovix::test::onlineSession());
    table.setColumns ({ "name" });
    table.setSize (300, 200);
    auto* viewport = table.table.getViewport();
    // The viewport limits the position to what its content allows, so a very large value lands at
    // the end.
    const auto toEnd = [&] { viewport->setViewPosition (0, 100000); };

    auto& client = shared->library.getLibraryManager()->adaptor;
    // The client belongs to the shared library, so work left over from starting up is finished
    // before its busy state is used.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! client.isWorking() && client.getNumWaitingRequests() == 0; }));
    TestWebServer::Reply held;
    // While this reply is held back the client keeps working, which makes it busy for as long as
    // the test needs.
    held.holdBeforeReply = true;
    server.setReply ("pack/get_pack_info/", held);
    server.setJson ("presets/get_presets/", "{}");
    client.requestPackInfoById (1);
    ASSERT_TRUE (server.waitForHeld (1));

    // Page 1 of 3 leaves a next page to ask for, so a wheel move without effect is down to the
    // busy client alone.
    client.searchQuery.page = 1;
    client.searchQuery.pageCount = 3;
    client.searchQuery.kind = 2;
    toEnd();
    ASSERT_TRUE (table.isListAtEnd());
    const auto end = viewport->getViewPositionY();
    table.mouseWheelMove (mouseEventOn (table, { 10.0f, 100.0f }), {});
    EXPECT_EQ (client.searchQuery.page, 1);
    EXPECT_EQ (viewport->getViewPositionY(), end);

    server.releaseHeld();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! client.isWorking(); }));
    table.mouseWheelMove (mouseEventOn (table, { 10.0f, 100.0f }), {});
    EXPECT_EQ (client.searchQuery.page, 2);
    // Asking for a page also moves the view back to 95 per cent of the end position, for instance
    // from 1000 to 950. The list is then no longer at its end, so another wheel move at that
    // position does not ask for page 3 straight away.
    EXPECT_EQ (viewport->getViewPositionY(), juce::roundToInt (0.95 * end));
    EXPECT_FALSE (table.isListAtEnd());
    // The page number changes at once but the request goes out later, so it is waited for before
    // its fields are read.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return server.getNumRequests ("presets/get_presets/") > 0; }));
    EXPECT_EQ (server.getRequests ("presets/get_presets/").back().field ("page"), "2");
}

TEST_F (ResultsTable, OnlyWebLinksDescribeADragFromTheList)
{
    // An empty path counts as no path, and the preview link stands in when there is no download
    // link. In the third case the local path wins over the web link beside it, and the description
    // stays void.
    const std::pair<juce::ValueTree, juce::var> cases[] = {
        { resultRow ({ { "path", "" }, { "download_link", "https://example.invalid/a.wav" } }), "https://example.invalid/a.wav" },
        { resultRow ({ { "preview_link", "https://example.invalid/a_p.mp3" } }), "https://example.invalid/a_p.mp3" },
        { resultRow ({ { "path", "/home/ann/a.wav" }, { "download_link", "https://example.invalid/a.wav" } }), {} },
        { resultRow ({ { "name", "nothing" } }), {} },
    };
    for (const auto& [row, expected] : cases)
        rows.appendChild (row, nullptr);
    ValueTreeTable table (rows, plovix::test::services(), plovix::test::onlineSession());
    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        juce::SparseSet<int> selected;
        // The end of a range is not part of it, so { i, i + 1 } selects the single row i.
        selected.addRange ({ i, i + 1 });
        EXPECT_EQ (table.getDragSourceDescription (selected), cases[i].second) << i;
    }
}

TEST_F (ResultsTable, OnlyExistingFilesOfOursGoToOtherPrograms)
{
    const auto ours = downloadsFolder.getChildFile ("clips/kick.wav");
    const auto elsewhere = testHome().getChildFile ("elsewhere/kick.wav");
    // Both files are really created, so the one outside the downloads folder is refused for its
    // place and not because it is missing.
    for (const auto& file : { ours, elsewhere })
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("x"));
    }

    // In the second case the path is empty and the download link holds a local path, which is
    // accepted. The fourth begins with the downloads folder but climbs out of it, so comparing the
    // start of the text would not be enough. The last is a relative path and is refused, although
    // it names the existing file when read from the downloads folder.
    const std::pair<juce::ValueTree, juce::File> cases[] = {
        { resultRow ({ { "path", ours.getFullPathName() } }), ours },
        { resultRow ({ { "path", "" }, { "download_link", ours.getFullPathName() } }), ours },
        { resultRow ({ { "path", elsewhere.getFullPathName() } }), {} },
        { resultRow ({ { "path", downloadsFolder.getFullPathName() + "/../../../../elsewhere/kick.wav" } }), {} },
        { resultRow ({ { "path", downloadsFolder.getChildFile ("gone.wav").getFullPathName() } }), {} },
        { resultRow ({ { "download_link", "https://example.invalid/kick.wav" } }), {} },
        { resultRow ({ { "path", "clips/kick.wav" } }), {} },
    };
    for (const auto& [row, expected] : cases)
        EXPECT_EQ (ValueTreeTable::fileForExternalDrag (row), expected) << row.toXmlString();
}

TEST_F (ResultsTable, AClipPurchaseIsReportedToTheMarketOnlyWhenItSucceeded)
{
    // Buying opens message windows, which need a display.
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    signIn();
    ValueTreeTable table (rows, plovix::test::services(), plovix::test::onlineSession());
    // The refusal comes first, so a report sent for it would be counted along with the later
    // success.
    for (const auto& [json, bought] : { std::pair { R"({"error_message":"Not enough credit"})", false },
                                        { R"({"balance":4,"clip_id":5})", true } })
    {
        // The open messages are compared as a whole list, so one left from the round before would
        // make the check fail.
        closeMessages();
        server.setJson ("clips/purchase", json);
        // Empty until the callback has run, which tells "not answered yet" from the answer false.
        std::optional<bool> owned;
        table.buyClip (5, [&] (bool o) { owned = o; });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return owned.has_value(); }));
        EXPECT_EQ (*owned, bought);
        // The table tells the buyer what the client answered.
        EXPECT_EQ (openMessages(), juce::StringArray (bought ? "Purchase Complete!" : "Not enough credit"));
        // The count goes on from one round to the next: each attempt, refused or not, is followed
        // by one request for the clip's details, so it is 1 after the first and 2 after the
        // second.
        const int infos = bought ? 2 : 1;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests ("audioclip/get_audio_info/") == infos; }));
    }
    ASSERT_TRUE (pumpMessagesUntil ([this] { return server.getNumRequests ("presets/GV_asset_purchased/") > 0; }));
    // Two attempts and one report: the refused purchase was not passed on.
    EXPECT_EQ (server.getNumRequests ("presets/GV_asset_purchased/"), 1);
    EXPECT_EQ (server.getRequests ("presets/GV_asset_purchased/").front().field ("id"), "5");
    closeMessages();
}
