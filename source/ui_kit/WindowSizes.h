#pragma once

#include <JuceHeader.h>

// A window's last size, remembered by name in the user data (so the user file keeps it): each in
// a child named after the window, the name reduced to identifier characters ("Theme Editor!" and
// "Theme-Editor" share one). The product's editor lands in the product's own settings child.
// Message thread, as the user data is.
void saveWindowSize (juce::ValueTree userData, const juce::String& name, juce::Rectangle<int> bounds);

// The size last saved under the name, at the origin; empty when none was.
juce::Rectangle<int> restoreWindowSize (juce::ValueTree userData, const juce::String& name);
