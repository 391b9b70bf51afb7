/*
 * Runs purchases against a local web server and checks both ends: the fields the server received,
 * and the outcome, cached reply, stored balance and change messages on the client's side. A test
 * first sets the account's id and the server's reply, then calls purchase(), which pumps the
 * message loop until the client's callback has run. The fixture also verifies after each test that
 * no message window was opened, since telling the user is left to the caller.
 */
#include "online/OnlineTestSupport.h"
#include "ui_kit/UiTestHelpers.h"

#include <optional>

using plovix::test::ChangeCounter;
using plovix::test::OnlineTest;
using plovix::test::pumpMessagesUntil;

class PurchasesTest : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        // Open windows are listed process-wide, so any left by an earlier test would fail the
        // check in TearDown.
        closeMessages();
    }

    void TearDown() override
    {
        // The client tells its caller the outcome and shows nothing itself.
        EXPECT_TRUE (openMessages().isEmpty());
        closeMessages();
        // The base class goes last: it restores the settings and staff list and releases requests
        // the server still holds.
        OnlineTest::TearDown();
    }

    // Starts the purchase and waits for its answer: whether the item is owned and what to tell.
    static RequestOutcome purchase (API_Adaptor& adaptor, const juce::String& kind, int id)
    {
        // Empty means no answer yet, which a plain outcome could not tell apart from a refusal.
        std::optional<RequestOutcome> owned;
        const auto answer = [&] (const RequestOutcome& o) { owned = o; };
        // Any kind other than "preset" and "pack" is bought as a clip.
        if (kind == "preset")
            adaptor.purchasePreset (id, answer);
        else if (kind == "pack")
            adaptor.purchasePack (id, answer);
        else
            adaptor.purchaseClip (id, answer);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return owned.has_value(); }));
        // If the wait times out, a failed outcome is returned in place of reading an empty
        // optional, so the calling test goes on and reports its own mismatches.
        return owned.value_or (RequestOutcome { false, "no answer" });
    }
};

TEST_F (PurchasesTest, SignedOutSendsNothing)
{
    API_Adaptor adaptor { account() };
    // Two forms of signed out: a void var leaves the id property unset, and -1 is stored as the
    // id. Both have to be refused.
    for (const auto& id : { juce::var(), juce::var (-1) })
    {
        closeMessages();
        if (! id.isVoid())
            userData().setProperty ("id", id, nullptr);
        const auto outcome = purchase (adaptor, "preset", 3);
        EXPECT_FALSE (outcome.succeeded);
        EXPECT_EQ (outcome.message, "Not Logged In!");
    }
    // The refusal comes before any request is made, so there is neither a cached reply nor
    // traffic.
    EXPECT_EQ (adaptor.replies.size(), 0);
    EXPECT_EQ (server.getNumRequests(), 0);
}

TEST_F (PurchasesTest, ABalanceReplyCompletesThePurchaseAndIsKeptAsSent)
{
    signIn ("ann@example.com", 17);
    server.setJson ("presets/purchase/", R"({"balance":12.5,"preset_id":3})");

    API_Adaptor adaptor { account() };
    ChangeCounter changes (adaptor);
    const auto outcome = purchase (adaptor, "preset", 3);
    EXPECT_TRUE (outcome.succeeded);
    EXPECT_EQ (outcome.message, "Purchase Complete!");
    EXPECT_EQ ((double) userData().getChildWithName ("Grainvault")["balance"], 12.5);
    // Change messages are delivered asynchronously, so the count may still be 0 when the purchase
    // callback has run.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return changes.count == 1; }));

    const auto request = server.getRequests().front();
    // StringArray comparison is ordered, so this fixes the order of the fields as well as their
    // names.
    EXPECT_EQ (request.fieldNames(), juce::StringArray ("user_id", "preset_id"));
    EXPECT_EQ (request.field ("user_id"), "17");
    // Replies are cached under the full service address, not the bare path.
    EXPECT_EQ ((int) adaptor.getCachedReply (API_Adaptor::getApiAddress ("presets/purchase/")).tree["preset_id"], 3);

    // A second purchase overwrites the same record; a text balance is read as its number.
    server.setJson ("presets/purchase/", R"({"balance":"0.1","error_message":"ignored"})");
    // A balance in the reply decides the outcome: the purchase succeeds even though an
    // error_message comes with it.
    EXPECT_TRUE (purchase (adaptor, "preset", 4).succeeded);
    EXPECT_EQ (userData().getNumChildren(), 1);
    EXPECT_EQ ((double) userData().getChildWithName ("Grainvault")["balance"], 0.1);
}

TEST_F (PurchasesTest, RefusalsAndFailuresTellTheCaller)
{
    signIn();
    struct Case
    {
        const char* kind;
        const char* reply; // nullptr: the service is down
        bool result;
        const char* shown; // nullptr: nothing to tell
    };
    // "Already Owned" counts as success with nothing to tell for presets and clips, but as a
    // refusal for packs. The match is case-sensitive: "already owned" fails and is passed on as
    // the message. A reply with neither balance nor error text, one that is not JSON and a dead
    // service all end in "Purchase Failed!".
    const Case cases[] = {
        { "preset", R"({"error_message":"Already Owned"})", true, nullptr },
        { "clip", R"({"error_message":"Already Owned"})", true, nullptr },
        { "pack", R"({"error_message":"Already Owned"})", false, "Already Owned" },
        { "preset", R"({"error_message":"already owned"})", false, "already owned" },
        { "clip", R"({"error_message":"Insufficient balance"})", false, "Insufficient balance" },
        { "preset", "{}", false, "Purchase Failed!" },
        { "pack", "not json", false, "Purchase Failed!" },
        { "clip", nullptr, false, "Purchase Failed!" },
    };

    const auto live = server.getBaseAddress();
    const auto down = closedPortAddress();
    for (const auto& c : cases)
    {
        closeMessages();
        pointAt (c.reply != nullptr ? live : down);
        // All three paths get the same reply, so the case holds whichever one its kind uses.
        for (const auto* path : { "presets/purchase/", "presets/purchase_pack/", "clips/purchase" })
            server.setJson (path, c.reply != nullptr ? c.reply : "");

        // A new client for each case starts with an empty cache, which lets the check below expect
        // exactly one reply.
        API_Adaptor adaptor { account() };
        ChangeCounter changes (adaptor);
        const juce::String kind (c.kind);
        const auto outcome = purchase (adaptor, kind, kind == "preset" ? 1 : kind == "pack" ? 2 : 3);
        EXPECT_EQ (outcome.succeeded, c.result) << c.kind << " " << (c.reply ? c.reply : "down");
        EXPECT_EQ (outcome.message, c.shown != nullptr ? juce::String (c.shown) : juce::String()) << c.kind;
        // The reply is cached for the listeners whatever it said, without a change message.
        EXPECT_EQ (adaptor.replies.size(), 1);
        // Pending messages are delivered first, so a count of 0 means that none was sent, not that
        // one is still on its way.
        ASSERT_TRUE (plovix::test::deliverPostedMessages());
        EXPECT_EQ (changes.count, 0);
    }

    // The server's record spans all the cases, so the paths are gathered once after the loop, each
    // listed once.
    const auto paths = [&]
    {
        juce::StringArray p;
        for (const auto& r : server.getRequests())
            p.addIfNotAlreadyThere (r.path);
        return p;
    }();
    EXPECT_TRUE (paths.contains ("clips/purchase"));
    EXPECT_TRUE (paths.contains ("presets/purchase_pack/"));
    EXPECT_EQ (server.getRequests ("clips/purchase").front().fieldNames(), juce::StringArray ("user_id", "clip_id"));
    EXPECT_EQ (server.getRequests ("presets/purchase_pack/").front().fieldNames(), juce::StringArray ("user_id", "pack_id"));
}

TEST_F (PurchasesTest, AssetReportAndAddingToAPack)
{
    // Nobody is signed in here. Unlike a purchase, the asset report is still sent, with "-1" as
    // its user_id.
    API_Adaptor adaptor { account() };
    adaptor.reportMarketAssetPurchased (8);
    ASSERT_TRUE (server.waitForRequests (1));
    auto request = server.getRequests().front();
    EXPECT_EQ (request.path, "presets/GV_asset_purchased/");
    EXPECT_EQ (request.fieldNames(), juce::StringArray ("user_id", "id"));
    EXPECT_EQ (request.field ("user_id"), "-1");

    adaptor.addPresetToPack (5, 6);
    // Waits by path, because the report above already counts as one request and would satisfy a
    // plain count at once.
    ASSERT_TRUE (server.waitForRequests ("presets/add_preset_to_pack/", 1));
    request = server.getRequests ("presets/add_preset_to_pack/").at (0);
    EXPECT_EQ (request.fieldNames(), juce::StringArray ("preset_id", "pack_id"));
    EXPECT_EQ (request.field ("pack_id"), "6");
    EXPECT_TRUE (openMessages().isEmpty());
}
