// The search area's result tree: the filing of local entries and web items by pack, pack
// information, reply handling, purchase marking, and web replies merged while a local build runs.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorContext.h"
#include "editor/SearchLayout.h"
#include "frame/FrameTestProcessor.h"
#include "online/OnlineTestSupport.h"
#include "presets/LibraryManager.h"
#include "presets/LibraryTestSupport.h"
#include "support/TestServices.h"

#include <memory>

using namespace plovix::test;

namespace
{
// Void and empty arguments differ for the pack: a void pack leaves the property out, an empty
// string writes it as empty, and the tests expect those two cases to be filed differently. An
// empty path or producer is simply left out.
juce::ValueTree entry (const juce::String& name, const juce::var& pack, const juce::var& id = {},
                       const juce::String& path = {}, const juce::String& producer = {})
{
    juce::ValueTree e ("Preset");
    e.setProperty ("name", name, nullptr);
    if (! pack.isVoid())
        e.setProperty ("pack", pack, nullptr);
    if (! id.isVoid())
        e.setProperty ("id", id, nullptr);
    if (path.isNotEmpty())
        e.setProperty ("path", path, nullptr);
    if (producer.isNotEmpty())
        e.setProperty ("producer", producer, nullptr);
    return e;
}

// Creates the file and its parent folders, so that an entry with this path points at something
// that exists on disk.
juce::File touch (const juce::File& file)
{
    EXPECT_TRUE (file.getParentDirectory().createDirectory());
    EXPECT_TRUE (file.replaceWithText ("x"));
    return file;
}

// Builds a search area over a plug-in and a test web server, then reads the area's result tree.
// Each test calls makeArea first, since the other helpers use area without checking it. Replies
// reach the area from the server or by being stored in its client by hand.
class SearchResults : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        clearLibraryFolders();
    }

    void TearDown() override
    {
        // The area goes before the base class tears its part down, and so also before the plug-in
        // it was built on.
        area.reset();
        OnlineTest::TearDown();
    }

    SearchLayout& makeArea (InternalPlugin& p)
    {
        area = std::make_unique<SearchLayout> (EditorContext::of (p));
        // On return the local results are complete, but web replies may still be under way, which
        // is why some tests also wait for an idle client.
        waitForBuild();
        return *area;
    }

    // The first search's own reply has come back, so it cannot replace a reply the test stores.
    void waitUntilClientIdle()
    {
        ASSERT_TRUE (pumpMessagesUntil ([this]
        {
            return ! area->libraryClient->isWorking() && area->libraryClient->getNumWaitingRequests() == 0;
        }));
        // An idle client does not mean that the area has handled the last reply: the change
        // message may still be queued, so the queue is run once more.
        ASSERT_TRUE (deliverPostedMessages());
    }

    void waitForBuild() { ASSERT_TRUE (pumpMessagesUntil ([this] { return ! area->isBuildPending(); })); }

    void search (const juce::String& text)
    {
        // The text goes straight into the client's query, and refreshSearch starts a new build
        // from it. Results are read only after that build has ended.
        area->libraryClient->searchQuery.search = text;
        area->refreshSearch();
        waitForBuild();
    }

    juce::ValueTree packNode (const juce::String& name) const
    {
        // A missing step in this chain gives an invalid tree and no failure, so tests may ask
        // isValid() or read a property of an absent pack, and itemsOf then returns an empty list.
        return area->results.getChildWithName ("packs").getChildWithProperty ("name", name);
    }

    // "name" (or "title") of the pack's items, in order.
    juce::StringArray itemsOf (const juce::String& pack) const
    {
        juce::StringArray names;
        for (const auto& item : packNode (pack).getChildWithName ("presets"))
            names.add (item.hasProperty ("name") ? item["name"].toString() : item["title"].toString());
        return names;
    }

    void deliverReply (const juce::String& path, const juce::String& json)
    {
        // Stores the reply under the endpoint's full address without using the network. The change
        // message is asynchronous, so the queue has to run before the area has handled the reply.
        area->libraryClient->storeReply (API_Adaptor::getApiAddress (path), json);
        area->libraryClient->sendChangeMessage();
        ASSERT_TRUE (deliverPostedMessages());
    }

    // Declared before area, so that it is destroyed after it.
    FrameTestProcessor plugin;
    std::unique_ptr<SearchLayout> area;
};
} // namespace

// "All" keeps entries that share an id or a name, a pack takes such entries once, and the source
// loses only the entry whose file is gone.
TEST_F (SearchResults, LocalEntriesAreFiledByPackAndFolderAndGoneFilesLeaveTheSource)
{
    auto presets = plugin.getPresetSession().getCatalogue().getPresetsTree();
    const auto elsewhere = touch (testHome().getChildFile ("mine/beta.fx"));
    // The folder below the downloads folder gives the pack, so this entry belongs to "Drums"
    // although its pack property says "Keys".
    const auto downloaded = touch (downloadsFolder.getChildFile ("Drums/gamma.fx"));
    // Only the path is formed; the file is never created.
    const auto gone = testHome().getChildFile ("mine/omega.fx").getFullPathName();

    presets.appendChild (entry ("Alpha", "Bass", 1), nullptr);
    presets.appendChild (entry ("Alpha Twin", "Bass", 1), nullptr);               // same id: once in its pack
    presets.appendChild (entry ("Beta", "", {}, elsewhere.getFullPathName()), nullptr);  // empty pack: "User"
    presets.appendChild (entry ("Beta", ""), nullptr);                            // same name, no id: once in "User"
    presets.appendChild (entry ("Gamma", "Keys", {}, downloaded.getFullPathName()), nullptr); // its folder wins
    presets.appendChild (entry ("Delta", {}), nullptr);                           // no pack: never a result
    presets.appendChild (entry ("Omega", "Bass", {}, gone), nullptr);             // file gone: filed, then dropped

    makeArea (plugin);

    EXPECT_EQ (area->results.getType().toString(), "Results");
    // Six of the seven entries: Delta is missing for want of a pack property, while both entries
    // with id 1 and both Betas stay.
    EXPECT_EQ (itemsOf ("All"), juce::StringArray ({ "Alpha", "Alpha Twin", "Beta", "Beta", "Gamma", "Omega" }));
    EXPECT_EQ ((int) packNode ("All")["id"], -1);
    EXPECT_EQ (itemsOf ("Bass"), juce::StringArray ({ "Alpha", "Omega" }));
    EXPECT_EQ (itemsOf ("User"), juce::StringArray ({ "Beta" }));
    EXPECT_EQ (itemsOf ("Drums"), juce::StringArray ({ "Gamma" }));
    EXPECT_FALSE (packNode ("Keys").isValid());

    // Seven less Omega. Delta stays in the source although no result shows it.
    EXPECT_EQ (presets.getNumChildren(), 6);
    EXPECT_FALSE (presets.getChildWithProperty ("name", "Omega").isValid());
    // Result items are copies, never the source's own trees.
    EXPECT_NE (packNode ("Bass").getChildWithName ("presets").getChild (0), presets.getChild (0));
}

// Each search rebuilds the results from the same three entries, so no case depends on the one
// before it.
TEST_F (SearchResults, TheSearchTextMatchesNamePackTitleAndProducerIgnoringCase)
{
    auto presets = plugin.getPresetSession().getCatalogue().getPresetsTree();
    presets.appendChild (entry ("Warm Pad", "Keys", 1), nullptr);
    presets.appendChild (entry ("Sub", "Bass", 2, {}, "Ann Producer"), nullptr);
    // Name and title differ, so "scream" can match only through the title. itemsOf still reports
    // "x", because it prefers the name.
    auto titled = entry ("x", "Leads", 3);
    titled.setProperty ("title", "Screamer", nullptr);
    presets.appendChild (titled, nullptr);
    makeArea (plugin);

    const std::pair<const char*, juce::StringArray> cases[] = {
        { "", { "Warm Pad", "Sub", "x" } },
        { "PAD", { "Warm Pad" } },
        { "bass", { "Sub" } },
        { "ann prod", { "Sub" } },
        { "scream", { "x" } },
        { "nothing like it", {} },
    };
    for (const auto& [text, expected] : cases)
    {
        search (text);
        EXPECT_EQ (itemsOf ("All"), expected) << text;
    }
}

TEST_F (SearchResults, WebPagesMergeIntoTheLocalResultsWithoutDuplicatesAndSetThePageCounters)
{
    plugin.getPresetSession().getCatalogue().getPresetsTree().appendChild (entry ("Local", "P1", 10), nullptr);

    // The first page waits until the local build has been filed, so the order is fixed.
    server.setFallback ([] (const TestWebServer::Request& r)
    {
        TestWebServer::Reply reply;
        // With 404 for the other endpoints, only preset pages can add web items.
        if (r.path != "presets/get_presets/")
        {
            reply.status = 404;
            return reply;
        }
        // Page 2 is the last page; any other request gets page 1, where id 10 repeats the local
        // entry and id 11 has no pack.
        const auto page = r.field ("page");
        const auto json = page == "2"
                              ? R"({"presets":[{"id":12,"name":"Web C","pack":"P1"}],"pagination":{"page":2,"pages":2}})"
                              : R"({"presets":[{"id":10,"name":"Web Twin","pack":"P1"},{"id":11,"name":"Web B"}],"pagination":{"page":1,"pages":2}})";
        reply.body.append (json, strlen (json));
        reply.holdBeforeReply = page != "2";
        return reply;
    });

    makeArea (plugin);
    // makeArea has waited for the build, so "Local" is filed before the held page 1 goes out.
    server.releaseHeld();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return itemsOf ("All").contains ("Web B"); }));

    // Id 10 is local already: neither "All" nor its pack takes the web copy.
    EXPECT_EQ (itemsOf ("All"), juce::StringArray ({ "Local", "Web B" }));
    EXPECT_EQ (itemsOf ("P1"), juce::StringArray ({ "Local" }));
    // A web item without a pack goes to "User", whereas a local entry without the property is left
    // out.
    EXPECT_EQ (itemsOf ("User"), juce::StringArray ({ "Web B" }));
    EXPECT_EQ (area->libraryClient->searchQuery.page, 1);
    EXPECT_EQ (area->libraryClient->searchQuery.pageCount, 2);

    waitUntilClientIdle();
    // The counters stand at page 1 of 2, so one more page can be asked for.
    area->table.requestNextPage();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return itemsOf ("P1").contains ("Web C"); }));
    EXPECT_EQ (itemsOf ("All"), juce::StringArray ({ "Local", "Web B", "Web C" }));
    EXPECT_EQ (area->libraryClient->searchQuery.page, 2);

    // The last page is reached: no further request.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! area->libraryClient->isWorking(); }));
    // The counters now stand at 2 of 2, so this call must queue nothing and the server's total
    // stays at two requests.
    area->table.requestNextPage();
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (area->libraryClient->getNumWaitingRequests(), 0);
    EXPECT_EQ (server.getNumRequests ("presets/get_presets/"), 2);
}

// "Drums" is already in the library's catalog and "Pads" is not, so one pack shows each way of
// getting pack information.
TEST_F (SearchResults, ClipPacksTakeTheirInformationFromTheSiblingProductsCatalogOrItsReply)
{
    FrameTestProcessor clipPlugin (LibraryManager::packInfoProduct);
    server.setJson ("audioclip/search_audio/",
                    R"({"clips":[{"id":20,"title":"Kick","pack":"Drums"},{"id":21,"title":"Pad","pack":"Pads"}]})");
    server.setJson ("pack/get_pack_info/", R"({"id":8,"pack_name":"Pads","producer":"Ann"})");

    auto* library = plovix::test::sharedServices()->library.getLibraryManager();
    juce::ValueTree drums ("pack");
    drums.setProperty ("id", 5, nullptr).setProperty ("name", "Drums", nullptr).setProperty ("image_link", "art.png", nullptr);
    // Added before the area exists, so the catalog can answer for "Drums" when the clips arrive.
    library->addPack (LibraryManager::packInfoProduct, drums);

    makeArea (clipPlugin);
    EXPECT_EQ (area->libraryClient->searchQuery.kind, 0);
    // The producer comes only from the pack information reply, so its presence shows that the
    // reply has reached the pack node.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return packNode ("Pads")["producer"] == juce::var ("Ann"); }));

    EXPECT_EQ (packNode ("Drums")["image_link"].toString(), "art.png");
    EXPECT_EQ ((int) packNode ("Drums")["id"], 5);
    EXPECT_EQ ((int) packNode ("Pads")["id"], 8);
    EXPECT_EQ (itemsOf ("Drums"), juce::StringArray ({ "Kick" }));
    // The reply lists its items under "clips", but they are filed under "presets" as for any other
    // pack.
    EXPECT_FALSE (packNode ("Drums").getChildWithName ("clips").isValid());
    EXPECT_EQ (server.getRequests ("pack/get_pack_info/").front().field ("name"), "Pads");
    // The reply also went into the library, so "Pads" can now be found there by name.
    EXPECT_TRUE (library->requestPackInfoByName (LibraryManager::packInfoProduct, "Pads").isValid());
    // clipPlugin is local to this test and would be gone by TearDown, so the area built on it has
    // to go first.
    area.reset();
}

TEST_F (SearchResults, PurchaseRepliesMarkEveryMatchingItemOwnedAndAskForItsDetails)
{
    makeArea (plugin);
    waitUntilClientIdle();
    juce::ValueTree reply ("response");
    auto list = reply.getOrCreateChildWithName ("presets", nullptr);
    list.appendChild (entry ("Bought", "P", 3), nullptr);
    list.appendChild (entry ("Other", "P", 4), nullptr);
    // This clip shares id 3 with the preset "Bought" but has a title in place of a name and lies
    // in another pack.
    auto clip = entry ("", "Q", 3);
    clip.removeProperty ("name", nullptr);
    clip.setProperty ("title", "Kick", nullptr);
    list.appendChild (clip, nullptr);
    area->mergeWebResults (reply);

    // A refused purchase and purchases without a positive id mark nothing.
    for (const auto* json : { R"({"preset_id":3,"error_message":"Not enough credit"})", R"({"preset_id":0})", "{}" })
        deliverReply ("presets/purchase/", json);
    for (const auto& pack : area->results.getChildWithName ("packs"))
        for (const auto& item : pack.getChildWithName ("presets"))
            EXPECT_FALSE (item.hasProperty ("owned"));

    // A positive id without an error message marks all items with id 3, preset and clip alike, and
    // leaves id 4 alone.
    deliverReply ("presets/purchase/", R"({"preset_id":3,"balance":7})");
    EXPECT_EQ ((bool) packNode ("All").getChildWithName ("presets").getChild (0)["owned"], true);
    EXPECT_EQ ((bool) packNode ("P").getChildWithName ("presets").getChildWithProperty ("id", 3)["owned"], true);
    EXPECT_EQ ((bool) packNode ("Q").getChildWithName ("presets").getChild (0)["owned"], true);
    EXPECT_FALSE (packNode ("P").getChildWithName ("presets").getChildWithProperty ("id", 4).hasProperty ("owned"));

    // One purchase leads to two detail requests, one for the preset and one for the clip, each
    // with its own field name for the id.
    ASSERT_TRUE (pumpMessagesUntil ([this]
    {
        return server.getNumRequests ("presets/get_preset/") > 0 && server.getNumRequests ("audioclip/get_audio_info/") > 0;
    }));
    EXPECT_EQ (server.getRequests ("presets/get_preset/").front().field ("preset_id"), "3");
    EXPECT_EQ (server.getRequests ("audioclip/get_audio_info/").front().field ("id"), "3");
}

TEST_F (SearchResults, RepliesArrivingTogetherAreAllHandledOnce)
{
    makeArea (plugin);
    waitUntilClientIdle();
    auto* client = area->libraryClient;
    client->storeReply (API_Adaptor::getApiAddress ("presets/get_presets/"), R"({"presets":[{"id":1,"name":"A","pack":"P"}]})");
    client->storeReply (API_Adaptor::getApiAddress ("pack/search/"), R"({"presets":[{"id":2,"name":"B","pack":"P"}]})");
    // A single change message stands for both stored replies, so the area has to take every
    // waiting reply and not just one.
    client->sendChangeMessage();
    ASSERT_TRUE (deliverPostedMessages());

    // Newest first.
    EXPECT_EQ (itemsOf ("P"), juce::StringArray ({ "B", "A" }));

    // A later change message does not merge the same replies again.
    area->resetResults();
    client->sendChangeMessage();
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_FALSE (packNode ("P").isValid());
}

TEST_F (SearchResults, ABalanceChangeMarksTheFocusedRowOwnedAndTheLoadedPresetTakesIt)
{
    makeArea (plugin);
    auto meta = plugin.getPresetSession().getLoadedPreset().getMetaTree();
    meta.setProperty ("id", 42, nullptr).setProperty ("name", "Current", nullptr);

    // A ValueTree copy refers to the same data, so rows added here appear in the table itself.
    auto rows = area->table.rows;
    rows.appendChild (entry ("Other", "P", 41), nullptr);
    rows.appendChild (entry ("Current", "P", 42).setProperty ("product_name", plugin.getName(), nullptr), nullptr);
    area->table.setFocusedItem (rows.getChild (1), false);
    ASSERT_TRUE (area->focused.getChild (0).isEquivalentTo (rows.getChild (1)));

    // Setting the property is the whole trigger. The mark must reach the focused copy, the table
    // row it came from and the loaded preset.
    area->focused.setProperty ("balance", 5, nullptr);
    EXPECT_EQ ((int) area->focused.getChild (0)["owned"], 1);
    EXPECT_EQ ((int) rows.getChild (1)["owned"], 1);
    EXPECT_FALSE (rows.getChild (0).hasProperty ("owned"));
    // The merge raises the catalog entry of that name, which a loaded preset's meta tree is.
    EXPECT_TRUE ((bool) plugin.getPresetSession().getCatalogue().getOrAddPresetEntry ("Current")["owned"]);
}

// For its tests that run code on several threads at once, which the sanitizer step runs.
using SearchResultsConcurrency = SearchResults;

TEST_F (SearchResultsConcurrency, TwentyWebRepliesMergeWhileLocalBuildsRun)
{
    // Local sources of both kinds: the plug-in's own preset list, and the library's samples read
    // on the search thread under the library's lock.
    FrameTestProcessor clipPlugin (LibraryManager::packInfoProduct);
    auto* library = plovix::test::sharedServices()->library.getLibraryManager();
    settleLibrary (*library);

    for (auto* source : { &plugin, &clipPlugin })
    {
        auto list = source == &plugin ? plugin.getPresetSession().getCatalogue().getPresetsTree() : library->samples;
        {
            // The search thread reads the samples under this lock, so the list may only grow while
            // it is held.
            const juce::ScopedLock sl (library->libraryLock);
            // Local ids run from 1000 to 3999 and web ids from 1 to 20, so no web item is dropped
            // as a duplicate of a local one.
            for (int i = 0; i < 3000; ++i)
                list.appendChild (entry ("Local " + juce::String (i), "L" + juce::String (i % 7), i + 1000), nullptr);
        }
        // The previous round ended with releaseHeld, so holding has to be armed again.
        server.clearRelease();
        // Empty replies let the area's first search finish, without which the client would not
        // become idle.
        server.setJson ("presets/get_presets/", "{}");
        server.setJson ("audioclip/search_audio/", "{}");
        makeArea (*source);
        waitUntilClientIdle();
        // Later searches get no reply of their own while the test stores replies.
        TestWebServer::Reply held;
        held.holdBeforeReply = true;
        server.setReply ("presets/get_presets/", held);
        server.setReply ("audioclip/search_audio/", held);

        const char* const paths[] = { "presets/get_presets/", "audioclip/search_audio/", "pack/search/" };
        for (int i = 0; i < 20; ++i)
        {
            // Builds start before replies 0, 5, 10 and 15. The last one leaves replies 15 to 19,
            // the five items expected in "W".
            if (i % 5 == 0)
                area->refreshSearch(); // a build starts on the search thread again
            const auto json = R"({"presets":[{"id":)" + juce::String (i + 1) + R"(,"name":"Web )" + juce::String (i)
                              + R"(","pack":"W"}]})";
            deliverReply (paths[i % 3], json);
        }
        waitForBuild();

        // The last search started with reply 15; every reply since was merged beside the build.
        // "All" takes the web items merged after the build made it.
        EXPECT_EQ (itemsOf ("W").size(), 5);
        // Between none and all five of those items reach "All", depending on when the build
        // finishes.
        EXPECT_GE (itemsOf ("All").size(), 3000);
        EXPECT_LE (itemsOf ("All").size(), 3005);
        // 3000 = 428 x 7 + 4, so packs L0 to L3 hold 429 entries and L4 to L6 hold 428.
        EXPECT_EQ (itemsOf ("L3").size(), 3000 / 7 + 1);
        // The area must not outlive clipPlugin, which is local to this test.
        area.reset();
        server.releaseHeld();
    }
}
