#include "online/WebConnection.h"

#include "frame/InputGate.h"
#include "online/OnlineSettings.h"

#include <optional>

namespace
{
thread_local WebConnection* threadConnection = nullptr;

// Redirects are followed here rather than by the connection, so that every address on the way
// passes the same check as the first.
constexpr int maxRedirects = 5;

std::unique_ptr<juce::WebInputStream> makeStream (const juce::URL& url, const WebRequestOptions& options)
{
    if (! OnlineSettings::isSecureOrLoopback (url))
        return nullptr;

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

// Connects, following redirects to allowed addresses; the stream of the last reply, null when
// refused, not connected or cancelled.
template <class Attach>
std::unique_ptr<juce::WebInputStream> connect (const juce::URL& url, WebRequestOptions options, Attach&& attach)
{
    auto address = url;
    for (int hop = 0;; ++hop)
    {
        auto stream = makeStream (address, options);
        if (stream == nullptr || ! attach (stream.get()))
            return nullptr;

        // A status means the server answered; a body cut short is the reader's to notice.
        const bool connected = stream->connect (nullptr) && stream->getStatusCode() > 0;
        if (! attach (nullptr) || ! connected)
            return nullptr;

        const auto next = hop < maxRedirects ? redirectTarget (address, *stream, options.post) : std::nullopt;
        if (! next.has_value() || ! OnlineSettings::isSecureOrLoopback (*next))
            return stream;

        // As browsers do: after a redirect other than 307 or 308, the request is a plain GET.
        if (stream->getStatusCode() != 307 && stream->getStatusCode() != 308)
        {
            options.post = false;
            options.command.clear();
        }
        address = *next;
    }
}
} // namespace

std::unique_ptr<juce::WebInputStream> WebConnection::open (const juce::URL& url, const WebRequestOptions& options)
{
    return connect (url, options, [this] (juce::WebInputStream* s) { return attach (s); });
}

WebResult WebConnection::read (const juce::URL& url, const WebRequestOptions& options)
{
    // Attached while it reads, so that a cancel aborts the read as well.
    auto stream = connect (url, options, [this] (juce::WebInputStream* s) { return attach (s); });
    if (stream == nullptr || ! attach (stream.get()))
        return {};

    WebResult result;
    result.opened = true;
    result.status = stream->getStatusCode();
    // A reply is outside bytes: it becomes text only through the gate (strict UTF-8).
    juce::MemoryBlock body;
    stream->readIntoMemoryBlock (body);
    bool isText = false;
    result.text = InputGate::textFromUtf8 (body.getData(), body.getSize(), isText);

    if (! attach (nullptr))
        return {};
    return result;
}

bool WebConnection::attach (juce::WebInputStream* stream)
{
    const juce::ScopedLock sl (lock);
    current = cancelled ? nullptr : stream;
    return ! cancelled;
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
