/*
 * Checks an address against fixed rules and hands an accepted one to a replaceable opener or,
 * without one, to a new xdg-open process. The public calls meet in open, which picks the strict
 * check for configured addresses or the looser one for external pages before anything starts. One
 * lock guards both the custom opener and the list of started processes, so calls may come from
 * different threads.
 */
#include "online/WebPageLauncher.h"

#include "online/OnlineSettings.h"
#include "online/WebConnection.h"

namespace
{
juce::CriticalSection openerLock;
std::function<bool (const juce::URL&)> customOpener;

// The browsers started so far; finished ones are reaped on the next start. Let go at shutdown
// (a running browser goes on by itself).
struct LaunchedBrowsers : juce::DeletedAtShutdown
{
    ~LaunchedBrowsers() override
    {
        const juce::ScopedLock sl (openerLock);
        instance = nullptr;
    }

    juce::OwnedArray<juce::ChildProcess> processes;
    static inline LaunchedBrowsers* instance = nullptr;
};

bool startBrowser (const juce::String& address)
{
    const juce::ScopedLock sl (openerLock);
    if (LaunchedBrowsers::instance == nullptr)
        LaunchedBrowsers::instance = new LaunchedBrowsers();
    auto& processes = LaunchedBrowsers::instance->processes;
    // Backwards, since removing an element shifts the ones after it, which have been visited
    // already.
    for (int i = processes.size(); --i >= 0;)
        if (! processes.getUnchecked (i)->isRunning())
            processes.remove (i);

    auto process = std::make_unique<juce::ChildProcess>();
    // Each array element is one argument. With flags 0 no output is captured, so nobody has to
    // read a pipe. On failure the unique_ptr deletes the process object.
    if (! process->start (juce::StringArray { "xdg-open", address }, 0))
        return false;
    processes.add (process.release());
    return true;
}

bool open (const juce::String& address, bool external)
{
    if (! (external ? WebPageLauncher::isAllowedExternal (address) : WebPageLauncher::isAllowed (address)))
        return false;

    std::function<bool (const juce::URL&)> opener;
    {
        // Copied under the lock and called after it is released, so an opener may itself call
        // setOpener or take its time.
        const juce::ScopedLock sl (openerLock);
        opener = customOpener;
    }
    return opener ? opener (urlFromText (address)) : startBrowser (address);
}
} // namespace

bool WebPageLauncher::isAllowedExternal (const juce::String& address)
{
    const auto scheme = address.upToFirstOccurrenceOf (":", false, false).toLowerCase();
    if ((scheme != "http" && scheme != "https") || ! address.substring (scheme.length()).startsWith ("://"))
        return false;
    // Unreserved, reserved and "%" only: no blanks, quotes or control characters.
    if (! address.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/?#[]@!&()*+,;=%"))
        return false;
    return hasDecodableEscapes (address) && juce::URL (address).getDomain().isNotEmpty();
}

bool WebPageLauncher::isAllowed (const juce::String& address)
{
    if (! address.startsWithIgnoreCase ("https://") || address.containsAnyOf ("\r\n\t \"'`$<>\\") || ! hasDecodableEscapes (address))
        return false;

    const auto settings = OnlineSettings::get();
    // The https test on the base also rules out an unset address: every string starts with an
    // empty one, so it would otherwise accept any page.
    for (const auto& base : { settings.webSiteAddress, settings.apiBaseAddress })
        if (base.startsWithIgnoreCase ("https://") && address.startsWith (base))
            return true;
    return false;
}

bool WebPageLauncher::openWebSitePage (const juce::String& path)
{
    const auto base = OnlineSettings::get().webSiteAddress;
    return base.isNotEmpty() && open (base + path, false);
}

bool WebPageLauncher::openServicePage (const juce::String& path)
{
    const auto base = OnlineSettings::get().apiBaseAddress;
    return base.isNotEmpty() && open (base + path, false);
}

bool WebPageLauncher::openExternalPage (const juce::String& address)
{
    return open (address, true);
}

void WebPageLauncher::setOpener (std::function<bool (const juce::URL&)> opener)
{
    const juce::ScopedLock sl (openerLock);
    customOpener = std::move (opener);
}
