/*
 * Serves lists from the session it refers to, which must outlive it: the catalogue's listing is
 * passed on by reference, while the name lists are built afresh on each call, in natural order, so
 * "Pad 2" comes before "Pad 10".
 */
#include "presets/PresetMenu.h"

#include "platform/FolderWalk.h"
#include "presets/PresetFiles.h"
#include "presets/PresetSession.h"

PresetMenu::PresetMenu (PresetSession& presetCore) : core (presetCore) {}

const PresetMenu::Packs& PresetMenu::getListedPacks() const noexcept
{
    return core.getCatalogue().getListedPacks();
}

juce::StringArray PresetMenu::getPresetNamesInPack (const juce::String& pack) const
{
    auto folder = core.getPresetFolder();
    if (pack.isNotEmpty())
    {
        const auto packName = PresetFiles::fileNameOf (pack);
        // With an empty name getChildFile would give the product folder itself, and its loose
        // files would pass for the pack's.
        if (packName.isEmpty() || folder == juce::File())
            return {};
        folder = folder.getChildFile (packName);
    }

    juce::StringArray names;
    for (const auto& file : PresetFiles::findPresetFiles (folder, false))
        names.add (file.getFileNameWithoutExtension());
    names.sortNatural();
    return names;
}

juce::StringArray PresetMenu::getPackNames() const
{
    juce::StringArray names;

    if (const auto folder = core.getPresetFolder(); folder.isDirectory())
        for (const auto& packFolder : FolderWalk::subFolders (folder))
            names.add (packFolder.getFileName());

    // Adds packs that have no folder yet; names are compared with case, so "Pads" and "pads" are
    // both listed.
    for (const auto& pack : core.getCatalogue().getPacksTree())
        if (const auto name = pack.getProperty ("name").toString(); name.isNotEmpty() && ! names.contains (name))
            names.add (name);

    names.sortNatural();
    return names;
}
