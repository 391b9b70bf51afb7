#pragma once

#include <JuceHeader.h>

// What one web request gave back.
struct WebResult
{
    bool opened = false; // a connection was made and an HTTP status came back
    int status = 0;
    juce::String text;   // the whole body; empty when nothing opened
};

struct WebRequestOptions
{
    // Most requests give only a timeout and the method, the rest keep their defaults.
    WebRequestOptions (int timeout = 5000, bool usePost = true) : timeoutMs (timeout), post (usePost) {}

    int timeoutMs = 5000;
    // true: POST with the fields as a form (multipart when a file is attached); false: GET with
    // the fields in the address.
    bool post = true;
    // Replaces the HTTP command, e.g. a POST whose fields stay in the address.
    juce::String command;
    juce::String extraHeaders;
};

// One connection at a time that another thread may abort. Only https addresses, or http ones to
// the loopback interface, are ever opened; TLS certificates are always verified.
class WebConnection
{
public:
    // Opens the address and reads the whole reply; an empty result when the address is refused,
    // nothing opens or the connection was cancelled.
    WebResult read (const juce::URL& url, const WebRequestOptions& options);

    // Opens and connects; the caller owns the stream, which is no longer cancelled through this
    // object. Null when refused, when no connection could be made or when cancelled.
    std::unique_ptr<juce::WebInputStream> open (const juce::URL& url, const WebRequestOptions& options);

    // Any thread: aborts the open connection, and every later one until rearm().
    void cancel();
    void rearm();
    bool isCancelled() const;

private:
    bool attach (juce::WebInputStream* stream);

    mutable juce::CriticalSection lock;
    juce::WebInputStream* current = nullptr;
    bool cancelled = false;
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
