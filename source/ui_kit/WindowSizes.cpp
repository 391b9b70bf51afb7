/*
 * Stores only width and height, without undo, in a tree handle that shares its data with the
 * caller's.
 */
#include "ui_kit/WindowSizes.h"

#include "parameters/MakeIdentifier.h"

void saveWindowSize (juce::ValueTree userData, const juce::String& name, juce::Rectangle<int> bounds)
{
    auto child = userData.getOrCreateChildWithName (makeIdentifier (name), nullptr);
    child.setProperty ("width", bounds.getWidth(), nullptr);
    child.setProperty ("height", bounds.getHeight(), nullptr);
}

juce::Rectangle<int> restoreWindowSize (juce::ValueTree userData, const juce::String& name)
{
    // Looking up an unknown name also adds its empty child; the defaults then give 0 x 0.
    const auto child = userData.getOrCreateChildWithName (makeIdentifier (name), nullptr);
    return { 0, 0, (int) child.getProperty ("width", 0), (int) child.getProperty ("height", 0) };
}
