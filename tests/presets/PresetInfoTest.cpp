/*
 * Checks how records from the online service change a processor's preset entry, its loaded copy
 * and the loaded asset, and which requests go out as a result. Each test seeds those trees, then
 * either passes a record straight to the merging call or lets a local web server answer a request,
 * and finally compares the trees and the requests the server counted. Value trees are shared
 * handles, so a tree fetched before a call shows what the call did to it. Change messages and
 * replies arrive through the message loop, so the tests pump or drain it before they count
 * anything.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "online/OnlineTestSupport.h"
#include "presets/PresetTestSupport.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace plovix::test;

namespace
{
using Properties = std::vector<std::pair<const char*, juce::var>>;

// Properties are set in order, so when a key occurs twice the later value wins.
juce::ValueTree treeOf (const juce::Identifier& type, const Properties& properties)
{
    juce::ValueTree tree (type);
    for (const auto& [key, value] : properties)
        tree.setProperty (key, value, nullptr);
    return tree;
}

// Counts a processor's change messages.
struct ChangeMessages : juce::ChangeListener
{
    // Listens for as long as it lives, so it must be declared after the processor and destroyed
    // before it.
    explicit ChangeMessages (InternalPlugin& p) : processor (p) { p.addChangeListener (this); }
    ~ChangeMessages() override { processor.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    // JUCE delivers change messages asynchronously and folds those still pending into one
    // callback, so the count is read only after the queue is drained. It runs on from call to
    // call; a test sets it to zero itself.
    int delivered()
    {
        EXPECT_TRUE (deliverPostedMessages());
        return count;
    }

    InternalPlugin& processor;
    int count = 0;
};

class PresetInfoTest : public OnlineTest
{
protected:
    // The same path sets the server's reply, picks out the requests it received and builds the
    // address of a hand-made reply, so all three stay in step.
    static constexpr const char* audioInfoPath = "audioclip/get_audio_info/";
};
} // namespace

// Runs a table of merges, each on a processor of its own: seed the entry, merge one record, then
// look at the entry and at whether a change was announced.
TEST_F (PresetInfoTest, MergeRules)
{
    struct Case
    {
        const char* what;
        Properties entry; // none: the processor has no entry
        Properties source;
        // Null means that the merge must not have created an entry at all.
        std::function<void (const juce::ValueTree& entry, const juce::ValueTree& source)> check;
        // Whether the merge announces at least one change; the exact number is not checked.
        bool changeMessage;
    };

    // The name and product that let a record through. Without an id this is still refused, as the
    // "no id" case shows, so the accepted cases add one.
    const Properties pad { { "name", "Pad" }, { "product_name", "Plovix" } };
    // Takes the base by value, so the shared pad stays as it is for the next case.
    const auto with = [] (Properties base, const Properties& more) {
        base.insert (base.end(), more.begin(), more.end());
        return base;
    };

    const Case cases[] = {
        { "another product", {}, { { "name", "Pad" }, { "product_name", "Other" }, { "id", 12 } }, nullptr, false },
        { "no product", {}, { { "name", "Pad" }, { "id", 12 } }, nullptr, false },
        { "preset_name only", {}, { { "preset_name", "Pad" }, { "product_name", "Plovix" }, { "id", 12 } }, nullptr, false },
        { "no id", {}, pad, nullptr, false },
        { "new entry", {}, with (pad, { { "id", 12 }, { "state", "AA" }, { "dirty", true }, { "pack", "Keys" }, { "preset_name", "" } }),
          [] (const auto& e, const auto&) {
              // Only the information about the preset enters the entry: id and pack arrive, while
              // the state, the unsaved-changes flag and an empty preset_name are left out.
              EXPECT_EQ ((int) e["id"], 12);
              EXPECT_EQ (e["pack"].toString(), "Keys");
              EXPECT_FALSE (e.hasProperty ("state"));
              EXPECT_FALSE (e.hasProperty ("dirty"));
              EXPECT_FALSE (e.hasProperty ("preset_name"));
          }, true },
        { "another record of the same pack replaces the entry", { { "id", 12 }, { "pack", "Keys" }, { "extra", 1 } },
          with (pad, { { "id", 40 }, { "pack", "Keys" }, { "state", "S" }, { "dirty", false } }),
          [] (const auto& e, const auto& s) { EXPECT_TRUE (e.isEquivalentTo (s)); }, false },
        { "another record of another pack", { { "id", 12 }, { "pack", "Keys" } },
          with (pad, { { "id", 40 }, { "pack", "Bass" }, { "author", "Ann" } }),
          [] (const auto& e, const auto&) {
              // Ids 12 and 40 differ and so do the packs, so the record is taken for a different
              // preset and ignored. In the case before, the packs agree and the record is taken
              // whole, state and dirty flag included.
              EXPECT_EQ ((int) e["id"], 12);
              EXPECT_FALSE (e.hasProperty ("author"));
          }, false },
        { "an existing id stays, even -1", { { "id", -1 } }, with (pad, { { "id", -1 }, { "author", "Ann" } }),
          [] (const auto& e, const auto&) {
              // Both sides say -1, so the ids agree and the rest of the record is merged: the
              // author arrives.
              EXPECT_EQ ((int) e["id"], -1);
              EXPECT_EQ (e["author"].toString(), "Ann");
          }, true },
        { "owned stays raised", { { "id", 12 }, { "owned", true } }, with (pad, { { "id", 12 }, { "owned", false } }),
          [] (const auto& e, const auto&) { EXPECT_TRUE ((bool) e["owned"]); }, true },
        { "owned is raised", { { "id", 12 }, { "owned", false } }, with (pad, { { "id", 12 }, { "owned", true } }),
          [] (const auto& e, const auto&) { EXPECT_TRUE ((bool) e["owned"]); }, true },
        { "preset links are no media", {}, with (pad, { { "id", 12 }, { "download_link", "https://x.invalid/Pad.fx" } }),
          [] (const auto& e, const auto&) { EXPECT_FALSE (e.hasProperty ("download_link")); }, true },
        { "media links are", {}, with (pad, { { "id", 12 }, { "download_link", "https://x.invalid/Pad.wav" } }),
          [] (const auto& e, const auto&) { EXPECT_EQ (e["download_link"].toString(), "https://x.invalid/Pad.wav"); }, true },
        { "a newer local format is not touched", { { "product_version", "8.28" }, { "presetGroup", "g" } },
          with (pad, { { "id", 12 }, { "product_version", "7.5" } }),
          [] (const auto& e, const auto&) {
              // The entry's 8.28 is above the record's 7.5, so nothing is merged, not even the
              // missing id, and the legacy key that the next case sees removed stays.
              EXPECT_FALSE (e.hasProperty ("id"));
              EXPECT_TRUE (e.hasProperty ("presetGroup"));
          }, false },
        { "legacy keys go, even from the source", { { "presetGroup", "g" }, { "userEmail", "a@b.invalid" } },
          with (pad, { { "id", 12 }, { "presetGroup", "h" }, { "grainvalt_asset_id", 3 }, { "comment", "c" } }),
          [] (const auto& e, const auto&) {
              // The entry's own legacy keys are removed, and the record's presetGroup "h" does not
              // bring the key back. The ordinary comment property passes.
              for (auto* key : { "presetGroup", "userEmail", "grainvalt_asset_id" })
                  EXPECT_FALSE (e.hasProperty (key)) << key;
              EXPECT_EQ (e["comment"].toString(), "c");
          }, true },
        { "an asset tree goes no further", {}, { { "name", "Pad" }, { "product_name", "Plovix" }, { "id", 12 } },
          [] (const auto& e, const auto&) { EXPECT_FALSE (e.hasProperty ("id")); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FrameTestProcessor p;
        // An empty list must skip this block, because getOrAddPresetEntry would create the entry
        // whose absence some cases check.
        if (! c.entry.empty())
        {
            auto entry = p.getPresetSession().getCatalogue().getOrAddPresetEntry ("Pad");
            for (const auto& [key, value] : c.entry)
                entry.setProperty (key, value, nullptr);
        }
        ChangeMessages messages (p);
        // Seeding the entry can post change messages of its own. They are drained and the count
        // reset, so that only the merge is measured.
        ASSERT_TRUE (deliverPostedMessages());
        messages.count = 0;

        // This case's record has the name, product and id of an acceptable one; only the type of
        // the tree differs, so the type alone must stop it.
        const auto isAssetCase = juce::String (c.what).startsWith ("an asset");
        const auto source = treeOf (isAssetCase ? "asset" : "Preset", c.source);
        p.getPresetSession().mergePresetInfo (source);

        // Looked up afresh by name, since in cases without a seeded entry the merge is what
        // creates it.
        const auto entry = p.getPresetSession().getCatalogue().getPresetsTree().getChildWithProperty ("name", "Pad");
        if (c.check == nullptr)
            EXPECT_FALSE (entry.isValid());
        else
            c.check (entry, source);
        EXPECT_EQ (messages.delivered() > 0, c.changeMessage);
    }

    // The entry itself as its own source.
    FrameTestProcessor p;
    // Merged as a separate record, these properties would strip presetGroup. That it survives
    // shows that the merge leaves an entry alone when it is handed that very entry.
    auto entry = p.getPresetSession().getCatalogue().getOrAddPresetEntry ("Pad");
    entry.setProperty ("product_name", "Plovix", nullptr);
    entry.setProperty ("id", 3, nullptr);
    entry.setProperty ("presetGroup", "g", nullptr);
    p.getPresetSession().mergePresetInfo (entry);
    EXPECT_TRUE (entry.hasProperty ("presetGroup"));
}

// The loaded preset is a copy of its entry: a record that replaces the entry replaces the copy
// as well, all but the copy's own unsaved-changes flag. A loaded copy of another preset of the
// name (a restored session's) is left as it is.
TEST_F (PresetInfoTest, ARecordReplacingTheEntryReplacesTheLoadedCopyButNotItsChanges)
{
    // With 12 the loaded copy has the entry's id and counts as its copy; with 7 it is another
    // preset that shares the name.
    for (const int copyId : { 12, 7 })
    {
        SCOPED_TRACE (copyId);
        FrameTestProcessor p;
        auto entry = p.getPresetSession().getCatalogue().getOrAddPresetEntry ("Pad");
        entry.setProperty ("id", 12, nullptr);
        entry.setProperty ("pack", "Keys", nullptr);
        // copyPropertiesFrom also removes properties the source lacks, so the differing id and the
        // dirty flag have to be set after it.
        p.getPresetSession().getLoadedPreset().getMetaTree().copyPropertiesFrom (entry, nullptr);
        p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("id", copyId, nullptr);
        p.getPresetSession().getLoadedPreset().setPresetDirty (true);

        p.getPresetSession().mergePresetInfo (treeOf ("Preset", { { "name", "Pad" }, { "product_name", "Plovix" }, { "id", 40 }, { "pack", "Keys" }, { "author", "Ann" } }));

        const bool copyOfEntry = copyId == 12;
        EXPECT_EQ ((int) entry["id"], 40);
        // The entry goes from 12 to 40 in both rounds, because the packs agree. The copy with id
        // 12 follows to 40, and the one with id 7 keeps its id and gains no author.
        EXPECT_EQ ((int) p.getPresetSession().getLoadedPreset().getMetaTree()["id"], copyOfEntry ? 40 : copyId);
        EXPECT_EQ (p.getPresetSession().getLoadedPreset().getMetaTree()["author"].toString(), copyOfEntry ? "Ann" : "");
        // The record carries no dirty flag, so replacing the copy's properties outright would lose
        // it. A true bool reads as "1" in text.
        EXPECT_EQ (p.getPresetSession().getLoadedPreset().getMetaTree()["dirty"].toString(), "1");
    }
}

// The save panel hands the loaded copy over before it saves, under the name typed; the entry of
// that name learns of the save from the file written. Taken for a record, the copy would wipe
// itself (another preset of that name and pack) or ask for the service's older file, which
// arrives over the save (the same preset at an older version).
TEST_F (PresetInfoTest, TheLoadedCopyIsNoRecordOfItsEntry)
{
    // Each case would set off one reaction if the copy were treated as a record: ids 50 and 12 in
    // the same pack a replacement, versions 8.27 and 8.28 a download.
    struct Case { const char* what; int entryId; const char* entryVersion; };
    const Case cases[] = { { "another preset of the name", 50, "8.28" }, { "an older version", 12, "8.27" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FrameTestProcessor p;
        auto entry = p.getPresetSession().getCatalogue().getOrAddPresetEntry ("Bass");
        for (const auto& [key, value] : Properties { { "id", c.entryId }, { "pack", "User" }, { "product_version", c.entryVersion } })
            entry.setProperty (key, value, nullptr);
        auto meta = p.getPresetSession().getLoadedPreset().getMetaTree();
        for (const auto& [key, value] : Properties { { "name", "Bass" }, { "product_name", "Plovix" }, { "id", 12 },
                                                     { "pack", "User" }, { "product_version", "8.28" }, { "tags", "mine" } })
            meta.setProperty (key, value, nullptr);
        // A deep copy, since a plain assignment would share the entry's data and the comparison
        // below would hold whatever happened.
        const auto entryBefore = entry.createCopy();

        // The live tree itself is passed, not a copy with equal properties: this identity is what
        // the merge has to notice.
        p.getPresetSession().mergePresetInfo (meta);

        EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "Bass");
        EXPECT_EQ ((int) meta["id"], 12);
        EXPECT_TRUE (entry.isEquivalentTo (entryBefore));
        // A request still in the queue would escape the count below, so sending has to finish
        // first.
        ASSERT_TRUE (waitUntilSent (p));
        EXPECT_EQ (server.getNumRequests ("presets/download_preset/"), 0);
    }
}

TEST_F (PresetInfoTest, ANewerRecordAsksForTheFileAndKeepsTheOldOneUntilItArrives)
{
    const auto file = writePreset ("Keys/Pad.fx", 4.0f);
    // Its version 8.29 is above the 8.28 of the record, so the arrival of the file can be told
    // apart from the merge, which sets 8.28 in the entry.
    const auto newer = makePreset ("Pad", 6.0f, [] (auto& t) {
        t.setProperty ("product_version", "8.29", nullptr);
        t.setProperty ("pack", "Keys", nullptr);
    });
    const auto text = PresetFiles::toText (newer);
    TestWebServer::Reply reply;
    reply.contentType = "application/octet-stream";
    reply.body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // Holding the reply back opens the gap between request and arrival, in which the old file must
    // still exist.
    reply.holdBeforeReply = true;
    server.setReply ("presets/download_preset/", reply);
    const auto record = treeOf ("Preset", { { "name", "Pad" }, { "product_name", "Plovix" }, { "id", 12 }, { "product_version", "8.28" } });

    {
        // An entry of no known format fetches nothing.
        FrameTestProcessor p;
        // The entry has no product_version to compare with 8.28. The id is merged all the same,
        // but no file is asked for.
        auto entry = p.getPresetSession().getCatalogue().getOrAddPresetEntry ("Pad");
        p.getPresetSession().mergePresetInfo (record);
        EXPECT_EQ ((int) entry["id"], 12);
        ASSERT_TRUE (waitUntilSent (p));
        EXPECT_EQ (server.getNumRequests ("presets/download_preset/"), 0);
    }

    FrameTestProcessor p;
    auto entry = p.getPresetSession().getCatalogue().getOrAddPresetEntry ("Pad");
    // 7.5 is below the record's 8.28, which is what makes the merge ask for the file.
    entry.setProperty ("product_version", "7.5", nullptr);
    p.getPresetSession().mergePresetInfo (record);
    EXPECT_EQ ((int) entry["id"], 12); // the merge went on
    EXPECT_EQ (entry["product_version"].toString(), "8.28");
    ASSERT_TRUE (server.waitForHeld (1));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (server.getRequests ("presets/download_preset/").front().field ("preset_name"), "Pad");

    // The newer copy takes the old one's place once it has arrived.
    server.releaseHeld();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return p.getPresetSession().readPresetFile (file)["product_version"].toString() == "8.29"; }, 10000));
    // Nothing is left at the top of the preset folder: the download lies in Keys, the pack it
    // names.
    EXPECT_FALSE (presetFolder().getChildFile ("Pad.fx").exists());
}

// For its tests that run code on several threads at once, which the sanitizer step runs.
using PresetInfoConcurrency = PresetInfoTest;

// The lock holder lets go only after the merge has returned. A merge that waited would get the
// lock once the holder's patience ran out and then add the entry, which the check below would
// catch.
TEST_F (PresetInfoConcurrency, AMergeMeetingTheLockHeldElsewhereReturnsAtOnce)
{
    FrameTestProcessor p;
    juce::WaitableEvent held, release;
    std::thread holder ([&] {
        const juce::ScopedLock sl (p.getLoadSave().getLock());
        held.signal();
        release.wait (patienceMs);
    });
    // Without this wait the merge could run before the other thread has taken the lock.
    ASSERT_TRUE (held.wait (patienceMs));

    p.getPresetSession().mergePresetInfo (treeOf ("Preset", { { "name", "Pad" }, { "product_name", "Plovix" }, { "id", 12 } }));
    EXPECT_FALSE (p.getPresetSession().getCatalogue().getPresetsTree().getChildWithProperty ("name", "Pad").isValid());

    release.signal();
    holder.join();

    // The same thread holding it goes on: the load/save thread merges while it holds the lock.
    {
        // JUCE's critical section is re-entrant, so the merge can take the lock again on the
        // thread that already holds it.
        const juce::ScopedLock sl (p.getLoadSave().getLock());
        p.getPresetSession().mergePresetInfo (treeOf ("Preset", { { "name", "Pad" }, { "product_name", "Plovix" }, { "id", 12 } }));
    }
    EXPECT_EQ ((int) p.getPresetSession().getCatalogue().getPresetsTree().getChildWithProperty ("name", "Pad")["id"], 12);
}

//==============================================================================
namespace
{
// Waits until the processor has sent its requests and handled every reply to them.
bool awaitRepliesHandled (InternalPlugin& p)
{
    // All three conditions are needed: a request that has left the queue may still be in progress,
    // and a finished one may still have its reply waiting to be handled by the message loop.
    return pumpMessagesUntil ([&] {
        auto& adaptor = p.getOnlineSession().getClient();
        return adaptor.getNumWaitingRequests() == 0 && ! adaptor.isWorking() && adaptor.replies.size() == 0;
    }, 10000);
}

// Does not pump messages, so it shows what the call just made has queued, before any reply is
// handled.
bool queuesNothing (InternalPlugin& p)
{
    return p.getOnlineSession().getClient().getNumWaitingRequests() == 0 && ! p.getOnlineSession().getClient().isWorking();
}
} // namespace

TEST_F (PresetInfoTest, AssetRecordsMergeIntoTheLoadedPresetsAssetAndFetchItsMedia)
{
    juce::MemoryBlock audio ("RIFF....WAVE", 12);
    server.setFile ("media/pad.wav", audio);
    const auto media = server.getBaseAddress() + "media/pad.wav";

    FrameTestProcessor p;
    ChangeMessages messages (p);
    auto asset = p.getPresetSession().getLoadedPreset().getAssetTree();
    asset.setProperty ("id", 7, nullptr);
    ASSERT_TRUE (deliverPostedMessages());
    messages.count = 0;

    // Another asset's record, a record without an id and one of id -1 change nothing.
    p.getPresetSession().getAssetRecords().applyAssetInfo (treeOf ("resp", { { "id", 5 }, { "title", "x" } }));
    // Taking the id away can itself announce a change, so the count starts again before the
    // records that must announce none.
    asset.removeProperty ("id", nullptr);
    ASSERT_TRUE (deliverPostedMessages());
    messages.count = 0;
    p.getPresetSession().getAssetRecords().applyAssetInfo (treeOf ("resp", { { "title", "x" } }));
    // An asset without an id reports -1, so a record carrying -1 identifies no asset and must not
    // fill this one.
    p.getPresetSession().getAssetRecords().applyAssetInfo (treeOf ("resp", { { "id", -1 }, { "title", "x" } }));
    EXPECT_FALSE (asset.hasProperty ("title"));
    EXPECT_EQ (messages.delivered(), 0);

    // A record for an asset without an id fills it; ownership is what the record says.
    p.getPresetSession().getAssetRecords().applyAssetInfo (treeOf ("resp", { { "id", 5 }, { "owned", false }, { "title", "Pad" }, { "download_link", media } }));
    EXPECT_EQ ((int) asset["id"], 5);
    EXPECT_EQ (asset["title"].toString(), "Pad");
    EXPECT_FALSE ((bool) asset["owned"]);
    // Four properties were written, but listeners hear of the record once.
    EXPECT_EQ (messages.delivered(), 1);
    const auto local = API_Adaptor::getLocalFileForUrl (juce::URL (media));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return local.existsAsFile(); }, 10000));
    EXPECT_EQ (server.getNumRequests ("media/pad.wav"), 1);

    // Media already on disk are not fetched again.
    ASSERT_TRUE (waitUntilSent (p));
    // The first record's requests have all been sent by now, so anything queued after this call
    // could only come from this second record.
    p.getPresetSession().getAssetRecords().applyAssetInfo (treeOf ("resp", { { "id", 5 }, { "owned", true }, { "download_link", media } }));
    EXPECT_TRUE ((bool) asset["owned"]);
    EXPECT_TRUE (queuesNothing (p));
}

TEST_F (PresetInfoTest, OnlyContentLinksAreFetchedAndOnlyIntoTheDownloadsFolder)
{
    const auto base = server.getBaseAddress();
    struct Case { juce::String link; bool fetched; };
    // The first link meets every condition. The others fail through their host, their scheme, a
    // path that is an API call, a path that climbs out of its folder, or being empty.
    const Case cases[] = {
        { base + "media/a.wav", true },
        { "https://cdn.example.invalid/a.wav", false },                          // not a content host
        { base.replace ("http://", "ftp://") + "a.wav", false },
        { base + "presets/download_preset/?preset_name=Pad&product_name=Plovix", false }, // not the downloads folder
        { base + "media/../../Settings/user", false },
        { "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.link);
        FrameTestProcessor p;
        // The server is shared by all cases, so each compares against the count at its own start.
        // No file is set for the link: only the request matters.
        const auto before = server.getNumRequests();
        p.getPresetSession().getAssetRecords().applyAssetInfo (treeOf ("resp", { { "id", 5 }, { "download_link", c.link } }));
        ASSERT_TRUE (waitUntilSent (p));
        EXPECT_EQ (server.getNumRequests() > before, c.fetched);
    }
}

// The order is download_link, audio_link, preview_link. Being present decides, not having content:
// an empty download_link still wins over a filled audio_link and gives an empty address.
TEST_F (PresetInfoTest, TheMediaLinkIsTheFirstLinkTheAssetHas)
{
    struct Case { Properties asset; const char* url; };
    const Case cases[] = {
        { { { "download_link", "" }, { "audio_link", "https://x.invalid/a.mp3" } }, "" },
        { { { "audio_link", "https://x.invalid/a.mp3" }, { "preview_link", "https://x.invalid/p.mp3" } }, "https://x.invalid/a.mp3" },
        { { { "preview_link", "https://x.invalid/p.mp3" } }, "https://x.invalid/p.mp3" },
        { {}, "" },
    };
    for (const auto& c : cases)
    {
        FrameTestProcessor p;
        EXPECT_EQ (p.getPresetSession().getAssetRecords().getAssetId(), -1);
        auto asset = p.getPresetSession().getLoadedPreset().getAssetTree();
        for (const auto& [key, value] : c.asset)
            asset.setProperty (key, value, nullptr);
        EXPECT_EQ (p.getPresetSession().getAssetRecords().requestAssetMedia().toString (true), c.url);
        // The address is returned even when nothing is fetched from it, as with these x.invalid
        // links.
        EXPECT_TRUE (queuesNothing (p));
    }
}

TEST_F (PresetInfoConcurrency, ARefreshOffTheMessageThreadWaitsForTheRecordOfTheAskedId)
{
    // The asset asks for 42. An answer for 42 fills it, and an answer for 43 must not.
    for (const int answeredId : { 42, 43 })
    {
        SCOPED_TRACE (answeredId);
        server.clearRequests();
        server.setJson (audioInfoPath, "{\"id\":" + juce::String (answeredId) + ",\"title\":\"Bank\",\"owned\":true}");
        FrameTestProcessor p;
        auto asset = p.getPresetSession().getLoadedPreset().getAssetTree();
        asset.setProperty ("id", 42, nullptr);
        // A leftover that no reply contains, so its disappearance shows that the asset is emptied
        // and not merely overwritten.
        asset.setProperty ("stale", 1, nullptr);

        // The thread edits the asset under the message thread's lock, which pumps meanwhile.
        std::atomic<bool> done { false };
        std::thread refresh ([&] {
            p.getPresetSession().getAssetRecords().requestSampleBank (true);
            done = true;
        });
        // Pumping has to come before the join: the refreshing thread needs the message thread's
        // lock, and a message thread blocked in join would never grant it.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return done.load(); }));
        refresh.join();

        const auto requests = server.getRequests (audioInfoPath);
        ASSERT_EQ (requests.size(), 1u);
        EXPECT_EQ (requests[0].field ("id"), "42");
        EXPECT_EQ (requests[0].field ("owned"), "1");
        EXPECT_FALSE (asset.hasProperty ("stale"));
        if (answeredId == 42)
        {
            EXPECT_EQ ((int) asset["id"], 42);
            EXPECT_EQ (asset["title"].toString(), "Bank");
            EXPECT_TRUE ((bool) asset["owned"]);
        }
        else
        {
            // The asset was emptied before the request, so a refused answer leaves it empty; the
            // old properties do not return.
            EXPECT_EQ (asset.getNumProperties(), 0);
        }
    }
}

TEST_F (PresetInfoConcurrency, ARefreshOnTheMessageThreadIsQueuedAndItsReplyMatchedToTheRequest)
{
    server.setJson (audioInfoPath, "{\"id\":42,\"title\":\"Bank\"}");

    FrameTestProcessor p;
    auto asset = p.getPresetSession().getLoadedPreset().getAssetTree();
    asset.setProperty ("id", 42, nullptr);
    p.getPresetSession().getAssetRecords().requestSampleBank (true);
    EXPECT_EQ (asset.getNumProperties(), 0);
    EXPECT_EQ (p.getOnlineSession().getClient().replies.size(), 0); // queued, not waited for

    // A reply to another request does not refill the emptied asset; the record, once handled, does.
    ApiReply other;
    // The tree holds the right id 42, but the address asked for 7. The match therefore goes by the
    // request's id, not by the record's.
    other.url = API_Adaptor::getApiAddress (audioInfoPath).withParameter ("id", "7");
    other.tree = treeOf ("response", { { "id", 42 }, { "title", "Bank" } });
    p.getPresetSession().getAssetRecords().applyAudioInfoReply (other);
    EXPECT_EQ (asset.getNumProperties(), 0);
    ASSERT_TRUE (awaitRepliesHandled (p));
    EXPECT_EQ ((int) asset["id"], 42);
    EXPECT_EQ (asset["title"].toString(), "Bank");

    // A reply that arrives once another preset is loaded leaves that preset alone.
    p.getPresetSession().getAssetRecords().requestSampleBank (false);
    // The trees are reset before any message is pumped, so the reply for 42 is handled when the
    // loaded preset no longer has that id.
    p.getPresetSession().getLoadedPreset().resetPresetTrees();
    ASSERT_TRUE (awaitRepliesHandled (p));
    EXPECT_EQ (server.getNumRequests (audioInfoPath), 2);
    EXPECT_EQ (p.getPresetSession().getAssetRecords().getAssetId(), -1);
}

TEST_F (PresetInfoTest, ASampleBankLinkIsRefreshedOnceAndItsMediaFetched)
{
    const auto link = server.getBaseAddress() + "rirav-eridiz/bank.flac";
    // The fresh record carries the same link that set off the refresh. Unless the second pass goes
    // on to fetch the media, each reply would ask for another record; the single request counted
    // at the end rules that out.
    server.setJson (audioInfoPath, "{\"id\":42,\"download_link\":\"" + link + "\"}");
    server.setFile ("rirav-eridiz/bank.flac", juce::MemoryBlock ("fLaC", 4));

    FrameTestProcessor p;
    // A link of this kind is not stored at once, as the media/ link in the earlier test is: the
    // record with id 42 first leads to a request for a fresh one.
    p.getPresetSession().getAssetRecords().applyAssetInfo (treeOf ("resp", { { "id", 42 }, { "download_link", link } }));
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getAssetTree().getNumProperties(), 0); // emptied until the fresh record comes

    ASSERT_TRUE (awaitRepliesHandled (p));
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getAssetTree()["download_link"].toString(), link);
    const auto local = API_Adaptor::getLocalFileForUrl (juce::URL (link));
    EXPECT_TRUE (local.isAChildOf (downloadsFolder.getChildFile ("API")));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return local.existsAsFile(); }, 10000));
    ASSERT_TRUE (waitUntilSent (p));
    EXPECT_EQ (server.getNumRequests (audioInfoPath), 1);
}

TEST_F (PresetInfoConcurrency, ASampleBankWithoutAnAssetIdIsAskedForByItsFileName)
{
    server.setJson (audioInfoPath, "{\"id\":9,\"title\":\"Choir\"}");

    for (const bool onMessageThread : { false, true })
    {
        SCOPED_TRACE (onMessageThread ? "message thread" : "other thread");
        server.clearRequests();
        FrameTestProcessor p;
        p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("SampleBankName", "Choir", nullptr);

        if (onMessageThread)
        {
            p.getPresetSession().getAssetRecords().requestSampleBank (false);
            ASSERT_TRUE (awaitRepliesHandled (p));
        }
        else
        {
            // The message thread is blocked in join and pumps nothing, so this path has to finish
            // without its help, with the asset filled when the call returns.
            std::thread ([&] { p.getPresetSession().getAssetRecords().requestSampleBank (false); }).join(); // by file name it always waits
        }

        const auto requests = server.getRequests (audioInfoPath);
        ASSERT_EQ (requests.size(), 1u);
        // The file name is made from the bank's name: "Choir" becomes "Choir_sample.flac".
        EXPECT_EQ (requests[0].field ("filename"), "Choir_sample.flac");
        EXPECT_FALSE (requests[0].hasField ("pack"));
        EXPECT_EQ (p.getPresetSession().getAssetRecords().getAssetId(), 9);
        EXPECT_EQ (p.getPresetSession().getLoadedPreset().getAssetTree()["title"].toString(), "Choir");
    }

    // Neither an id nor a sample bank: nothing to ask for.
    FrameTestProcessor p;
    server.clearRequests();
    p.getPresetSession().getAssetRecords().requestSampleBank (true);
    EXPECT_TRUE (queuesNothing (p));
}

TEST_F (PresetInfoTest, PresetInformationIsAskedForByTheMainProcessorWithoutWaiting)
{
    TestWebServer::Reply held;
    held.body.append ("{}", 2);
    held.holdBeforeReply = true;
    server.setReply ("presets/get_preset/", held);

    // A null name or presetName leaves that property unset; sent tells whether a request must go
    // out.
    struct Case { bool main; const char* name; const char* presetName; bool sent; };
    // The first case has a name but is not the main processor, and the second has no name to ask
    // for. The third falls back to preset_name; in the fourth, name "Pad" takes precedence over
    // "Other".
    const Case cases[] = {
        { false, "Pad", nullptr, false },
        { true, nullptr, nullptr, false },
        { true, nullptr, "Pad", true },
        { true, "Pad", "Other", true },
    };
    for (const auto& c : cases)
    {
        FrameTestProcessor p;
        p.setMainProcessor (c.main);
        if (c.name != nullptr)
            p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", c.name, nullptr);
        if (c.presetName != nullptr)
            p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("preset_name", c.presetName, nullptr);

        p.getPresetSession().getAssetRecords().requestPresetInfo (true);
        // The server is holding the reply, so coming back here with no reply stored shows that the
        // call did not wait for one.
        EXPECT_EQ (p.getOnlineSession().getClient().replies.size(), 0);
        EXPECT_EQ (! queuesNothing (p), c.sent);
        if (c.sent)
        {
            ASSERT_TRUE (server.waitForHeld (1));
            // Requests of earlier cases are still recorded, so the last one is this case's.
            EXPECT_EQ (server.getRequests ("presets/get_preset/").back().field ("preset_name"), "Pad");
            server.releaseHeld();
            ASSERT_TRUE (waitUntilSent (p));
            // Undoes the release, so that the next case's reply is held again.
            server.clearRelease();
        }
    }
}
