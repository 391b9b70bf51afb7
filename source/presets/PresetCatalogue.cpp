/*
 * Begins with a presets tree of its own and later swaps it for the library's shared catalog,
 * either on attaching or when a rescan hands one over. The library pointer is set together with
 * the tree, so it decides how a name is looked up: through the library once there is one, by a
 * scan of the tree before. Methods that search and then write hold one edit across both steps.
 * Pack lists are rebuilt from the folders on disk.
 */
#include "presets/PresetCatalogue.h"

#include "platform/FolderWalk.h"
#include "presets/ContentLibrary.h"
#include "presets/LoadedPreset.h"
#include "presets/PresetFiles.h"
#include "presets/PresetTreeEdit.h"

namespace
{
int idOf (const juce::ValueTree& tree)
{
    // Two trees without an id both give -1 and so compare equal in loadedPresetEntry.
    return tree.hasProperty ("id") ? (int) tree.getProperty ("id") : -1;
}
} // namespace

PresetCatalogue::PresetCatalogue (const juce::String& product, ContentLibrary& contentLibrary, const LoadedPreset& loadedPreset)
    : productName (product), library (contentLibrary), loaded (loadedPreset)
{
}

juce::ValueTree PresetCatalogue::getOrAddPresetEntry (const juce::String& name)
{
    // A name that differs from the loaded preset's only in case means the loaded preset.
    auto lookup = name;
    // With "Warm Pad" loaded, asking for "warm pad" finds or adds "Warm Pad" rather than a second
    // entry.
    if (const auto current = loaded.getPresetName(); current.equalsIgnoreCase (name))
        lookup = current;

    // Held from the search to the append, so that no other holder can add the same name in
    // between. findPresetEntry takes its own edit inside this one.
    const PresetTreeEdit edit (catalogueLibrary);
    if (auto found = findPresetEntry (lookup); found.isValid())
        return found;

    juce::ValueTree entry ("Preset");
    entry.setProperty ("name", lookup, nullptr);
    presets.appendChild (entry, nullptr);
    return entry;
}

juce::ValueTree PresetCatalogue::findPresetEntry (const juce::String& name) const
{
    const PresetTreeEdit edit (catalogueLibrary);
    if (catalogueLibrary != nullptr)
        return catalogueLibrary->findPresetEntry (presets, name);
    for (const auto& entry : presets)
        if (entry.getProperty ("name").toString() == name)
            return entry;
    return {};
}

juce::ValueTree PresetCatalogue::getPresetEntryAsset (const juce::String& name)
{
    auto entry = getOrAddPresetEntry (name);
    const PresetTreeEdit edit (catalogueLibrary);
    return entry.getOrCreateChildWithName ("asset", nullptr);
}

juce::ValueTree PresetCatalogue::loadedPresetEntry() const
{
    const auto name = loaded.getPresetName();
    if (name.isEmpty())
        return {};

    const auto meta = loaded.getMetaTree();
    const PresetTreeEdit edit (catalogueLibrary);
    const auto entry = findPresetEntry (name);
    // Ids 7 and 7 match, as do -1 and -1, but 7 against -1 gives an invalid tree. So does an entry
    // that is the loaded copy itself.
    return entry.isValid() && entry != meta && idOf (entry) == idOf (meta) ? entry : juce::ValueTree();
}

bool PresetCatalogue::setListedPacks (const Packs& newPacks)
{
    // Order counts here: the same packs in another order are taken as a change.
    if (newPacks == listedPacks)
        return false;
    listedPacks = newPacks;
    return true;
}

void PresetCatalogue::attachToLibrary()
{
    if (catalogueLibrary != nullptr)
        return;

    // Without a library or a valid catalog nothing is set, so a later call tries again.
    if (auto* manager = library.getLibraryManager())
    {
        if (auto catalog = manager->getCatalogChild (productName); catalog.isValid())
        {
            presets = catalog;
            catalogueLibrary = manager;
        }
    }
}

void PresetCatalogue::setCatalog (juce::ValueTree catalog, LibraryManager* manager)
{
    catalogueLibrary = manager;
    presets = catalog;
}

juce::ValueTree PresetCatalogue::buildPackTree()
{
    auto* manager = library.getLibraryManager();
    if ((! packs.isValid() || packs.getNumChildren() == 0) && manager != nullptr)
        if (auto child = manager->getPacksChild (productName); child.isValid())
            packs = child;

    const auto folder = PresetFiles::productFolder (productName);
    if (! folder.isDirectory())
        return packs;

    const PresetTreeEdit edit (manager);
    for (const auto& packFolder : FolderWalk::subFolders (folder))
    {
        const auto folderName = packFolder.getFileName();
        // The folder name is the child's type, as in a pack reply, so a pack already known keeps
        // its other properties. A pack whose folder has gone stays in the tree.
        auto pack = packs.getOrCreateChildWithName (folderName, nullptr);
        pack.setProperty ("name", folderName, nullptr);

        // Listed afresh each time, so a second call lists no preset twice in the catalog.
        auto list = pack.getOrCreateChildWithName ("presets", nullptr);
        list.removeAllChildren (nullptr);
        for (const auto& file : PresetFiles::findPresetFiles (packFolder, false))
        {
            juce::ValueTree preset ("preset");
            preset.setProperty ("name", file.getFileNameWithoutExtension(), nullptr);
            list.appendChild (preset, nullptr);
        }
    }
    return packs;
}
