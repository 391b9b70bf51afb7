#include "online/WebConnection.h"

#include "platform/InputGate.h"
#include "platform/PathSegments.h"
#include "online/OnlineSettings.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace
{
thread_local WebConnection* threadConnection = nullptr;

// Redirects are followed here rather than by the connection, so that every address on the way
// passes the same check as the first.
constexpr int maxRedirects = 5;

bool allowed (const juce::URL& url, const WebRequestOptions& options)
{
    return OnlineSettings::isSecureOrLoopback (url) && (! options.allow || options.allow (url));
}

std::unique_ptr<juce::WebInputStream> makeStream (const juce::URL& url, const WebRequestOptions& options)
{
    auto stream = std::make_unique<juce::WebInputStream> (url, options.post);
    stream->withConnectionTimeout (options.timeoutMs).withNumRedirectsToFollow (0);
    if (options.extraHeaders.isNotEmpty())
        stream->withExtraHeaders (options.extraHeaders);
    if (options.command.isNotEmpty())
        stream->withCustomRequestCommand (options.command);
    return stream;
}

// Where a redirect reply sends the request, resolved against the address asked; nothing for a
// reply that is no redirect, names no place, or would have to send a request body again (a 307
// or 308 after a POST): that reply is then the answer.
std::optional<juce::URL> redirectTarget (const juce::URL& from, juce::WebInputStream& stream, bool post)
{
    const auto status = stream.getStatusCode();
    const bool keepsMethod = status == 307 || status == 308;
    if (! (status == 301 || status == 302 || status == 303 || keepsMethod) || (keepsMethod && post))
        return {};

    const auto location = stream.getResponseHeaders().getValue ("Location", {}).trim();
    if (location.contains ("://"))
        return juce::URL (location);

    const auto text = from.toString (false);
    const auto scheme = text.upToFirstOccurrenceOf ("://", false, false);
    if (location.startsWith ("//"))
        return juce::URL (scheme + ":" + location);
    if (location.startsWithChar ('/'))
    {
        const auto authority = text.fromFirstOccurrenceOf ("://", false, false).initialSectionNotContaining ("/?#");
        return juce::URL (scheme + "://" + authority + location);
    }
    return {};
}
} // namespace

//==============================================================================
// Fires the watches whose deadline has passed. One thread for the process, started at the first
// watch; a watch fires under the list's lock, so one being destroyed waits until it has fired.
class DeadlineWatchdog
{
public:
    static DeadlineWatchdog& get()
    {
        static DeadlineWatchdog watchdog;
        return watchdog;
    }

    ~DeadlineWatchdog()
    {
        {
            const std::lock_guard<std::mutex> sl (mutex);
            quitting = true;
        }
        changed.notify_all();
        if (thread.joinable())
            thread.join();
    }

    void add (DeadlineWatch& watch)
    {
        {
            const std::lock_guard<std::mutex> sl (mutex);
            watches.push_back (&watch);
            if (! thread.joinable())
                thread = std::thread ([this]
                                      {
                                          // Else it would carry the name of the thread that started it.
                                          juce::Thread::setCurrentThreadName ("Web deadlines");
                                          run();
                                      });
        }
        changed.notify_all();
    }

    void remove (DeadlineWatch& watch)
    {
        const std::lock_guard<std::mutex> sl (mutex);
        watches.erase (std::remove (watches.begin(), watches.end(), &watch), watches.end());
    }

    void move (DeadlineWatch& watch, DeadlineWatch::Clock::time_point deadline)
    {
        {
            const std::lock_guard<std::mutex> sl (mutex);
            watch.deadline = deadline;
        }
        changed.notify_all();
    }

private:
    DeadlineWatchdog() = default;

    void run()
    {
        std::unique_lock<std::mutex> sl (mutex);
        while (! quitting)
        {
            auto next = DeadlineWatch::Clock::time_point::max();
            const auto now = DeadlineWatch::Clock::now();
            for (auto* watch : watches)
            {
                if (watch->expired)
                    continue;
                if (watch->deadline <= now)
                {
                    watch->expired = true;
                    if (watch->onExpiry)
                        watch->onExpiry();
                }
                else
                {
                    next = std::min (next, watch->deadline);
                }
            }

            if (next == DeadlineWatch::Clock::time_point::max())
                changed.wait (sl);
            else
                changed.wait_until (sl, next);
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<DeadlineWatch*> watches;
    std::thread thread;
    bool quitting = false;
};

DeadlineWatch::DeadlineWatch (Clock::time_point when, std::function<void()> callback)
    : deadline (when), onExpiry (std::move (callback))
{
    DeadlineWatchdog::get().add (*this);
}

DeadlineWatch::~DeadlineWatch()
{
    DeadlineWatchdog::get().remove (*this);
}

void DeadlineWatch::moveTo (Clock::time_point when)
{
    DeadlineWatchdog::get().move (*this, when);
}

//==============================================================================
DeadlineWatch::Clock::time_point WebConnection::deadlineFor (const WebRequestOptions& options)
{
    auto ms = options.deadlineMs > 0 ? options.deadlineMs : options.timeoutMs;
    if (const auto cap = deadlineCapMs.load(); cap > 0 && (ms <= 0 || ms > cap))
        ms = cap;
    // No time at all given: JUCE's own default, and never for ever.
    if (ms <= 0)
        ms = 30000;
    return DeadlineWatch::Clock::now() + std::chrono::milliseconds (ms);
}

// Connects, following redirects to allowed addresses; the stream of the last reply, null when
// refused, not connected, cancelled or timed out.
std::unique_ptr<juce::WebInputStream> WebConnection::connectWithin (const juce::URL& url, const WebRequestOptions& requested)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        ++requestsOnMessageThread;

    auto options = requested;
    auto address = url;
    for (int hop = 0;; ++hop)
    {
        if (! allowed (address, options))
            return nullptr;

        auto stream = makeStream (address, options);
        if (! attach (stream.get()))
            return nullptr;

        // A status means the server answered; a body cut short is the reader's to notice.
        const bool connected = stream->connect (nullptr) && stream->getStatusCode() > 0;
        if (! attach (nullptr) || ! connected)
            return nullptr;

        const auto next = hop < maxRedirects ? redirectTarget (address, *stream, options.post) : std::nullopt;
        if (! next.has_value())
        {
            const auto length = stream->getTotalLength();
            return length > options.maxBytes ? nullptr : std::move (stream);
        }

        // As browsers do: after a redirect other than 307 or 308, the request is a plain GET.
        if (stream->getStatusCode() != 307 && stream->getStatusCode() != 308)
        {
            options.post = false;
            options.command.clear();
        }
        address = *next;
    }
}

std::unique_ptr<juce::WebInputStream> WebConnection::open (const juce::URL& url, const WebRequestOptions& options)
{
    {
        const juce::ScopedLock sl (lock);
        timedOut = false;
    }
    const DeadlineWatch watch (deadlineFor (options), [this] { expire(); });
    return connectWithin (url, options);
}

WebResult WebConnection::read (const juce::URL& url, const WebRequestOptions& options)
{
    {
        const juce::ScopedLock sl (lock);
        timedOut = false;
    }
    const DeadlineWatch watch (deadlineFor (options), [this] { expire(); });

    // Attached while it reads, so that a cancel or the deadline aborts the read as well.
    auto stream = connectWithin (url, options);
    if (stream == nullptr || ! attach (stream.get()))
        return {};

    // Room for the largest reply allowed, taken at once: only the pages written to are ever used,
    // and a growing block would hold its old and new copies at once.
    const auto length = stream->getTotalLength();
    const auto capacity = (size_t) (length >= 0 ? length : options.maxBytes) + 1;
    juce::HeapBlock<char> body (capacity);
    size_t received = 0;
    bool tooLarge = false;
    for (;;)
    {
        const auto wanted = (int) juce::jmin ((size_t) 65536, capacity - received);
        const auto got = stream->read (body.get() + received, wanted);
        if (got <= 0)
            break;
        received += (size_t) got;
        if ((juce::int64) received > options.maxBytes || received == capacity)
        {
            tooLarge = true;
            break;
        }
    }

    const bool whole = ! tooLarge && ! stream->isError() && (length < 0 || (juce::int64) received == length);
    if (! attach (nullptr) || ! whole)
        return {};

    WebResult result;
    result.opened = true;
    result.status = stream->getStatusCode();
    // A reply is outside bytes: it becomes text only through the gate (strict UTF-8).
    bool isText = false;
    result.text = InputGate::textFromUtf8 (body.get(), received, isText);
    return result;
}

bool WebConnection::attach (juce::WebInputStream* stream)
{
    const juce::ScopedLock sl (lock);
    const bool stopped = cancelled || timedOut;
    current = stopped ? nullptr : stream;
    return ! stopped;
}

void WebConnection::expire()
{
    const juce::ScopedLock sl (lock);
    timedOut = true;
    if (current != nullptr)
        current->cancel();
}

void WebConnection::cancel()
{
    const juce::ScopedLock sl (lock);
    cancelled = true;
    if (current != nullptr)
        current->cancel();
}

void WebConnection::rearm()
{
    const juce::ScopedLock sl (lock);
    cancelled = false;
}

bool WebConnection::isCancelled() const
{
    const juce::ScopedLock sl (lock);
    return cancelled;
}

ScopedThreadConnection::ScopedThreadConnection (WebConnection& connection)
    : previous (threadConnection)
{
    threadConnection = &connection;
}

ScopedThreadConnection::~ScopedThreadConnection()
{
    threadConnection = previous;
}

WebResult readFromWeb (const juce::URL& url, const WebRequestOptions& options)
{
    if (threadConnection != nullptr)
        return threadConnection->read (url, options);

    WebConnection connection;
    return connection.read (url, options);
}

bool carriesUpload (const juce::URL& url)
{
    // URL compares its upload list too: rebuilt without uploads, a URL with one differs.
    auto plain = juce::URL (url.toString (false));
    const auto& names = url.getParameterNames();
    const auto& values = url.getParameterValues();
    for (int i = 0; i < names.size(); ++i)
        plain = plain.withParameter (names[i], values[i]);
    if (url.getPostDataAsMemoryBlock().getSize() > 0)
        plain = plain.withPOSTData (url.getPostDataAsMemoryBlock());
    return plain != url;
}

juce::String firstParameter (const juce::URL& url, const juce::String& name)
{
    const auto index = url.getParameterNames().indexOf (name);
    return index >= 0 ? url.getParameterValues()[index] : juce::String();
}

bool hasDecodableEscapes (const juce::String& text)
{
    bool ok = false;
    PathSegments::percentDecoded (text, false, ok);
    return ok;
}

juce::URL urlFromText (const juce::String& text)
{
    return hasDecodableEscapes (text) ? juce::URL (text) : juce::URL();
}
