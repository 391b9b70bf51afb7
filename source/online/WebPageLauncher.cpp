#include "online/WebPageLauncher.h"

#include "online/OnlineSettings.h"

namespace
{
juce::CriticalSection openerLock;
std::function<bool (const juce::URL&)> customOpener;

bool open (const juce::String& address)
{
    if (! WebPageLauncher::isAllowed (address))
        return false;

    std::function<bool (const juce::URL&)> opener;
    {
        const juce::ScopedLock sl (openerLock);
        opener = customOpener;
    }
    const juce::URL url (address);
    return opener ? opener (url) : url.launchInDefaultBrowser();
}
} // namespace

bool WebPageLauncher::isAllowed (const juce::String& address)
{
    // The Linux launcher hands the address to a shell inside double quotes.
    if (! address.startsWithIgnoreCase ("https://") || address.containsAnyOf ("\r\n\t \"'`$<>\\"))
        return false;

    const auto settings = OnlineSettings::get();
    for (const auto& base : { settings.webSiteAddress, settings.apiBaseAddress })
        if (base.startsWithIgnoreCase ("https://") && address.startsWith (base))
            return true;
    return false;
}

bool WebPageLauncher::openWebSitePage (const juce::String& path)
{
    const auto base = OnlineSettings::get().webSiteAddress;
    return base.isNotEmpty() && open (base + path);
}

bool WebPageLauncher::openServicePage (const juce::String& path)
{
    const auto base = OnlineSettings::get().apiBaseAddress;
    return base.isNotEmpty() && open (base + path);
}

void WebPageLauncher::setOpener (std::function<bool (const juce::URL&)> opener)
{
    const juce::ScopedLock sl (openerLock);
    customOpener = std::move (opener);
}
