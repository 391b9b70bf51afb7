#include "presets/PresetSearcher.h"

#include "frame/MySharedData.h"
#include "frame/SharedGlobals.h"
#include "frame/StateReader.h"
#include "online/LocalContentFiles.h"
#include "presets/LibraryManager.h"
#include "presets/PresetFiles.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

namespace
{
bool isExistingFile (const juce::String& path)
{
    const auto cleaned = normalisePath (path);
    return juce::File::isAbsolutePath (cleaned) && juce::File (cleaned).existsAsFile();
}

// The rescan's property changes, made on the shared entry: what the rescan removed goes, what
// it set or changed is set, everything else stays as the message thread left it.
void applyChanges (juce::ValueTree live, const juce::ValueTree& before, const juce::ValueTree& after)
{
    for (int i = before.getNumProperties(); --i >= 0;)
        if (const auto key = before.getPropertyName (i); ! after.hasProperty (key))
            live.removeProperty (key, nullptr);

    for (int i = 0; i < after.getNumProperties(); ++i)
    {
        const auto key = after.getPropertyName (i);
        const auto value = after.getProperty (key);
        if (! before.hasProperty (key) || before.getProperty (key).toString() != value.toString())
            live.setProperty (key, value, nullptr);
    }

    const auto assetAfter = after.getChildWithName ("asset");
    const auto assetBefore = before.getChildWithName ("asset");
    if (assetAfter.isValid() && ! (assetBefore.isValid() && assetBefore.isEquivalentTo (assetAfter)))
        live.getOrCreateChildWithName ("asset", nullptr).copyPropertiesFrom (assetAfter, nullptr);
}

juce::ValueTree findByName (const juce::ValueTree& catalog, const juce::String& name)
{
    for (const auto& entry : catalog)
        if (entry.getProperty ("name").toString() == name)
            return entry;
    return {};
}
} // namespace

InternalPlugin::PresetSearcher::PresetSearcher (InternalPlugin& owner)
    : juce::Thread ("Preset Searching"), processor (&owner), sharedData (MySharedData::getInstance())
{
}

InternalPlugin::PresetSearcher::~PresetSearcher()
{
    stopThread (1000);
}

void InternalPlugin::PresetSearcher::rescanLibrary()
{
    if (processor.get() == nullptr || threadShouldExit())
        return;
    const auto product = productName;

    auto* library = sharedData->getLibraryManager();
    if (library == nullptr)
        return;
    const auto catalog = library->getCatalogChild (product);
    if (! catalog.isValid() || threadShouldExit())
        return;

    if (userPresetsFolder.existsAsFile())
        userPresetsFolder.deleteFile();
    userPresetsFolder.createDirectory();
    const auto productFolder = PresetFiles::productFolder (product);

    auto result = std::make_shared<Result>();
    {
        const juce::ScopedLock sl (library->libraryLock);
        for (const auto& entry : catalog)
            result->kept.push_back ({ entry, entry.createCopy(), entry.createCopy() });
    }

    if (! cleanCatalog (*result) || ! addFiles (*result, productFolder) || threadShouldExit())
        return;

    juce::MessageManager::callAsync ([weak = processor, catalog, result] {
        auto* owner = weak.get();
        if (owner == nullptr || owner->presetSearcher->threadShouldExit())
            return;

        auto* lib = owner->sharedData->getLibraryManager();
        {
            const juce::ScopedLock sl (lib->libraryLock);
            applyResult (catalog, *result);
        }
        owner->presetLibrary = lib;
        owner->setPresetCatalog (catalog);
    });
}

bool InternalPlugin::PresetSearcher::cleanCatalog (Result& result)
{
    auto& entries = result.kept;
    // Name and pack kept apart, so "ab" of pack "c" is not "a" of pack "bc".
    std::set<std::pair<juce::String, juce::String>> seen;

    for (int i = (int) entries.size(); --i >= 0;)
    {
        if (threadShouldExit())
            return false;

        auto& entry = entries[(size_t) i].after;
        const auto name = entry.getProperty ("name").toString();
        bool drop = name.isEmpty();

        if (! drop)
        {
            entry.removeProperty ("state", nullptr);

            if (! entry.hasProperty ("id") && ! entry.hasProperty ("path"))
                drop = true;
            else if (entry.hasProperty ("path") && ! isExistingFile (entry.getProperty ("path").toString()))
                drop = true;

            // The key of an entry dropped above counts as met too.
            if (! seen.insert ({ name, entry.getProperty ("pack").toString() }).second)
                drop = true;
        }

        if (drop)
        {
            if (entries[(size_t) i].live.isValid())
                result.removed.add (entries[(size_t) i].live);
            entries.erase (entries.begin() + i);
        }
    }
    return true;
}

bool InternalPlugin::PresetSearcher::addFiles (Result& result, const juce::File& productFolder)
{
    if (productFolder == juce::File())
        return true;

    auto& entries = result.kept;
    for (const auto& file : PresetFiles::findPresetFiles (productFolder, true))
    {
        if (threadShouldExit())
            return false;

        // A file that is not a preset is left for whoever can mend it.
        const auto xml = PresetFiles::parse (file);
        if (xml == nullptr || xml->getNumAttributes() == 0)
            continue;
        auto fileTree = PresetFiles::treeOf (*xml);
        if (! fileTree.isValid())
            continue;

        const auto stem = file.getFileNameWithoutExtension();
        auto found = std::find_if (entries.begin(), entries.end(),
                                   [&stem] (const Entry& e) { return e.after.getProperty ("name").toString() == stem; });
        if (found == entries.end())
        {
            entries.push_back ({ {}, juce::ValueTree ("Preset"), juce::ValueTree ("Preset") });
            found = std::prev (entries.end());
        }
        auto& entry = found->after;

        if (entry.getProperty ("name").toString().isEmpty() || entry.getProperty ("preset_name").toString().isEmpty())
        {
            entry.setProperty ("name", stem, nullptr);
            entry.setProperty ("preset_name", stem, nullptr);
            entry.setProperty ("path", file.getFullPathName(), nullptr);
        }

        // A file directly in the product folder is a download not yet filed: it has no pack
        // folder, and keeps the pack its entry or its own text names.
        if (file.getParentDirectory() != productFolder)
        {
            const auto pack = file.getParentDirectory().getFileName();
            entry.setProperty ("pack", pack, nullptr);
            fileTree.setProperty ("pack", pack, nullptr);
        }

        entry.removeProperty ("state", nullptr);

        for (int i = 0; i < fileTree.getNumProperties(); ++i)
        {
            if (threadShouldExit())
                return false;
            const auto key = fileTree.getPropertyName (i);
            if (key != juce::Identifier ("state") && ! entry.hasProperty (key))
                entry.setProperty (key, fileTree.getProperty (key).toString(), nullptr);
        }

        if (const auto asset = fileTree.getChildWithName ("asset"); asset.isValid())
            entry.getOrCreateChildWithName ("asset", nullptr).copyPropertiesFrom (asset, nullptr);
    }
    return true;
}

void InternalPlugin::PresetSearcher::applyResult (juce::ValueTree catalog, const Result& result)
{
    for (const auto& gone : result.removed)
        if (catalog.indexOf (gone) >= 0)
            catalog.removeChild (gone, nullptr);

    for (const auto& entry : result.kept)
    {
        if (entry.live.isValid())
        {
            if (catalog.indexOf (entry.live) >= 0)
                applyChanges (entry.live, entry.before, entry.after);
        }
        else if (auto existing = findByName (catalog, entry.after.getProperty ("name").toString()); existing.isValid())
        {
            applyChanges (existing, juce::ValueTree ("Preset"), entry.after);
        }
        else
        {
            catalog.appendChild (entry.after, nullptr);
        }
    }
}

//==============================================================================
void InternalPlugin::setPresetCatalog (juce::ValueTree catalog)
{
    presets = catalog;
    sendChangeMessage();
}
