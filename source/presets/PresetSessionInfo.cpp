// Preset information of the preset session: descriptions of a preset merged into its entry and
// into the loaded preset's copy of it.
#include "presets/PresetSession.h"

#include "presets/PresetFiles.h"
#include "presets/PresetTreeEdit.h"

namespace
{
int idOf (const juce::ValueTree& tree)
{
    return tree.hasProperty ("id") ? (int) tree.getProperty ("id") : -1;
}

float versionOf (const juce::ValueTree& tree)
{
    return (float) (double) tree.getProperty ("product_version", 0.0);
}

// Keys older preset files carried; they would travel on in every save.
const char* const legacyKeys[] { "presetGroup", "preset_group", "group", "userEmail", "pluginVersion",
                                 "grainvalt_asset_id", "grainvault_producer_name" };

// Folds the record's properties into the entry; ids, ownership and names are only ever added.
void foldPresetInfo (juce::ValueTree entry, const juce::ValueTree& source)
{
    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto key = source.getPropertyName (i);
        const auto value = source.getProperty (key);
        const auto text = value.toString();

        if (key == juce::Identifier ("state") || key == juce::Identifier ("dirty"))
            continue;
        if ((key == juce::Identifier ("name") || key == juce::Identifier ("preset_name")) && text.isEmpty())
            continue;
        if (key == juce::Identifier ("id"))
        {
            if (! entry.hasProperty ("id"))
                entry.setProperty (key, value, nullptr);
            continue;
        }
        if (key == juce::Identifier ("owned"))
        {
            if (! (bool) entry.getProperty ("owned", false) && (bool) value)
                entry.setProperty ("owned", true, nullptr);
            continue;
        }
        // A link to a preset file is not media.
        if (key == juce::Identifier ("download_link") && text.endsWith ("fx"))
            continue;

        if (text != entry.getProperty (key).toString() && PresetFiles::hasRoomFor (entry, key))
            entry.setProperty (key, value, nullptr);
    }

    for (auto* key : legacyKeys)
        entry.removeProperty (key, nullptr);
}

void replaceRecord (juce::ValueTree tree, const juce::ValueTree& source)
{
    tree.removeAllChildren (nullptr);
    tree.removeAllProperties (nullptr);
    tree.copyPropertiesAndChildrenFrom (source, nullptr);
}
} // namespace

void PresetSession::mergePresetInfo (juce::ValueTree source)
{
    // Never waits: a merge that meets a load or save in progress is dropped.
    const juce::ScopedTryLock tryLock (jobs.getJobLock());
    if (! tryLock.isLocked())
        return;

    // The loaded preset's own copy reaches its entry through the file its save writes: merged
    // here, it would replace itself, or ask for the very file that save is about to write.
    auto meta = loaded.getMetaTree();
    if (source == meta)
        return;

    const auto name = source.getProperty ("name").toString();
    if (name.isEmpty() || source.getProperty ("product_name").toString() != getProductName() || ! source.hasProperty ("id"))
        return;

    // The entry is stored in the library's catalog file, which a deeper record would make unreadable.
    if (! PresetFiles::fitsCatalog (source))
        return;

    auto entry = catalogue.getOrAddPresetEntry (name);
    if (entry == source)
        return;

    bool askForNewerFile = false;
    {
        const PresetTreeEdit edit (catalogue.getCatalogueLibrary());

        const auto entryId = idOf (entry);
        if (entryId != -1 && entryId != idOf (source))
        {
            // Another record of the service: it replaces the entry only where it is the same
            // preset of the same pack.
            if (entry.getProperty ("name").toString() == name
                && entry.getProperty ("pack").toString() == source.getProperty ("pack").toString())
            {
                // The loaded copy of that same record (not another preset of the name) follows.
                const bool copyOfEntry = catalogue.loadedPresetEntry() == entry;
                replaceRecord (entry, source);
                if (copyOfEntry)
                {
                    // The loaded preset's own changes are not the record's.
                    const auto dirty = meta.getProperty ("dirty");
                    replaceRecord (meta, source);
                    if (! dirty.isVoid())
                        meta.setProperty ("dirty", dirty, nullptr);
                }
            }
            return;
        }

        if (source.hasType ("asset"))
            return;

        const auto entryVersion = versionOf (entry);
        const auto sourceVersion = versionOf (source);
        if (entryVersion > sourceVersion && entryVersion > 1.0f)
            return;
        // The local file stays until the newer one has arrived in its place.
        askForNewerFile = sourceVersion > entryVersion && entryVersion > 1.0f;

        foldPresetInfo (entry, source);

        // The loaded preset's meta tree is a copy of its own, which would miss the records that
        // arrive for the entry.
        if (meta != entry && meta.isValid() && loaded.getPresetName() == name)
            foldPresetInfo (meta, source);
    }

    if (askForNewerFile)
        downloads.requestPresetDownload (name);

    tellChanged();
}
