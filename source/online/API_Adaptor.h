#pragma once

#include <JuceHeader.h>

#include "online/ApiRecords.h"
#include "online/WebConnection.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class BackgroundPosts;
class ContentDownloadTask;
class UserAccount;

// The outcome of a request a person waits for (a purchase, a profile picture upload): whether it
// succeeded and what the person should be told, empty when nothing needs saying. The client shows
// nothing itself; its caller decides how to tell the user.
struct RequestOutcome
{
    bool succeeded = false;
    juce::String message;
};

// A reply to a post run in the background, as its answer receives it on the message thread.
struct PostAnswer
{
    WebResult result;
    // The reply's JSON, converted on the posting thread; no properties when nothing usable came.
    juce::ValueTree tree { "response" };
    // False when the text is not JSON (an empty text counts as JSON, with nothing in it).
    bool parsed = false;
};

// Client of the maker's web service, shared by the views and the preset code of one instance (and
// one more for the process's library). Its users register as change listeners and, on the change
// message (message thread), pick their replies out of getRepliesToHandle by request address
// (getApiAddress (path)) or, for a finished download, by the target's "file:" URL, then remove them
// with removeReply. A view asks under a requester of its own (newRequester): the replies to its
// requests are handed to that requester alone, so views sharing the client never take each
// other's replies, nor the shared listeners' (requester 0).
//
// Requests are queued for the worker thread "API connection", which runs one request per start and
// ends; a 100 ms message-thread timer starts it again while requests wait. Posts whose outcome a
// person waits for (sign-in, sign-up, purchases, profile changes and uploads, the crash log) run on
// a thread of their own, "API post", and answer on the message thread, so no request waits on it.
// The few blocking requests left run on their caller's thread, never the message thread's. Every
// request ends within its deadline and reads at most a few MB of reply; redirects never leave the
// service's host. Downloads run on download tasks of their own, at most ten at once, only from
// content hosts and within the limits of their kind (DownloadLimits). With no service address
// configured nothing is ever sent: every request ends at once with an empty reply.
//
// Destroying the adaptor cancels its open connection and downloads and waits for their threads;
// no thread is ever killed.
class API_Adaptor : public juce::ChangeBroadcaster,
                    public juce::ChangeListener,
                    private juce::Thread,
                    private juce::Timer,
                    private juce::URL::DownloadTaskListener
{
public:
    // The requests carry the signed-in user of the account, which must outlive the client.
    explicit API_Adaptor (UserAccount& account);
    ~API_Adaptor() override;

    // Clients alive in the process, each with its worker and timer; for tests and diagnostics.
    static int getNumLiveClients() noexcept { return liveClients.load(); }

    // A requester id no other asker in the process has; never 0. Any thread.
    static int newRequester() noexcept { return ++lastRequester; }

    //==============================================================================
    // The client frame.

    // The service's address of a path, e.g. "presets/get_preset/". Relative (so never sent)
    // when no service address is configured.
    static juce::URL getApiAddress (const juce::String& path);

    // Queues a request unless the same address with the same fields already waits for the same
    // requester.
    void enqueueRequest (const juce::URL& url, ApiRequestKind kind, const juce::String& target, int requester = 0);

    // Blocking: posts on the caller's thread (5000 ms), caches the reply, sends the change
    // message and returns that reply. Otherwise queues it and returns an empty reply.
    ApiReply fetch (const juce::URL& url, bool blocking, int requester = 0);

    // Posts on the "API post" thread, after the posts asked for before, within timeoutMs from start
    // to end; caches the reply when asked to (before the answer), and hands it to `answer` on the
    // message thread. No answer comes once the adaptor is gone. With no service configured nothing
    // is sent and the answer is an empty reply.
    using Answer = std::function<void (const PostAnswer&)>;
    void postInBackground (const juce::URL& url, int timeoutMs, bool cacheReply, Answer answer);
    // True while a background post runs or waits.
    bool isPosting() const;

    // Caches the reply text (converted into the reply's tree) in place of any reply to the same
    // address for the same requester. A text starting with "file" is not stored. Sends no change
    // message.
    void storeReply (const juce::URL& url, const juce::String& text, int requester = 0);

    // The requester's newest cached reply to the URL's address, whatever its fields; an empty reply
    // if none.
    ApiReply getCachedReply (const juce::URL& url, int requester = 0) const;

    // Removes the reply's requester's cached replies to its address with the same fields.
    void removeReply (const ApiReply& reply);

    // Removes cached replies older than 5000 ms.
    void purgeOldReplies();

    // For a change listener's walk: a copy of the requester's cached replies, oldest first, taken
    // after the old ones were purged if ten or more had piled up.
    juce::Array<ApiReply> getRepliesToHandle (int requester = 0);

    // Message thread, once a worker run has ended: restarts the worker while requests wait and
    // purges old replies.
    virtual void workerFinished();

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    //==============================================================================
    // Content downloads and local files.

    static juce::File getLocalFileForUrl (const juce::URL& url);

    // Queues the download unless the target exists; creates the target's folder. A target that
    // is not a confined local file (an empty path) downloads nothing. True when the download is
    // queued (or was already): its "file" reply follows, whether it succeeds or not.
    bool queueDownload (const juce::URL& url, const juce::String& targetPath, int requester = 0);
    void downloadToLocalFile (const juce::URL& url, int requester = 0);
    // A product name starting with "QM " is sent without it. False when nothing was queued (no
    // service configured, a name that is no file): no reply follows.
    bool queuePresetDownload (const juce::String& presetName, juce::String productName);
    bool downloadPreset (const juce::String& presetName, const juce::AudioProcessor& processor);

    // True while a download into that file waits in the queue or runs; with File(), while any
    // download does.
    bool isDownloadPending (const juce::File& file) const;

    // Blocking (3000 ms); the reply is cached and announced. An invalid tree for an empty name.
    juce::ValueTree requestAudioInfoByFile (const juce::String& fileName, const juce::String& pack);
    // The same request queued: announced later. An empty name sends nothing.
    void queueAudioInfoByFile (const juce::String& fileName, const juce::String& pack);
    // Blocking (3000 ms): cached, not announced. Queued: announced later. Negative ids: nothing.
    void requestAudioInfoById (int id, bool blocking, bool owned, int requester = 0);
    // Blocking (10000 ms), not cached; downloads the clip the reply links to.
    void fetchAudioFiles (int id, const juce::String& pack);

    //==============================================================================
    // Reports.

    // Posts the upload of the crash log left by an earlier run; once per process.
    void sendCrashLog();
    // Message thread: uploads "crashLog" in the background and deletes it once the service
    // answered with 2xx.
    void uploadCrashLog();
    // Queues the usage session; once per process (a later call queues nothing).
    void startUsageSession();

    static bool crashLogWasPosted() { return crashLogSent.load(); }
    static bool usageSessionWasSent() { return usageSessionSent.load(); }

    //==============================================================================
    // Search and catalog (queued unless said otherwise).

    void runSearch (const ApiSearchQuery& query);
    void loadNextPage();
    void searchAudio (const ApiSearchQuery& query);
    void searchPacks (const ApiSearchQuery& query);
    void searchPresets (const ApiSearchQuery& query);
    void searchPresetPacks (const ApiSearchQuery& query);
    void searchAudioInPack (int packId, int page);
    void requestPackPresets (int packId);
    void requestPackInfoByName (const juce::String& packName);
    void requestPackInfoById (int packId);
    void requestPackByName (const juce::String& productName, const juce::String& packName);
    void requestPackById (int packId);
    // Drops a leading "QM " from the caller's text itself.
    ApiReply listPacks (juce::String& productName);
    ApiReply requestPresetByName (const juce::String& productName, const juce::String& presetName, bool blocking);
    ApiReply requestPresetById (int presetId);
    void requestCurrentVersions (int requester = 0);
    // Ends the requester's request that is still connecting (never another's), then queues the
    // download for it.
    void interruptAndDownload (const juce::String& url, int requester = 0);

    //==============================================================================
    // Customer account. Sign-in, sign-up, the user's record and the profile changes post in the
    // background; the trees answer on the message thread ("response", or "userData" for the record),
    // without properties when nothing usable came back.

    using TreeAnswer = std::function<void (juce::ValueTree)>;
    void loginCustomer (const juce::String& email, const juce::String& password, TreeAnswer answer);
    void registerCustomer (const juce::String& email, const juce::String& userName, const juce::String& password,
                           TreeAnswer answer);
    void fetchUserData (const juce::String& email, TreeAnswer answer);
    // Blocking (6000 ms, never on the message thread): the tree "userData". Otherwise queued: the
    // reply comes through the cache, and the result is an invalid tree.
    juce::ValueTree fetchUserData (const juce::String& email, bool blocking);
    juce::ValueTree requestUserInfoById (int userId, int requester = 0);
    void setUserInfo (const juce::ValueTree& fields);
    // Answers the outcome on the message thread.
    using OutcomeAnswer = std::function<void (const RequestOutcome&)>;
    void uploadProfileImage (const juce::File& image, OutcomeAnswer answer = {});
    void uploadPreset (juce::ValueTree meta, const juce::File& presetFile);

    //==============================================================================
    // Purchases post in the background and answer their outcome on the message thread: succeeded
    // when the item is owned now (at once, without a request, when nobody is signed in).

    using PurchaseAnswer = OutcomeAnswer;
    void purchasePreset (int presetId, PurchaseAnswer answer = {});
    void purchasePack (int packId, PurchaseAnswer answer = {});
    void purchaseClip (int clipId, PurchaseAnswer answer = {});
    void reportMarketAssetPurchased (int assetId);
    // Posted in the background; the reply is dropped.
    void addPresetToPack (int presetId, int packId);

    //==============================================================================
    ApiSearchQuery searchQuery;
    ApiReplyList replies;

    // True while the worker sends a request with a file.
    std::atomic<bool> uploading { false };
    // The running download's progress, 0 ... 100.
    std::atomic<int> downloadProgress { 0 };

    // True while the worker thread runs a request.
    bool isWorking() const { return isThreadRunning(); }
    const juce::Thread& getConnectionThread() const { return *this; }
    int getNumWaitingRequests() const;

    static constexpr int maxDownloads = 10;
    static constexpr juce::uint32 replyLifetimeMs = 5000;
    static constexpr int purgeThreshold = 10;

protected:
    // Stops the worker: signals it, cancels its connection and waits (never kills it). Requests
    // still queued stay queued.
    void stopWorker (int timeoutMs);

private:
    static inline std::atomic<int> liveClients { 0 };
    static inline std::atomic<int> lastRequester { 0 };
    void run() override;
    void timerCallback() override;
    void finished (juce::URL::DownloadTask* task, bool success) override;
    void progress (juce::URL::DownloadTask* task, juce::int64 downloaded, juce::int64 total) override;

    // False when the download could not start (no service, no free slot, no connection).
    bool startDownload (const juce::URL& url, const juce::String& target, int requester);
    void startPackSearch (int packId, int kind);
    ApiReply makeAndStoreReply (const juce::URL& url, const juce::String& text, int requester = 0);
    bool serviceConfigured() const;
    // The account's user tree, as the requests read it.
    const juce::ValueTree& userData() const noexcept;

    // A direct post on the caller's thread; empty when no service is configured.
    juce::String postAndRead (const juce::URL& url, int timeoutMs, bool* opened = nullptr) const;
    void purchase (const juce::String& path, const juce::String& idField, int id, bool alreadyOwnedIsSuccess,
                   PurchaseAnswer answer);
    ApiReply storeParsedReply (const juce::URL& url, const juce::String& text, const juce::ValueTree& tree,
                               int requester = 0);

    UserAccount& account;

    static inline std::atomic<bool> crashLogSent { false };
    static inline std::atomic<bool> usageSessionSent { false };

    juce::CriticalSection queueLock;
    juce::Array<ApiRequest> requestQueue;
    // The target of the download the worker has taken from the queue and not yet started.
    juce::String downloadInHand;
    // The requester of the request the worker runs, -1 between requests. Guarded by queueLock.
    int runningRequester = -1;

    WebConnection workerConnection;
    std::unique_ptr<BackgroundPosts> posts;

    mutable juce::CriticalSection downloadLock;
    std::vector<std::unique_ptr<ContentDownloadTask>> downloadTasks;
    // Who waits for each running download's target, by full path. Guarded by downloadLock.
    std::map<juce::String, juce::Array<int>> downloadRequesters;

    std::atomic<bool> closing { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (API_Adaptor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (API_Adaptor)
};

// True when the reply answers the service's address of the path, e.g. "presets/get_pack/".
bool isReplyTo (const ApiReply& reply, const char* path);

// The options of a request to the service: the time-out is also its deadline, the reply a few MB
// at most, and redirects stay on the service's host.
WebRequestOptions serviceRequestOptions (int timeoutMs);

// Sends an error report; the reply is ignored. On the message thread it is queued on the client;
// elsewhere it posts on the caller's thread (5000 ms).
void sendErrorEmail (API_Adaptor& client, const juce::String& subject, const juce::String& message);
