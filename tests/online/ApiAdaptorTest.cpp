/*
 * Runs API_Adaptor, the client of the web service, against a test server. A request enters the
 * adaptor's queue, a worker sends it, the reply is stored in the adaptor's cache and a change
 * message announces it. That message arrives only while the test pumps messages, so most waits go
 * through pumpMessagesUntil. Downloads are announced the same way, by a reply whose address is the
 * local target file. Replies that the server holds back freeze a request midway, so that a test
 * can examine queue, flags and part files before it releases them.
 */
#include "online/OnlineTestSupport.h"

#include "online/ContentDownloadTask.h"

#include <thread>

using plovix::test::ChangeCounter;
using plovix::test::OnlineTest;
using plovix::test::pumpMessagesUntil;
using plovix::test::TestWebServer;

namespace
{
// A body that starts like a WAV file, as the ".wav" downloads here must.
juce::MemoryBlock bytes (int size)
{
    juce::MemoryBlock block ((size_t) size);
    // Letters in a repeating run, so that bytes out of place show up when a test compares the
    // whole content.
    for (int i = 0; i < size; ++i)
        static_cast<char*> (block.getData())[i] = (char) ('a' + i % 26);
    // The two tags occupy bytes 0 to 3 and 8 to 11, so a shorter body has no room for them. Twenty
    // bytes start as RIFFefghWAVEmnop.
    if (size >= 12)
    {
        block.copyFrom ("RIFF", 0, 4);
        block.copyFrom ("WAVE", 8, 4);
    }
    return block;
}
} // namespace

class ApiAdaptorTest : public OnlineTest
{
};

TEST_F (ApiAdaptorTest, QueuedRequestsRunInOrderOnceEachAndReachTheCache)
{
    server.setJson ("presets/get_preset/", R"({"id":5,"name":"Sweep"})");
    // The last value makes the server hold this reply until releaseHeld, which keeps the worker
    // occupied.
    server.setReply ("slow/", { 200, "application/json", {}, 0, true });

    API_Adaptor adaptor { account() };
    ChangeCounter changes (adaptor);
    EXPECT_EQ (adaptor.getConnectionThread().getThreadName(), "API connection");

    const auto slow = API_Adaptor::getApiAddress ("slow/");
    const auto preset = API_Adaptor::getApiAddress ("presets/get_preset/").withParameter ("preset_name", "Sweep");

    adaptor.enqueueRequest (slow, ApiRequestKind::fetch, {});
    // Once the server holds the request, the worker has taken it from the queue. Without this wait
    // the count below could still include it.
    ASSERT_TRUE (server.waitForHeld (1));
    // While the worker is busy, the duplicate is dropped and the other request waits its turn.
    adaptor.enqueueRequest (preset, ApiRequestKind::fetch, {});
    adaptor.enqueueRequest (preset, ApiRequestKind::fetch, {});
    adaptor.enqueueRequest (preset.withParameter ("x", "1"), ApiRequestKind::fetch, {});
    // The preset request once, and its variant with the extra field. Different fields make a
    // different request.
    EXPECT_EQ (adaptor.getNumWaitingRequests(), 2);
    server.releaseHeld();

    // An empty queue alone is not enough, since the last request leaves it before its reply is
    // stored. The worker must be idle too, and the change message delivered.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests() == 3 && adaptor.getNumWaitingRequests() == 0
                                                  && ! adaptor.isWorking() && changes.count > 0; }, 10000));

    const auto requests = server.getRequests();
    EXPECT_EQ (requests[0].path, "slow/");
    EXPECT_EQ (requests[1].fieldNames(), juce::StringArray ("preset_name"));
    EXPECT_EQ (requests[2].fieldNames(), juce::StringArray ("preset_name", "x"));
    EXPECT_EQ (requests[1].method, "POST");
    EXPECT_EQ (requests[1].headers["Content-Type"], "application/x-www-form-urlencoded");

    // One entry per address: the second reply replaced the first, and any fields find it.
    ASSERT_EQ (adaptor.replies.size(), 2);
    // The lookup passes no fields and still finds the entry, which carries the fields of the
    // request that filled it last.
    const auto cached = adaptor.getCachedReply (API_Adaptor::getApiAddress ("presets/get_preset/"));
    EXPECT_EQ (cached.url.getParameterNames(), juce::StringArray ("preset_name", "x"));
    EXPECT_EQ ((int) cached.tree["id"], 5);
    EXPECT_EQ (cached.tree.getType().toString(), "response");
    EXPECT_EQ (adaptor.getCachedReply (slow).text, "");

    // removeReply takes the owner's entry, fields and all, and leaves the others.
    adaptor.removeReply (cached);
    EXPECT_EQ (adaptor.replies.size(), 1);
    // The address without its fields identifies the entry that is left.
    EXPECT_EQ (adaptor.replies.getLast().url.toString (false), slow.toString (false));
}

TEST_F (ApiAdaptorTest, OldRepliesArePurgedAtTheEndOfAWorkerRun)
{
    server.setJson ("a/", "{}");
    API_Adaptor adaptor { account() };
    ChangeCounter changes (adaptor);

    // Ages are unsigned differences on the millisecond counter. For the entry 60000 ahead, now
    // minus its time wraps to 4294907296, so it counts as very old and goes, like the one aged
    // 6000. The one aged 1000 stays.
    const auto now = juce::Time::getMillisecondCounter();
    ApiReply old, fresh, future;
    old.url = juce::URL ("https://x.invalid/old/");
    old.time = now - 6000;
    fresh.url = juce::URL ("https://x.invalid/fresh/");
    fresh.time = now - 1000;
    future.url = juce::URL ("https://x.invalid/future/"); // counter wrapped: the difference is huge
    future.time = now + 60000;
    for (const auto& r : { old, fresh, future })
        adaptor.replies.add (r);

    // Any request will do: the purge comes with the worker's run, not with the adding of entries.
    adaptor.enqueueRequest (API_Adaptor::getApiAddress ("a/"), ApiRequestKind::fetch, {});
    // Three entries are there at the start. The new reply makes four, and the purge takes two.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return adaptor.replies.size() == 2; }));
    EXPECT_EQ (adaptor.replies.getReply (0).url.toString (false), "https://x.invalid/fresh/");
    EXPECT_EQ (adaptor.replies.getReply (1).url.toString (false), API_Adaptor::getApiAddress ("a/").toString (false));
    EXPECT_EQ (adaptor.replies.getReply (5).url.toString (false), ""); // out of range: an empty reply
}

TEST_F (ApiAdaptorTest, BlockingFetchReturnsItsOwnReply)
{
    server.setJson ("presets/get_preset/", R"({"name":"Mine"})");
    API_Adaptor adaptor { account() };
    ChangeCounter changes (adaptor);

    // With true the call waits for the reply and returns it, so no messages need pumping before
    // the checks.
    const auto reply = adaptor.fetch (API_Adaptor::getApiAddress ("presets/get_preset/").withParameter ("preset_id", "3"), true);
    EXPECT_EQ (reply.tree["name"].toString(), "Mine");
    EXPECT_EQ (reply.url.getParameterValues(), juce::StringArray ("3"));
    // A stored reply has a time other than 0. Other tests rely on this to tell an arrived reply
    // from the empty one that a failed lookup returns.
    EXPECT_NE (reply.time, 0u);
    // The caller already has the reply, yet listeners are told as well, once.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return changes.count == 1; }));

    // A queued fetch returns an empty reply at once.
    const auto queued = adaptor.fetch (API_Adaptor::getApiAddress ("presets/get_preset/"), false);
    EXPECT_TRUE (queued.text.isEmpty() && queued.url.isEmpty() && queued.time == 0u);
}

TEST_F (ApiAdaptorTest, NoServiceMeansNothingIsSentAndRequestsEndEmpty)
{
    // None of these is accepted as a service: no address, plain http to another host, a different
    // scheme, a user name that looks like the local host, and a missing final slash. In the fourth
    // the part before the @ is the user name, so the host is really example.invalid.
    for (const auto& address : { juce::String(), juce::String ("http://example.invalid/"), juce::String ("ftp://127.0.0.1/"),
                                 juce::String ("http://127.0.0.1@example.invalid/"), juce::String ("https://no-slash.invalid") })
    {
        pointAt (address);
        EXPECT_EQ (OnlineSettings::get().apiBaseAddress, "") << address;
    }

    // The last rejected address is still in force, so this adaptor has no service to talk to.
    API_Adaptor adaptor { account() };
    ChangeCounter changes (adaptor);
    // Nothing is sent or stored, so even the reply's address is empty.
    EXPECT_TRUE (adaptor.fetch (API_Adaptor::getApiAddress ("presets/get_preset/"), true).url.isEmpty());

    // Queued requests still end, at once, with an empty reply.
    adaptor.searchPresets ({});
    ASSERT_TRUE (pumpMessagesUntil ([&] { return changes.count > 0 && ! adaptor.isWorking(); }));
    EXPECT_EQ (adaptor.getCachedReply (API_Adaptor::getApiAddress ("presets/get_presets/")).text, "");
    // The server was running throughout, so a request that slipped out to it would have been
    // counted.
    EXPECT_EQ (server.getNumRequests(), 0);
}

TEST_F (ApiAdaptorTest, BlockingFetchToAClosedPortGivesAnEmptyReplyAndAChangeMessage)
{
    pointAt (closedPortAddress());
    API_Adaptor adaptor { account() };
    ChangeCounter changes (adaptor);

    const auto reply = adaptor.fetch (API_Adaptor::getApiAddress ("presets/get_preset/"), true);
    EXPECT_EQ (reply.text, "");
    // Here a request was attempted, so unlike the case without a service there is a reply with a
    // root node, empty but typed, and it is entered in the cache.
    EXPECT_EQ (reply.tree.getType().toString(), "response");
    EXPECT_EQ (reply.tree.getNumProperties() + reply.tree.getNumChildren(), 0);
    EXPECT_EQ (adaptor.replies.size(), 1);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return changes.count == 1; }));
}

TEST_F (ApiAdaptorTest, DestroyingTheAdaptorCancelsAHeldRequestPromptlyAndAnnouncesNothing)
{
    server.setReply ("held/", { 200, "application/json", {}, 0, true });
    auto adaptor = std::make_unique<API_Adaptor> (account());
    adaptor->enqueueRequest (API_Adaptor::getApiAddress ("held/"), ApiRequestKind::fetch, {});
    // Waits behind the held request and must be dropped with the adaptor.
    adaptor->enqueueRequest (API_Adaptor::getApiAddress ("never/"), ApiRequestKind::fetch, {});
    ASSERT_TRUE (server.waitForHeld (1));

    const auto start = juce::Time::getMillisecondCounter();
    adaptor.reset();
    // The held reply is not released before this, so a prompt return means the destructor broke
    // off the request instead of waiting for an answer.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, plovix::test::droppedBeforeTimeOutMs);
    EXPECT_EQ (server.getNumRequests ("never/"), 0);
}

// For its tests that run code on several threads at once, which the sanitizer step runs.
using ApiAdaptorConcurrency = ApiAdaptorTest;

TEST_F (ApiAdaptorConcurrency, UploadingFlagIsSetWhileAFileGoesOutAndLargeBodiesArriveWhole)
{
    const auto file = juce::File::createTempFile (".fx");
    // Many times the server's read size, yet quick enough for the client's timeout on a slow,
    // instrumented build.
    const auto content = bytes (256 * 1024);
    ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));

    // Holding the reply keeps the upload under way for as long as the test needs to look at the
    // flag.
    server.setReply ("presets/upload_preset/", { 200, "application/json", {}, 0, true });
    API_Adaptor adaptor { account() };
    adaptor.uploadPreset (juce::ValueTree ("Preset").setProperty ("name", "Big", nullptr), file);
    ASSERT_TRUE (server.waitForHeld (1, plovix::test::patienceMs));
    // The server has the request by now, but the flag covers the wait for its answer too.
    EXPECT_TRUE (adaptor.uploading);

    server.releaseHeld();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! adaptor.isWorking(); }));
    EXPECT_FALSE (adaptor.uploading);

    const auto request = server.getRequests ("presets/upload_preset/").at (0);
    // The file is the last of four parts. Comparing all of its 262144 bytes shows that none were
    // lost between the server's reads.
    ASSERT_EQ (request.parts.size(), 4u);
    EXPECT_EQ (request.parts[3].data, content);
    file.deleteFile();
}

//==============================================================================
class ApiDownloadTest : public OnlineTest
{
protected:
    // Downloads take complete addresses, so this one is built from the server's base and not by
    // getApiAddress.
    juce::URL contentUrl (const juce::String& path) { return juce::URL (server.getBaseAddress() + path); }
};

TEST_F (ApiDownloadTest, FinishedDownloadsAreAnnouncedByTheirFileWhetherOrNotTheyWorked)
{
    const auto good = bytes (100000);
    server.setFile ("content/good.wav", good);
    // The body would pass as a WAV file, so the status alone must make this download fail.
    server.setFile ("content/missing.wav", bytes (20), 404);
    TestWebServer::Reply partial;
    partial.body = bytes (1000);
    // Promises 5000 bytes and delivers 1000, so the transfer ends early.
    partial.declaredLength = 5000;
    server.setReply ("content/partial.wav", partial);

    API_Adaptor adaptor { account() };
    ChangeCounter changes (adaptor);

    for (const auto* name : { "good.wav", "missing.wav", "partial.wav" })
    {
        const auto url = contentUrl (juce::String ("content/") + name);
        const auto target = API_Adaptor::getLocalFileForUrl (url);
        // Stops the test before anything is written if the local name falls outside the test's
        // folder.
        ASSERT_TRUE (target.isAChildOf (downloadsFolder));

        adaptor.downloadToLocalFile (url);
        // The reply is looked up by the target as a file address, not by the address it was
        // fetched from. Both conditions are needed, as the reply and the end of the pending state
        // need not come together.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return adaptor.getCachedReply (juce::URL (target)).time != 0
                                                      && ! adaptor.isDownloadPending (target); }, 10000)) << name;

        const auto reply = adaptor.getCachedReply (juce::URL (target));
        // The same for success and failure: the text is the target's path in both cases, so a
        // listener has to look whether the file exists.
        EXPECT_EQ (reply.text, target.getFullPathName());
        EXPECT_EQ (reply.tree.getNumProperties() + reply.tree.getNumChildren(), 0);
        EXPECT_TRUE (ContentDownloadTask::partFilesFor (target).isEmpty()) << name;
        adaptor.removeReply (reply);
    }

    juce::MemoryBlock got;
    API_Adaptor::getLocalFileForUrl (contentUrl ("content/good.wav")).loadFileAsData (got);
    EXPECT_EQ (got, good);
    EXPECT_FALSE (API_Adaptor::getLocalFileForUrl (contentUrl ("content/missing.wav")).exists());
    EXPECT_FALSE (API_Adaptor::getLocalFileForUrl (contentUrl ("content/partial.wav")).exists());

    // A failed download can be asked for again; an existing file is not fetched twice.
    server.setFile ("content/missing.wav", bytes (20));
    const auto before = server.getNumRequests();
    adaptor.downloadToLocalFile (contentUrl ("content/good.wav"));
    adaptor.downloadToLocalFile (contentUrl ("content/missing.wav"));
    // The existing file was asked for first. Had it been fetched again, that request would be in
    // the count by the time this one is complete.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return API_Adaptor::getLocalFileForUrl (contentUrl ("content/missing.wav")).existsAsFile(); }, 10000));
    EXPECT_EQ (server.getNumRequests(), before + 1);
    EXPECT_EQ (server.getRequests().back().method, "GET");
}

// Views of one instance share its client, each under a requester of its own: whatever they ask,
// at the same time and even with the same fields, a reply reaches only the one that asked, and the
// client's shared listeners (requester 0) only theirs.
TEST_F (ApiDownloadTest, ViewsSharingTheClientGetOnlyTheRepliesToTheirOwnRequests)
{
    // Echoes the user id that was asked for, so a reply shows which request it answers: user_id 2
    // gives {"userId":2}.
    server.setFallback ([] (const TestWebServer::Request& request)
                        {
                            TestWebServer::Reply reply;
                            const auto json = "{\"userId\":" + request.field ("user_id") + "}";
                            reply.body = juce::MemoryBlock (json.toRawUTF8(), json.getNumBytesAsUTF8());
                            return reply;
                        });
    server.setFile ("content/shared.wav", bytes (5000));

    API_Adaptor client { account() };
    ChangeCounter changes (client);
    const int first = API_Adaptor::newRequester(), second = API_Adaptor::newRequester();
    // 0 belongs to the shared listeners, so a new requester must not get it.
    ASSERT_TRUE (first != 0 && second != 0 && first != second);

    const auto userInfo = API_Adaptor::getApiAddress ("registration/get_user_info/");
    const auto file = API_Adaptor::getLocalFileForUrl (contentUrl ("content/shared.wav"));

    // All asked at once: the shared listeners with the same fields as the first view.
    client.requestUserInfoById (1, first);
    client.requestUserInfoById (2, second);
    // Without a requester the call counts as requester 0. Its fields equal the first view's, yet
    // it must not be dropped as a duplicate.
    client.requestUserInfoById (1);
    client.downloadToLocalFile (contentUrl ("content/shared.wav"), first);
    client.downloadToLocalFile (contentUrl ("content/shared.wav"), second);

    // An empty file asks whether any download at all is pending. The file's reply is awaited for
    // both views, since each is told separately.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return client.getNumWaitingRequests() == 0 && ! client.isWorking()
                                                  && ! client.isDownloadPending ({})
                                                  && client.getCachedReply (juce::URL (file), first).time != 0
                                                  && client.getCachedReply (juce::URL (file), second).time != 0; }, 10000));
    // Three requests went out, so the two askers with equal fields did not share one.
    EXPECT_EQ (server.getNumRequests ("registration/get_user_info/"), 3);

    // What each asker should find. The shared listeners asked for user 1 but not for the file, so
    // one reply is theirs and the views have two each.
    const struct
    {
        int requester;
        int userId;
        bool heardFile;
    } cases[] { { first, 1, true }, { second, 2, true }, { 0, 1, false } };
    for (const auto& c : cases)
    {
        const auto own = client.getRepliesToHandle (c.requester);
        ASSERT_EQ (own.size(), c.heardFile ? 2 : 1) << c.requester;
        for (const auto& reply : own)
        {
            EXPECT_EQ (reply.requester, c.requester);
            // Compared without fields, because the cached address still carries the user id. A
            // reply with another address must be the download's.
            if (reply.url.toString (false) == userInfo.toString (false))
                EXPECT_EQ ((int) reply.tree["userId"], c.userId) << c.requester;
            else
                EXPECT_EQ (reply.text, file.getFullPathName()) << c.requester;
        }
        EXPECT_EQ ((int) client.getCachedReply (userInfo, c.requester).tree["userId"], c.userId) << c.requester;
    }

    // Taking a reply leaves the others' replies to the same request alone.
    client.removeReply (client.getCachedReply (userInfo, first));
    // A time of 0 means there is no such entry.
    EXPECT_EQ (client.getCachedReply (userInfo, first).time, 0u);
    EXPECT_EQ ((int) client.getCachedReply (userInfo).tree["userId"], 1);
    EXPECT_EQ ((int) client.getCachedReply (userInfo, second).tree["userId"], 2);
}

// A view that moves on to another picture ends its own request still under way, never one another
// asker of the same client waits for.
TEST_F (ApiDownloadTest, AnInterruptEndsOnlyTheAskersOwnRequest)
{
    TestWebServer::Reply held;
    held.holdBeforeReply = true;
    held.body = juce::MemoryBlock ("{\"kept\":1}", 10);
    server.setReply ("held/", held);
    server.setFile ("content/a.wav", bytes (1000));
    server.setFile ("content/b.wav", bytes (1000));

    API_Adaptor client { account() };
    ChangeCounter changes (client);
    const int view = API_Adaptor::newRequester();
    // Tells whether this view has been given the reply for the file, whatever is in the cache for
    // others.
    const auto heardFile = [&] (const char* path)
    {
        const auto target = API_Adaptor::getLocalFileForUrl (contentUrl (path));
        return client.getCachedReply (juce::URL (target), view).time != 0;
    };

    const auto othersRequest = API_Adaptor::getApiAddress ("held/").withParameter ("who", "others");
    client.enqueueRequest (othersRequest, ApiRequestKind::fetch, {});
    ASSERT_TRUE (server.waitForHeld (1));
    // The request under way belongs to requester 0, so the interrupt must let it run and the
    // download waits its turn. Releasing the server afterwards lets both finish.
    client.interruptAndDownload (contentUrl ("content/a.wav").toString (true), view);
    server.releaseHeld();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return heardFile ("content/a.wav") && client.getCachedReply (othersRequest).time != 0; }, 10000));
    EXPECT_EQ ((int) client.getCachedReply (othersRequest).tree["kept"], 1);

    // The release above would otherwise also let the next held request through at once.
    server.clearRelease();
    const auto ownRequest = API_Adaptor::getApiAddress ("held/").withParameter ("who", "view");
    client.enqueueRequest (ownRequest, ApiRequestKind::fetch, {}, view);
    ASSERT_TRUE (server.waitForHeld (1));
    client.interruptAndDownload (contentUrl ("content/b.wav").toString (true), view);
    // Nothing has been released yet, so the download can get its turn only because the view's own
    // held request was ended.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return heardFile ("content/b.wav"); }, 10000));
    // The interrupted request leaves no reply for the view to mistake for an answer.
    EXPECT_EQ (client.getCachedReply (ownRequest, view).time, 0u);
    server.releaseHeld();
}

// A task counts as finished only once its listener heard: the slot of a finished task goes to the
// next download, whose start deletes the task. Its transfer has ended before: what the listener
// hears can be handled elsewhere (a preset loaded from the file) while it is still being told, and
// the file must no longer be pending then.
TEST_F (ApiDownloadTest, ATaskCountsAsFinishedOnlyOnceItsListenerHeard)
{
    server.setFile ("content/told.wav", bytes (1000));

    struct Listener : juce::URL::DownloadTaskListener
    {
        void finished (juce::URL::DownloadTask* task, bool success) override
        {
            // The listener is handed to a ContentDownloadTask alone, which makes the cast valid.
            doneWhenTold = static_cast<ContentDownloadTask*> (task)->hasFinished();
            endedWhenTold = static_cast<ContentDownloadTask*> (task)->hasTransferEnded();
            succeeded = success;
            told = true;
        }
        // Atomic because the callback may come on another thread than the one that checks. The
        // starting values are the opposite of what is expected, so a callback that never came
        // fails every check.
        std::atomic<bool> told { false }, doneWhenTold { true }, endedWhenTold { false }, succeeded { false };
    } listener;

    auto stream = std::make_unique<juce::WebInputStream> (contentUrl ("content/told.wav"), false);
    // The task takes over a stream that is already connected.
    ASSERT_TRUE (stream->connect (nullptr));
    const auto target = downloadsFolder.getChildFile ("told.wav");
    // Declared after the listener and so destroyed before it: the task cannot call a listener that
    // is gone.
    ContentDownloadTask task (std::move (stream), target, &listener, DownloadLimits::of (DownloadKind::media));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return task.hasFinished(); }, 10000));

    EXPECT_TRUE (listener.told);
    // Inside the callback the task did not yet count as finished, although its transfer had
    // already ended.
    EXPECT_FALSE (listener.doneWhenTold);
    EXPECT_TRUE (listener.endedWhenTold);
    EXPECT_TRUE (listener.succeeded);
    EXPECT_EQ (target.getSize(), 1000);
}

TEST_F (ApiDownloadTest, ARefusedDownloadLeavesNothingAndIsAnnouncedAsFailed)
{
    const auto address = closedPortAddress();
    pointAt (address);
    API_Adaptor adaptor { account() };
    ChangeCounter changes (adaptor);

    const juce::URL url (address + "content/x.wav");
    adaptor.downloadToLocalFile (url);
    // A refused connection still leads to a change message, so a view waiting for the file is not
    // left hanging.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return changes.count > 0 && ! adaptor.isWorking(); }, 10000));
    const auto target = API_Adaptor::getLocalFileForUrl (url);
    EXPECT_FALSE (target.exists());
    EXPECT_FALSE (adaptor.isDownloadPending (target));
    // Like a download that failed: a reply for the target, which does not exist.
    EXPECT_EQ (adaptor.getCachedReply (juce::URL (target)).text, target.getFullPathName());
}

TEST_F (ApiDownloadTest, TenDownloadsRunAtOnceAndAnEleventhIsDropped)
{
    TestWebServer::Reply slow;
    slow.body = bytes (131072);
    // Half of the 131072 bytes are sent before the hold, which is where the 50 percent checked
    // below comes from.
    slow.bytesBeforeHold = 65536;
    for (int i = 0; i < 11; ++i)
        server.setReply ("slow/" + juce::String (i) + ".wav", slow);

    API_Adaptor adaptor { account() };
    for (int i = 0; i < 11; ++i)
        adaptor.downloadToLocalFile (contentUrl ("slow/" + juce::String (i) + ".wav"));

    // With ten transfers held, the queue empty and the worker idle, the eleventh request has been
    // dealt with and is not merely waiting.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumHeld() == 10 && adaptor.getNumWaitingRequests() == 0
                                                  && ! adaptor.isWorking(); }, 20000));
    // An empty file stands for any download.
    EXPECT_TRUE (adaptor.isDownloadPending (juce::File()));
    EXPECT_TRUE (adaptor.isDownloadPending (API_Adaptor::getLocalFileForUrl (contentUrl ("slow/3.wav"))));
    EXPECT_FALSE (adaptor.isDownloadPending (API_Adaptor::getLocalFileForUrl (contentUrl ("slow/10.wav"))));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return adaptor.downloadProgress == 50; }));

    server.releaseHeld();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! adaptor.isDownloadPending (juce::File()); }, 20000));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (API_Adaptor::getLocalFileForUrl (contentUrl ("slow/" + juce::String (i) + ".wav")).existsAsFile()) << i;
    // The eleventh is not taken up later either, when the other ten have freed their slots.
    EXPECT_FALSE (API_Adaptor::getLocalFileForUrl (contentUrl ("slow/10.wav")).exists());
    EXPECT_EQ (server.getNumRequests ("slow/10.wav"), 0);
}

TEST_F (ApiDownloadTest, UnknownLengthGivesNoNegativeProgressAndDestroyingCancelsTransfers)
{
    TestWebServer::Reply unknown;
    unknown.body = bytes (1000);
    unknown.bytesBeforeHold = 300;
    // Without a declared length there is no total to work out a share from, and the progress has
    // to stay at 0.
    unknown.omitLength = true;
    server.setReply ("stream.wav", unknown);

    const auto target = API_Adaptor::getLocalFileForUrl (contentUrl ("stream.wav"));
    auto adaptor = std::make_unique<API_Adaptor> (account());
    adaptor->downloadToLocalFile (contentUrl ("stream.wav"));
    // Part of the body has arrived by now, so the adaptor is destroyed in the middle of a
    // transfer.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumHeld() == 1 && adaptor->isDownloadPending (target); }, 10000));
    EXPECT_EQ (adaptor->downloadProgress, 0);

    const auto start = juce::Time::getMillisecondCounter();
    adaptor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, plovix::test::droppedBeforeTimeOutMs);
    EXPECT_FALSE (target.exists());
    // The destructor also removes what had been written so far, not just the connection.
    EXPECT_TRUE (ContentDownloadTask::partFilesFor (target).isEmpty());
}

TEST_F (ApiDownloadTest, TwoDownloadsOfOneFileNeverSpoilEachOther)
{
    TestWebServer::Reply held;
    held.body = bytes (50000);
    // Holding after 300 bytes keeps a transfer open with some of its data already written.
    held.bytesBeforeHold = 300;
    server.setReply ("content/shared.wav", held);
    const auto url = contentUrl ("content/shared.wav");
    const auto target = API_Adaptor::getLocalFileForUrl (url);

    // One client asked twice while its download runs fetches the file once.
    auto first = std::make_unique<API_Adaptor> (account());
    first->downloadToLocalFile (url);
    ASSERT_TRUE (server.waitForHeld (1, plovix::test::patienceMs));
    first->downloadToLocalFile (url);
    // The second ask may wait in the queue for the worker's next turn: it counts once it is taken.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return first->getNumWaitingRequests() == 0 && ! first->isWorking(); }));

    // A second client (the library's, say) fetches the same file and is closed mid-way: what it
    // leaves must not touch the first one's transfer.
    auto second = std::make_unique<API_Adaptor> (account());
    second->downloadToLocalFile (url);
    // The second client really has a transfer of its own. For a moment two transfers of the same
    // target are open side by side.
    ASSERT_TRUE (server.waitForHeld (2, plovix::test::patienceMs));
    second.reset();

    server.releaseHeld();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! first->isDownloadPending (juce::File()); }, 20000));
    // One request for each client: the first client's repeated ask added none.
    EXPECT_EQ (server.getNumRequests ("content/shared.wav"), 2);

    juce::MemoryBlock got;
    ASSERT_TRUE (target.loadFileAsData (got));
    // The first transfer was still running when the second client went away, and its content
    // arrived complete.
    EXPECT_EQ (got, held.body);
    EXPECT_TRUE (ContentDownloadTask::partFilesFor (target).isEmpty());
}

TEST_F (ApiDownloadTest, AudioInfoRequestsSendTheirFieldsAndFetchAudioFilesDownloadsTheLink)
{
    // Signing in is what gives the requests below their email field.
    signIn ("ann@example.com");
    // The link has to be a complete address on this server, so the JSON text is put together
    // around the base address.
    server.setJson ("audioclip/get_audio_info/", R"({"id":4,"preview_link":")" + server.getBaseAddress() + R"(media/clip_p.mp3"})");
    // The explicit length keeps the zero bytes, at which a plain string would end.
    server.setFile ("media/clip_p.mp3", juce::MemoryBlock ("ID3\4\0\0\0\0\0\0", 10));

    API_Adaptor adaptor { account() };
    ChangeCounter changes (adaptor);

    // Without a file name no request is made, and the result is an invalid tree.
    EXPECT_FALSE (adaptor.requestAudioInfoByFile ({}, "Pack").isValid());
    const auto info = adaptor.requestAudioInfoByFile ("clip.wav", "Pack");
    EXPECT_EQ ((int) info["id"], 4);
    // An empty pack leaves the field out instead of sending it empty.
    adaptor.requestAudioInfoByFile ("other.wav", {});

    // A negative id sends nothing. That is why the calls here add up to five requests on the
    // server.
    adaptor.requestAudioInfoById (-1, true, true);
    adaptor.requestAudioInfoById (9, true, true);
    adaptor.requestAudioInfoById (9, true, false);

    // Works in two steps: it asks for the clip's information first, then downloads the
    // preview_link from the reply.
    adaptor.fetchAudioFiles (4, "Pack");
    const auto clip = API_Adaptor::getLocalFileForUrl (juce::URL (server.getBaseAddress() + "media/clip_p.mp3"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return clip.existsAsFile(); }, 10000));

    const auto requests = server.getRequests ("audioclip/get_audio_info/");
    ASSERT_EQ (requests.size(), 5u);
    EXPECT_EQ (requests[0].fieldNames(), juce::StringArray ("pack", "email", "filename"));
    EXPECT_EQ (requests[1].fieldNames(), juce::StringArray ("email", "filename"));
    // With the last argument true the request carries "owned"; the next request, made with false,
    // lacks the field.
    EXPECT_EQ (requests[2].fieldNames(), juce::StringArray ("id", "owned", "email"));
    EXPECT_EQ (requests[2].field ("owned"), "1");
    EXPECT_EQ (requests[3].fieldNames(), juce::StringArray ("id", "email"));
    EXPECT_EQ (requests[4].fieldNames(), juce::StringArray ("id", "email", "pack"));
    // The blocking by-id request waits in the cache unannounced.
    EXPECT_EQ (adaptor.getCachedReply (API_Adaptor::getApiAddress ("audioclip/get_audio_info/")).url.getParameterValues()[0], "9");
}

TEST_F (ApiDownloadTest, PresetDownloadsLandInTheProductFolder)
{
    // Returns the requested preset name as the body, so the file's content shows which preset was
    // asked for.
    server.setFallback ([] (const TestWebServer::Request& request)
                        {
                            TestWebServer::Reply reply;
                            const auto name = request.field ("preset_name");
                            reply.body.append (name.toRawUTF8(), name.getNumBytesAsUTF8());
                            return reply;
                        });
    API_Adaptor adaptor { account() };
    // The product name loses its "QM " in both places where it is used: the target folder and the
    // field sent to the server.
    adaptor.queuePresetDownload ("Deep Sweep", "QM Plovix");
    const auto target = userPresetsFolder.getChildFile ("Plovix/Deep Sweep.fx");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return target.existsAsFile(); }, 10000));
    EXPECT_EQ (target.loadFileAsString(), "Deep Sweep");

    const auto request = server.getRequests().at (0);
    // A preset download is a GET, while the fetches from the service are sent as POST.
    EXPECT_EQ (request.method, "GET");
    EXPECT_EQ (request.path, "presets/download_preset/");
    EXPECT_EQ (request.fieldNames(), juce::StringArray ("preset_name", "product_name"));
    EXPECT_EQ (request.field ("product_name"), "Plovix");

    // A name that would leave the presets folder is never asked for.
    adaptor.queuePresetDownload ("../../escape", "Plovix");
    EXPECT_EQ (adaptor.getNumWaitingRequests(), 0);
}
