#pragma once

#include <JuceHeader.h>

#include <utility>
#include <vector>

class PresetSession;

// What the preset menus list: the packs and their presets as the preset list last found them, and
// the packs and presets on disk now. Message thread.
class PresetMenu
{
public:
    using Packs = std::vector<std::pair<juce::String, juce::StringArray>>;

    explicit PresetMenu (PresetSession& core);

    // The pack folders and their presets as the last preset list found them (the empty pack holds
    // loose files), so a menu of a large library reads no folder.
    const Packs& getListedPacks() const noexcept { return listedPacks; }
    // Takes the packs of a new preset list; true when they differ from the ones listed before.
    bool setListedPacks (const Packs& packs);

    // The pack folders on disk and the packs the service named, sorted.
    juce::StringArray getPackNames() const;
    // The presets of a pack folder on disk (the empty pack: the loose files), sorted.
    juce::StringArray getPresetNamesInPack (const juce::String& pack) const;

private:
    PresetSession& core;
    Packs listedPacks;

    JUCE_DECLARE_NON_COPYABLE (PresetMenu)
};
