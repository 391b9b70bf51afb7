/*
 * Serves canned HTTP replies on the loopback interface and records what clients send. One thread
 * accepts connections and gives each a thread of its own, where serve reads one request, records
 * it, picks a reply, sends it and closes. The mutex guards the replies, callbacks, recorded
 * requests, connection threads and hold state; the condition variable wakes those waiting for
 * requests or for a release. Socket waits run in short slices so that they notice stopping.
 */
#include "support/TestWebServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace plovix::test
{
namespace
{
// The longest single wait on a socket before the stopping flag is looked at again. The timeouts
// below are counted in these steps.
constexpr int pollSliceMs = 20;
// Compared before each further read, so the buffer can pass it by one read of up to 8192 bytes.
constexpr size_t maxHeaderBytes = 64 * 1024;

// Splits before it unescapes, so an escaped ampersand stays inside its value. Order and duplicates
// are kept, and "a=1&b" gives a with 1 and b with an empty value.
TestWebServer::Fields parseFields (const juce::String& text)
{
    TestWebServer::Fields fields;
    for (const auto& pair : juce::StringArray::fromTokens (text, "&", ""))
    {
        if (pair.isEmpty())
            continue;
        fields.emplace_back (juce::URL::removeEscapeChars (pair.upToFirstOccurrenceOf ("=", false, false)),
                             juce::URL::removeEscapeChars (pair.fromFirstOccurrenceOf ("=", false, false)));
    }
    return fields;
}

// Reads one attribute of a header line: a quoted value up to the next quote, an unquoted one up to
// the semicolon. Empty when the attribute is missing.
juce::String headerAttribute (const juce::String& header, const juce::String& name)
{
    const auto key = name + "=";
    const auto start = header.indexOfIgnoreCase (key);
    if (start < 0)
        return {};
    auto rest = header.substring (start + key.length());
    if (rest.startsWithChar ('"'))
        return rest.substring (1).upToFirstOccurrenceOf ("\"", false, false);
    return rest.upToFirstOccurrenceOf (";", false, false).trim();
}

// Compares raw bytes, so it also works on binary bodies with zero bytes in them. Returns the
// offset from the start of the block, not from the search position, or -1.
ssize_t findBytes (const juce::MemoryBlock& block, const juce::String& pattern, size_t from)
{
    const auto* data = static_cast<const char*> (block.getData());
    const auto* text = pattern.toRawUTF8();
    const auto length = (size_t) pattern.getNumBytesAsUTF8();
    for (size_t i = from; i + length <= block.getSize(); ++i)
        if (std::memcmp (data + i, text, length) == 0)
            return (ssize_t) i;
    return -1;
}

// Walks from delimiter to delimiter. A part whose headers or closing delimiter are missing ends
// the walk, and the parts before it are kept.
std::vector<TestWebServer::Part> parseMultipart (const juce::MemoryBlock& body, const juce::String& boundary)
{
    std::vector<TestWebServer::Part> parts;
    const auto delimiter = "--" + boundary;
    auto pos = findBytes (body, delimiter, 0);
    const auto* data = static_cast<const char*> (body.getData());

    while (pos >= 0)
    {
        auto start = (size_t) pos + (size_t) delimiter.getNumBytesAsUTF8();
        // Two dashes after the delimiter mark the end of the whole body.
        if (start + 2 <= body.getSize() && data[start] == '-' && data[start + 1] == '-')
            break;
        start += 2; // CR LF

        const auto headerEnd = findBytes (body, "\r\n\r\n", start);
        if (headerEnd < 0)
            break;
        // The line break before a delimiter belongs to the delimiter. Searching for both together
        // keeps it out of the part's data.
        const auto next = findBytes (body, "\r\n" + delimiter, (size_t) headerEnd + 4);
        if (next < 0)
            break;

        const juce::String headers (data + start, (size_t) headerEnd - start);
        TestWebServer::Part part;
        for (const auto& line : juce::StringArray::fromLines (headers))
        {
            if (line.startsWithIgnoreCase ("Content-Disposition:"))
            {
                part.name = headerAttribute (line, "name");
                part.fileName = headerAttribute (line, "filename");
            }
            else if (line.startsWithIgnoreCase ("Content-Type:"))
            {
                part.contentType = line.fromFirstOccurrenceOf (":", false, false).trim();
            }
        }
        // With the header end at 50 and the next delimiter's line break at 64, the data is the 10
        // bytes from 54 on.
        part.data.append (data + headerEnd + 4, (size_t) (next - headerEnd - 4));
        parts.push_back (std::move (part));
        // Steps over the line break, so the position is again at the dashes, as the start of the
        // loop expects.
        pos = next + 2;
    }
    return parts;
}

// Repeats because send may take only part of the data. A peer that has gone away gives false
// instead of a SIGPIPE.
bool sendAll (int socket, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto sent = ::send (socket, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= (size_t) sent;
    }
    return true;
}

juce::String reasonFor (int status)
{
    switch (status)
    {
        case 100: return "Continue";
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}
} // namespace

//==============================================================================
juce::String TestWebServer::Request::field (const juce::String& name) const
{
    // Form fields win over query fields, and the first of several equal names counts. The parts
    // come last and matter for uploaded files, since serve has already copied the parts without a
    // file name into the form.
    for (const auto* fields : { &form, &query })
        for (const auto& [key, value] : *fields)
            if (key == name)
                return value;
    for (const auto& part : parts)
        if (part.name == name)
            return part.data.toString();
    return {};
}

// Tells a field sent empty from one not sent, which field() cannot.
bool TestWebServer::Request::hasField (const juce::String& name) const
{
    for (const auto* fields : { &form, &query })
        for (const auto& entry : *fields)
            if (entry.first == name)
                return true;
    for (const auto& part : parts)
        if (part.name == name)
            return true;
    return false;
}

juce::StringArray TestWebServer::Request::fieldNames() const
{
    juce::StringArray names;
    // The query's names are used only when the request had neither form fields nor parts.
    for (const auto& entry : (form.empty() && parts.empty() ? query : form))
        names.add (entry.first);
    return names;
}

juce::StringArray TestWebServer::Request::partNames() const
{
    juce::StringArray names;
    for (const auto& part : parts)
        names.add (part.name);
    return names;
}

//==============================================================================
TestWebServer::TestWebServer (const char* loopbackAddress)
    : address (loopbackAddress)
{
    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    jassert (listener >= 0);

    int yes = 1;
    ::setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    sockaddr_in bound {};
    bound.sin_family = AF_INET;
    bound.sin_port = 0; // a free port
    // Only ever the loopback interface.
    if (::inet_pton (AF_INET, loopbackAddress, &bound.sin_addr) != 1 || (ntohl (bound.sin_addr.s_addr) >> 24) != 127)
        bound.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    if (::bind (listener, reinterpret_cast<sockaddr*> (&bound), sizeof (bound)) != 0 || ::listen (listener, 64) != 0)
    {
        jassertfalse;
        return;
    }

    // Asks which port the system chose, since the socket was bound to port 0.
    socklen_t length = sizeof (bound);
    ::getsockname (listener, reinterpret_cast<sockaddr*> (&bound), &length);
    port = ntohs (bound.sin_port);

    // Started last, when the listener is already listening. After a failed bind there is no
    // thread, hence the joinable check in the destructor.
    acceptThread = std::thread ([this] { acceptLoop(); });
}

TestWebServer::~TestWebServer()
{
    // The accept thread is joined first, so that no connection can be added after the list is
    // taken.
    stop();
    if (acceptThread.joinable())
        acceptThread.join();

    std::vector<std::thread> running;
    {
        std::lock_guard<std::mutex> lock (mutex);
        // Taken out under the lock but joined without it, because the connection threads need the
        // mutex to finish.
        running.swap (connections);
    }
    // stop() sets the flag without the mutex, so a thread about to sleep in waitForRelease could
    // miss its wake-up. The mutex has been taken since then, so this second one reaches it.
    changed.notify_all();
    for (auto& t : running)
        t.join();
}

// Only asks the threads to end and returns at once; the destructor waits for them.
void TestWebServer::stop()
{
    stopping = true;
    changed.notify_all();
}

int TestWebServer::getRefusingPort()
{
    // The socket is bound but never listens, so connections to its port are refused, and staying
    // open it keeps the port from being given to others. 0 when no port could be bound.
    static const int refusingPort = []
    {
        const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        if (fd < 0 || ::bind (fd, reinterpret_cast<sockaddr*> (&address), length) != 0
            || ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
            return 0;
        return (int) ntohs (address.sin_port); // the socket stays open until the process ends
    }();
    return refusingPort;
}

juce::String TestWebServer::getBaseAddress() const
{
    return "http://" + address + ":" + juce::String (port) + "/";
}

// The path is the key without leading slash or query: a request for "/api/list?x=1" looks up
// "api/list". A second call for the same path replaces the reply.
void TestWebServer::setReply (const juce::String& path, const Reply& reply)
{
    std::lock_guard<std::mutex> lock (mutex);
    replies[path] = reply;
}

void TestWebServer::setJson (const juce::String& path, const juce::String& json, int status)
{
    Reply reply;
    reply.status = status;
    reply.body.append (json.toRawUTF8(), json.getNumBytesAsUTF8());
    setReply (path, reply);
}

void TestWebServer::setFile (const juce::String& path, const juce::MemoryBlock& data, int status)
{
    Reply reply;
    reply.status = status;
    reply.contentType = "application/octet-stream";
    reply.body = data;
    setReply (path, reply);
}

// Asked on the connection's thread for paths without a set reply, with the mutex free, so it may
// call this server's methods.
void TestWebServer::setFallback (std::function<Reply (const Request&)> newFallback)
{
    std::lock_guard<std::mutex> lock (mutex);
    fallback = std::move (newFallback);
}

// Called on the connection's thread once the request is recorded and before its reply is looked
// up, so it can still set the reply to that same request.
void TestWebServer::setRequestObserver (std::function<void (const Request&)> newObserver)
{
    std::lock_guard<std::mutex> lock (mutex);
    observer = std::move (newObserver);
}

std::vector<TestWebServer::Request> TestWebServer::getRequests() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return requests;
}

std::vector<TestWebServer::Request> TestWebServer::getRequests (const juce::String& path) const
{
    std::vector<Request> matching;
    // getRequests() hands out a copy, so moving the elements leaves the recorded ones intact.
    for (auto& request : getRequests())
        if (request.path == path)
            matching.push_back (std::move (request));
    return matching;
}

int TestWebServer::getNumRequests() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return (int) requests.size();
}

int TestWebServer::getNumRequests (const juce::String& path) const
{
    return (int) getRequests (path).size();
}

void TestWebServer::clearRequests()
{
    std::lock_guard<std::mutex> lock (mutex);
    requests.clear();
}

// Returns at once when enough requests are already recorded. A request counts from when its body
// is fully read, so its reply may not have been sent yet.
bool TestWebServer::waitForRequests (int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock (mutex);
    return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return (int) requests.size() >= count; });
}

bool TestWebServer::waitForRequests (const juce::String& path, int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock (mutex);
    return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&]
                             {
                                 int n = 0;
                                 for (const auto& r : requests)
                                     n += r.path == path ? 1 : 0;
                                 return n >= count;
                             });
}

int TestWebServer::getNumHeld() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return held;
}

bool TestWebServer::waitForHeld (int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock (mutex);
    return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return held >= count; });
}

void TestWebServer::releaseHeld()
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        // Stays set until clearRelease(), so replies that reach their hold later pass straight
        // through.
        released = true;
    }
    changed.notify_all();
}

// Wait until getNumHeld() is 0 before calling this: a held thread that has not woken yet would
// find the flag cleared and go on waiting.
void TestWebServer::clearRelease()
{
    std::lock_guard<std::mutex> lock (mutex);
    released = false;
}

// Blocks a reply until the test releases it. False means that the server is stopping and the
// connection should be dropped.
bool TestWebServer::waitForRelease()
{
    std::unique_lock<std::mutex> lock (mutex);
    ++held;
    // Lets waitForHeld() see the new count before this thread goes to sleep.
    changed.notify_all();
    changed.wait (lock, [this] { return released || stopping.load(); });
    --held;
    changed.notify_all();
    return ! stopping;
}

//==============================================================================
void TestWebServer::acceptLoop()
{
    while (! stopping)
    {
        pollfd pfd { listener, POLLIN, 0 };
        if (::poll (&pfd, 1, pollSliceMs) <= 0)
            continue;

        const int socket = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;

        // Finished threads also stay in the list until the destructor joins them.
        std::lock_guard<std::mutex> lock (mutex);
        connections.emplace_back ([this, socket] { serve (socket); });
    }
    ::close (listener);
}

// A reply set for the path comes first, then the fallback, then a plain 404. The fallback is
// copied out and called after the lock is gone, or it would deadlock on calling back into the
// server.
TestWebServer::Reply TestWebServer::replyFor (const Request& request)
{
    std::function<Reply (const Request&)> fallbackCopy;
    {
        std::lock_guard<std::mutex> lock (mutex);
        if (auto found = replies.find (request.path); found != replies.end())
            return found->second;
        fallbackCopy = fallback;
    }
    if (fallbackCopy)
        return fallbackCopy (request);

    Reply notFound;
    notFound.status = 404;
    notFound.contentType = "text/plain";
    notFound.body.append ("not found", 9);
    return notFound;
}

// Handles a single request per connection. Every way out goes through finish, which closes the
// socket exactly once.
void TestWebServer::serve (int socket)
{
    juce::MemoryBlock received;
    char buffer[8192];

    // Reads more bytes; false when the peer closed, the server stops or nothing came for a while.
    auto readMore = [&]
    {
        // Gives up after about ten seconds without data. The count starts anew with each call, so
        // a slow client that keeps sending is not cut off.
        for (int waited = 0; ! stopping && waited < 10000; waited += pollSliceMs)
        {
            pollfd pfd { socket, POLLIN, 0 };
            if (::poll (&pfd, 1, pollSliceMs) <= 0)
                continue;
            const auto n = ::recv (socket, buffer, sizeof (buffer), 0);
            if (n <= 0)
                return false;
            received.append (buffer, (size_t) n);
            return true;
        }
        return false;
    };

    auto finish = [&] { ::shutdown (socket, SHUT_RDWR); ::close (socket); };

    ssize_t headerEnd = -1;
    while ((headerEnd = findBytes (received, "\r\n\r\n", 0)) < 0)
        if (received.getSize() > maxHeaderBytes || ! readMore())
            return finish();

    const juce::String head (static_cast<const char*> (received.getData()), (size_t) headerEnd);
    const auto lines = juce::StringArray::fromLines (head);

    Request request;
    const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", "");
    request.method = requestLine[0];
    // "/a/b?x=1" gives the path "a/b" and the query field x with the value 1.
    const auto target = requestLine[1].fromFirstOccurrenceOf ("/", false, false);
    request.path = target.upToFirstOccurrenceOf ("?", false, false);
    request.query = parseFields (target.fromFirstOccurrenceOf ("?", false, false));
    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].containsChar (':'))
            request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim(),
                                 lines[i].fromFirstOccurrenceOf (":", false, false).trim());

    // A client that sent this header may hold its body back until it gets the interim answer, and
    // reading on without it would stall.
    if (request.headers["Expect"].equalsIgnoreCase ("100-continue"))
    {
        const juce::String cont ("HTTP/1.1 100 Continue\r\n\r\n");
        sendAll (socket, cont.toRawUTF8(), (size_t) cont.length());
    }

    juce::MemoryBlock rest;
    // The read that completed the header may already hold the start of the body. From here on,
    // offsets into the received bytes count from the body's first byte.
    rest.append (static_cast<const char*> (received.getData()) + headerEnd + 4, received.getSize() - (size_t) headerEnd - 4);
    received = rest;

    if (request.headers["Transfer-Encoding"].equalsIgnoreCase ("chunked"))
    {
        size_t pos = 0;
        for (;;)
        {
            ssize_t lineEnd;
            while ((lineEnd = findBytes (received, "\r\n", pos)) < 0)
                if (! readMore())
                    return finish();
            const juce::String sizeText (static_cast<const char*> (received.getData()) + pos, (size_t) lineEnd - pos);
            const auto size = (size_t) sizeText.getHexValue64();
            const auto start = (size_t) lineEnd + 2;
            // Waits for the chunk and the line break after it. For a chunk "4" with "abcd", the
            // size line ends at 1, the data starts at 3 and the next size line at 9.
            while (received.getSize() < start + size + 2)
                if (! readMore())
                    return finish();
            if (size == 0)
                break;
            request.body.append (static_cast<const char*> (received.getData()) + start, size);
            pos = start + size + 2;
        }
    }
    else
    {
        // Without the header the length is 0 and the body stays empty. Bytes beyond the stated
        // length are ignored.
        const auto length = (size_t) request.headers["Content-Length"].getLargeIntValue();
        while (received.getSize() < length)
            if (! readMore())
                return finish();
        request.body.append (received.getData(), length);
    }

    const auto contentType = request.headers["Content-Type"];
    if (contentType.startsWithIgnoreCase ("multipart/form-data"))
    {
        request.parts = parseMultipart (request.body, headerAttribute (contentType, "boundary"));
        // Plain multipart fields also become form fields, so a test reads them the same way in
        // either encoding. Uploaded files stay in the parts only.
        for (const auto& part : request.parts)
            if (part.fileName.isEmpty())
                request.form.emplace_back (part.name, part.data.toString());
    }
    else if (contentType.startsWithIgnoreCase ("application/x-www-form-urlencoded"))
    {
        request.form = parseFields (request.body.toString());
    }

    std::function<void (const Request&)> observerCopy;
    {
        std::lock_guard<std::mutex> lock (mutex);
        requests.push_back (request);
        observerCopy = observer;
    }
    changed.notify_all();
    if (observerCopy)
        observerCopy (request);

    const auto reply = replyFor (request);

    // Sleeps in slices so that stopping cuts the delay short. The delay is rounded up to whole
    // slices: 50 ms becomes three sleeps of 20.
    for (int waited = 0; waited < reply.delayMs && ! stopping; waited += pollSliceMs)
        std::this_thread::sleep_for (std::chrono::milliseconds (pollSliceMs));
    if (reply.holdBeforeReply && ! waitForRelease())
        return finish();

    const auto bodyLength = reply.generatedBytes != 0 ? reply.generatedBytes : (juce::int64) reply.body.getSize();
    juce::String header;
    header << "HTTP/1.1 " << reply.status << " " << reasonFor (reply.status) << "\r\n"
           << "Content-Type: " << reply.contentType << "\r\n";
    // A declared length wins over the real one, so a reply can promise 100 bytes and send 10. An
    // endless body has a negative length and gets no header; the client then reads until the
    // connection closes.
    if (! reply.omitLength && (bodyLength >= 0 || reply.declaredLength >= 0))
        header << "Content-Length: " << (reply.declaredLength >= 0 ? reply.declaredLength : bodyLength) << "\r\n";
    if (reply.location.isNotEmpty())
        header << "Location: " << reply.location << "\r\n";
    header << "Connection: close\r\n\r\n";

    if (! sendAll (socket, header.toRawUTF8(), (size_t) header.getNumBytesAsUTF8()))
        return finish();

    sendBody (socket, reply);
    finish();
}

// Sends within slices, so a client that stops reading never keeps the server from stopping.
bool TestWebServer::sendPaced (int socket, const char* data, size_t size, int intervalMs, int pieceBytes)
{
    while (size > 0 && ! stopping)
    {
        pollfd pfd { socket, POLLOUT, 0 };
        if (::poll (&pfd, 1, pollSliceMs) <= 0)
            continue;
        if ((pfd.revents & (POLLERR | POLLHUP)) != 0)
            return false;

        // At least one byte per piece, so the loop moves on even with a piece size of 0. Without
        // an interval everything left is offered at once.
        const auto piece = intervalMs > 0 ? juce::jmin (size, (size_t) juce::jmax (1, pieceBytes)) : size;
        // Never blocks: it takes what fits the socket's buffer, and a full buffer leads back to
        // the poll and the stopping check.
        const auto sent = ::send (socket, data, piece, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (sent <= 0)
            return false;
        // Counts what the system accepted for sending, which can be more than the client has read.
        bodyBytesSent += sent;
        data += sent;
        size -= (size_t) sent;
        if (intervalMs > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (intervalMs));
    }
    return size == 0;
}

bool TestWebServer::sendBody (int socket, const Reply& reply)
{
    const auto pace = [&] (const char* data, size_t size) { return sendPaced (socket, data, size, reply.trickleIntervalMs, reply.trickleBytes); };

    if (reply.generatedBytes != 0)
    {
        // The filler repeated in blocks: huge or endless bodies cost the server no memory.
        juce::MemoryBlock block;
        // Whole fillers are appended, so the block can pass 65536: a 3-byte filler gives 65538,
        // and repeated blocks continue the pattern unbroken. The filler must not be empty, or the
        // loop would not end.
        while (block.getSize() < 65536)
            block.append (reply.filler.getData(), reply.filler.getSize());
        // A negative count is never reduced, so the body goes on until the client leaves or the
        // server stops. With a block of 65536, a count of 100000 is sent as 65536 and then 34464.
        for (juce::int64 left = reply.generatedBytes; left != 0 && ! stopping;)
        {
            const auto size = left < 0 ? block.getSize() : (size_t) juce::jmin ((juce::int64) block.getSize(), left);
            if (! pace (static_cast<const char*> (block.getData()), size))
                return false;
            if (left > 0)
                left -= (juce::int64) size;
        }
        return true;
    }

    const auto* body = static_cast<const char*> (reply.body.getData());
    auto bodySize = reply.body.getSize();
    // Sends the first bytes, then holds the rest until the release. 0 holds right after the
    // headers, a value past the end holds after the whole body, and a negative one does not hold.
    if (reply.bytesBeforeHold >= 0)
    {
        const auto first = juce::jmin (bodySize, (size_t) reply.bytesBeforeHold);
        if (! pace (body, first) || ! waitForRelease())
            return false;
        body += first;
        bodySize -= first;
    }
    return pace (body, bodySize);
}

} // namespace plovix::test
