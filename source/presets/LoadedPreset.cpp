/*
 * Holds the loaded preset's two trees and reacts to their changes. A change of the meta tree
 * copies its name into a string behind a spin lock and sets an atomic flag, so other threads can
 * ask for them without touching a tree. A "dirty" mark that appears on a clean preset is passed to
 * setPresetDirty(), which keeps both trees alike and then calls the changed hook.
 */
#include "presets/LoadedPreset.h"

#include "presets/PresetTreeEdit.h"

LoadedPreset::LoadedPreset (Hooks presetHooks) : hooks (std::move (presetHooks))
{
    // Both trees change on the message thread only.
    meta.addListener (this);
    // The listener belongs to this member, not to the data it refers to, so it survives assigning
    // another tree, which arrives as valueTreeRedirected().
    state.addListener (this);
}

LoadedPreset::~LoadedPreset()
{
    meta.removeListener (this);
    state.removeListener (this);
}

juce::String LoadedPreset::getPresetName() const
{
    for (auto* key : { "name", "preset_name", "presetName" })
        if (const auto name = meta.getProperty (key).toString(); name.isNotEmpty())
            return name;
    return {};
}

bool LoadedPreset::isPresetDirty() const
{
    return ! meta.hasProperty ("dirty") || (bool) meta.getProperty ("dirty");
}

void LoadedPreset::setPresetDirty (bool dirty)
{
    if (! meta.isValid())
        return;

    {
        const PresetTreeEdit edit (catalogueLibrary());
        // Meta goes first: when the state's change to true calls back, isPresetDirty() is already
        // true and the callback returns without starting over.
        meta.setProperty ("dirty", dirty, nullptr);
        if (state.isValid())
            state.setProperty ("dirty", dirty, nullptr);
    }
    hooks.changed();
}

void LoadedPreset::setPresetMetaProperties (const juce::NamedValueSet& values)
{
    const PresetTreeEdit edit (catalogueLibrary());
    for (const auto& value : values)
        meta.setProperty (value.name, value.value, nullptr);
}

void LoadedPreset::resetPresetTrees()
{
    meta = juce::ValueTree ("meta");
    state = juce::ValueTree ("state");
}

void LoadedPreset::restoreMetaFrom (const juce::ValueTree& tree)
{
    // Built aside and assigned last, so listeners get one redirection instead of a call for each
    // property.
    juce::ValueTree restored ("meta");
    restored.copyPropertiesFrom (tree, nullptr);

    // Copied because a tree node can have only one parent; the saved state keeps its own child.
    if (const auto asset = tree.getChildWithName ("asset"); asset.isValid())
        restored.appendChild (asset.createCopy(), nullptr);

    meta = restored;
}

juce::ValueTree LoadedPreset::getAssetTree()
{
    const PresetTreeEdit edit (catalogueLibrary());
    return meta.getOrCreateChildWithName ("asset", nullptr);
}

void LoadedPreset::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == meta)
        updatePresetFlags();

    if (isPresetDirty() || hooks.loadOrSaveBusy())
        return;

    if (property == juce::Identifier ("dirty") && (bool) tree.getProperty (property))
        setPresetDirty (true);
}

void LoadedPreset::valueTreeRedirected (juce::ValueTree& tree)
{
    if (tree == meta)
        updatePresetFlags();
    hooks.changed();
}

void LoadedPreset::updatePresetFlags()
{
    // The name is looked up before the lock is taken, so a waiting thread spins only for the
    // assignment.
    const auto name = getPresetName();
    presetNameKnown = name.isNotEmpty();

    const juce::SpinLock::ScopedLockType sl (hostPresetNameLock);
    hostPresetName = name;
}

juce::String LoadedPreset::getProgramName() const
{
    // An empty name fails hosts' program-list checks and shows a blank program.
    const juce::SpinLock::ScopedLockType sl (hostPresetNameLock);
    return hostPresetName.isNotEmpty() ? hostPresetName : juce::String ("Default");
}
