/*
 * Sends requests to the web service and keeps the replies for others to pick up. A queued request
 * passes from enqueueRequest to run, which handles one per thread start, stores the reply and
 * sends a change message; the timer then starts the thread again while more wait. Blocking calls
 * and background posts go around that queue, and a post hands its answer to a callback on the
 * message thread. Replies to be cached meet in storeParsedReply. The queue is guarded by
 * queueLock, and closing keeps new work from starting during destruction.
 */
#include "online/API_Adaptor.h"

#include "platform/SharedGlobals.h"
#include "online/BackgroundPosts.h"
#include "online/ContentDownloadTask.h"
#include "online/JsonToJuceReader.h"
#include "online/OnlineSettings.h"
#include "online/UserAccount.h"

namespace
{
constexpr int queuedFetchTimeoutMs = 6000;
constexpr int blockingFetchTimeoutMs = 5000;

// Includes the request's fields, so page 1 and page 2 of one address count as different requests.
// Code that uses toString (false) compares the address alone.
juce::String requestText (const juce::URL& url)
{
    return url.toString (true);
}
} // namespace

API_Adaptor::API_Adaptor (UserAccount& accountToUse)
    : juce::Thread ("API connection"),
      account (accountToUse),
      posts (std::make_unique<BackgroundPosts>())
{
    ++liveClients;
    if (userSupportFolder.getChildFile ("crashLog").existsAsFile())
        sendCrashLog();
}

API_Adaptor::~API_Adaptor()
{
    --liveClients;
    // Set before anything is torn down: from here enqueueRequest adds nothing and the timer starts
    // no new run.
    closing = true;
    // Cancels the running background post and waits for its thread: it stores into the cache.
    posts.reset();
    stopTimer();
    // -1 waits without limit, so the worker cannot outlive the members it uses.
    stopWorker (-1);
    stopTimer(); // the worker may have started it again before it saw the stop

    // A task being deleted cancels its transfer and never calls finished(); one already telling
    // is waited for, before anything it stores into goes.
    std::vector<std::unique_ptr<ContentDownloadTask>> tasks;
    {
        // Only the swap happens under the lock; the tasks are destroyed after its release, so
        // waiting for one never holds downloadLock.
        const juce::ScopedLock sl (downloadLock);
        tasks.swap (downloadTasks);
    }
    tasks.clear();

    // Weak references read null from here, so answers already queued for the message thread are
    // dropped.
    masterReference.clear();

    replies.clear();
    {
        const juce::ScopedLock sl (queueLock);
        requestQueue.clear();
    }
}

const juce::ValueTree& API_Adaptor::userData() const noexcept
{
    return account.userData;
}

juce::URL API_Adaptor::getApiAddress (const juce::String& path)
{
    return juce::URL (OnlineSettings::get().apiBaseAddress + path);
}

bool API_Adaptor::serviceConfigured() const
{
    return OnlineSettings::get().apiBaseAddress.isNotEmpty();
}

int API_Adaptor::getNumWaitingRequests() const
{
    const juce::ScopedLock sl (queueLock);
    return requestQueue.size();
}

//==============================================================================
void API_Adaptor::enqueueRequest (const juce::URL& url, ApiRequestKind kind, const juce::String& target, int requester)
{
    if (closing)
        return;

    const auto text = requestText (url);
    {
        const juce::ScopedLock sl (queueLock);
        // A request the worker has already taken is no longer in the queue, so the same one can be
        // queued again while it runs.
        for (int i = requestQueue.size(); --i >= 0;)
            if (requestQueue.getReference (i).requester == requester && requestText (requestQueue.getReference (i).url) == text)
                return;
        requestQueue.add ({ url, kind, target, requester });
    }

    // A running worker takes no second request, so the timer has to start the next run after this
    // one ends.
    if (isThreadRunning())
        startTimer (100);
    else
        startThread(); // does nothing when another caller started it meanwhile
}

void API_Adaptor::run()
{
    // stopWorker sets the exit flag before it cancels, so a cancel that rearm undoes still shows
    // in the test after it. Testing first would leave a gap in which a stop is lost.
    workerConnection.rearm();
    if (threadShouldExit())
        return;

    // Restarting a running timer only delays its next tick, and JUCE's running test is unlocked.
    startTimer (100);

    ApiRequest request;
    {
        const juce::ScopedLock sl (queueLock);
        if (requestQueue.isEmpty())
            return;
        request = requestQueue.removeAndReturn (0);
        runningRequester = request.requester;
        // Still pending for isDownloadPending until its task runs or its failure is stored.
        if (request.kind == ApiRequestKind::download)
            downloadInHand = request.target;
    }

    if (request.kind == ApiRequestKind::fetch)
    {
        juce::String text;
        // Without a service the text stays empty but is stored and announced all the same, so the
        // requester still gets a reply.
        if (serviceConfigured())
        {
            const bool upload = carriesUpload (request.url);
            uploading = upload;
            const auto result = workerConnection.read (request.url, serviceRequestOptions (queuedFetchTimeoutMs));
            text = result.text;
            uploading = false;

            // A request cancelled on the way says nothing about the connection.
            if (! threadShouldExit())
                serviceReachable = result.opened;
        }

        {
            const juce::ScopedLock sl (queueLock);
            runningRequester = -1;
        }
        // Stopped meanwhile: the result is dropped and nothing is announced.
        if (threadShouldExit())
            return;
        storeReply (request.url, text, request.requester);
    }
    else if (request.kind == ApiRequestKind::download)
    {
        // One that cannot start is announced like one that failed, so its owner can ask again.
        if (! startDownload (request.url, request.target, request.requester) && ! threadShouldExit()
            && juce::File::isAbsolutePath (request.target))
            storeReply (juce::URL (juce::File (request.target)), request.target, request.requester);

        const juce::ScopedLock sl (queueLock);
        downloadInHand.clear();
        runningRequester = -1;
    }

    {
        const juce::ScopedLock sl (queueLock);
        runningRequester = -1;
    }
    // Sent after the reply is stored, so listeners woken by it can find it in the cache.
    if (! threadShouldExit())
        sendChangeMessage();
}

void API_Adaptor::timerCallback()
{
    if (isThreadRunning() || closing)
        return;
    stopTimer();
    workerFinished();
}

void API_Adaptor::workerFinished()
{
    // The new run starts the timer itself, which leads back here until the queue is empty.
    if (getNumWaitingRequests() > 0 && ! closing)
        startThread();
    purgeOldReplies();
}

void API_Adaptor::stopWorker (int timeoutMs)
{
    // Flag first, then cancel: a read ended by the cancel finds the flag set, and run drops its
    // result.
    signalThreadShouldExit();
    workerConnection.cancel();
    waitForThreadToExit (timeoutMs);
}

//==============================================================================
ApiReply API_Adaptor::fetch (const juce::URL& url, bool blocking, int requester)
{
    if (! serviceConfigured())
        return {};

    if (! blocking)
    {
        enqueueRequest (url, ApiRequestKind::fetch, {}, requester);
        return {};
    }

    const auto text = readFromWeb (url, serviceRequestOptions (blockingFetchTimeoutMs)).text;
    auto reply = makeAndStoreReply (url, text, requester);
    sendChangeMessage();
    return reply;
}

void API_Adaptor::postInBackground (const juce::URL& url, int timeoutMs, bool cacheReply, Answer answer)
{
    // Made here: a weak reference's first use is not safe on another thread.
    const juce::WeakReference<API_Adaptor> weak (this);
    // The empty answer for a missing service goes through here too, so an answer comes as a
    // message of its own and not from inside the call.
    auto deliver = [weak, answer] (const PostAnswer& reply)
    {
        juce::MessageManager::callAsync ([weak, answer, reply]
                                         {
                                             if (weak.get() != nullptr && answer)
                                                 answer (reply);
                                         });
    };

    if (! serviceConfigured())
        return deliver ({});

    // Capturing this relies on the destructor, which resets posts, and so waits for the posting
    // thread, before the cache goes.
    posts->post (url, serviceRequestOptions (timeoutMs), [this, url, cacheReply, deliver] (const WebResult& result)
                 {
                     // Converted here, so the message thread never parses a large reply.
                     PostAnswer reply;
                     reply.result = result;
                     JsonToJuceReader reader;
                     reply.parsed = reader.parseJson (result.text, reply.tree);
                     // Stored before deliver, so the answer can already find the reply in the
                     // cache.
                     if (cacheReply)
                         storeParsedReply (url, result.text, reply.tree);
                     deliver (reply);
                 });
}

bool API_Adaptor::isPosting() const
{
    return posts != nullptr && posts->isBusy();
}

void API_Adaptor::storeReply (const juce::URL& url, const juce::String& text, int requester)
{
    makeAndStoreReply (url, text, requester);
}

ApiReply API_Adaptor::makeAndStoreReply (const juce::URL& url, const juce::String& text, int requester)
{
    juce::ValueTree tree ("response");
    JsonToJuceReader reader;
    reader.parseJson (text, tree);
    return storeParsedReply (url, text, tree, requester);
}

ApiReply API_Adaptor::storeParsedReply (const juce::URL& url, const juce::String& text, const juce::ValueTree& tree,
                                        int requester)
{
    // A download that could not start has its plain path as the text, so it passes this test and
    // is stored.
    if (text.startsWith ("file"))
        return {};

    ApiReply reply;
    reply.url = url;
    reply.text = text;
    reply.tree = tree;
    reply.time = juce::Time::getMillisecondCounter();
    reply.requester = requester;

    // The fields are left out, so a reply to page 2 replaces the requester's reply to page 1 of
    // the same address.
    const auto address = url.toString (false);
    for (int i = replies.size(); --i >= 0;)
        replies.removeIf (i, [&] (const ApiReply& r) { return r.requester == requester && r.url.toString (false) == address; });

    replies.add (reply);
    return reply;
}

ApiReply API_Adaptor::getCachedReply (const juce::URL& url, int requester) const
{
    const auto address = url.toString (false);
    // The walk uses a copy, as other threads may change the list meanwhile. Replies are added at
    // the end, so the first match from the back is the newest.
    const auto all = replies.copyAll();
    for (int i = all.size(); --i >= 0;)
        if (all.getReference (i).requester == requester && all.getReference (i).url.toString (false) == address)
            return all.getReference (i);
    return {};
}

void API_Adaptor::removeReply (const ApiReply& reply)
{
    // Compared with the fields: a newer reply to the same address with other fields stays for its
    // own handling.
    const auto key = requestText (reply.url);
    for (int i = replies.size(); --i >= 0;)
        replies.removeIf (i, [&] (const ApiReply& r) { return r.requester == reply.requester && requestText (r.url) == key; });
}

void API_Adaptor::purgeOldReplies()
{
    const auto now = juce::Time::getMillisecondCounter();
    // Unsigned subtraction stays right when the 32-bit counter wraps: for a reply stored at
    // 4294967000 and tested at 2000 the age is 2296 ms, so it is kept.
    for (int i = replies.size(); --i >= 0;)
        replies.removeIf (i, [now] (const ApiReply& r) { return (juce::uint32) (now - r.time) > replyLifetimeMs; });
}

juce::Array<ApiReply> API_Adaptor::getRepliesToHandle (int requester)
{
    // The threshold counts the replies of all requesters, not just this one's.
    if (replies.size() >= purgeThreshold)
        purgeOldReplies();
    auto all = replies.copyAll();
    all.removeIf ([requester] (const ApiReply& r) { return r.requester != requester; });
    return all;
}

bool isReplyTo (const ApiReply& reply, const char* path)
{
    return reply.url.toString (false) == API_Adaptor::getApiAddress (path).toString (false);
}

//==============================================================================
juce::String API_Adaptor::postAndRead (const juce::URL& url, int timeoutMs, bool* opened) const
{
    if (! serviceConfigured())
    {
        // A request that was not sent counts as not opened, which tells it apart from a server
        // that answered with an empty text.
        if (opened != nullptr)
            *opened = false;
        return {};
    }

    const auto result = readFromWeb (url, serviceRequestOptions (timeoutMs));
    if (opened != nullptr)
        *opened = result.opened;
    return result.text;
}

WebRequestOptions serviceRequestOptions (int timeoutMs)
{
    WebRequestOptions options { timeoutMs };
    options.allow = [] (const juce::URL& address) { return OnlineSettings::isServiceAddress (address); };
    return options;
}
