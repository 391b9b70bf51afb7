#pragma once

#include <JuceHeader.h>

#include <functional>
#include <utility>
#include <vector>

class ContentLibrary;
class LibraryManager;
class LoadedPreset;

// The presets and packs trees of a preset session, its entries by name, and the names and packs
// the preset list last found. Once the preset list has been built the presets tree is the
// library's catalog of the product, shared by every instance: edits of it and of its entries hold
// a PresetTreeEdit of getCatalogueLibrary(). Message thread unless said otherwise.
class PresetCatalogue
{
public:
    using Packs = std::vector<std::pair<juce::String, juce::StringArray>>;

    // The library is the process's; the loaded preset is the session's. Both outlive this.
    PresetCatalogue (const juce::String& productName, ContentLibrary& library, const LoadedPreset& loaded);

    juce::ValueTree getPresetsTree() const { return presets; }
    juce::ValueTree getPacksTree() const { return packs; }
    // The library whose catalog the presets tree is; nullptr before the preset list was built.
    LibraryManager* getCatalogueLibrary() const noexcept { return catalogueLibrary; }

    // The presets tree's entry of that name, appended when missing; a name that differs from the
    // loaded preset's only in case means the loaded preset.
    juce::ValueTree getOrAddPresetEntry (const juce::String& name);
    juce::ValueTree getPresetEntryAsset (const juce::String& name);
    // The entry of exactly that name (an empty one finds an entry without a name); invalid when
    // there is none. Any thread.
    juce::ValueTree findPresetEntry (const juce::String& name) const;
    // The entry the loaded copy describes: the one of its name and id (or of its name, neither
    // having an id). What belongs to the preset itself (a purchase, its asset's record, its saved
    // version) reaches it as well as the copy; another preset of the name is left alone.
    juce::ValueTree loadedPresetEntry() const;

    // The packs tree (the library's packs of the product once it had none of its own) with one
    // child per pack folder on disk, each listing that folder's presets afresh.
    juce::ValueTree buildPackTree();

    // The names presets are stepped through, and the pack folders and their presets (the empty
    // pack holds loose files), as the preset list last found them: a menu of a large library
    // reads no folder.
    const juce::StringArray& getListedNames() const noexcept { return presetNames; }
    void setPresetNames (const juce::StringArray& names) { presetNames = names; }
    const Packs& getListedPacks() const noexcept { return listedPacks; }
    // Takes the packs of a new preset list; true when they differ from the ones listed before.
    bool setListedPacks (const Packs& packs);

    // Makes the presets tree the library's catalog of the product, once.
    void attachToLibrary();
    // The end of a library rescan: the presets tree becomes that catalog of the library.
    void setCatalog (juce::ValueTree catalog, LibraryManager* library);

    // Called on the message thread after a library rescan has made the presets tree the catalog.
    std::function<void()> onCatalogSet;

private:
    const juce::String productName;
    ContentLibrary& library;
    const LoadedPreset& loaded;
    juce::ValueTree packs { "packs" }, presets { "presets" };
    juce::StringArray presetNames;
    Packs listedPacks;
    LibraryManager* catalogueLibrary = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetCatalogue)
};
