/*
 * Keeps one process-wide copy of the online settings behind a lock and decides which URLs count as
 * the service's, the web site's or downloadable content. Values enter through set or, failing
 * that, through the overrides file on the first get, and both routes pass through checked, which
 * blanks an unacceptable address. The URL tests take a fresh copy from get, require https or
 * loopback http, and then compare hosts as hostOf cuts them out.
 */
#include "online/OnlineSettings.h"

#include "platform/SharedGlobals.h"

namespace
{
struct SettingsHolder
{
    juce::CriticalSection lock;
    OnlineSettings settings;
    bool initialised = false;
};

SettingsHolder& holder()
{
    static SettingsHolder h;
    return h;
}

juce::String acceptedAddress (const juce::String& address)
{
    if (address.isEmpty())
        return {};
    if (! address.endsWithChar ('/') || ! OnlineSettings::isSecureOrLoopback (juce::URL (address)))
    {
        DBG ("Online address refused: " << address);
        return {};
    }
    return address;
}

// The host of an address, lower case, with its port; empty for one with user information.
juce::String hostOf (const juce::String& address)
{
    const auto authority = address.fromFirstOccurrenceOf ("://", false, false).initialSectionNotContaining ("/?#\\");
    if (authority.containsChar ('@'))
        return {};
    return authority.toLowerCase();
}

juce::StringArray textsOf (const juce::var& array)
{
    juce::StringArray texts;
    if (const auto* items = array.getArray())
        for (const auto& item : *items)
            if (item.isString())
                texts.add (item.toString());
    return texts;
}

OnlineSettings checked (OnlineSettings s)
{
    s.apiBaseAddress = acceptedAddress (s.apiBaseAddress);
    s.webSiteAddress = acceptedAddress (s.webSiteAddress);
    return s;
}
} // namespace

OnlineSettings OnlineSettings::get()
{
    auto& h = holder();
    {
        const juce::ScopedLock sl (h.lock);
        if (h.initialised)
            return h.settings;
    }
    // Read outside the lock; the first of two racing readers wins.
    const auto fromFile = checked (readOverrides (getOverridesFile()));
    // The lock was released during the file read, so set or another reader may have stored
    // settings meanwhile; those stay and this reading is dropped.
    const juce::ScopedLock sl (h.lock);
    if (! h.initialised)
    {
        h.settings = fromFile;
        h.initialised = true;
    }
    return h.settings;
}

void OnlineSettings::set (const OnlineSettings& settings)
{
    const auto accepted = checked (settings);
    auto& h = holder();
    const juce::ScopedLock sl (h.lock);
    h.settings = accepted;
    h.initialised = true;
}

juce::File OnlineSettings::getOverridesFile()
{
    return settingsFolder.getChildFile ("online.json");
}

OnlineSettings OnlineSettings::readOverrides (const juce::File& file)
{
    OnlineSettings s;
    if (! file.existsAsFile())
        return s;

    const auto json = juce::JSON::parse (file.loadFileAsString());
    auto* object = json.getDynamicObject();
    if (object == nullptr)
        return s;

    // A key that is present replaces the default even when its text is empty.
    if (object->hasProperty ("apiBaseAddress"))
        s.apiBaseAddress = object->getProperty ("apiBaseAddress").toString();
    if (object->hasProperty ("webSiteAddress"))
        s.webSiteAddress = object->getProperty ("webSiteAddress").toString();
    // An array replaces the default list as a whole, so an empty one leaves no entries; a value of
    // another type keeps the default.
    if (object->getProperty ("staffEmails").isArray())
        s.staffEmails = textsOf (object->getProperty ("staffEmails"));
    if (object->getProperty ("contentHosts").isArray())
        s.contentHosts = textsOf (object->getProperty ("contentHosts"));
    return s;
}

bool OnlineSettings::isSecureOrLoopback (const juce::URL& url)
{
    const auto text = url.toString (false);
    const auto scheme = text.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    const auto authority = hostOf (text);
    if (authority.isEmpty())
        return false;
    if (scheme == "https")
        return true;
    if (scheme != "http")
        return false;

    // An IPv6 host has colons of its own, so it is cut after its bracket: "[::1]:8080" gives
    // "[::1]", while "localhost:8080" gives "localhost".
    const auto host = authority.startsWithChar ('[') ? authority.upToFirstOccurrenceOf ("]", true, false)
                                                     : authority.upToFirstOccurrenceOf (":", false, false);
    if (host.equalsIgnoreCase ("localhost") || host == "[::1]")
        return true;

    const auto parts = juce::StringArray::fromTokens (host, ".", "");
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (const auto& part : parts)
        if (part.isEmpty() || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;
    return true;
}

bool OnlineSettings::isContentAddress (const juce::URL& url)
{
    if (! isSecureOrLoopback (url))
        return false;

    const auto settings = get();
    const auto host = hostOf (url.toString (false));
    if (settings.apiBaseAddress.isNotEmpty() && host == hostOf (settings.apiBaseAddress))
        return true;
    // An entry without a port admits every port of its host: "cdn.example" matches
    // "cdn.example:8443". An entry with a port matches that port alone, and empty entries match
    // nothing.
    for (const auto& allowed : settings.contentHosts)
        if (allowed.isNotEmpty() && (host == allowed.toLowerCase() || host.upToLastOccurrenceOf (":", false, false) == allowed.toLowerCase()))
            return true;
    return false;
}

bool OnlineSettings::isServiceAddress (const juce::URL& url)
{
    const auto base = get().apiBaseAddress;
    return base.isNotEmpty() && isSecureOrLoopback (url) && hostOf (url.toString (false)) == hostOf (base);
}

bool OnlineSettings::isWebSiteAddress (const juce::URL& url)
{
    const auto site = get().webSiteAddress;
    return site.isNotEmpty() && isSecureOrLoopback (url) && hostOf (url.toString (false)) == hostOf (site);
}

juce::String getProductDisplayName()
{
    return ProductIdentity::displayName();
}
