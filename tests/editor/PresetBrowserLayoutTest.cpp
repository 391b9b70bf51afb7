// The preset browser page: its layout, the details following the table's focus, and "Load" for
// presets and clips.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorContext.h"
#include "editor/BrowserTestSupport.h"
#include "editor/PresetBrowserLayout.h"
#include "online/OnlineTestSupport.h"
#include "presets/LibraryTestSupport.h"
#include "presets/PresetTestSupport.h"
#include "ui_kit/UiTestHelpers.h"

#include <memory>

using namespace plovix::test;

namespace
{
struct ClipTaker : FrameTestProcessor
{
    ~ClipTaker() override { stopWorkerThreads(); }
    void loadClipFile (const juce::String& path) override { taken.add (path); }
    juce::StringArray taken;
};

class BrowserPage : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        clearLibraryFolders();
        installStyleSheet();
        page = std::make_unique<PresetBrowserLayout> (EditorContext::of (plugin));
    }

    void TearDown() override
    {
        page.reset();
        OnlineTest::TearDown();
    }

    // Focuses a copy of the row as a click in the table does, and waits for the page to follow.
    void focus (const juce::ValueTree& row)
    {
        page->searchLayout.table.setFocusedItem (row, false);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return page->currentItem == page->searchLayout.table.getFocusedItem(); }));
    }

    ClipTaker plugin;
    std::unique_ptr<PresetBrowserLayout> page;
};
} // namespace

TEST_F (BrowserPage, OnlyTheSearchAreaShowsAndTheDetailsFollowTheFocus)
{
    EXPECT_EQ (page->getBounds().getWidth(), 450);
    EXPECT_EQ (page->getBounds().getHeight(), 700);
    for (const auto size : { juce::Point<int> (450, 700), juce::Point<int> (600, 500) })
    {
        page->setSize (size.x, size.y);
        EXPECT_EQ (page->searchLayout.getBounds(), juce::Rectangle<int> (4, 30, size.x - 8, size.y - 34));
        EXPECT_FALSE (page->propertiesBox.isVisible());
        EXPECT_FALSE (page->loadButton.isVisible());
    }

    // Disabled until the first tick, which takes the empty focus tree itself.
    EXPECT_FALSE (page->loadButton.isEnabled());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return page->loadButton.isEnabled(); }));
    EXPECT_EQ (page->currentItem, page->searchLayout.table.focusedItem);

    // Every focus is a new copy, the same row again too.
    const auto row = resultRow ({ { "name", "Alpha" }, { "tags", "bass" } });
    focus (row);
    const auto first = page->currentItem;
    EXPECT_EQ (page->propertiesBox.item, first);
    focus (row);
    EXPECT_NE (page->currentItem, first);
    EXPECT_EQ (page->propertiesBox.item, page->currentItem);
}

TEST_F (BrowserPage, LoadTakesTheFirstNameThereIsAndHidesThePage)
{
    writePreset ("User/Alpha.fx", 3.0f);
    page->searchLayout.libraryClient->searchQuery.kind = 2;

    // Nothing named: nothing happens.
    focus (resultRow ({ { "id", 4 } }));
    page->buttonClicked (&page->loadButton);
    EXPECT_TRUE (page->isVisible());

    focus (resultRow ({ { "preset_name", "" }, { "presetName", "" }, { "name", "Alpha" } }));
    page->buttonClicked (&page->loadButton);
    EXPECT_FALSE (page->isVisible());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return plugin.getPresetSession().getLoadedPreset().getPresetName() == "Alpha"; }));
    ASSERT_TRUE (waitUntilIdle (plugin));
    EXPECT_NEAR (plugin.gain->getRealValue(), 3.0f, 1e-6f);
}

TEST_F (BrowserPage, LoadOfAClipDownloadsItsLinkOrHandsOverTheFileOnDisk)
{
    page->searchLayout.libraryClient->searchQuery.kind = 0;
    const auto preview = server.getBaseAddress() + "media/Kick_p.wav";
    server.setJson ("media/Kick_p.wav", juce::String ("RIFF") + juce::String::repeatedString (" ", 4) + "WAVE");

    // Owned but only a preview link: the download link it needs is empty, nothing is asked for.
    focus (resultRow ({ { "title", "Kick" }, { "owned", true }, { "preview_link", preview } }));
    page->buttonClicked (&page->loadButton);
    EXPECT_FALSE (plugin.getOnlineSession().getClient().isDownloadPending ({}));
    EXPECT_EQ (plugin.getOnlineSession().getClient().getNumWaitingRequests(), 0);

    // Not owned: the preview is fetched, then a second Load hands its file over.
    focus (resultRow ({ { "title", "Kick" }, { "preview_link", preview } }));
    page->buttonClicked (&page->loadButton);
    const auto file = API_Adaptor::getLocalFileForUrl (juce::URL (preview));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return file.existsAsFile(); }));
    EXPECT_TRUE (plugin.taken.isEmpty());
    page->buttonClicked (&page->loadButton);
    EXPECT_EQ (plugin.taken, juce::StringArray ({ file.getFullPathName() }));
    EXPECT_EQ (server.getNumRequests ("media/Kick_p.wav"), 1);
}
