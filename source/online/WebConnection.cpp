#include "online/WebConnection.h"

#include "online/OnlineSettings.h"

namespace
{
thread_local WebConnection* threadConnection = nullptr;

std::unique_ptr<juce::WebInputStream> makeStream (const juce::URL& url, const WebRequestOptions& options)
{
    if (! OnlineSettings::isSecureOrLoopback (url))
        return nullptr;

    auto stream = std::make_unique<juce::WebInputStream> (url, options.post);
    stream->withConnectionTimeout (options.timeoutMs).withNumRedirectsToFollow (5);
    if (options.extraHeaders.isNotEmpty())
        stream->withExtraHeaders (options.extraHeaders);
    if (options.command.isNotEmpty())
        stream->withCustomRequestCommand (options.command);
    return stream;
}
} // namespace

std::unique_ptr<juce::WebInputStream> WebConnection::open (const juce::URL& url, const WebRequestOptions& options)
{
    auto stream = makeStream (url, options);
    if (stream == nullptr || ! attach (stream.get()))
        return nullptr;

    // A status means the server answered; a body cut short is the reader's to notice.
    const bool connected = stream->connect (nullptr) && stream->getStatusCode() > 0;
    const bool wasCancelled = ! attach (nullptr);
    if (! connected || wasCancelled)
        return nullptr;
    return stream;
}

WebResult WebConnection::read (const juce::URL& url, const WebRequestOptions& options)
{
    auto stream = makeStream (url, options);
    if (stream == nullptr || ! attach (stream.get()))
        return {};

    WebResult result;
    if (stream->connect (nullptr) && stream->getStatusCode() > 0)
    {
        result.opened = true;
        result.status = stream->getStatusCode();
        result.text = stream->readEntireStreamAsString();
    }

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
