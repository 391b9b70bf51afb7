#pragma once

#include <JuceHeader.h>

// Keeps only a-z A-Z 0-9 _ of the text, for tree types and parameter identifiers.
inline juce::String makeIdentifier (const juce::String& text)
{
    return text.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}
