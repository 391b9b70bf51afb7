#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <chrono>
#include <functional>

// What one web request gave back.
struct WebResult
{
    bool opened = false; // a connection was made, an HTTP status came back and the whole body arrived
    int status = 0;
    juce::String text;   // the whole body; empty when nothing opened
};

struct WebRequestOptions
{
    // Most requests give only a timeout and the method, the rest keep their defaults.
    WebRequestOptions (int timeout = 5000, bool usePost = true) : timeoutMs (timeout), post (usePost) {}

    // Connection time-out, and also the time the whole request may take unless deadlineMs says
    // otherwise.
    int timeoutMs = 5000;
    // The longest the request may take from start to its last byte; 0: timeoutMs.
    int deadlineMs = 0;
    // Replies longer than this are refused: one announcing more before a byte is read, any other
    // once it has grown past it.
    juce::int64 maxBytes = jsonReplyLimit;
    // true: POST with the fields as a form (multipart when a file is attached); false: GET with
    // the fields in the address.
    bool post = true;
    // Replaces the HTTP command, e.g. a POST whose fields stay in the address.
    juce::String command;
    juce::String extraHeaders;
    // Every address on the way, the first and each redirect's, must pass this besides being https
    // (or http to the loopback interface); empty: any such address. A redirect elsewhere fails the
    // request.
    std::function<bool (const juce::URL&)> allow;

    // What a JSON reply of the service may weigh.
    static constexpr juce::int64 jsonReplyLimit = 4 * 1024 * 1024;
};

// Runs a callback on a thread of its own once the deadline has passed: a thread blocked in a read
// cannot watch the clock itself. After the destructor returns, the callback no longer runs.
class DeadlineWatch
{
public:
    using Clock = std::chrono::steady_clock;

    DeadlineWatch (Clock::time_point deadline, std::function<void()> onExpiry);
    ~DeadlineWatch();

    // Any thread; a watch that has fired stays fired.
    void moveTo (Clock::time_point deadline);
    bool hasExpired() const { return expired.load(); }

private:
    friend class DeadlineWatchdog;

    Clock::time_point deadline;
    std::function<void()> onExpiry;
    std::atomic<bool> expired { false };

    JUCE_DECLARE_NON_COPYABLE (DeadlineWatch)
};

// One connection at a time that another thread may abort. Only https addresses, or http ones to
// the loopback interface, are ever opened; TLS certificates are always verified.
class WebConnection
{
public:
    // Opens the address and reads the whole reply; an empty result when the address is refused,
    // nothing opens, the connection was cancelled, the deadline passed, the body was cut short or
    // grew past the limit.
    WebResult read (const juce::URL& url, const WebRequestOptions& options);

    // Opens and connects within the deadline; the caller owns the stream, which is no longer
    // cancelled through this object. Null when refused, when no connection could be made, when
    // cancelled or when the reply announces more than the limit.
    std::unique_ptr<juce::WebInputStream> open (const juce::URL& url, const WebRequestOptions& options);

    // Any thread: aborts the open connection, and every later one until rearm().
    void cancel();
    void rearm();
    bool isCancelled() const;

    // When above 0, no request waits longer than this, whatever its own deadline: tests of servers
    // that never stop talking end quickly.
    static inline std::atomic<int> deadlineCapMs { 0 };

    // The deadline a request with these options keeps, from now.
    static DeadlineWatch::Clock::time_point deadlineFor (const WebRequestOptions& options);

    // How many requests this process has made on the message thread. That thread must never wait
    // on the network, but for the few short calls made there on purpose: tests watch this count.
    static int getRequestsOnMessageThread() { return requestsOnMessageThread.load(); }

private:
    static inline std::atomic<int> requestsOnMessageThread { 0 };

    bool attach (juce::WebInputStream* stream);
    void expire();
    std::unique_ptr<juce::WebInputStream> connectWithin (const juce::URL& url, const WebRequestOptions& options);

    mutable juce::CriticalSection lock;
    juce::WebInputStream* current = nullptr;
    bool cancelled = false;
    bool timedOut = false;
};

// While it lives, the blocking requests of the thread that made it (readFromWeb) go through the
// connection, so that another thread can abort them with connection.cancel(). Scopes nest; each
// is ended on the thread that made it.
class ScopedThreadConnection
{
public:
    explicit ScopedThreadConnection (WebConnection& connection);
    ~ScopedThreadConnection();

private:
    WebConnection* previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedThreadConnection)
};

// A blocking request on the caller's thread, through the thread's scoped connection if it has one.
WebResult readFromWeb (const juce::URL& url, const WebRequestOptions& options);

// True when the URL has a file or data to upload (JUCE keeps that list to itself).
bool carriesUpload (const juce::URL& url);

// The value of the URL's first field of that name; empty when it has none.
juce::String firstParameter (const juce::URL& url, const juce::String& name);

// The URL of a link given as text from outside (a reply, a stored row). juce::URL decodes the
// escapes of a link's fields and anchor into text unchecked, so a link whose escapes do not
// decode, with the rest of it, to strict UTF-8 (no zero byte) gives an empty URL instead.
juce::URL urlFromText (const juce::String& text);
bool hasDecodableEscapes (const juce::String& text);
