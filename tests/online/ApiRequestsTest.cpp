/*
 * Runs API_Adaptor against a test web server and checks both the requests that arrive there and
 * what the adaptor hands back. Request layouts are checked from tables: each row names a call and
 * the request expected from it, and check() runs the rows one by one. Caching, paging, callbacks,
 * dropped requests and failed connections are tested by hand, with replies set on the server
 * beforehand. The server and the account come from the fixture and are shared by the whole test,
 * so signIn() and pointAt() affect the calls that follow them.
 */
#include "online/OnlineTestSupport.h"

#include <functional>
#include <optional>

using plovix::test::ChangeCounter;
using plovix::test::OnlineTest;
using plovix::test::pumpMessagesUntil;
using plovix::test::TestWebServer;

namespace
{
// One table row. The fields list is compared whole, so an extra, missing or moved field fails the
// row, while values holds only the contents worth checking. An empty values list still checks the
// names and their order.
struct RequestCase
{
    const char* what;
    // The rows' lambdas capture test locals by reference. That works because check() runs them
    // before the calling statement ends.
    std::function<void (API_Adaptor&)> call;
    const char* path;
    // File parts are not among these names. The profile image row lists just user_email, though
    // its request also carries a profile_image part.
    juce::StringArray fields; // names, in order
    std::vector<std::pair<const char*, const char*>> values;
};

// Kind picks the search: 0 is audio clips, 1 clip packs, 2 presets and 3 preset packs. Page 2 of 5
// makes the page field appear in the searches; a test that needs other paging changes the copy it
// gets.
ApiSearchQuery makeQuery (int kind)
{
    ApiSearchQuery q;
    q.kind = kind;
    q.search = "bass";
    q.productName = "Plovix";
    q.page = 2;
    q.pageCount = 5;
    return q;
}
} // namespace

class ApiRequestsTest : public OnlineTest
{
protected:
    // Runs each case on a fresh adaptor and checks the one request it sent.
    void check (const std::vector<RequestCase>& cases)
    {
        for (const auto& c : cases)
        {
            // The server outlives the rows, so its list is emptied first. Otherwise front() below
            // would return an earlier row's request.
            server.clearRequests();
            {
                // A new adaptor for each row keeps stored queries and cached replies from leaking
                // into the next one. The inner scope ends its life before the request is examined.
                API_Adaptor adaptor { account() };
                c.call (adaptor);
                // An adaptor that has not started yet can look idle, so the wait also asks for a
                // recorded request. On a timeout ASSERT_TRUE leaves check(), which keeps front()
                // from being called on an empty list.
                ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests() > 0 && ! adaptor.isWorking()
                                                              && adaptor.getNumWaitingRequests() == 0 && ! adaptor.isPosting(); }, 5000)) << c.what;
            }
            const auto request = server.getRequests().front();
            EXPECT_EQ (request.method, "POST") << c.what;
            EXPECT_EQ (request.path, juce::String (c.path)) << c.what;
            EXPECT_EQ (request.fieldNames(), c.fields) << c.what << ": " << request.fieldNames().joinIntoString (",");
            for (const auto& [name, value] : c.values)
                EXPECT_EQ (request.field (name), juce::String (value)) << c.what << " " << name;
        }
    }
};

TEST_F (ApiRequestsTest, SearchesSendTheirFieldsInOrder)
{
    // Audio searches leave out a bpm that is below its bound: 79 and 84 send neither field, while
    // 80 and 85.5 send both. Clip packs have no such bounds and send 79 and 84 as they are.
    auto bpm = [] (int kind, float low, float high)
    {
        auto q = makeQuery (kind);
        q.bpmLow = low;
        q.bpmHigh = high;
        return q;
    };
    // Sets both the id and the name, to show which one fills the single artist field. For 5 and
    // "Ana" the field holds "5".
    auto artist = [] (int id, const char* name)
    {
        auto q = makeQuery (0);
        q.artistId = id;
        q.artistName = name;
        return q;
    };

    // Nobody is signed in here, so the full field lists also prove that no email is added. The
    // preset search is the exception: it keeps user_email in its place and sends it empty.
    check ({
        { "audio, signed out, bpm below the bounds", [&] (auto& a) { a.runSearch (bpm (0, 79.0f, 84.0f)); },
          "audioclip/search_audio/", { "search", "searchPlatform", "page" }, { { "searchPlatform", "QM Plovix" }, { "page", "2" } } },
        { "audio at the bpm bounds, all extras", [&] (auto& a)
          {
              // Every optional audio field is set, which fixes their order after page. Whole
              // numbers go out without decimals, so 80.0f becomes "80" and 85.5f becomes "85.5".
              auto q = bpm (0, 80.0f, 85.5f);
              q.artistName = "Ana";
              q.type = "loop";
              q.genre = "dub";
              a.searchAudio (q);
          },
          "audioclip/search_audio/", { "search", "searchPlatform", "page", "bpm_low", "bpm_high", "artist", "type", "genre" },
          { { "bpm_low", "80" }, { "bpm_high", "85.5" }, { "artist", "Ana" } } },
        { "audio, artist id wins over name", [&] (auto& a) { a.searchAudio (artist (5, "Ana")); },
          "audioclip/search_audio/", { "search", "searchPlatform", "page", "artist" }, { { "artist", "5" } } },
        { "clip packs send any non-zero bpm", [&] (auto& a) { a.runSearch (bpm (1, 79.0f, 84.0f)); },
          "pack/search/", { "search", "searchPlatform", "page", "bpm_low", "bpm_high" }, { { "bpm_low", "79" }, { "bpm_high", "84" } } },
        { "clip packs, no bpm, no pages", [&] (auto& a)
          {
              // With a page count of 0 the page field is left out altogether, even though the
              // query still says page 2.
              auto q = makeQuery (1);
              q.pageCount = 0;
              a.runSearch (q);
          },
          "pack/search/", { "search", "searchPlatform" }, {} },
        { "presets, signed out, still a user_email", [&] (auto& a) { a.runSearch (makeQuery (2)); },
          "presets/get_presets/", { "product_name", "user_email", "page", "search" }, { { "user_email", "" }, { "search", "bass" } } },
        { "presets in a pack, owned only, no text", [&] (auto& a)
          {
              // An empty search text drops the search field instead of sending it blank. The pack
              // id and the owned flag then follow page, and true is sent as "1".
              auto q = makeQuery (2);
              q.search = {};
              q.packId = 12;
              q.ownedOnly = true;
              a.runSearch (q);
          },
          "presets/get_presets/", { "product_name", "user_email", "page", "pack_id", "owned_only" }, { { "pack_id", "12" }, { "owned_only", "1" } } },
        { "preset packs, signed out", [&] (auto& a) { a.runSearch (makeQuery (3)); },
          "presets/search_packs/", { "search", "product_name", "page" }, {} },
        { "pack presets", [&] (auto& a) { a.requestPackPresets (7); },
          "presets/get_presets/", { "pack_id", "search", "page" }, { { "pack_id", "7" }, { "page", "1" } } },
        { "pack info by name", [&] (auto& a) { a.requestPackInfoByName ("Dub Kit"); }, "pack/get_pack_info/", { "name" }, { { "name", "Dub Kit" } } },
        { "pack info by id", [&] (auto& a) { a.requestPackInfoById (3); }, "pack/get_pack_info/", { "id" }, { { "id", "3" } } },
        { "pack by name", [&] (auto& a) { a.requestPackByName ("Plovix", "Core"); }, "presets/get_pack/", { "product_name", "pack_name" }, {} },
        { "pack by id", [&] (auto& a) { a.requestPackById (3); }, "presets/get_pack/", { "pack_id" }, {} },
        { "versions", [&] (auto& a) { a.requestCurrentVersions(); }, "updates/get_all_current_versions/", { "OS" }, { { "OS", "Windows" } } },
        { "preset by name, signed out", [&] (auto& a) { a.requestPresetByName ("Plovix", "Sweep", false); },
          "presets/get_preset/", { "preset_name", "product_name" }, {} },
        { "preset by id, signed out", [&] (auto& a) { a.requestPresetById (44); }, "presets/get_preset/", { "preset_id" }, { { "preset_id", "44" } } },
    });
}

TEST_F (ApiRequestsTest, SignedInRequestsAddTheEmailWhereTheyShould)
{
    signIn ("ann@example.com");
    // The field name depends on the endpoint: audio, clip packs and preset packs use email, the
    // preset look-ups use user_email. It comes last in each row except the preset search, where
    // user_email stays second as it does when signed out.
    check ({
        { "audio", [&] (auto& a) { a.runSearch (makeQuery (0)); }, "audioclip/search_audio/", { "search", "searchPlatform", "page", "email" }, {} },
        { "clip packs", [&] (auto& a) { a.runSearch (makeQuery (1)); }, "pack/search/", { "search", "searchPlatform", "page", "email" }, {} },
        { "presets", [&] (auto& a) { a.runSearch (makeQuery (2)); },
          "presets/get_presets/", { "product_name", "user_email", "page", "search" }, { { "user_email", "ann@example.com" } } },
        { "preset packs", [&] (auto& a) { a.runSearch (makeQuery (3)); }, "presets/search_packs/", { "search", "product_name", "page", "email" }, {} },
        { "pack presets", [&] (auto& a) { a.requestPackPresets (7); }, "presets/get_presets/", { "pack_id", "search", "page", "user_email" }, {} },
        { "preset by name", [&] (auto& a) { a.requestPresetByName ("Plovix", "Sweep", false); },
          "presets/get_preset/", { "preset_name", "product_name", "user_email" }, {} },
        { "preset by id", [&] (auto& a) { a.requestPresetById (44); }, "presets/get_preset/", { "preset_id", "user_email" }, {} },
    });

    // The placeholder address counts as signed out for the preset look-ups.
    userData().setProperty ("email", placeholderEmail, nullptr);
    // Runs after the sign-in above, so the placeholder replaces Ann's address. The expected list
    // is the signed-out one again, without user_email.
    check ({ { "preset by name, placeholder", [&] (auto& a) { a.requestPresetByName ("Plovix", "Sweep", false); },
               "presets/get_preset/", { "preset_name", "product_name" }, {} } });
}

TEST_F (ApiRequestsTest, PackSearchesResetTheQueryForPagingAndPagingStopsAtTheEnd)
{
    // One adaptor serves the whole test, because loadNextPage() continues from the query that the
    // earlier search stored in it.
    API_Adaptor adaptor { account() };

    auto query = makeQuery (0);
    query.packId = 12;
    // A pack id turns the search into a listing of that pack. The pack field goes first, and the
    // text "bass" is sent as an empty search.
    adaptor.searchAudio (query);
    ASSERT_TRUE (server.waitForRequests (1));
    const auto request = server.getRequests().front();
    EXPECT_EQ (request.path, "audioclip/search_audio/");
    EXPECT_EQ (request.fieldNames(), juce::StringArray ("pack", "search", "searchPlatform", "page"));
    EXPECT_EQ (request.field ("pack"), "12");
    EXPECT_EQ (request.field ("search"), "");
    // The caller's page 2 of 5 is replaced by page 0 of 1, while kind and pack id are kept so that
    // paging can repeat the same request.
    EXPECT_EQ (adaptor.searchQuery.page, 0);
    EXPECT_EQ (adaptor.searchQuery.pageCount, 1);
    EXPECT_EQ (adaptor.searchQuery.kind, 0);
    EXPECT_EQ (adaptor.searchQuery.packId, 12);

    // Paging from there asks for page 1 of the same pack.
    adaptor.loadNextPage();
    // Page 0 with a page count of 1 still moves on to page 1. The end is reached when the two are
    // equal, as with 3 and 3 below.
    ASSERT_TRUE (server.waitForRequests (2));
    EXPECT_EQ (server.getRequests()[1].field ("page"), "1");

    // At the last page nothing is sent; an unknown kind stores the query and sends nothing.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! adaptor.isWorking() && adaptor.getNumWaitingRequests() == 0; }));
    // The adaptor was idle before these values are set, so the checks below speak about the next
    // two calls and not about the paging request.
    adaptor.searchQuery.page = 3;
    adaptor.searchQuery.pageCount = 3;
    adaptor.loadNextPage();
    EXPECT_EQ (adaptor.searchQuery.page, 3);
    auto unknown = makeQuery (7);
    adaptor.runSearch (unknown);
    EXPECT_EQ (adaptor.searchQuery.kind, 7);
    EXPECT_EQ (adaptor.searchQuery.search, "bass");
    EXPECT_EQ (adaptor.getNumWaitingRequests(), 0);
    EXPECT_FALSE (adaptor.isWorking());
    // Still the pack search and its next page, so neither the call at the last page nor the
    // unknown kind reached the server.
    EXPECT_EQ (server.getNumRequests(), 2);
}

TEST_F (ApiRequestsTest, ListPacksDropsTheCompanyPrefixFromTheCallersText)
{
    API_Adaptor adaptor { account() };
    // The first name loses its prefix and the second has none to lose; both must end up as
    // "Plovix", in the caller's string and in the product field.
    for (const auto* given : { "QM Plovix", "Plovix" })
    {
        server.clearRequests();
        // listPacks() changes the string it is given, so each pass needs its own.
        juce::String name (given);
        EXPECT_TRUE (adaptor.listPacks (name).url.isEmpty());
        EXPECT_EQ (name, "Plovix");
        ASSERT_TRUE (server.waitForRequests (1));
        EXPECT_EQ (server.getRequests().front().field ("product"), "Plovix");
        // Waits for the worker before the next pass clears the list, so that front() there belongs
        // to that pass.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! adaptor.isWorking() && adaptor.getNumWaitingRequests() == 0; }));
    }
}

TEST_F (ApiRequestsTest, StoppingTheWorkerForAPackSearchDropsTheRequestInFlight)
{
    // The final true makes the server hold this reply back, which keeps the preset request in
    // flight until the test is done with it.
    server.setReply ("presets/get_presets/", { 200, "application/json", {}, 0, true });
    server.setJson ("audioclip/search_audio/", R"({"clips":[]})");

    API_Adaptor adaptor { account() };
    ChangeCounter changes (adaptor);
    adaptor.runSearch (makeQuery (2));
    // The request must have reached the server before the next call, or there would be nothing in
    // flight to drop.
    ASSERT_TRUE (server.waitForHeld (1));

    const auto start = juce::Time::getMillisecondCounter();
    adaptor.searchAudioInPack (5, 1);
    // The reply is still held, so a quick return shows that the old request was abandoned and not
    // waited for.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, plovix::test::droppedBeforeTimeOutMs);

    // A time of 0 means that nothing is cached for the address. Waiting for the audio reply first
    // gives the preset check below its meaning: later work has finished and the dropped request
    // still left no entry.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return adaptor.getCachedReply (API_Adaptor::getApiAddress ("audioclip/search_audio/")).time != 0; }));
    EXPECT_EQ (adaptor.getCachedReply (API_Adaptor::getApiAddress ("presets/get_presets/")).time, 0u);
}

TEST_F (ApiRequestsTest, InterruptAndDownloadQueuesTheContent)
{
    // The size is given because the text contains zero bytes that would end a C string early: 4
    // for RIFF, 4 zeros and 8 for "WAVEfmt " make 16.
    server.setFile ("media/a.wav", juce::MemoryBlock ("RIFF\0\0\0\0WAVEfmt ", 16));
    API_Adaptor adaptor { account() };
    adaptor.interruptAndDownload (server.getBaseAddress() + "media/a.wav");
    const auto file = API_Adaptor::getLocalFileForUrl (juce::URL (server.getBaseAddress() + "media/a.wav"));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return file.existsAsFile(); }, 5000));
}

//==============================================================================
TEST_F (ApiRequestsTest, AccountRequestsSendTheirFieldsInOrder)
{
    // createTempFile() only picks an unused name; the file exists once the text is written. Its
    // content is no real image, and the type expected below is still image/jpeg.
    const auto image = juce::File::createTempFile (".jpeg");
    image.replaceWithText ("jpeg");
    juce::ValueTree profile ("profile");
    profile.setProperty ("name", "Ann", nullptr).setProperty ("headline", "", nullptr).setProperty ("url", "https://ann.invalid", nullptr);

    // The two uses of a missing address differ: setting the profile sends user_email empty, the
    // image upload sends "none". Registering takes the user name before the password but sends it
    // after. The profile's empty headline is skipped, which leaves name and url.
    check ({
        { "login", [&] (auto& a) { a.loginCustomer ("ann@example.com", "secret", {}); }, "customer/login/", { "email", "password" }, { { "password", "secret" } } },
        { "register", [&] (auto& a) { a.registerCustomer ("ann@example.com", "ann", "secret", {}); },
          "customer/register/", { "email", "password", "user_name" }, { { "user_name", "ann" } } },
        { "user data", [&] (auto& a) { a.fetchUserData ("ann@example.com", false); },
          "registration/get_user_info/", { "user_email" }, { { "user_email", "ann@example.com" } } },
        { "user by id", [&] (auto& a) { a.requestUserInfoById (8); }, "registration/get_user_info/", { "user_id" }, { { "user_id", "8" } } },
        { "profile fields, signed out, empty ones skipped", [&] (auto& a) { a.setUserInfo (profile); },
          "registration/set_user_info/", { "user_email", "name", "url" }, { { "user_email", "" } } },
        { "profile image, signed out", [&] (auto& a) { a.uploadProfileImage (image); },
          "registration/upload_profile_image/", { "user_email" }, { { "user_email", "none" } } },
    });

    // check() clears the list before each row, so what remains is the last row's request. The
    // image row has to stay last for this to be the upload.
    const auto upload = server.getRequests().front();
    EXPECT_EQ (upload.partNames(), juce::StringArray ("user_email", "profile_image"));
    EXPECT_EQ (upload.parts[1].contentType, "image/jpeg");
    EXPECT_EQ (upload.parts[1].fileName, image.getFileName());
    image.deleteFile();
}

TEST_F (ApiRequestsTest, PresetUploadSendsTheMetaFieldsThenTheFileAndStampsTheVersion)
{
    signIn ("ann@example.com");
    const auto file = juce::File::createTempFile (".fx");
    file.replaceWithText ("<Preset/>");

    // Only part of this tree is sent. State, Owned and the empty comments are left out, name and
    // tags go through, and the clip id is read from the asset child.
    juce::ValueTree meta ("Preset");
    meta.setProperty ("name", "Sweep", nullptr)
        .setProperty ("state", "00ff", nullptr)
        .setProperty ("Owned", true, nullptr)
        .setProperty ("tags", "dub", nullptr)
        .setProperty ("comments", "", nullptr);
    juce::ValueTree asset ("asset");
    asset.setProperty ("id", 31, nullptr);
    meta.appendChild (asset, nullptr);

    // A ValueTree copy refers to the same data, so the version that uploadPreset() writes into its
    // argument shows up here too.
    auto callersTree = meta;
    check ({ { "preset upload", [&] (auto& a) { a.uploadPreset (meta, file); },
               "presets/upload_preset/", { "name", "tags", "product_version", "audio_clip", "user_email" },
               { { "product_version", "8.28" }, { "audio_clip", "31" }, { "user_email", "ann@example.com" } } } });
    EXPECT_EQ (callersTree["product_version"].toString(), "8.28");

    const auto request = server.getRequests().front();
    EXPECT_EQ (request.partNames().joinIntoString (","), "name,tags,product_version,audio_clip,user_email,preset_file");
    EXPECT_EQ (request.parts.back().contentType, "txt");
    EXPECT_EQ (request.parts.back().data.toString(), "<Preset/>");

    // An asset without a usable id sends no clip.
    for (const auto& id : { juce::var (-1), juce::var() })
    {
        // The asset shares its data with the child inside meta, so changing it here changes what
        // is uploaded. The first pass has an id of -1, the second no id property at all.
        asset.removeAllProperties (nullptr);
        if (! id.isVoid())
            asset.setProperty ("id", id, nullptr);
        check ({ { "preset upload, no clip", [&] (auto& a) { a.uploadPreset (meta, file); },
                   "presets/upload_preset/", { "name", "tags", "product_version", "user_email" }, {} } });
    }
    file.deleteFile();
}

TEST_F (ApiRequestsTest, AccountRepliesComeBackAsTrees)
{
    server.setJson ("customer/login/", R"({"email":"ann@example.com","id":17})");
    server.setJson ("registration/get_user_info/", R"({"email":"ann@example.com","userId":17})");

    API_Adaptor adaptor { account() };
    // Answers come on the message thread, after the call has returned.
    std::optional<juce::ValueTree> login, user;
    // The optionals tell a callback that has not run from one that ran with an empty tree.
    adaptor.loginCustomer ("ann@example.com", "secret", [&] (juce::ValueTree t) { login = t; });
    adaptor.fetchUserData ("ann@example.com", [&] (juce::ValueTree t) { user = t; });
    // This cannot race with the reply, since callbacks need the message loop and nothing has
    // pumped it yet.
    EXPECT_FALSE (login.has_value());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return login.has_value() && user.has_value(); }));
    EXPECT_EQ (login->getType().toString(), "response");
    EXPECT_EQ ((int) (*login)["id"], 17);
    EXPECT_EQ (user->getType().toString(), "userData");
    EXPECT_EQ ((int) (*user)["userId"], 17);

    // With true the call waits for the reply and returns the filled tree itself, without any
    // pumping.
    const auto blocking = adaptor.fetchUserData ("ann@example.com", true);
    EXPECT_EQ (blocking.getType().toString(), "userData");
    EXPECT_EQ ((int) blocking["userId"], 17);
    EXPECT_EQ (adaptor.replies.size(), 0); // none of these is cached

    // Ids of 0 or less queue nothing; a queued user fetch returns an invalid tree at once.
    EXPECT_FALSE (adaptor.requestUserInfoById (0).isValid());
    adaptor.requestUserInfoById (-1);
    EXPECT_EQ (adaptor.getNumWaitingRequests(), 0);
    EXPECT_FALSE (adaptor.isWorking());
    EXPECT_FALSE (adaptor.fetchUserData ("ann@example.com", false).isValid());
    // Three fetches in all: the one with a callback, the blocking one and the queued one. The ids
    // 0 and -1 added none.
    EXPECT_TRUE (server.waitForRequests ("registration/get_user_info/", 3));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! adaptor.isWorking(); }));

    // With no connection the callbacks still run, and they get a tree of the usual type without
    // properties. A caller must therefore look at the properties, as the tree itself is valid.
    pointAt (closedPortAddress());
    std::optional<juce::ValueTree> offline, noUser;
    adaptor.registerCustomer ("ann@example.com", "ann", "secret", [&] (juce::ValueTree t) { offline = t; });
    adaptor.fetchUserData ("ann@example.com", [&] (juce::ValueTree t) { noUser = t; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return offline.has_value() && noUser.has_value(); }));
    EXPECT_EQ (offline->getType().toString(), "response");
    EXPECT_EQ (offline->getNumProperties(), 0);
    EXPECT_EQ (noUser->getType().toString(), "userData");
    EXPECT_EQ (noUser->getNumProperties(), 0);
    EXPECT_EQ (adaptor.fetchUserData ("ann@example.com", true).getNumProperties(), 0);

    // An adaptor gone before its answer hears nothing more.
    pointAt (server.getBaseAddress());
    server.setReply ("customer/login/", { 200, "application/json", {}, 0, true });
    bool answered = false;
    {
        // The adaptor is destroyed while its login is still held at the server. The flag lives
        // outside this scope, so a late callback would still have something to write to.
        API_Adaptor gone { account() };
        gone.loginCustomer ("ann@example.com", "secret", [&] (juce::ValueTree) { answered = true; });
        ASSERT_TRUE (server.waitForHeld (1));
    }
    server.releaseHeld();
    // Runs whatever was posted after the release, so that a stray callback would have set the flag
    // before it is checked.
    ASSERT_TRUE (plovix::test::deliverPostedMessages());
    EXPECT_FALSE (answered);
}

TEST_F (ApiRequestsTest, ProfileImageUploadTellsTheOutcome)
{
    const auto image = juce::File::createTempFile (".jpeg");
    image.replaceWithText ("jpeg");
    signIn();

    struct Case
    {
        const char* reply; // nullptr: no connection at all
        bool succeeded;
        const char* told;
        const char* report; // the error report's message, or nullptr
    };
    // The rows cover a reply with an error message, whose text is passed on, a JSON object without
    // one, which counts as success, a reply that is not JSON, and no connection.
    const Case cases[] = {
        { R"({"errorMessage":"Too large"})", false, "Too large", "connection error Too large" },
        { "{}", true, "Profile Updated", nullptr },
        { "<html>oops</html>", false, "connection error", "connection error trying to upload preset" },
        { nullptr, false, "connection error", "connection error trying to upload preset" },
    };

    for (const auto& c : cases)
    {
        // Messages and requests left by the previous row are removed, because the checks below
        // expect no open message and an exact number of reports.
        closeMessages();
        server.clearRequests();

        API_Adaptor adaptor { account() };
        std::optional<RequestOutcome> outcome;
        const auto answer = [&] (const RequestOutcome& o) { outcome = o; };
        // The outcome goes to the caller; the client shows nothing itself.
        const auto expectOutcome = [&]
        {
            // ASSERT_TRUE leaves just this lambda, which is enough to keep an empty outcome from
            // being read below.
            ASSERT_TRUE (pumpMessagesUntil ([&] { return outcome.has_value(); }));
            EXPECT_EQ (outcome->succeeded, c.succeeded) << (c.reply ? c.reply : "down");
            EXPECT_EQ (outcome->message, juce::String (c.told)) << (c.reply ? c.reply : "down");
            EXPECT_TRUE (openMessages().isEmpty());
        };
        if (c.reply == nullptr)
        {
            // Nothing answers: not a success, whatever the empty text parses to.
            pointAt (closedPortAddress());
            // The address stays on the closed port after this row, so it has to remain the last
            // one. Skipping the rest is needed too, since there is no reply text to set on the
            // server.
            adaptor.uploadProfileImage (image, answer);
            expectOutcome();
            continue;
        }

        server.setJson ("registration/upload_profile_image/", c.reply);
        server.setJson ("send_error_email/", "{}");
        adaptor.uploadProfileImage (image, answer);
        expectOutcome();
        if (c.report != nullptr)
        {
            // The report is a request of its own and may arrive after the outcome, so it is waited
            // for before the list is read.
            ASSERT_TRUE (server.waitForRequests ("send_error_email/", 1));
        }
        const auto sent = server.getRequests ("send_error_email/");
        if (c.report == nullptr)
        {
            EXPECT_TRUE (sent.empty()) << c.reply;
        }
        else
        {
            ASSERT_EQ (sent.size(), 1u) << c.reply;
            EXPECT_EQ (sent[0].fieldNames(), juce::StringArray ("subject", "message"));
            EXPECT_EQ (sent[0].field ("subject"), "ERROR");
            EXPECT_EQ (sent[0].field ("message"), juce::String (c.report));
        }
    }
    image.deleteFile();
}
