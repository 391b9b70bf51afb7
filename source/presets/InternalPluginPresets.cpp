// The preset operations of InternalPlugin that the frame relies on, in their first form: presets
// are ".fx" files below the product's folder of the user presets folder. Downloads, the library
// catalog and the web service's preset information join them with the preset library.
#include "frame/InternalPlugin.h"

#include "frame/FileReplacement.h"
#include "frame/MySharedData.h"
#include "frame/StateReader.h"
#include "platform/ProductIdentity.h"

namespace
{
juce::File productPresetFolder (const juce::String& processorName)
{
    return userPresetsFolder.getChildFile (processorName);
}

// A preset or pack name becomes a file or folder name as it is; one that would lead elsewhere is refused.
bool isPlainFileName (const juce::String& name)
{
    // "Warm Pad" and "Bass.2" pass, while "Bass/Lead" and ".." are refused. An empty pack name
    // would put the file directly in the product's folder.
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\");
}

// Searches the pack folders below the product's folder too and returns the first file whose name
// matches exactly, letter case included. With the same name in two packs, the directory order
// decides.
juce::File findPresetFile (const juce::String& processorName, const juce::String& name)
{
    const auto folder = productPresetFolder (processorName);
    if (name.isEmpty() || ! folder.isDirectory())
        return {};

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.fx", juce::File::findFiles))
        if (entry.getFile().getFileNameWithoutExtension() == name)
            return entry.getFile();

    return {};
}
} // namespace

// The first of the three keys with a non-empty value wins; an empty "name" falls through to
// "preset_name".
juce::String InternalPlugin::getPresetName() const
{
    for (auto* key : { "name", "preset_name", "presetName" })
        if (const auto name = meta.getProperty (key).toString(); name.isNotEmpty())
            return name;
    return {};
}

// The file is found, parsed and checked before the present preset is touched, so a failure on the
// way leaves meta and state as they were.
void InternalPlugin::loadPreset (const juce::String& name)
{
    if (name.isEmpty() || name == pendingPresetName || name == getPresetName())
        return;

    const auto file = findPresetFile (getName(), name);
    // Set before the file is checked, so a name that fails is not searched for again while it
    // stays pending.
    pendingPresetName = name;

    if (! file.existsAsFile())
        return;

    const auto xml = StateReader::parseXml (file.loadFileAsString());
    if (xml == nullptr)
        return;

    auto fileTree = StateReader::treeFromXml (*xml);
    if (! fileTree.isValid())
        return;

    juce::MemoryBlock stateData;
    stateData.loadFromHexString (fileTree.getProperty ("state").toString());

    // A file whose state is not this processor's changes nothing, not even the preset's name.
    if (! StateReader::readState (stateData.getData(), stateData.getSize()).hasType (getStateTypeName()))
        return;

    // A fresh tree drops the last preset's id and ownership. Left in place, the old id would
    // survive mergePresetInfo, which does not replace an id.
    meta = juce::ValueTree ("Preset").setProperty ("name", name, nullptr);
    state = juce::ValueTree ("state");

    loadStateFromData (stateData.getData(), (int) stateData.getSize(), false);

    fileTree.removeProperty ("state", nullptr);
    // Adds the file's other properties only if it carries an id and this product's name; otherwise
    // the merge changes nothing.
    mergePresetInfo (fileTree);

    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
    sendChangeMessage();
}

void InternalPlugin::loadNextPreset()
{
    const int n = presetNames.size();
    if (n == 0)
        return;
    const int i = presetNames.indexOf (getPresetName(), true);
    // Wraps from the last preset to the first: with 5 names, index 4 gives 5 % 5 = 0. A current
    // name that is not listed has index -1 and also leads to the first.
    loadPreset (presetNames[(i + 1) % n]);
}

void InternalPlugin::loadPreviousPreset()
{
    const int n = presetNames.size();
    if (n == 0)
        return;
    const int i = presetNames.indexOf (getPresetName(), true);
    // Adding n keeps the sum from going negative at the first preset: with 5 names, index 0 gives
    // 4, the last.
    loadPreset (presetNames[(n + i - 1) % n]);
}

void InternalPlugin::fetchUserInfoIfMissing() {}

bool InternalPlugin::isPresetDirty() const
{
    // A tree that does not record the flag counts as dirty, as after resetPresetTrees.
    return ! meta.hasProperty ("dirty") || (bool) meta.getProperty ("dirty");
}

void InternalPlugin::setPresetDirty (bool dirty)
{
    if (! meta.isValid())
        return;

    meta.setProperty ("dirty", dirty, nullptr);
    state.setProperty ("dirty", dirty, nullptr);
    sendChangeMessage();
}

// Copies preset information into meta property by property, keeping what the local copy knows
// better.
void InternalPlugin::mergePresetInfo (juce::ValueTree presetTree)
{
    // Gives up instead of waiting when another thread holds the lock, for example during
    // savePreset; that information is then not merged.
    const juce::ScopedTryLock tryLock (lock);
    if (! tryLock.isLocked() || ! presetTree.isValid() || presetTree == meta)
        return;

    if (presetTree.getProperty ("name").toString().isEmpty()
        || presetTree.getProperty ("product_name").toString() != getName()
        || ! presetTree.hasProperty ("id"))
        return;

    for (int i = 0; i < presetTree.getNumProperties(); ++i)
    {
        const auto key = presetTree.getPropertyName (i);
        const auto value = presetTree.getProperty (key);

        // The state and the dirty flag belong to the preset as it is loaded here, not to its
        // description.
        if (key == juce::Identifier ("state") || key == juce::Identifier ("dirty"))
            continue;
        if ((key == juce::Identifier ("name") || key == juce::Identifier ("preset_name")) && value.toString().isEmpty())
            continue;
        if (key == juce::Identifier ("id") && meta.hasProperty ("id"))
            continue;
        // Ownership only goes from false to true here; incoming information that says false does
        // not take it away.
        if (key == juce::Identifier ("owned"))
        {
            if (! (bool) meta.getProperty ("owned", false) && (bool) value)
                meta.setProperty ("owned", true, nullptr);
            continue;
        }

        // Compared as text, so a number 1 and the "1" read from XML count as equal and cause no
        // change notice. An empty value for a missing key is not added.
        if (value.toString() != meta.getProperty (key).toString())
            meta.setProperty (key, value, nullptr);
    }
}

void InternalPlugin::applyAssetInfo (juce::ValueTree) {}

void InternalPlugin::requestPresetInfo (bool) {}

void InternalPlugin::resetPresetTrees()
{
    // New trees are assigned instead of clearing the old ones, so anyone still holding the old
    // trees keeps their content.
    meta = juce::ValueTree ("meta");
    state = juce::ValueTree ("state");
}

void InternalPlugin::savePreset()
{
    const juce::ScopedLock sl (lock);

    const auto name = getPresetName();
    if (name.isEmpty())
        return;

    juce::MemoryBlock stateData;
    getStateInformation (stateData);

    // Built as a copy so that the state and product properties written to the file do not end up
    // in meta.
    juce::ValueTree entry ("Preset");
    entry.copyPropertiesFrom (meta, nullptr);
    entry.removeProperty ("state", nullptr);
    // Stored as hex text, which loadPreset turns back into bytes: 0x1F 0xA0 is written as "1f a0".
    entry.setProperty ("state", juce::String::toHexString (stateData.getData(), (int) stateData.getSize()), nullptr);
    if (! entry.hasProperty ("preset_name"))
        entry.setProperty ("preset_name", name, nullptr);
    // Written over any copied value, because mergePresetInfo accepts only a tree whose product
    // name matches.
    entry.setProperty ("product_name", getName(), nullptr);
    entry.setProperty ("product_version", ProductIdentity::storedVersion(), nullptr);

    // The default applies only when meta has no "pack" at all; one that is present but empty is
    // refused below and nothing is written.
    const auto pack = meta.getProperty ("pack", sharedData->isAdminUser() ? "Core" : "User").toString();
    if (! isPlainFileName (name) || ! isPlainFileName (pack))
        return;

    // A preset "Warm Pad" without a pack goes to "User/Warm Pad.fx" in the product's folder for an
    // ordinary user, where findPresetFile's recursive search meets it.
    const auto file = productPresetFolder (getName()).getChildFile (pack).getChildFile (name + ".fx");

    if (auto xml = entry.createXml())
    {
        // Kept in a variable because the pointer from toRawUTF8 points into this string. The byte
        // count leaves out the closing zero.
        const auto text = xml->toString();
        replaceFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    }
}

void InternalPlugin::handleApiReplies() {}
