#pragma once

#include <JuceHeader.h>

#include <functional>

// The one way this product opens a page in the user's browser: "xdg-open" is started with the
// address as its only argument, never through a shell. Site and service pages must be https
// below the configured addresses; pages named by the service's content (news) may be any http or
// https address. Anything else is refused.
namespace WebPageLauncher
{
// Opens webSiteAddress + path (the path as given, already escaped). False when refused.
bool openWebSitePage (const juce::String& path);
// Opens apiBaseAddress + path. False when refused.
bool openServicePage (const juce::String& path);

// Opens an http or https address from the service's content. False when refused.
bool openExternalPage (const juce::String& address);

// True when the address may be opened: https and below one of the two configured addresses.
bool isAllowed (const juce::String& address);
// True for an http or https address with a host, written in URL characters only.
bool isAllowedExternal (const juce::String& address);

// Replaces what actually opens an accepted address (tests put a spy here); an empty function
// restores the default browser.
void setOpener (std::function<bool (const juce::URL&)> opener);
} // namespace WebPageLauncher
