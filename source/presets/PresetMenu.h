#pragma once

#include <JuceHeader.h>

#include "presets/PresetCatalogue.h"

class PresetSession;

// What the preset menus list: the packs and their presets as the preset list last found them, and
// the packs and presets on disk now. A view of a preset session, made where a menu is built.
// Message thread.
class PresetMenu
{
public:
    using Packs = PresetCatalogue::Packs;

    explicit PresetMenu (PresetSession& core);

    // The pack folders and their presets as the last preset list found them (the empty pack holds
    // loose files), so a menu of a large library reads no folder.
    const Packs& getListedPacks() const noexcept;

    // The pack folders on disk and the packs the service named, sorted.
    juce::StringArray getPackNames() const;
    // The presets of a pack folder on disk (the empty pack: the loose files), sorted.
    juce::StringArray getPresetNamesInPack (const juce::String& pack) const;

private:
    PresetSession& core;

    JUCE_DECLARE_NON_COPYABLE (PresetMenu)
};
