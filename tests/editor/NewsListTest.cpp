// The news list against the test server: items from the reply and their layout, content packs
// installed from ".zip" actions, and web pages opened only through the launcher, never a shell.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/NewsList.h"
#include "online/OnlineTestSupport.h"
#include "online/WebPageLauncher.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

#include <cstdlib>

using namespace plovix::test;

namespace
{
juce::MemoryBlock zipWith (const juce::String& entryName, const juce::String& text)
{
    juce::ZipFile::Builder builder;
    // The builder takes ownership of the stream and reads it only in writeToStream, so the stream
    // is told to keep its own copy of the text. Level 0 stores the entry uncompressed.
    builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 0, entryName,
                      juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

class NewsListTest : public SharedDataOnlineTest
{
protected:
    void SetUp() override
    {
        SharedDataOnlineTest::SetUp();
        installStyleSheet();
        // Records each address instead of starting a browser and reports success. The true keeps
        // the query, so "?id=3&x=y" can be compared as well.
        WebPageLauncher::setOpener ([this] (const juce::URL& url) { opened.add (url.toString (true)); return true; });
    }

    void TearDown() override
    {
        // The opener captures this fixture, so it has to be removed before the fixture is
        // destroyed.
        WebPageLauncher::setOpener ({});
        closeMessages();
        SharedDataOnlineTest::TearDown();
    }

    // A list whose news reply has arrived.
    std::unique_ptr<NewsList> listWith (const juce::String& json, int width = 380)
    {
        // The reply is set before the list exists, so the list's first request already finds it.
        server.setJson ("marketing/get_news/", json);
        auto list = std::make_unique<NewsList> (plovix::test::services(), plovix::test::onlineSession());
        list->setSize (width, 100);
        // Gives null when no items appear in time, which an empty reply would also cause, so
        // callers check the pointer before using it.
        if (! pumpMessagesUntil ([&] { return ! list->newsItems.isEmpty(); }))
            return {};
        return list;
    }

    juce::StringArray opened;
};
} // namespace

TEST_F (NewsListTest, ItemsFollowTheReplyAndStackDownAGrowingList)
{
    auto list = listWith (R"({"first":  {"headline": "One", "body": "b1", "action": "Read", "action_url": "https://x.invalid/1"},
                              "second": {"headline": "Two", "body": "b2", "action": "", "action_url": "https://x.invalid/2"},
                              "third":  {"headline": "Three"}})");
    ASSERT_NE (list, nullptr);

    const auto requests = server.getRequests ("marketing/get_news/");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].fieldNames(), juce::StringArray ("OS"));
    EXPECT_EQ (requests[0].field ("OS"), "Windows");

    // Members arrive last first.
    ASSERT_EQ (list->newsItems.size(), 3);
    EXPECT_EQ (list->newsItems[0]->entry["headline"].toString(), "Three");
    EXPECT_EQ (list->newsItems[2]->entry["headline"].toString(), "One");

    // Each row takes 380 / 2.5 = 152 pixels, so the items start at 2, 154 and 306 and are 150
    // high. The list then ends at 306 + 150 + 4 = 460, well beyond the 100 it was given.
    const auto p = 380 / 2.5;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (list->newsItems[i]->getBounds(), juce::Rectangle<int> (2, (int) (i * p + 2), 380 - 14, (int) (p - 2))) << i;
    EXPECT_EQ (list->getHeight(), list->newsItems[2]->getBottom() + 4);

    // An action without text shows no button, even with an address; one with text shows it.
    snapshot (*list);
    // Item 0 is "Three", with no action at all; item 1 is "Two", with an address but empty text;
    // item 2 is "One", with both.
    EXPECT_FALSE (list->newsItems[0]->actionButton.isVisible());
    EXPECT_FALSE (list->newsItems[1]->actionButton.isVisible());
    EXPECT_TRUE (list->newsItems[2]->actionButton.isVisible());
    EXPECT_EQ (list->newsItems[2]->actionButton.getButtonText(), "Read");
    // Works out as (256, 120, 100, 25), which leaves 10 pixels to the right of the button and 5
    // below it.
    EXPECT_EQ (list->newsItems[2]->actionButton.getBounds(), juce::Rectangle<int> (366 - 110, (int) (p - 2) - 30, 100, 25));

    // A later message of the same client rebuilds the items from the cached reply.
    juce::Component::SafePointer<juce::Component> old (list->newsItems[0]);
    // Listeners have run by the time this returns. The old item's pointer turning null shows that
    // the items were made anew, and the count of 3 that they were not added to the old ones.
    list->webClient.sendSynchronousChangeMessage();
    EXPECT_EQ (old, nullptr);
    EXPECT_EQ (list->newsItems.size(), 3);
}

TEST_F (NewsListTest, AZipActionInstallsThePackAndOtherActionsOpenOnlyWebPages)
{
    closeMessages();
    server.setFile ("news/pack.zip", zipWith ("Samples/News Pack/hello.txt", "hi"));
    const auto base = server.getBaseAddress();
    // A shell started from this process would run the "touch pwned" in the addresses below in this
    // folder. Any file left from before is deleted first, so its presence later means a command
    // ran.
    const auto pwned = juce::File::getCurrentWorkingDirectory().getChildFile ("pwned");
    pwned.deleteFile();

    // The first address should install a pack, the next two should reach the launcher, and the
    // remaining six should do neither.
    const juce::String actions[] = {
        base + "news/pack.zip",
        base + "news/PACK.ZIP",
        "https://example.invalid/story?id=3&x=y",
        "http://x.invalid/\"; touch pwned; \"",
        "http://x.invalid/$(touch pwned)",
        "file:///usr/bin/touch",
        "/usr/bin/touch",
        "javascript:alert(1)",
        "-a http://x.invalid/",
    };
    juce::String json = "{";
    // JSON::toString quotes and escapes the address; without it, the quotes inside the fourth one
    // would end the JSON string early.
    for (int i = 0; i < (int) std::size (actions); ++i)
        json << (i > 0 ? "," : "") << "\"n" << i << "\": {\"headline\": \"" << i << "\", \"action\": \"Go\", \"action_url\": "
             << juce::JSON::toString (actions[i]) << "}";
    json << "}";

    auto list = listWith (json);
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->newsItems.size(), (int) std::size (actions));
    // Drops the news request itself from the counts checked below.
    server.clearRequests();
    for (auto* item : list->newsItems)
        item->buttonClicked (&item->actionButton);

    // The ".zip" pack is downloaded from the service and installed.
    const auto installed = userSupportFolder.getChildFile ("Samples/News Pack/hello.txt");
    // Download and unpacking finish after the clicks return, so the test waits up to ten seconds
    // for the file.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return installed.existsAsFile(); }, 10000));
    EXPECT_EQ (installed.loadFileAsString(), "hi");
    // Besides the library's own pack list, only the pack was fetched.
    EXPECT_EQ (server.getNumRequests ("news/pack.zip"), 1);
    // Requests for the pack list are subtracted because their number is not fixed here.
    EXPECT_EQ (server.getNumRequests() - server.getNumRequests ("presets/list_packs/"), 1);

    // A capital ".ZIP" and a web page go to the launcher; nothing else reaches it.
    opened.sort (false);
    EXPECT_EQ (opened, juce::StringArray (base + "news/PACK.ZIP", "https://example.invalid/story?id=3&x=y"));
    EXPECT_FALSE (pwned.exists());
    installed.getParentDirectory().deleteRecursively();
}

TEST (WebPageLauncherDefault, StartsTheOpenerWithTheAddressAsItsOnlyArgument)
{
    // A stand-in "xdg-open" first on the PATH records its arguments.
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto script = folder.getChildFile ("xdg-open");
    const auto record = folder.getChildFile ("args");
    // Writes the argument count and then one argument per line. The record is written under
    // another name and then renamed, so the waiting test cannot read it half finished. The "\n"
    // line ending is passed because JUCE's default of "\r\n" would spoil the "#!" line.
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.getFullPathName() + ".tmp\"\nmv \""
                                         + record.getFullPathName() + ".tmp\" \"" + record.getFullPathName() + "\"\n",
                                         false, false, "\n"));
    ASSERT_TRUE (script.setExecutePermission (true));

    // Copied into a String, since setenv may invalidate the pointer that getenv returned.
    const juce::String oldPath (std::getenv ("PATH"));
    setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    // Holds characters a shell would act on, such as ; & ( ) and *, so it arrives whole only if no
    // shell interprets it.
    const juce::String address ("http://127.0.0.1:9/a;b&c=d(e)*x?q=1#top");
    const auto started = WebPageLauncher::openExternalPage (address);
    // Put back before any check, so that a failure cannot leave the changed PATH to later tests.
    setenv ("PATH", oldPath.toRawUTF8(), 1);

    ASSERT_TRUE (started);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return record.existsAsFile(); }, 10000));
    // "1" is the argument count, so the address came as a single argument and unchanged.
    EXPECT_EQ (juce::StringArray::fromLines (record.loadFileAsString().trimEnd()), juce::StringArray ("1", address));
    // The temporary file's own clean-up cannot remove a folder that still has files in it.
    folder.deleteRecursively();
}
