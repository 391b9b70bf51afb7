// The search area as a component: its wide and narrow layouts, the searches that committed texts
// start at the service, the mode button, and the offline sign.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorContext.h"
#include "editor/SearchLayout.h"
#include "frame/FrameTestProcessor.h"
#include "online/OnlineTestSupport.h"
#include "presets/LibraryTestSupport.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

#include <memory>

using namespace plovix::test;

namespace
{
// Each test has makeArea build one SearchLayout for a plugin and wait for its first listing to be
// answered. From there a text put into the box, or refreshSearch, starts requests, waitUntilIdle
// lets them finish, and the server's record shows what was asked. The child components and the
// libraryClient are read directly. The online flag is global and the offline test turns it off, so
// TearDown sets it back.
class SearchArea : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        clearLibraryFolders();
        installStyleSheet();
    }

    void TearDown() override
    {
        // The area and its client are gone before the flag is set back, so they cannot change it
        // afterwards.
        area.reset();
        SharedProcessData::online = true;
        OnlineTest::TearDown();
    }

    SearchLayout& makeArea (InternalPlugin& p)
    {
        area = std::make_unique<SearchLayout> (EditorContext::of (p));
        waitUntilIdle();
        return *area;
    }

    void waitUntilIdle()
    {
        // Idle takes all three conditions, since the queue is already empty while its last request
        // is still running. An ASSERT in a helper leaves only the helper, so after a timeout the
        // failure is recorded but the calling test goes on.
        ASSERT_TRUE (pumpMessagesUntil ([this] {
            return ! area->isBuildPending() && ! area->libraryClient->isWorking()
                   && area->libraryClient->getNumWaitingRequests() == 0;
        }));
    }

    FrameTestProcessor plugin;
    std::unique_ptr<SearchLayout> area;
};
} // namespace

TEST_F (SearchArea, WideShowsTheTableBesideTheBoxAndNarrowShowsTheColumnsBelowIt)
{
    makeArea (plugin);

    area->setSize (800, 300);
    // w = 792, a quarter of it 198; the box starts after the (hidden) mode button.
    EXPECT_EQ (area->searchBox.getBounds(), juce::Rectangle<int> (79, 4, 115, 20));
    // The table starts at 4 + 198 + 4 = 206 and ends at 796, 4 short of the right edge. Its height
    // is 300 less 4 above and below.
    EXPECT_EQ (area->table.getBounds(), juce::Rectangle<int> (206, 4, 590, 292));
    EXPECT_TRUE (area->table.isVisible());
    EXPECT_TRUE (area->columns.getBounds().isEmpty());
    EXPECT_FALSE (area->modeButton.isVisible());
    EXPECT_FALSE (area->libraryButton.isVisible());

    area->setSize (400, 600);
    // The box is centred, (400 - 200) / 2 = 100, and the columns get what is left under its 20
    // pixels and a gap of 4: 600 - 24 = 576.
    EXPECT_EQ (area->searchBox.getBounds(), juce::Rectangle<int> (100, 0, 200, 20));
    EXPECT_EQ (area->columns.getBounds(), juce::Rectangle<int> (0, 24, 400, 576));
    EXPECT_FALSE (area->table.isVisible());
    EXPECT_TRUE (area->columns.isVisible());
    EXPECT_FALSE (area->modeButton.isVisible());

    // Wide again: the table stays hidden.
    area->setSize (800, 300);
    EXPECT_FALSE (area->table.isVisible());
}

TEST_F (SearchArea, CommittedTextsSearchAndThePlaceholderClearsTheSearchOnce)
{
    makeArea (plugin);
    // The listing made at start-up counts as the first request, so the totals below go on from
    // one.
    ASSERT_EQ (server.getNumRequests ("presets/get_presets/"), 1);
    EXPECT_FALSE (server.getRequests ("presets/get_presets/").front().hasField ("search"));
    // Left over from an earlier search, these would limit the new text to page 3 of pack 9, so a
    // committed text has to reset both.
    area->libraryClient->searchQuery.page = 3;
    area->libraryClient->searchQuery.packId = 9;

    // A text: page 1 of every pack with it.
    area->searchBox.setText ("pad", juce::sendNotificationSync);
    waitUntilIdle();
    ASSERT_EQ (server.getNumRequests ("presets/get_presets/"), 2);
    const auto padSearch = server.getRequests ("presets/get_presets/").back();
    EXPECT_EQ (padSearch.field ("search"), "pad");
    EXPECT_EQ (padSearch.field ("page"), "1");
    EXPECT_FALSE (padSearch.hasField ("pack_id"));

    // The placeholder in another case clears it: one search without a text.
    area->searchBox.setText ("SEARCH", juce::sendNotificationSync);
    waitUntilIdle();
    ASSERT_EQ (server.getNumRequests ("presets/get_presets/"), 3);
    EXPECT_FALSE (server.getRequests ("presets/get_presets/").back().hasField ("search"));
    EXPECT_TRUE (area->libraryClient->searchQuery.search.isEmpty());

    // With no search text left, the placeholder or a blank starts nothing.
    for (const auto* text : { "search", " " })
    {
        area->searchBox.setText (text, juce::sendNotificationSync);
        // Read without pumping messages first: the notification is synchronous, so a request
        // started by it would already be queued or running here.
        EXPECT_EQ (area->libraryClient->getNumWaitingRequests(), 0) << text;
        EXPECT_FALSE (area->libraryClient->isWorking()) << text;
    }
    EXPECT_EQ (server.getNumRequests ("presets/get_presets/"), 3);
}

TEST_F (SearchArea, TheListingsReplyShowsItsSearchTextInTheBox)
{
    makeArea (plugin);
    area->libraryClient->searchQuery.search = "keys";
    // The reply is handed over without the server and holds no search text, so "keys" can only
    // come from the client's query.
    area->libraryClient->storeReply (API_Adaptor::getApiAddress ("presets/get_presets/"), R"({"presets":[]})");
    // JUCE delivers change messages later through the message loop, so the box is checked only
    // after the posted messages have run.
    area->libraryClient->sendChangeMessage();
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (area->searchBox.getText(), "keys");
}

TEST_F (SearchArea, TheSiblingProductSearchesAudioWithTheModeButtonShown)
{
    // The product given here makes the difference: the fixture's own plugin is made without one,
    // and its area keeps the mode button hidden.
    FrameTestProcessor clips (LibraryManager::packInfoProduct);
    makeArea (clips);
    EXPECT_EQ (area->libraryClient->searchQuery.kind, 0);
    EXPECT_EQ (area->modeButton.getButtonText(), "Audio");
    EXPECT_EQ (area->modeButton.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff008080));
    EXPECT_TRUE (area->modeButton.isVisible());
}

TEST_F (SearchArea, TheOfflineSignFollowsWhetherTheLastQueuedRequestReachedTheServer)
{
    // The times sit at the edges of a step of 300 ms, with 1 + ms / 300 dots on each side: 299
    // still gives one, 300 gives two and 999 gives four.
    const std::pair<int, const char*> dots[] = {
        { 0, ". Offline ." }, { 299, ". Offline ." }, { 300, ".. Offline .." }, { 999, ".... Offline ...." },
    };
    for (const auto& [ms, text] : dots)
        EXPECT_EQ (SearchLayout::offlineText (ms), text) << ms;

    // The address has to change before the area is built, so that its very first listing fails and
    // turns the flag off.
    pointAt (closedPortAddress());
    makeArea (plugin);
    EXPECT_FALSE (SharedProcessData::online.load());
    EXPECT_TRUE (area->showsOfflineSign());

    area->setSize (400, 300);
    const auto withSign = snapshot (*area);
    EXPECT_TRUE (area->isTimerRunning());

    pointAt (server.getBaseAddress());
    // The sign goes away with a new search: the request that now reaches the server turns the flag
    // on again.
    area->refreshSearch();
    waitUntilIdle();
    EXPECT_TRUE (SharedProcessData::online.load());
    EXPECT_FALSE (area->showsOfflineSign());
    EXPECT_FALSE (samePixels (snapshot (*area), withSign));
}
