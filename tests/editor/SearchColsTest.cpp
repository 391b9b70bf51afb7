// The two-column browser: columns following the result tree, clicks on packs, rows and the store
// corner, the "more" button, paging by scrolling, unlocking packs, double clicks and the staff
// inspector.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/BrowserTestSupport.h"
#include "editor/EditorContext.h"
#include "editor/SearchCols.h"
#include "frame/FrameTestProcessor.h"
#include "frame/SharedProcessData.h"
#include "online/API_Adaptor.h"
#include "online/OnlineTestSupport.h"
#include "presets/LibraryManager.h"
#include "presets/PresetTestSupport.h"
#include "support/TestHelpers.h"
#include "support/TestServices.h"

using namespace plovix::test;

namespace
{
// Gives each test a signed-in client and a browser without a plugin, which follows the "results"
// tree. Tests change that tree and then pump messages until the columns show it, since the columns
// need not be filled when the change returns.
class TwoColumns : public SharedDataOnlineTest
{
protected:
    void SetUp() override
    {
        SharedDataOnlineTest::SetUp();
        signIn();
        cols = std::make_unique<SearchCols> (nullptr, plovix::test::services());
        cols->setBounds (0, 0, 400, 300);
        cols->setResultTree (results);
        // Set last, so that each test starts from a default query, whatever sign-in or the first
        // layout left there.
        client().searchQuery = ApiSearchQuery();
    }

    void TearDown() override
    {
        // The browser goes before the base class takes down what it was built on. client() must
        // not be called after this, as it reaches the client through cols.
        cols.reset();
        closeMessages();
        OnlineTest::TearDown();
    }

    API_Adaptor& client() { return *cols->libraryClient; }

    // A preset pack with rows linked to the test server, filed the way the search area files them.
    juce::ValueTree addPack (const juce::String& name, int id, int rows)
    {
        auto packs = results.getOrCreateChildWithName ("packs", nullptr);
        juce::ValueTree pack ("pack");
        pack.setProperty ("name", name, nullptr);
        pack.setProperty ("id", id, nullptr);
        juce::ValueTree list ("presets");
        for (int i = 0; i < rows; ++i)
            list.appendChild (resultRow ({ { "name", name + juce::String (i) }, { "id", 100 + i },
                                           { "download_link", server.getBaseAddress() + "media/" + name + juce::String (i) + "_p.fx" } }),
                              nullptr);
        pack.appendChild (list, nullptr);
        packs.appendChild (pack, nullptr);
        return pack;
    }

    juce::ValueTree results { "results" };
    std::unique_ptr<SearchCols> cols;
};
} // namespace

TEST_F (TwoColumns, ColumnsFollowTheResultTreeAndEmptyOnRedirect)
{
    const auto bass = addPack ("Bass", 3, 2);
    addPack ("Keys", 4, 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return cols->packColumn.items.size() == 2; }));
    // Nothing was clicked: the first pack to arrive is selected by itself, and its rows fill the
    // second column.
    EXPECT_EQ (cols->packColumn.selectedPack, bass);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return cols->presetColumn.items.size() == 2; }));

    // A row added to the selected pack's list arrives at its place.
    auto list = bass.getChildWithName ("presets");
    list.addChild (resultRow ({ { "name", "Inserted" } }), 0, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return cols->presetColumn.items.size() == 3; }));
    EXPECT_EQ (cols->presetColumn.items[0]->itemTree["name"].toString(), "Inserted");

    // Assigning to a ValueTree that has listeners tells them it was redirected. No messages are
    // pumped before the checks, so both columns and the selection must be cleared during the
    // assignment.
    cols->resultTree = juce::ValueTree ("results");
    EXPECT_TRUE (cols->packColumn.items.isEmpty());
    EXPECT_TRUE (cols->presetColumn.items.isEmpty());
    EXPECT_FALSE (cols->packColumn.selectedPack.isValid());
}

TEST_F (TwoColumns, PackClicksShowTheMoreButtonWhichPagesOrExplores)
{
    addPack ("Bass", 3, 1);
    const auto keys = addPack ("Keys", 4, 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return cols->packColumn.items.size() == 2; }));

    auto* keysItem = cols->packColumn.items[1];
    // The event goes to the browser but names the row as the component under it. The browser
    // handles the clicks of its children and works out from that component what was hit.
    cols->mouseDown (mouseEventOn (*keysItem, { 5.0f, 5.0f }));
    EXPECT_EQ (cols->packColumn.selectedPack, keys);
    EXPECT_EQ (cols->presetColumn.listTree, keys.getChildWithName ("presets"));
    EXPECT_TRUE (cols->presetColumn.moreButton.isVisible());

    // Not the current listing: the first page of the pack.
    cols->presetColumn.moreButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests ("presets/get_presets/") == 1; }));
    EXPECT_EQ (server.getRequests ("presets/get_presets/").front().field ("pack_id"), "4");

    // The pack's own listing with pages left: the next page of it.
    client().searchQuery.packId = 4;
    client().searchQuery.page = 1;
    client().searchQuery.pageCount = 3;
    cols->moreClicked();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests ("presets/get_presets/") == 2; }));
    EXPECT_EQ (server.getRequests ("presets/get_presets/").back().field ("page"), "2");
}

TEST_F (TwoColumns, TheStoreCornerDownloadsMissingMediaAndBuysPresentMedia)
{
    addPack ("Bass", 3, 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return cols->presetColumn.items.size() == 1; }));
    auto* item = cols->presetColumn.items[0];
    const auto row = item->itemTree;
    // Five pixels in from the right edge, inside the store corner.
    const auto corner = juce::Point<float> ((float) item->getWidth() - 5.0f, 5.0f);
    // The replies are set before the clicks, since a request may go out as soon as the mouse goes
    // down.
    server.setJson ("presets/purchase/", R"({"balance":3,"preset_id":100})");
    server.setJson ("media/Bass0_p.fx", "{}");

    // Missing: one GET of the media, nothing bought.
    cols->mouseDown (mouseEventOn (*item, corner));
    EXPECT_TRUE (cols->presetColumn.items[0]->isFocused);
    // The same mapping that the browser uses for downloads, so this is where the fetched media
    // must appear.
    const auto file = API_Adaptor::getLocalFileForUrl (getMediaUrl (row));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return file.existsAsFile(); }));
    EXPECT_EQ (server.getNumRequests ("presets/purchase/"), 0);

    // Present preview: a purchase POST, then the preview deleted and the row owned.
    cols->mouseDown (mouseEventOn (*item, corner));
    // The file is checked right after "owned" appears, with no further wait, so the preview must
    // be deleted by the time the row is marked.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (bool) row["owned"]; }));
    EXPECT_EQ (server.getNumRequests ("presets/purchase/"), 1);
    EXPECT_FALSE (file.exists());

    // A click elsewhere on the row only focuses it.
    cols->mouseDown (mouseEventOn (*item, { 5.0f, 5.0f }));
    EXPECT_EQ (server.getNumRequests ("presets/purchase/"), 1);
}

// A row whose media link decodes to no text, or names a home folder, has no media: the store
// corner and a double click neither fetch nor play anything.
TEST_F (TwoColumns, RowsWhoseMediaLinksNameNoFileFetchAndPlayNothing)
{
    auto packs = results.getOrCreateChildWithName ("packs", nullptr);
    juce::ValueTree pack ("pack");
    pack.setProperty ("name", "Odd", nullptr);
    pack.setProperty ("id", 9, nullptr);
    juce::ValueTree list ("presets");
    // The first and last links hold a percent escape that is not complete UTF-8: %AF can only
    // continue a character, and %C3 starts one that never ends. The last has it in the query and
    // not in the path, so the whole link has to decode.
    const juce::String links[] = {
        server.getBaseAddress() + "media/%AF_p.fx",
        server.getBaseAddress() + "media/~root/x_p.fx",
        server.getBaseAddress() + "media/x_p.fx?v=%C3",
    };
    for (int i = 0; i < 3; ++i)
        list.appendChild (resultRow ({ { "name", "Odd" + juce::String (i) }, { "id", 200 + i }, { "download_link", links[i] } }), nullptr);
    pack.appendChild (list, nullptr);
    packs.appendChild (pack, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return cols->presetColumn.items.size() == 3; }));
    // Sign-in and filling the columns may have sent requests; from here on the counts belong to
    // the clicks.
    server.clearRequests();

    for (auto* item : cols->presetColumn.items)
    {
        SCOPED_TRACE (item->itemTree["name"].toString());
        EXPECT_EQ (API_Adaptor::getLocalFileForUrl (getMediaUrl (item->itemTree)), juce::File());
        cols->mouseDown (mouseEventOn (*item, { (float) item->getWidth() - 5.0f, 5.0f }));
        // Painting looks at the media state too, so drawing such a row must not start a fetch
        // either.
        item->createComponentSnapshot (item->getLocalBounds());
    }
    // Counts of zero mean something only once the client has nothing queued or running; before
    // that, a request could still be on its way.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return client().getNumWaitingRequests() == 0 && ! client().isWorking(); }));
    EXPECT_EQ (server.getNumRequests ("media/%AF_p.fx") + server.getNumRequests ("media/x_p.fx"), 0);
    EXPECT_EQ (server.getNumRequests ("presets/purchase/"), 0);
}

TEST_F (TwoColumns, TheInspectorListsPropertiesAndChildren)
{
    auto tree = resultRow ({ { "name", "Sub" }, { "id", 7 } });
    tree.appendChild (resultRow ({ { "download_link", "x" } }), nullptr);
    const auto menu = makeTreeInspectorMenu (tree);
    juce::StringArray texts;
    // The iterator also goes into submenus. The child "object" comes first, followed by its own
    // property, and then come the row's properties in the order they were set.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        texts.add (it.getItem().text);
    EXPECT_EQ (texts, juce::StringArray ({ "object", "download_link : x", "name : Sub", "id : 7" }));

    // A customer's right click shows nothing.
    addPack ("Bass", 3, 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return cols->packColumn.items.size() == 1; }));
    cols->mouseDown (mouseEventOn (*cols->packColumn.items[0], { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
    // dismissAllActiveMenus() returns false when no menu was open.
    EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), false);
}

TEST_F (TwoColumns, TheUnlockButtonBuysTheSelectedPack)
{
    addPack ("Bass", 3, 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return cols->packColumn.items.size() == 1; }));
    server.setJson ("presets/purchase_pack/", R"({"balance":2})");

    // No pack is clicked first: the only pack is already selected, and its id 3 is what the
    // purchase must carry.
    cols->packColumn.items[0]->buyButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests ("presets/purchase_pack/") == 1; }));
    EXPECT_EQ (server.getRequests ("presets/purchase_pack/").front().field ("pack_id"), "3");
}

TEST_F (TwoColumns, ScrollingNearTheEndOfALongListLoadsTheNextPageOfItsPack)
{
    // Thirty rows of 24 pixels, plus the button's space, make the column 764 high. That is more
    // than the browser's 300, so the list has to scroll.
    addPack ("Bass", 3, 30);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return cols->presetColumn.items.size() == 30; }));
    // A reference into the client, so these lines set up page 1 of 3 directly. The query's packId
    // is left alone; the pack_id of 3 in the request comes from the selected pack.
    auto& query = client().searchQuery;
    query.kind = 2;
    query.page = 1;
    query.pageCount = 3;
    auto& bar = cols->presetViewport.getVerticalScrollBar();
    ASSERT_TRUE (bar.isVisible());
    // Pages are asked for only while the client is idle.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! client().isWorking() && client().getNumWaitingRequests() == 0; }));

    // Not yet within 15 pixels of the end: nothing.
    cols->presetViewport.setViewPosition (0, 100);
    EXPECT_EQ (client().getNumWaitingRequests(), 0);

    // The viewport limits the position to the last possible one, so passing the full height
    // scrolls to the very end.
    cols->presetViewport.setViewPosition (0, cols->presetColumn.getHeight());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests ("presets/get_presets/") == 1; }));
    const auto request = server.getRequests ("presets/get_presets/").front();
    EXPECT_EQ (request.field ("page"), "2");
    EXPECT_EQ (request.field ("pack_id"), "3");
}

TEST_F (TwoColumns, DoubleClicksLoadAPresetByNameOrFetchAMissingClip)
{
    writePreset ("User/Bass0.fx", 4.0f);
    FrameTestProcessor plugin;
    const auto context = EditorContext::of (plugin);
    // This browser keeps a pointer to the context, and the context refers to the plugin. Declared
    // in this order, they are destroyed in reverse and neither is used after its end.
    SearchCols withPlugin (&context, plovix::test::services());
    withPlugin.setBounds (0, 0, 400, 300);
    withPlugin.setResultTree (results);
    addPack ("Bass", 3, 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return withPlugin.presetColumn.items.size() == 1; }));

    // Set through the fixture's browser, yet it steers the second one: the test relies on both
    // using the same client.
    client().searchQuery.kind = 2;
    withPlugin.mouseDoubleClick (mouseEventOn (*withPlugin.presetColumn.items[0], { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    // The row's link has not been downloaded. The preset is found by the row's name, Bass0, as the
    // file written at the start.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return plugin.getPresetSession().getLoadedPreset().getPresetName() == "Bass0"; }));
    // The loaded name can show before the values have settled, so the gain is read only once the
    // plugin is idle.
    ASSERT_TRUE (waitUntilIdle (plugin));
    EXPECT_NEAR (plugin.gain->getRealValue(), 4.0f, 1e-6f);

    // A clip whose media is not here is fetched.
    client().searchQuery.kind = 0;
    auto row = withPlugin.presetColumn.listTree.getChild (0);
    row.setProperty ("title", "Bass loop", nullptr);
    server.setJson ("media/Bass0_p.fx", "{}");
    withPlugin.mouseDoubleClick (mouseEventOn (*withPlugin.presetColumn.items[0], { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return API_Adaptor::getLocalFileForUrl (getMediaUrl (row)).existsAsFile(); }));
    // The count covers the whole test, so it also shows that loading the preset by name did not
    // fetch its media.
    EXPECT_EQ (server.getNumRequests ("media/Bass0_p.fx"), 1);
}
