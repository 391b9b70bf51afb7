#include "presets/PresetFavourites.h"

void PresetFavourites::setFavourite (int slot, const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    if (slot >= 0)
        favourites.set (slot, name);
}

juce::String PresetFavourites::getFavourite (int slot) const
{
    // An empty slot stays empty: the program name now always names a preset.
    const juce::ScopedLock sl (lock);
    return juce::isPositiveAndBelow (slot, favourites.size()) ? favourites[slot] : juce::String();
}
