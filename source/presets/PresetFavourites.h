#pragma once

#include <JuceHeader.h>

// The ten favourite slots of a processor, kept in its settings file. The settings load fills them
// on its own thread while an open editor reads them.
class PresetFavourites
{
public:
    PresetFavourites() = default;

    // A slot past the end appends; a negative one changes nothing.
    void setFavourite (int slot, const juce::String& name);
    // Empty for an empty slot or one that does not exist.
    juce::String getFavourite (int slot) const;
    const juce::StringArray& getFavourites() const noexcept { return favourites; }

private:
    juce::CriticalSection lock;
    juce::StringArray favourites;

    JUCE_DECLARE_NON_COPYABLE (PresetFavourites)
};
