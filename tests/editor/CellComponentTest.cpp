// The table's cells: their texts, colours and buy button, purchases, and the staff menu's requests.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/BrowserTestSupport.h"
#include "editor/CellComponent.h"
#include "editor/ValueTreeTable.h"
#include "frame/SharedProcessData.h"
#include "online/OnlineTestSupport.h"
#include "support/DisplayCheck.h"
#include "support/TestServices.h"

using namespace plovix::test;

namespace
{
// Puts a real table under test cells on top of the online fixture. Each test hands a row straight
// to a cell through cell(), so the table's own tree stays empty and nothing depends on the table's
// layout. Tests that expect a request set the server's reply first, then drive the cell and pump
// messages until its effect shows.
class TableCells : public SharedDataOnlineTest
{
protected:
    void TearDown() override
    {
        // Menus and message boxes belong to process-wide managers, so one left open would still be
        // there for the next test, where the counts of modal components and open messages would
        // include it.
        juce::PopupMenu::dismissAllActiveMenus();
        closeMessages();
        OnlineTest::TearDown();
    }

    // Makes a new cell on every call, even for a row that already has one. The array stores
    // pointers, so a returned reference stays valid while more cells are added, until the array
    // deletes that cell.
    CellComponent& cell (const juce::ValueTree& row, const juce::String& column)
    {
        cells.add (new CellComponent (&table, row, column));
        cells.getLast()->setSize (120, 20);
        return *cells.getLast();
    }

    juce::ValueTree rows { "results" };
    ValueTreeTable table { rows, plovix::test::services(), plovix::test::onlineSession() };
    // Declared after the table so that it is destroyed first: the cells are built with a pointer
    // to the table.
    juce::OwnedArray<CellComponent> cells;
};
} // namespace

// Covers the text rules column by column, including which property wins when a row has several
// candidates and what an invalid row gives.
TEST_F (TableCells, TextsFollowTheColumnsRules)
{
    struct Case
    {
        const char* column;
        juce::ValueTree row;
        const char* text;
    };
    // Lengths are seconds, and the hour part appears from 3600 on: 3725 is 3600 + 2 * 60 + 5, so
    // "1:02:05", while 75 stays "01:15". A tempo is cut, not rounded, so 127.9 gives "127". The
    // more specific name wins where both exist, as pack_name does over pack, and names get a
    // capital first letter. A price of zero or a missing one reads as "Owned".
    const Case cases[] = {
        { "length", resultRow ({ { "length", 75 } }), "01:15" },
        { "length", resultRow ({ { "length", 59 } }), "00:59" },
        { "length", resultRow ({ { "length", 3600 } }), "1:00:00" },
        { "length", resultRow ({ { "length", 3725 } }), "1:02:05" },
        { "price", resultRow ({ { "price", 0 } }), "Owned" },
        { "price", resultRow ({ { "price", 12 }, { "owned", true } }), "Owned" },
        { "price", resultRow ({ { "price", 0.5 } }), "$0.50" },
        // The cell reads the property the column is named after, letter for letter.
        { "Price", resultRow ({ { "price", 0.5 } }), "Owned" },
        { "price", resultRow ({ { "price", "12" } }), "$12" },
        { "bpm", resultRow ({ { "bpm", 127.9 } }), "127" },
        { "user", resultRow ({ { "user_name", "ann" }, { "producer", "Bob" } }), "Ann" },
        { "user", resultRow ({ { "producer", "bob" } }), "Bob" },
        { "artist", resultRow ({ { "username", "cat" } }), "Cat" },
        { "name", resultRow ({ { "title", "kick one" } }), "Kick one" },
        { "preset", resultRow ({ { "preset_name", "lead" } }), "Lead" },
        { "pack", resultRow ({ { "pack", "x" }, { "pack_name", "drums" } }), "Drums" },
        { "group", resultRow ({ { "group_name", "bass" }, { "group", "other" } }), "Bass" },
        { "tags", resultRow ({ { "name", "a" } }), "-" },
        // The first property of a child named like the column.
        { "asset", [] { auto r = resultRow ({}); r.getOrCreateChildWithName ("asset", nullptr).setProperty ("id", 7, nullptr); return r; }(), "7" },
        // An invalid row.
        { "name", {}, "" },
        { "price", {}, "Owned" },
        { "length", {}, "00:00" },
        { "bpm", {}, "0" },
        { "producer", {}, "-" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (cell (c.row, c.column).getCellText(), c.text) << c.column << " " << c.row.toXmlString();
}

TEST_F (TableCells, ThePricedButtonBuysWhatIsNotOwnedAndMarksTheRow)
{
    signIn();
    server.setJson ("presets/purchase/", R"({"balance":3,"preset_id":9})");

    // The button is enabled for a price above zero on a row not marked as owned; the third row
    // shows that the mark outweighs a price of 12.
    const std::pair<juce::ValueTree, bool> enabled[] = {
        { resultRow ({ { "price", 0 } }), false },
        { resultRow ({ { "price", 0.5 } }), true },
        { resultRow ({ { "price", 12 }, { "owned", true } }), false },
        { resultRow ({ { "price", 12 } }), true },
    };
    for (const auto& [row, expected] : enabled)
    {
        auto& c = cell (row, "price");
        // Draws the cell once, so the button's state is read as it stands after a paint.
        c.createComponentSnapshot (c.getLocalBounds(), false);
        EXPECT_EQ (c.buyButton.isEnabled(), expected) << row.toXmlString();
        EXPECT_TRUE (c.buyButton.isVisible());
    }
    EXPECT_FALSE (cell (resultRow ({ { "price", 1 } }), "name").buyButton.isVisible());

    // A ValueTree is a shared handle, so the property the cell sets on its row is visible through
    // this variable too.
    auto row = resultRow ({ { "id", 9 }, { "price", 2 }, { "searchtype", "presets" } });
    auto& buying = cell (row, "price");
    // triggerClick posts the click instead of running it at once, hence the pumping before
    // anything is checked.
    buying.buyButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return row.hasProperty ("owned"); }));
    EXPECT_EQ (buying.getCellText(), "Owned");
    EXPECT_EQ (server.getRequests ("presets/purchase/").front().field ("preset_id"), "9");

    // A search type other than presets or clips buys nothing.
    auto odd = resultRow ({ { "id", 9 }, { "price", 2 }, { "searchtype", "packs" } });
    cell (odd, "price").buyButton.triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    // The count is still the one request from the purchase above, so this click sent none.
    EXPECT_EQ (server.getNumRequests ("presets/purchase/"), 1);
    EXPECT_FALSE (odd.hasProperty ("owned"));
}

TEST_F (TableCells, ColoursShowWhetherTheContentIsHere)
{
    // Puts a file where the link maps to on disk, so that the cell finds the content as already
    // downloaded.
    const auto file = API_Adaptor::getLocalFileForUrl (juce::URL ("https://example.invalid/media/kick.wav"));
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("x"));

    auto linked = resultRow ({ { "download_link", "https://example.invalid/media/kick.wav" } });
    auto& found = cell (linked, "name");
    EXPECT_EQ (found.getTextColour(), juce::Colour (0xffadff2f));
    // Asking for the colour also stores the found file's path in the row.
    EXPECT_EQ (linked["path"].toString(), file.getFullPathName());

    // With neither a link nor a file, the text turns red (hue 0) at a saturation of 0.3.
    const auto paleRed = cell (resultRow ({ { "name", "lost" } }), "name").getTextColour();
    EXPECT_NEAR (paleRed.getSaturation(), 0.3f, 0.01f);
    EXPECT_NEAR (paleRed.getHue(), 0.0f, 0.01f);

    // A link outside the downloads folder never becomes a path.
    auto escaping = resultRow ({ { "download_link", "https://example.invalid/%2E%2E/%2E%2E/etc/passwd" } });
    // Called for its side effect on the row; the colour itself is not checked. Decoded, %2E%2E is
    // "..", so this link climbs two folders up.
    cell (escaping, "name").getTextColour();
    EXPECT_FALSE (escaping.hasProperty ("path"));

    // Without a download_link the address is built from the row's id.
    EXPECT_EQ (cell (resultRow ({ { "id", 5 } }), "name").getDownloadUrl(),
               API_Adaptor::getApiAddress ("audioclip/download/5").toString (false));
    // A path is cut down to its last part behind "../". Text without a separator comes back
    // unchanged, and the colons of a length do not count as separators.
    EXPECT_EQ (shortenedPathText ("C:\\Samples\\kick.wav"), "../kick.wav");
    EXPECT_EQ (shortenedPathText ("kick"), "kick");
    EXPECT_EQ (shortenedPathText ("1:02:05"), "1:02:05");
}

TEST_F (TableCells, TheStaffMenuListsThePacksAndFilesOrDeletesThePreset)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    UserAccount::setStaffEmails ({ "staff@example.com" });
    signIn ("staff@example.com");
    server.setJson ("presets/list_packs/", R"({"packs":[{"id":7,"name":"Bass"},{"id":8,"name":"Keys"}]})");
    server.setJson ("presets/add_preset_to_pack/", "{}");

    auto row = resultRow ({ { "id", 31 }, { "name", "Sub" }, { "pack", "Keys" } });
    auto& c = cell (row, "name");
    // The right press focuses the row in the table and asks the service for the packs; the menu
    // opens when the reply arrives.
    c.mouseDown (mouseEventOn (c, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (table.getFocusedItem()["name"].toString(), "Sub");
    ASSERT_TRUE (server.waitForRequests ("presets/list_packs/", 1));
    EXPECT_EQ (server.getRequests ("presets/list_packs/").front().field ("product"), "Plovix");
    ASSERT_TRUE (pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
    juce::PopupMenu::dismissAllActiveMenus();

    // Builds by hand the tree form of the JSON reply above, so the menu's items can be read
    // without showing it.
    juce::ValueTree list ("response");
    auto packs = list.getOrCreateChildWithName ("packs", nullptr);
    packs.appendChild (resultRow ({ { "id", 7 }, { "name", "Bass" } }), nullptr);
    packs.appendChild (resultRow ({ { "id", 8 }, { "name", "Keys" } }), nullptr);
    const auto menu = c.makeStaffMenu (list);
    // The true makes the iterator enter submenus, so the packs follow their "Packs" heading in the
    // list.
    juce::PopupMenu::MenuItemIterator items (menu, true);
    juce::StringArray texts;
    while (items.next())
    {
        const auto& item = items.getItem();
        texts.add (juce::String (item.itemID) + (item.isTicked ? "*" : "") + " " + item.text);
    }
    // Pack items are numbered 1000 plus the pack's id, so pack 8 is 1008, ticked because the row's
    // pack is "Keys". The row's properties follow from 2000 in their order, and "0 " is the
    // separator.
    EXPECT_EQ (texts, juce::StringArray ({ "0 Packs", "1007 Bass", "1008* Keys", "1 Delete", "0 ", "2000 id: 31",
                                          "2001 name: Sub", "2002 pack: Keys" }));

    // A property line asks for nothing, while 1008 files the preset under pack 1008 - 1000 = 8.
    // The total of two requests at the end, the pack list and this filing, confirms both.
    c.handleStaffMenuResult (2000);
    c.handleStaffMenuResult (1008);
    ASSERT_TRUE (server.waitForRequests ("presets/add_preset_to_pack/", 1)); // a blocking request
    const auto request = server.getRequests ("presets/add_preset_to_pack/").front();
    EXPECT_EQ (request.field ("preset_id"), "31");
    EXPECT_EQ (request.field ("pack_id"), "8");
    EXPECT_EQ (server.getNumRequests(), 2);
}

// For its tests that run code on several threads at once, which the sanitizer step runs.
using TableCellsConcurrency = TableCells;

TEST_F (TableCellsConcurrency, ACellThatGoesWhileItsPackListIsOnTheWayEndsTheRequestWithIt)
{
    UserAccount::setStaffEmails ({ "staff@example.com" });
    signIn ("staff@example.com");
    TestWebServer::Reply stalled;
    // The server keeps the request open without answering, so the cell is deleted in the middle of
    // the exchange.
    stalled.holdBeforeReply = true;
    stalled.body.append ("{}", 2);
    server.setReply ("presets/list_packs/", stalled);

    // Taken as a baseline, so the checks count just the thread this cell adds.
    const int clientsBefore = threadsNamed ("API connection");
    auto& c = cell (resultRow ({ { "id", 31 }, { "name", "Sub" } }), "name");
    c.mouseDown (mouseEventOn (c, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
    // Once the server holds the request, the connection thread is surely running; deleting earlier
    // might miss the case.
    ASSERT_TRUE (server.waitForHeld (1));
    EXPECT_EQ (threadsNamed ("API connection"), clientsBefore + 1);

    // Nothing of the cell may go on running once it is gone: the plug-in's code may be unloaded next.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Deletes the cell, so c must not be used from here on. The deletion has to break off the
    // connection instead of sitting out its time-out.
    cells.removeObject (&c);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, (double) droppedBeforeTimeOutMs);
    // The thread has ended; the system's own thread may take a moment more to go.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return threadsNamed ("API connection") == clientsBefore; }));

    // The late reply now goes out and must not open a menu for a cell that is gone.
    server.releaseHeld();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumHeld() == 0; }));
    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (TableCellsConcurrency, AnOnlineDeleteBlanksTheCellOnlyWhenTheServiceAgreed)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    signIn ("staff@example.com");
    const auto row = resultRow ({ { "id", 31 }, { "name", "Sub" } });

    server.setJson ("presets/delete/", R"({"error_message":"Not yours"})");
    auto& refused = cell (row, "name");
    refused.deletePresetOnline();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! openMessages().isEmpty(); }));
    // Comparing trees checks that both refer to the same node, so the cell still holds its
    // original row.
    EXPECT_EQ (refused.row, row);
    EXPECT_EQ (openMessages(), juce::StringArray ("Not yours"));
    const auto request = server.getRequests ("presets/delete/").front();
    EXPECT_EQ (request.fieldNames(), juce::StringArray ({ "id", "preset_name", "email" }));
    EXPECT_EQ (request.field ("email"), "staff@example.com");
    closeMessages();

    // The message thread never waits for the service: the delete is asked for, and the cell goes
    // on as it was until the answer comes.
    TestWebServer::Reply held;
    held.holdBeforeReply = true;
    held.body.append ("{}", 2);
    server.setReply ("presets/delete/", held);
    refused.deletePresetOnline();
    ASSERT_TRUE (server.waitForHeld (1));
    EXPECT_EQ (refused.row, row);
    EXPECT_TRUE (openMessages().isEmpty());
    server.releaseHeld();
    // Success replaces the cell's own handle with an invalid tree. The test's row keeps its node
    // and serves the next cell.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! refused.row.isValid(); }));
    EXPECT_EQ (refused.getCellText(), "");
    EXPECT_TRUE (openMessages().isEmpty());
    server.clearRelease();

    // Nothing listens at this address, so there is no service message to show and the cell reports
    // a general one, keeping its row as after a refusal.
    pointAt (closedPortAddress());
    auto& unreachable = cell (row, "name");
    unreachable.deletePresetOnline();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! openMessages().isEmpty(); }));
    EXPECT_EQ (unreachable.row, row);
    EXPECT_EQ (openMessages(), juce::StringArray ("Network Error"));
}
