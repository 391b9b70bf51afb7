// The preset state of the preset session: the loaded preset's trees, its unsaved-changes flag, the
// presets tree's entries and the list presets are stepped through.
#include "presets/PresetSession.h"

#include "presets/PresetTreeEdit.h"

juce::String PresetSession::getPresetName() const
{
    for (auto* key : { "name", "preset_name", "presetName" })
        if (const auto name = meta.getProperty (key).toString(); name.isNotEmpty())
            return name;
    return {};
}

bool PresetSession::isPresetDirty() const
{
    return ! meta.hasProperty ("dirty") || (bool) meta.getProperty ("dirty");
}

void PresetSession::setPresetDirty (bool dirty)
{
    if (! meta.isValid())
        return;

    {
        const PresetTreeEdit edit (presetLibrary);
        meta.setProperty ("dirty", dirty, nullptr);
        if (state.isValid())
            state.setProperty ("dirty", dirty, nullptr);
    }
    tellChanged();
}

void PresetSession::setPresetMetaProperties (const juce::NamedValueSet& values)
{
    const PresetTreeEdit edit (presetLibrary);
    for (const auto& value : values)
        meta.setProperty (value.name, value.value, nullptr);
}

void PresetSession::resetPresetTrees()
{
    meta = juce::ValueTree ("meta");
    state = juce::ValueTree ("state");
}

juce::ValueTree PresetSession::getAssetTree()
{
    const PresetTreeEdit edit (presetLibrary);
    return meta.getOrCreateChildWithName ("asset", nullptr);
}

juce::ValueTree PresetSession::getOrAddPresetEntry (const juce::String& name)
{
    // A name that differs from the loaded preset's only in case means the loaded preset.
    auto lookup = name;
    if (const auto current = getPresetName(); current.equalsIgnoreCase (name))
        lookup = current;

    const PresetTreeEdit edit (presetLibrary);
    if (auto found = findPresetEntry (lookup); found.isValid())
        return found;

    juce::ValueTree entry ("Preset");
    entry.setProperty ("name", lookup, nullptr);
    presets.appendChild (entry, nullptr);
    return entry;
}

juce::ValueTree PresetSession::findPresetEntry (const juce::String& name) const
{
    const PresetTreeEdit edit (presetLibrary);
    if (presetLibrary != nullptr)
        return presetLibrary->findPresetEntry (presets, name);
    for (const auto& entry : presets)
        if (entry.getProperty ("name").toString() == name)
            return entry;
    return {};
}

juce::ValueTree PresetSession::getPresetEntryAsset (const juce::String& name)
{
    auto entry = getOrAddPresetEntry (name);
    const PresetTreeEdit edit (presetLibrary);
    return entry.getOrCreateChildWithName ("asset", nullptr);
}

juce::StringArray PresetSession::getPresetNames()
{
    // The first call asks for the list and a rescan; the list arrives on the message thread.
    if (! presetListBuilt)
    {
        presetListBuilt = true;
        rebuildPresetList (false);
    }
    return presetNames;
}
