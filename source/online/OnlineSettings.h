#pragma once

#include <JuceHeader.h>

#include "platform/ProductIdentity.h"

#include <atomic>

// The e-mail that means nobody is signed in. ".invalid" can never be a real address.
inline const juce::String placeholderEmail { "guest@quillmoor.invalid" };

// False while the last queued web request of any client reached no server; the browser shows
// its offline sign then. Any thread.
inline std::atomic<bool> serviceReachable { true };

// How this product talks to the maker's web service and web site. Both addresses are empty by
// default, and then nothing is ever sent. The plug-in reads overrides once from the file
// settingsFolder / "online.json" (see OnlineSettings::readOverrides); tests call set().
struct OnlineSettings
{
    // The service's base address, ending in "/": every request path is appended to it.
    juce::String apiBaseAddress;
    // The maker's web site, ending in "/": update check and product pages.
    juce::String webSiteAddress;
    // Content addresses holding this text are stored below Downloads/API.
    juce::String mediaMarker { "rirav-eridiz" };
    // Hosts, besides the service's own, whose media links are downloaded.
    juce::StringArray contentHosts;
    // What the service expects as the platform: the "OS" field of news and version lists, and
    // the "os" of the update check. The service only knows the Windows values.
    juce::String platformName { "Windows" };
    juce::String updatePlatform { "winPlug" };
    // Accounts that get the staff tools; compared as whole e-mails, ignoring case.
    juce::StringArray staffEmails { "admin@quillmoorsoftware.com", "support@quillmoorsoftware.com",
                                    "content@quillmoorsoftware.com", "presets@quillmoorsoftware.com",
                                    "dev@quillmoorsoftware.com" };

    // A copy of the settings in force. Any thread. The overrides file is read at the first call
    // unless set() came first.
    static OnlineSettings get();

    // Replaces the settings. Any thread. An address that is not https (loopback http is allowed)
    // or does not end in "/" is refused and left empty, so nothing goes to it.
    static void set (const OnlineSettings& settings);

    // The defaults with the overrides of a JSON object file ("apiBaseAddress", "webSiteAddress",
    // "staffEmails" and "contentHosts" as arrays of texts); a missing or unreadable file changes nothing.
    static OnlineSettings readOverrides (const juce::File& file);
    static juce::File getOverridesFile();

    // True for an https address, or an http one to this machine's loopback interface.
    static bool isSecureOrLoopback (const juce::URL& url);

    // True for a link that may be downloaded as content: https (or loopback http) on the
    // service's host or one of the content hosts. Any thread.
    static bool isContentAddress (const juce::URL& url);

    // True for https (or loopback http) on the service's host, or on the web site's. Any thread.
    static bool isServiceAddress (const juce::URL& url);
    static bool isWebSiteAddress (const juce::URL& url);
};

// The version the web service knows this product by.
inline const juce::String onlineProductVersion { ProductIdentity::storedVersion() };

// The plug-in's display name as the service knows it ("QM Plovix").
juce::String getProductDisplayName();
