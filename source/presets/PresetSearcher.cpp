#include "presets/PresetSearcher.h"

#include "online/LocalContentFiles.h"
#include "platform/SharedGlobals.h"
#include "platform/StateReader.h"
#include "presets/ContentLibrary.h"
#include "presets/LibraryManager.h"
#include "presets/PresetFiles.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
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

} // namespace

PresetSession::PresetSearcher::PresetSearcher (PresetSession& owner)
    : juce::Thread ("Preset Searching"), processor (&owner), library (owner.getLibrary())
{
}

PresetSession::PresetSearcher::~PresetSearcher()
{
    stopThread (1000);
}

void PresetSession::PresetSearcher::request (bool rescan)
{
    listWanted = true;
    if (isThreadRunning())
        return;
    if (rescan)
        rescanWanted = true;
    startThread (juce::Thread::Priority::background);
}

void PresetSession::PresetSearcher::run()
{
    const bool asked = listWanted || rescanWanted;
    if (! asked)
    {
        rescanLibrary();
        return;
    }

    for (;;)
    {
        const bool list = listWanted.exchange (false);
        const bool rescan = rescanWanted.exchange (false);
        if ((! list && ! rescan) || ! pass (list, rescan))
            break;
    }

    // Asked for while this run was ending: the message thread starts another one.
    if (listWanted && ! threadShouldExit())
        juce::MessageManager::callAsync ([weak = processor] {
            if (auto* owner = weak.get())
                owner->presetSearcher->request (false);
        });
}

void PresetSession::PresetSearcher::rescanLibrary()
{
    pass (true, true);
}

bool PresetSession::PresetSearcher::pass (bool withList, bool withRescan)
{
    if (processor.get() == nullptr || threadShouldExit())
        return false;
    const auto product = productName;

    if (userPresetsFolder.existsAsFile())
        userPresetsFolder.deleteFile();
    userPresetsFolder.createDirectory();
    const auto productFolder = PresetFiles::productFolder (product);

    const auto scan = PresetFiles::scanPresetFiles (productFolder);
    if (threadShouldExit())
        return false;

    if (withList)
        handOverList (listPresets (scan, productFolder));
    PresetFiles::noteWalk (productFolder, scan);

    if (! withRescan)
        return true;

    auto* manager = library.getLibraryManager();
    if (manager == nullptr)
        return false;
    const auto catalog = manager->getCatalogChild (product);
    if (! catalog.isValid() || threadShouldExit())
        return false;

    auto result = std::make_shared<Result>();
    {
        // The copies are made under the library's lock: the message thread edits the entries.
        const juce::ScopedLock sl (manager->libraryLock);
        *result = snapshotOf (catalog);
    }

    if (! computeRescan (*result, scan, productFolder) || threadShouldExit())
        return false;

    juce::MessageManager::callAsync ([weak = processor, catalog, result] {
        auto* owner = weak.get();
        if (owner == nullptr || owner->presetSearcher->threadShouldExit())
            return;

        auto* lib = owner->library.getLibraryManager();
        {
            const juce::ScopedLock sl (lib->libraryLock);
            applyResult (catalog, *result);
        }
        owner->presetLibrary = lib;
        owner->setPresetCatalog (catalog);
    });
    return true;
}

PresetSession::PresetSearcher::Listing PresetSession::PresetSearcher::listPresets (const PresetFiles::FolderScan& scan,
                                                                                     const juce::File& productFolder)
{
    Listing listing;
    std::unordered_set<juce::String> seen;
    std::unordered_map<juce::String, size_t> packIndex;
    const auto rootPath = productFolder.getFullPathName() + juce::File::getSeparatorString();
    juce::String folderPrefix;
    int currentPack = -1;
    listing.names.ensureStorageAllocated (scan.files.size());
    seen.reserve ((size_t) scan.files.size());
    for (int i = 0; i < scan.files.size(); ++i)
    {
        const auto& file = scan.files.getReference (i);
        const auto& name = scan.names.getReference (i);
        if (name.isEmpty())
            continue;
        if (seen.insert (scan.keys[i]).second)
            listing.names.add (name);

        // Loose files of the product folder are listed under the empty pack name; only pack
        // folders directly in the product folder hold a pack's presets. A folder's files come
        // one after another, so its pack is worked out once.
        const auto& path = file.getFullPathName();
        const auto separator = juce::File::getSeparatorChar();
        if (folderPrefix.isEmpty() || ! path.startsWith (folderPrefix) || path.indexOfChar (folderPrefix.length(), separator) >= 0)
        {
            folderPrefix = path.substring (0, path.lastIndexOfChar (separator) + 1);
            currentPack = -1;
            if (folderPrefix.startsWith (rootPath))
            {
                const auto relative = folderPrefix.substring (rootPath.length());
                const auto firstSeparator = relative.indexOfChar (separator);
                if (firstSeparator < 0 || firstSeparator == relative.length() - 1)
                {
                    const auto pack = relative.substring (0, juce::jmax (0, firstSeparator));
                    auto [place, added] = packIndex.emplace (pack, listing.packs.size());
                    if (added)
                        listing.packs.emplace_back (pack, juce::StringArray());
                    currentPack = (int) place->second;
                }
            }
        }
        if (currentPack >= 0)
            listing.packs[(size_t) currentPack].second.add (name);
    }

    // Sorted as StringArray::sort (true) sorts: by the names' capitals, made once, whose UTF-8
    // bytes compare in the order of their characters.
    std::vector<std::pair<std::string, juce::String>> keyed;
    keyed.reserve ((size_t) listing.names.size());
    for (const auto& name : listing.names)
        keyed.emplace_back (name.toUpperCase().toStdString(), name);
    std::sort (keyed.begin(), keyed.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    listing.names.clearQuick();
    for (const auto& [key, name] : keyed)
        listing.names.add (name);
    for (auto& [pack, names] : listing.packs)
        names.sortNatural();
    std::sort (listing.packs.begin(), listing.packs.end(),
               [] (const auto& a, const auto& b) { return a.first.compareNatural (b.first) < 0; });
    return listing;
}

void PresetSession::PresetSearcher::handOverList (Listing listing)
{
    ++*handOversInFlight;
    juce::MessageManager::callAsync ([weak = processor, inFlight = handOversInFlight, listing = std::move (listing)]() mutable {
        --*inFlight;
        auto* owner = weak.get();
        if (owner == nullptr)
            return;
        auto& searcher = *owner->presetSearcher;

        // Names never leave the list; the ones found now join it in their sorted places.
        auto& names = owner->presetNames;
        const auto before = names.size();
        if (names.isEmpty())
        {
            names = listing.names;
        }
        else
        {
            std::unordered_set<juce::String> known;
            for (const auto& name : names)
                known.insert (name.toLowerCase());
            bool added = false;
            for (const auto& name : listing.names)
            {
                if (known.insert (name.toLowerCase()).second)
                {
                    names.add (name);
                    added = true;
                }
            }
            if (added)
                names.sort (true);
        }

        const bool packsChanged = searcher.listed.packs != listing.packs;
        searcher.listed = std::move (listing);
        const bool firstList = ! searcher.listHandedOver;
        searcher.listHandedOver = true;

        if (firstList && searcher.stepsWaitingForTheList != 0)
        {
            const auto steps = std::exchange (searcher.stepsWaitingForTheList, 0);
            owner->loadPresetStep (steps > 0 ? 1 : -1);
        }
        if (names.size() != before || packsChanged)
            owner->owner.sessionChanged();
    });
}

PresetSession::PresetSearcher::Result PresetSession::PresetSearcher::snapshotOf (const juce::ValueTree& catalog)
{
    Result result;
    result.kept.reserve ((size_t) catalog.getNumChildren());
    for (int i = 0; i < catalog.getNumChildren(); ++i)
    {
        const auto entry = catalog.getChild (i);
        result.kept.push_back ({ entry, entry.createCopy(), entry.createCopy(), i });
    }
    return result;
}

bool PresetSession::PresetSearcher::computeRescan (Result& result, const PresetFiles::FolderScan& scan, const juce::File& productFolder)
{
    // The walk has just seen these: no file of them needs another look at the disk.
    std::unordered_set<juce::String> walked;
    walked.reserve ((size_t) scan.files.size());
    for (const auto& file : scan.files)
        walked.insert (file.getFullPathName());
    return cleanCatalog (result, walked) && addFiles (result, scan.files, productFolder);
}

bool PresetSession::PresetSearcher::cleanCatalog (Result& result, const std::unordered_set<juce::String>& walked)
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
            else if (const auto path = entry.getProperty ("path").toString();
                     entry.hasProperty ("path") && walked.count (path) == 0 && ! isExistingFile (path))
                drop = true;

            // The key of an entry dropped above counts as met too.
            if (! seen.insert ({ name, entry.getProperty ("pack").toString() }).second)
                drop = true;
        }

        if (drop)
        {
            if (entries[(size_t) i].live.isValid())
            {
                result.removed.add (entries[(size_t) i].live);
                result.removedIndices.push_back (entries[(size_t) i].liveIndex);
            }
            entries.erase (entries.begin() + i);
        }
    }
    return true;
}

bool PresetSession::PresetSearcher::addFiles (Result& result, const juce::Array<juce::File>& files, const juce::File& productFolder)
{
    if (productFolder == juce::File())
        return true;

    auto& entries = result.kept;
    // The first entry of each name, as a search from the front would find it.
    std::unordered_map<juce::String, size_t> byName;
    for (size_t i = 0; i < entries.size(); ++i)
        byName.emplace (entries[i].after.getProperty ("name").toString(), i);

    for (const auto& file : files)
    {
        if (threadShouldExit())
            return false;

        // A file that is not a preset is left for whoever can mend it.
        // The state is checked with the rest of the file but never read: the catalog keeps none.
        const auto xml = PresetFiles::parse (file, false);
        if (xml == nullptr || xml->getNumAttributes() == 0)
            continue;
        auto fileTree = PresetFiles::treeOf (*xml);
        if (! fileTree.isValid())
            continue;

        const auto stem = file.getFileNameWithoutExtension();
        auto [found, isNew] = byName.emplace (stem, entries.size());
        if (isNew)
            entries.push_back ({ {}, juce::ValueTree ("Preset"), juce::ValueTree ("Preset"), -1 });
        auto& entry = entries[found->second].after;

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
            if (key != juce::Identifier ("state") && ! entry.hasProperty (key) && PresetFiles::hasRoomFor (entry, key))
                entry.setProperty (key, fileTree.getProperty (key).toString(), nullptr);
        }

        if (const auto asset = fileTree.getChildWithName ("asset"); asset.isValid())
            entry.getOrCreateChildWithName ("asset", nullptr).copyPropertiesFrom (asset, nullptr);
    }
    return true;
}

void PresetSession::PresetSearcher::applyResult (juce::ValueTree catalog, const Result& result)
{
    // Removed from the back, each at its place when it is still there: nothing is searched for
    // unless the message thread changed the catalog meanwhile.
    std::vector<std::pair<int, juce::ValueTree>> removals;
    const bool indicesKnown = result.removedIndices.size() == (size_t) result.removed.size();
    for (int i = 0; i < result.removed.size(); ++i)
        removals.emplace_back (indicesKnown ? result.removedIndices[(size_t) i] : -1, result.removed[i]);
    std::sort (removals.begin(), removals.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

    std::vector<int> removedAt;
    for (const auto& [index, gone] : removals)
    {
        const auto at = catalog.getChild (index) == gone ? index : catalog.indexOf (gone);
        if (at < 0)
            continue;
        catalog.removeChild (at, nullptr);
        removedAt.push_back (at);
    }
    std::sort (removedAt.begin(), removedAt.end());

    const auto placeOf = [&catalog, &removedAt] (const Entry& entry)
    {
        if (entry.liveIndex >= 0)
        {
            const auto shift = (int) (std::lower_bound (removedAt.begin(), removedAt.end(), entry.liveIndex) - removedAt.begin());
            if (catalog.getChild (entry.liveIndex - shift) == entry.live)
                return entry.liveIndex - shift;
        }
        return catalog.indexOf (entry.live);
    };

    std::unordered_map<juce::String, juce::ValueTree> byName;
    for (const auto& entry : catalog)
        byName.emplace (entry.getProperty ("name").toString(), entry);

    for (const auto& entry : result.kept)
    {
        if (entry.live.isValid())
        {
            if (placeOf (entry) >= 0)
                applyChanges (entry.live, entry.before, entry.after);
            continue;
        }

        const auto name = entry.after.getProperty ("name").toString();
        if (auto existing = byName.find (name); existing != byName.end())
        {
            applyChanges (existing->second, juce::ValueTree ("Preset"), entry.after);
        }
        else
        {
            catalog.appendChild (entry.after, nullptr);
            byName.emplace (name, entry.after);
        }
    }
}

//==============================================================================
void PresetSession::setPresetCatalog (juce::ValueTree catalog)
{
    presets = catalog;
    owner.sessionChanged();
    if (onCatalogSet)
        onCatalogSet();
}
