#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace plovix::test
{

// A small HTTP/1.1 server on 127.0.0.1 and a free port, for the web client's tests and for trying
// the client by hand (tools/test_server). Every connection gets its own thread and is closed after
// one reply. Requests are recorded once their body has arrived, before the reply is made.
class TestWebServer
{
public:
    using Fields = std::vector<std::pair<juce::String, juce::String>>;

    struct Part
    {
        juce::String name, fileName, contentType;
        juce::MemoryBlock data;
    };

    struct Request
    {
        juce::String method;
        juce::String path; // without the leading "/" and the query, still escaped
        Fields query;      // the address's fields, in order
        Fields form;       // url-encoded body fields, or the multipart parts without a file name, in order
        std::vector<Part> parts;
        juce::StringPairArray headers;
        juce::MemoryBlock body;

        // The value of the first query or form field of that name; empty if none.
        juce::String field (const juce::String& name) const;
        bool hasField (const juce::String& name) const;
        // Names of the form fields (or query fields for a request without a body), in order.
        juce::StringArray fieldNames() const;
        // Form field and part names in the order they were sent.
        juce::StringArray partNames() const;
    };

    struct Reply
    {
        int status = 200;
        juce::String contentType { "application/json" };
        juce::MemoryBlock body;
        int delayMs = 0;            // before anything is sent
        bool holdBeforeReply = false; // wait for releaseHeld() before anything is sent
        int bytesBeforeHold = -1;     // >= 0: send the headers and this many body bytes, then wait for releaseHeld()
        juce::int64 declaredLength = -1; // Content-Length to announce instead of the body's (a partial reply)
        bool omitLength = false;      // no Content-Length: the body ends when the connection closes
        juce::String location {};     // a Location header (for redirects)
        // A body made up as it is sent, in place of `body`: this many bytes of `filler`, repeated.
        // Negative: the body never ends (and no length is announced).
        juce::int64 generatedBytes = 0;
        juce::MemoryBlock filler { "0123456789abcdef", 16 };
        // Above 0: the body goes out trickleBytes at a time, one such piece every trickleIntervalMs.
        int trickleIntervalMs = 0;
        int trickleBytes = 1;
    };

    // Listens on the given loopback address ("127.0.0.2" is another host on the same machine).
    explicit TestWebServer (const char* loopbackAddress = "127.0.0.1");
    ~TestWebServer();

    int getPort() const { return port; }
    // A loopback port this process keeps bound without listening: connecting is refused, and no
    // other process (tests run side by side) can start a server on it meanwhile.
    static int getRefusingPort();
    // "http://127.0.0.1:<port>/" (with the address listened on)
    juce::String getBaseAddress() const;
    // The bytes of reply bodies sent so far.
    juce::int64 getBodyBytesSent() const { return bodyBytesSent.load(); }

    // Replies for a path (without the leading "/", without query). Unknown paths get 404.
    void setReply (const juce::String& path, const Reply& reply);
    void setJson (const juce::String& path, const juce::String& json, int status = 200);
    void setFile (const juce::String& path, const juce::MemoryBlock& data, int status = 200);
    // Answers paths that have no reply of their own.
    void setFallback (std::function<Reply (const Request&)> fallback);
    // Called with every request as it is recorded.
    void setRequestObserver (std::function<void (const Request&)> observer);

    std::vector<Request> getRequests() const;
    std::vector<Request> getRequests (const juce::String& path) const;
    int getNumRequests() const;
    int getNumRequests (const juce::String& path) const;
    void clearRequests();

    // Waits until that many requests in all (or to the path) have been recorded.
    bool waitForRequests (int count, int timeoutMs = 60000) const;
    bool waitForRequests (const juce::String& path, int count, int timeoutMs = 60000) const;

    // Connections that wait in a hold right now.
    int getNumHeld() const;
    bool waitForHeld (int count, int timeoutMs = 60000) const;
    // Lets every waiting and future hold go on (until clearRelease()).
    void releaseHeld();
    void clearRelease();

    // Closes the listening socket: new connections are refused from then on.
    void stop();

private:
    void acceptLoop();
    void serve (int socket);
    Reply replyFor (const Request& request);
    bool waitForRelease();

    bool sendBody (int socket, const Reply& reply);
    bool sendPaced (int socket, const char* data, size_t size, int intervalMs, int pieceBytes);

    const juce::String address;
    int listener = -1;
    int port = 0;
    std::atomic<juce::int64> bodyBytesSent { 0 };
    std::atomic<bool> stopping { false };
    std::thread acceptThread;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Request> requests;
    std::map<juce::String, Reply> replies;
    std::function<Reply (const Request&)> fallback;
    std::function<void (const Request&)> observer;
    std::vector<std::thread> connections;
    int held = 0;
    bool released = false;
};

} // namespace plovix::test
