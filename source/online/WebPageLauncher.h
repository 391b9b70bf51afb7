#pragma once

#include <JuceHeader.h>

#include <functional>

// The one way this product opens a page in the user's browser. Only https addresses below the
// configured web site or service address are opened; anything else is refused.
namespace WebPageLauncher
{
// Opens webSiteAddress + path (the path as given, already escaped). False when refused.
bool openWebSitePage (const juce::String& path);
// Opens apiBaseAddress + path. False when refused.
bool openServicePage (const juce::String& path);

// True when the address may be opened: https and below one of the two configured addresses.
bool isAllowed (const juce::String& address);

// Replaces what actually opens an accepted address (tests put a spy here); an empty function
// restores the default browser.
void setOpener (std::function<bool (const juce::URL&)> opener);
} // namespace WebPageLauncher
