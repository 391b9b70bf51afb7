#pragma once

#include <JuceHeader.h>

#include "online/OnlineSettings.h"

// The user's record as the request fields read it, and how numbers are written into fields.
namespace apifields
{
// "email" of the user data as text; empty when absent.
inline juce::String userEmail (const juce::ValueTree& userData)
{
    return userData.getProperty ("email").toString();
}

// "id" of the user data as an integer; -1 (nobody signed in) when absent.
inline int userId (const juce::ValueTree& userData)
{
    return userData.hasProperty ("id") ? (int) userData.getProperty ("id") : -1;
}

// Adds the field only when the text is not empty.
inline juce::URL withIfNotEmpty (const juce::URL& url, const juce::String& name, const juce::String& value)
{
    return value.isNotEmpty() ? url.withParameter (name, value) : url;
}

// A whole number without a decimal point (120.0 gives "120"), others with their decimals.
inline juce::String numberText (double value)
{
    if (std::isfinite (value) && value == std::floor (value) && std::abs (value) < 1.0e15)
        return juce::String ((juce::int64) value);
    return juce::String (value);
}

// The operating system as the reports name it, e.g. "Linux (64)".
inline juce::String operatingSystemText()
{
    return juce::SystemStats::getOperatingSystemName() + " (64)";
}
} // namespace apifields
