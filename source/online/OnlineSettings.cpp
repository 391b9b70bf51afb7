#include "online/OnlineSettings.h"

#include "frame/SharedGlobals.h"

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

    if (object->hasProperty ("apiBaseAddress"))
        s.apiBaseAddress = object->getProperty ("apiBaseAddress").toString();
    if (object->hasProperty ("webSiteAddress"))
        s.webSiteAddress = object->getProperty ("webSiteAddress").toString();
    if (const auto* staff = object->getProperty ("staffEmails").getArray())
    {
        s.staffEmails.clear();
        for (const auto& email : *staff)
            if (email.isString())
                s.staffEmails.add (email.toString());
    }
    return s;
}

bool OnlineSettings::isSecureOrLoopback (const juce::URL& url)
{
    const auto text = url.toString (false);
    const auto scheme = text.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    const auto authority = text.fromFirstOccurrenceOf ("://", false, false).initialSectionNotContaining ("/?#\\");
    if (authority.isEmpty() || authority.containsChar ('@'))
        return false;
    if (scheme == "https")
        return true;
    if (scheme != "http")
        return false;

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

juce::String getProductDisplayName()
{
    return ProductIdentity::displayName();
}
