/*
 * Checks what a processor does with the web service's JSON replies and finished downloads: what it
 * merges into its packs, preset entries, loaded preset and the shared account data, what it
 * refuses, and which notices it raises. Most tests store replies straight in the client's cache
 * and send its change message, so the exact text and order are under the test's control; the pack
 * and download tests fetch theirs from the test server. Handling takes place while messages are
 * pumped and empties the cache, so results are read after a wait for that. Table-driven tests
 * reset or rebuild whatever an earlier case could have filled.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "online/OnlineTestSupport.h"
#include "presets/PresetTestSupport.h"
#include "support/TestServices.h"

#include <string>

using namespace plovix::test;

namespace
{
// Records the replies its hooks see, by path ("file" for downloads).
class HookedProcessor : public FrameTestProcessor
{
public:
    // The threads must stop here, while the hooks and seen still exist: once this destructor has
    // run, seen is destroyed and a virtual call no longer reaches the overrides.
    ~HookedProcessor() override { stopWorkerThreads(); }
    void apiReplyHook (const ApiReply& reply) override { seen.add (pathOf (reply)); }
    // For a download, the reply's text is the full path of the local file, not JSON; the name
    // alone keeps the expected values free of the test's folders.
    void downloadReplyHook (const ApiReply& reply) override { seen.add ("file:" + juce::File (reply.text).getFileName()); }

    static juce::String pathOf (const ApiReply& reply)
    {
        // Without its query, and with the service's base address cut off, a URL leaves a path such
        // as "presets/get_pack/". An address that doesn't contain the base gives an empty string.
        return reply.url.toString (false).fromFirstOccurrenceOf (OnlineSettings::get().apiBaseAddress, false, false);
    }

    juce::StringArray seen;
};

class WebRepliesTest : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        // A message box left open earlier would otherwise count in the check that a reply opens
        // none.
        closeMessages();
    }

    void TearDown() override
    {
        closeMessages();
        OnlineTest::TearDown();
    }

    // Caches the replies in order (the last is the newest) and lets the processor handle them.
    static void deliver (InternalPlugin& p, const std::vector<std::pair<juce::String, juce::String>>& replies)
    {
        auto& adaptor = p.getOnlineSession().getClient();
        for (const auto& [path, json] : replies)
            adaptor.storeReply (API_Adaptor::getApiAddress (path), json);
        // Sent once, after the whole batch is stored, so the processor finds all replies together
        // and their order of handling can be seen.
        adaptor.sendChangeMessage();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return adaptor.replies.size() == 0; }, 10000));
        // An empty cache shows that the replies were taken, not that messages posted while
        // handling them have arrived; these are delivered here.
        EXPECT_TRUE (deliverPostedMessages());
    }

    // That many more members, each of a name of its own, for a record's text.
    static juce::String extraMembers (int count)
    {
        // The text starts with a comma, so it must follow at least one member: a count of 2 gives
        // , "m0": 0, "m1": 1.
        std::string text;
        for (int i = 0; i < count; ++i)
            text += ", \"m" + std::to_string (i) + "\": " + std::to_string (i);
        return text;
    }

    static juce::String presetRecord (const juce::String& name, int id, const juce::String& extra = {})
    {
        // The extra text lands inside the inner "preset" object, after the id, and must bring its
        // own leading comma. With ", \"owned\": true" the record ends in "id": 12, "owned":
        // true}}.
        return "{\"preset\": {\"name\": \"" + name + "\", \"product_name\": \"Plovix\", \"id\": " + juce::String (id)
               + extra + "}}";
    }
};
} // namespace

TEST_F (WebRepliesTest, RepliesAreHandledNewestFirstAndEachIsRemoved)
{
    HookedProcessor p;
    p.setMainProcessor (true);
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Pad", nullptr);
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("id", 12, nullptr);

    // The newest, a preset reply without a record, must not hold back the older ones.
    deliver (p, { { "presets/get_pack/", R"({"name": "Drums", "id": 7, "price": 3, "presets": {"a": 1}})" },
                  { "audioclip/get_audio_info/", R"({"id": 5})" },
                  { "presets/get_preset/", "{}" } });

    // Stored as pack, audio, preset and handled in reverse. The empty preset reply comes first but
    // doesn't reach the hook, which leaves audio and then pack.
    EXPECT_EQ (p.seen, juce::StringArray ({ "audioclip/get_audio_info/", "presets/get_pack/" }));
    const auto drums = p.getPresetSession().getCatalogue().getPacksTree().getChildWithName ("Drums");
    EXPECT_EQ ((int) drums["id"], 7);
    EXPECT_EQ ((int) drums["price"], 3);
    EXPECT_TRUE (drums.getChildWithName ("presets").isValid());

    // The preset lost its id and is asked for once more, by name.
    EXPECT_FALSE (p.getPresetSession().getLoadedPreset().getMetaTree().hasProperty ("id"));
    // The request goes out on the client's own time, so it is waited for before the first one is
    // read.
    ASSERT_TRUE (server.waitForRequests ("presets/get_preset/", 1));
    EXPECT_EQ (server.getRequests ("presets/get_preset/").front().field ("preset_name"), "Pad");
    ASSERT_TRUE (waitUntilSent (p));
}

TEST_F (WebRepliesTest, PackRepliesFromTheServiceFillThePacksTree)
{
    HookedProcessor p;

    // expectedId counts only where filed is true. A record without an id is filed with a stored
    // -1; a property that was missing would read as 0 instead.
    struct Case { const char* json; int expectedId; bool filed; };
    const Case cases[] = {
        { R"({"name": "Drums", "id": 7, "price": 3})", 7, true },
        { R"({"name": "Bass"})", -1, true },  // unknown to the service
        { R"({"name": "", "id": 9})", 0, false }, // no name, no entry
        { R"({"error_message": "No such pack", "name": "Keys"})", 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        server.setJson ("presets/get_pack/", c.json);
        // One processor serves all cases, so the tree is emptied for the count below to be exactly
        // 0 or 1.
        p.getPresetSession().getCatalogue().getPacksTree().removeAllChildren (nullptr);
        // The id asked for is 7 in each case while the replies vary: the entry comes from the
        // reply's content, not from the request.
        p.getOnlineSession().getClient().requestPackById (7);
        ASSERT_TRUE (waitUntilSent (p));
        // A client with nothing left to send may still hold a reply that the processor hasn't
        // handled.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return p.getOnlineSession().getClient().replies.size() == 0; }, 10000));

        ASSERT_EQ (p.getPresetSession().getCatalogue().getPacksTree().getNumChildren(), c.filed ? 1 : 0);
        if (c.filed)
        {
            EXPECT_EQ ((int) p.getPresetSession().getCatalogue().getPacksTree().getChild (0)["id"], c.expectedId);
        }
    }
}

TEST_F (WebRepliesTest, PresetRecordsAreMergedAndSavesConfirmedOnlyWithARecordAndNoError)
{
    // A null message means that no notice may be raised: a failed fetch stays silent, while a
    // failed upload reports the service's error text, or "Network Error" for an empty body.
    struct Case { const char* path; juce::String json; const char* message; bool merged; };
    const Case cases[] = {
        { "presets/get_preset/", presetRecord ("Pad", 12, ", \"description\": \"Warm\""), nullptr, true },
        { "presets/get_preset/", R"({"error_message": "Unknown", "preset": {"name": "Pad", "product_name": "Plovix", "id": 12, "description": "Warm"}})", nullptr, false },
        { "presets/upload_preset/", presetRecord ("Pad", 12, ", \"description\": \"Warm\""), "Preset Saved", true },
        { "presets/update/", presetRecord ("Pad", 12, ", \"description\": \"Warm\""), "Preset Saved", true },
        { "presets/upload_preset/", R"({"error_message": "Name taken"})", "Name taken", false },
        { "presets/upload_preset/", "", "Network Error", false },
        // Refused whole before they are read: 80,000 members took 5 s to read and merge, and a
        // number too large for a double reached the catalog as infinity.
        { "presets/get_preset/", presetRecord ("Pad", 12, ", \"description\": \"Warm\"" + extraMembers (80000)), nullptr, false },
        { "presets/get_preset/", presetRecord ("Pad", 12, ", \"description\": \"Warm\", \"rating\": 1e400"), nullptr, false },
    };

    for (const auto& c : cases)
    {
        // Cut to 200 characters, or a failure would print the text with 80,000 members.
        SCOPED_TRACE (juce::String (c.path) + " " + c.json.substring (0, 200));
        // A new processor for each case, since a "Warm" merged by one would spoil the next that
        // expects an empty description.
        FrameTestProcessor p;
        // Listening has to start before the replies are delivered; declared after the processor,
        // the log is also destroyed before it.
        const NoticeLog told (p.getPresetSession().getPresetNotices());
        deliver (p, { { c.path, c.json } });

        EXPECT_EQ (p.getPresetSession().getCatalogue().getOrAddPresetEntry ("Pad")["description"].toString(), c.merged ? "Warm" : "");
        EXPECT_EQ (told.texts, c.message != nullptr ? juce::StringArray (c.message) : juce::StringArray());
        // The processor shows nothing itself: the editor decides.
        EXPECT_TRUE (openMessages().isEmpty());
    }
}

TEST_F (WebRepliesTest, PurchasesSetTheBalanceAndMarkOnlyWhatWasBought)
{
    // The loaded preset has id 5 and its asset id 88. A bought clip 88 marks the asset, and
    // through the preset purchase path the preset too, though that reply has no preset_id. Ids
    // that don't match, 6 or 89, still set the balance but mark nothing.
    struct Case { const char* path; const char* json; int balance; bool assetOwned, presetOwned; };
    const Case cases[] = {
        { "clips/purchase", R"({"balance": 250, "clip_id": 88})", 250, true, false },
        { "presets/purchase/", R"({"balance": 250, "clip_id": 88})", 250, true, true },
        { "presets/purchase/", R"({"balance": 240, "preset_id": 5})", 240, false, true },
        { "presets/purchase/", R"({"balance": 240, "preset_id": 6})", 240, false, false }, // another preset
        { "clips/purchase", R"({"balance": 230, "clip_id": 89})", 230, false, false },
        { "clips/purchase", R"({"error_message": "Not enough credit", "balance": 0, "clip_id": 88})", 100, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.path) + " " + c.json);
        HookedProcessor p;
        auto shared = plovix::test::sharedServices();
        // No reply carries 100, so a balance still at 100 proves that the error reply, which names
        // 0, was not applied.
        shared->account.userData.setProperty ("balance", 100, nullptr);
        p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("id", 5, nullptr);
        p.getPresetSession().getLoadedPreset().getAssetTree().setProperty ("id", 88, nullptr);

        deliver (p, { { c.path, c.json } });

        EXPECT_EQ ((int) shared->account.userData["balance"], c.balance);
        EXPECT_EQ ((bool) p.getPresetSession().getLoadedPreset().getAssetTree().getProperty ("owned", false), c.assetOwned);
        EXPECT_EQ ((bool) p.getPresetSession().getLoadedPreset().getMetaTree().getProperty ("owned", false), c.presetOwned);
    }
}

TEST_F (WebRepliesTest, UserInformationOfTheSignedInUserMergesOnlyItsOwnKeys)
{
    FrameTestProcessor p;
    auto shared = plovix::test::sharedServices();

    struct Case { juce::String json; bool merged; };
    const Case cases[] = {
        { R"({"email": "Ann@Example.com", "name": "Ann", "balance": 40, "is_staff": 1, "password": "x", "extra": {"a": 1}})", true },
        { R"({"email": "eve@example.com", "name": "Eve", "balance": 9999})", false },
        { R"({"name": "Nobody", "balance": 9999})", false },
        { "{\"email\": \"ann@example.com\", \"name\": \"Ann\", \"balance\": 40" + extraMembers (80000) + "}", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json.substring (0, 200));
        // The account data outlives each case, so it is cleared first; the email goes back in
        // because the reply is matched against it.
        shared->account.userData.removeAllProperties (nullptr);
        shared->account.userData.removeAllChildren (nullptr);
        shared->account.userData.setProperty ("email", "ann@example.com", nullptr);

        deliver (p, { { "registration/get_user_info/", c.json } });

        EXPECT_EQ (shared->account.userData["name"].toString(), c.merged ? "Ann" : "");
        EXPECT_EQ ((int) shared->account.userData.getProperty ("balance", 0), c.merged ? 40 : 0);
        EXPECT_FALSE (shared->account.userData.hasProperty ("is_staff"));
        EXPECT_FALSE (shared->account.userData.hasProperty ("password"));
        // The nested "extra" object of the accepted record must not become a child tree.
        EXPECT_EQ (shared->account.userData.getNumChildren(), 0);
    }
}

TEST_F (WebRepliesTest, FinishedDownloadsLoadAPendingPresetAndAllReachTheDownloadHook)
{
    const auto text = PresetFiles::toText (makePreset ("Pluck", 7.0f));
    server.setFile ("presets/download_preset/", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));

    HookedProcessor p;
    // No file of this name exists locally, so the load stays pending until the server's copy has
    // been downloaded.
    p.getPresetSession().loadPreset ("Pluck");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return p.getPresetSession().getLoadedPreset().getPresetName() == "Pluck"; }, 10000));
    // The gain is compared only once the processor has applied the preset, not as soon as its name
    // shows.
    ASSERT_TRUE (waitUntilIdle (p));
    EXPECT_NEAR (p.gain->getRealValue(), 7.0f, 1e-6f);
    EXPECT_TRUE (presetNamesOf (p).contains ("Pluck"));

    // Any other file only reaches the hook.
    const auto wav = downloadsFolder.getChildFile ("loop.wav");
    ASSERT_TRUE (wav.getParentDirectory().createDirectory() && wav.replaceWithText ("RIFF"));
    // A stand-alone reply with a file URL and the file's path as text takes the same route as a
    // finished download, without a request.
    p.getOnlineSession().getClient().storeReply (juce::URL (wav), wav.getFullPathName());
    p.getOnlineSession().getClient().sendChangeMessage();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return p.getOnlineSession().getClient().replies.size() == 0; }, 10000));

    EXPECT_EQ (p.seen, juce::StringArray ({ "file:Pluck.fx", "file:loop.wav" }));
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "Pluck");
}

TEST_F (WebRepliesTest, RecordsReachTheLoadedPresetAfterASessionRestore)
{
    FrameTestProcessor source;
    source.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Pad", nullptr);
    source.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("product_name", "Plovix", nullptr);
    source.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("id", 12, nullptr);
    const auto state = stateOf (source);

    FrameTestProcessor p;
    p.setStateInformation (state.getData(), (int) state.getSize());
    // The restored state is waited for before the reply is delivered, so that the record meets the
    // restored name and id.
    ASSERT_TRUE (waitUntilIdle (p));
    ASSERT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "Pad");

    // Name, product and id equal the restored ones; description and owned are new, so finding them
    // in the loaded preset shows that the record was merged there.
    deliver (p, { { "presets/get_preset/", presetRecord ("Pad", 12, ", \"description\": \"Warm\", \"owned\": true") } });

    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getMetaTree()["description"].toString(), "Warm");
    EXPECT_TRUE ((bool) p.getPresetSession().getLoadedPreset().getMetaTree()["owned"]);
}
