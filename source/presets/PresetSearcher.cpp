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

bool isSortedIgnoringCase (const juce::StringArray& names)
{
    for (int i = 1; i < names.size(); ++i)
        if (names.getReference (i - 1).compareIgnoreCase (names.getReference (i)) > 0)
            return false;
    return true;
}

// The names, sorted ignoring case as StringArray::sort (true) sorts, with those of the found ones
// (sorted the same way) that they lack in any letter case: one pass over both lists, so a library
// of thousands of presets holds the message thread up for no sort.
juce::StringArray withNamesAdded (juce::StringArray names, const juce::StringArray& found)
{
    if (! isSortedIgnoringCase (names))
        names.sort (true);

    juce::StringArray merged;
    merged.ensureStorageAllocated (names.size() + found.size());
    int i = 0, j = 0;
    while (i < names.size() || j < found.size())
    {
        const int order = i == names.size() ? 1 : j == found.size() ? -1 : names.getReference (i).compareIgnoreCase (found.getReference (j));
        if (order <= 0)
        {
            merged.add (names.getReference (i++));
            j += order == 0 ? 1 : 0;
        }
        else
        {
            merged.add (found.getReference (j++));
        }
    }
    return merged;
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
    // Low, not background: a background thread runs only while the processors are otherwise idle
    // (SCHED_IDLE on Linux), and on a busy machine it would keep the locks it shares with the
    // message thread (the identifier pool every parse takes, the allocator's) for hundreds of
    // milliseconds while it waits for a turn, and the message thread with them.
    startThread (juce::Thread::Priority::low);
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

void PresetSession::PresetSearcher::retire (std::shared_ptr<const void> unused)
{
    const juce::ScopedLock sl (retiredLock);
    retired.push_back (std::move (unused));
}

void PresetSession::PresetSearcher::releaseRetired()
{
    std::vector<std::shared_ptr<const void>> released;
    const juce::ScopedLock sl (retiredLock);
    released.swap (retired);
}

bool PresetSession::PresetSearcher::pass (bool withList, bool withRescan)
{
    releaseRetired();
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
    const auto catalog = catalogToRescan.isValid() ? catalogToRescan : manager->getCatalogChild (product);
    if (! catalog.isValid() || threadShouldExit())
        return false;

    auto result = std::make_shared<Result>();
    if (! takeSnapshot (catalog, manager->libraryLock, *result))
        return false;

    if (! computeRescan (*result, scan, productFolder) || threadShouldExit())
        return false;

    ++*handOversInFlight;
    juce::MessageManager::callAsync ([weak = processor, inFlight = handOversInFlight, catalog, result] {
        --*inFlight;
        auto* owner = weak.get();
        if (owner == nullptr || owner->presetSearcher->threadShouldExit())
            return;

        auto& queue = owner->presetSearcher->applying;
        queue.push_back (std::make_shared<Applier> (catalog, result));
        if (queue.size() == 1)
            applySlice (weak);
    });
    return true;
}

void PresetSession::PresetSearcher::applySlice (juce::WeakReference<PresetSession> weak)
{
    // Short enough that the message thread goes back to its queue well within a frame.
    constexpr double sliceMs = 4.0;

    auto* owner = weak.get();
    if (owner == nullptr)
        return;
    auto& searcher = *owner->presetSearcher;
    if (searcher.threadShouldExit())
    {
        searcher.applying.clear();
        return;
    }
    if (searcher.applying.empty())
        return;

    auto* lib = owner->library.getLibraryManager();
    const auto applier = searcher.applying.front();
    bool done = false;
    {
        const juce::ScopedLock sl (lib->libraryLock);
        done = applier->applySome (sliceMs);
    }

    if (done)
    {
        searcher.applying.pop_front();
        owner->setPresetCatalog (applier->getCatalog(), lib);
        // The listeners above may have gone with the processor.
        if (weak.get() == nullptr || searcher.applying.empty())
            return;
    }
    juce::MessageManager::callAsync ([weak] { applySlice (weak); });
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
        auto& catalogue = owner->catalogue;
        auto names = catalogue.getListedNames();
        const auto before = names.size();
        if (names.isEmpty())
            names = listing.names;
        else if (names != listing.names)
            names = withNamesAdded (std::move (names), listing.names);
        catalogue.setPresetNames (names);

        const bool packsChanged = catalogue.setListedPacks (listing.packs);
        searcher.retire (std::make_shared<Listing> (std::exchange (searcher.listed, std::move (listing))));
        owner->tellOnMessageThread ([] (PresetSession::Listener& l) { l.presetListArrived(); });
        if (names.size() != before || packsChanged)
            owner->tellChanged();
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

bool PresetSession::PresetSearcher::takeSnapshot (const juce::ValueTree& catalog, juce::CriticalSection& libraryLock, Result& result)
{
    // The copies are made under the library's lock, as the message thread edits the entries, but
    // a few hundred at a time: a thread that holds the message thread while it waits for that
    // lock (the library's own edits do) would hold it up for the whole of a large catalog.
    constexpr int entriesPerHold = 256;
    for (int i = 0;;)
    {
        {
            const juce::ScopedLock sl (libraryLock);
            const auto end = juce::jmin (catalog.getNumChildren(), i + entriesPerHold);
            for (; i < end; ++i)
            {
                const auto entry = catalog.getChild (i);
                result.kept.push_back ({ entry, entry.createCopy(), {}, i });
            }
            if (i >= catalog.getNumChildren())
                break;
        }
        if (threadShouldExit())
            return false;
    }

    for (auto& entry : result.kept)
        entry.after = entry.before.createCopy();
    return ! threadShouldExit();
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
    Applier (std::move (catalog), result).applySome (-1.0);
}

PresetSession::PresetSearcher::Applier::Applier (juce::ValueTree catalogToChange, std::shared_ptr<Result> resultToApply)
    : Applier (std::move (catalogToChange), *resultToApply)
{
    owned = std::move (resultToApply);
    // The removed entries are held by the list of removals from here on.
    owned->removed.clear();
}

PresetSession::PresetSearcher::Applier::Applier (juce::ValueTree catalogToChange, const Result& resultToApply)
    : catalog (std::move (catalogToChange)), result (resultToApply)
{
    // Removed from the back, each at its place when it is still there: nothing is searched for
    // unless the message thread changed the catalog meanwhile.
    const bool indicesKnown = result.removedIndices.size() == (size_t) result.removed.size();
    for (int i = 0; i < result.removed.size(); ++i)
        removals.emplace_back (indicesKnown ? result.removedIndices[(size_t) i] : -1, result.removed[i]);
    std::sort (removals.begin(), removals.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
}

bool PresetSession::PresetSearcher::Applier::applySome (double budgetMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    int sinceLook = 0;
    // The clock is read every few steps; a step is short.
    const auto timeIsUp = [&] {
        if (budgetMs < 0.0 || ++sinceLook < 32)
            return false;
        sinceLook = 0;
        return juce::Time::getMillisecondCounterHiRes() - start >= budgetMs;
    };

    auto nextPhase = [this] (Phase p) { phase = p; next = 0; };

    while (phase != Phase::done)
    {
        if (timeIsUp())
            return false;

        switch (phase)
        {
            case Phase::removing:
            {
                if (next == removals.size())
                {
                    const bool anyNew = std::any_of (result.kept.begin(), result.kept.end(), [] (const Entry& e) { return ! e.live.isValid(); });
                    nextPhase (anyNew ? Phase::indexing : Phase::keeping);
                    break;
                }
                auto& [index, gone] = removals[next++];
                // Gone meanwhile: nothing to do. Else at its place, unless entries moved.
                if (gone.getParent() == catalog)
                    catalog.removeChild (catalog.getChild (index) == gone ? index : catalog.indexOf (gone), nullptr);
                gone = {};
                break;
            }

            case Phase::indexing:
            {
                // The first entry of each name, as a search from the front would find it.
                if (next == (size_t) catalog.getNumChildren())
                {
                    nextPhase (Phase::keeping);
                    break;
                }
                const auto entry = catalog.getChild ((int) next++);
                byName.emplace (entry.getProperty ("name").toString(), entry);
                break;
            }

            case Phase::keeping:
            {
                if (next == result.kept.size())
                {
                    nextPhase (Phase::done);
                    break;
                }
                const auto& entry = result.kept[next++];
                if (entry.live.isValid())
                {
                    // Removed meanwhile: not brought back.
                    if (entry.live.getParent() == catalog)
                        applyChanges (entry.live, entry.before, entry.after);
                }
                else
                {
                    const auto name = entry.after.getProperty ("name").toString();
                    if (auto existing = byName.find (name); existing != byName.end() && existing->second.getParent() == catalog)
                    {
                        applyChanges (existing->second, juce::ValueTree ("Preset"), entry.after);
                    }
                    else
                    {
                        catalog.appendChild (entry.after, nullptr);
                        byName[name] = entry.after;
                    }
                }
                if (owned != nullptr)
                    owned->kept[next - 1] = {};
                break;
            }

            case Phase::done:
                break;
        }
    }
    return true;
}

//==============================================================================
void PresetSession::setPresetCatalog (juce::ValueTree catalog, LibraryManager* catalogLibrary)
{
    catalogue.setCatalog (catalog, catalogLibrary);
    tellChanged();
    if (catalogue.onCatalogSet)
        catalogue.onCatalogSet();
}
