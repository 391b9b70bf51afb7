// The search area's result tree: local builds, web replies, pack information and purchases.
#include "editor/SearchLayout.h"

#include "presets/PresetSession.h"
#include "frame/SharedProcessData.h"
#include "platform/PathSegments.h"
#include "presets/LibraryManager.h"
#include "presets/PresetBrowserQueries.h"

#include <optional>
#include <utility>
#include <vector>

// One search job, filled in stages: buildLocalResults() sets the query and source on the message
// thread, runLocalBuild() adds the findings on the search thread, and fileLocalResults() reads
// them back on the message thread. It travels by shared_ptr, so it outlives a restart that
// replaces `nextBuild` while it is still running.
struct SearchLayout::LocalBuild
{
    // The value of `buildGeneration` when the job was made; the job's results are filed only while
    // the two are still equal.
    int generation = 0;
    juce::String text;
    // Looked at only in the message posted back, since the area may be deleted before that message
    // runs.
    juce::Component::SafePointer<SearchLayout> layout;

    // The source list and the lock its edits hold (none when a copy was taken here already).
    juce::ValueTree source;
    LibraryManager* lockingLibrary = nullptr;
    // Parallel arrays: originals[i] is a handle on the live source entry, copies[i] a detached
    // copy that can be read without a lock.
    juce::Array<juce::ValueTree> originals, copies;

    // What the walk found: each matching entry's copy with the pack it is filed under, and the
    // source entries whose files have gone.
    std::vector<std::pair<juce::String, juce::ValueTree>> filed;
    juce::Array<juce::ValueTree> stale;
};

namespace
{
// Case-insensitive substring test over four properties, so "bass" finds an entry named "Deep
// Bass". A property the entry lacks reads as an empty string and cannot match.
bool matches (const juce::ValueTree& entry, const juce::String& text)
{
    if (text.isEmpty())
        return true;
    for (const auto* key : { "name", "pack", "title", "producer" })
        if (entry.getProperty (key).toString().containsIgnoreCase (text))
            return true;
    return false;
}

// juce::File expects an absolute path, so any other text becomes the empty File, which callers can
// test for.
juce::File fileOfPath (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

// The caller must hold the lock that guards the source, or be on the one thread that changes it,
// because this iterates the live tree.
void takeCopies (const juce::ValueTree& source, juce::Array<juce::ValueTree>& originals, juce::Array<juce::ValueTree>& copies)
{
    for (const auto& entry : source)
    {
        originals.add (entry);
        copies.add (entry.createCopy());
    }
}

// A missing property cast directly to int would give 0; this lets the caller pick the fallback,
// such as page 1 or id -1.
int intOf (const juce::ValueTree& tree, const juce::Identifier& key, int otherwise)
{
    return tree.hasProperty (key) ? (int) tree.getProperty (key) : otherwise;
}
} // namespace

LibraryManager* SearchLayout::getLibrary() const
{
    return sharedData.library.getLibraryManager();
}

// Kinds 0 and 1 look packs up under the shared pack-info product, higher kinds under this
// plug-in's own product name. Without a client the kind counts as 2, which gives the product name.
juce::String SearchLayout::getPackInfoProduct() const
{
    const int kind = libraryClient != nullptr ? libraryClient->searchQuery.kind : 2;
    return kind <= 1 ? LibraryManager::packInfoProduct : context.model.getProductName();
}

//==============================================================================
void SearchLayout::resetResults()
{
    // The bump makes a running build stale. With a build at generation 5, a reset moves the
    // counter to 6 and the build's results are not filed. A new search must therefore reset first
    // and start its build afterwards.
    JUCE_ASSERT_MESSAGE_THREAD
    ++buildGeneration;
    const juce::ScopedLock sl (searchResultsLock);
    results = juce::ValueTree ("Results");
    // The columns listen on their own handle of the tree (listening on both would tell them of
    // every row twice); moving that handle empties them.
    columns.resultTree = results;
}

// One method with two roles, told apart by the calling thread: SearchThread::run() comes in here
// to fetch and run the job, while a call on the message thread prepares a job and starts the
// thread.
void SearchLayout::buildLocalResults()
{
    if (juce::Thread::getCurrentThread() == &searchThread)
    {
        std::shared_ptr<LocalBuild> build;
        {
            const juce::ScopedLock sl (buildLock);
            // Taking the job leaves `nextBuild` null, which is how the next restart knows that
            // this one was picked up and will settle its own pending count.
            build = std::exchange (nextBuild, nullptr);
        }
        if (build != nullptr)
            runLocalBuild (build);
        return;
    }

    JUCE_ASSERT_MESSAGE_THREAD
    auto build = std::make_shared<LocalBuild>();
    build->generation = ++buildGeneration;
    build->layout = this;
    // Copied here so that the walk never reads the client's query from the search thread.
    build->text = libraryClient != nullptr ? libraryClient->searchQuery.search : juce::String();

    auto* library = getLibrary();
    const bool clips = libraryClient != nullptr && libraryClient->searchQuery.kind == 0;
    // Kind 0 searches the library's samples; every other kind, or a missing library, falls back to
    // the preset source.
    build->source = clips && library != nullptr ? library->samples : PresetBrowserQueries (context.presets).getSearchSource();
    // The library's catalogs may be read on any thread under its lock; a preset list that is not
    // yet the library's changes on this thread alone, so it is copied here.
    if (library != nullptr && (clips || build->source.getParent() == library->presets))
        build->lockingLibrary = library;
    else
        takeCopies (build->source, build->originals, build->copies);

    // The old walk has to end before the thread can be started again. It checks the exit flag at
    // each entry, so the wait is normally short. The caller must not hold `buildLock` or the
    // library's lock here: the search thread may be waiting for either, and this wait has no
    // timeout.
    searchThread.signalThreadShouldExit();
    searchThread.waitForThreadToExit (-1);
    {
        const juce::ScopedLock sl (buildLock);
        // A job still sitting here was never taken by the thread, so nobody else will lower its
        // count. With one such job the counter goes 1, 0, 1 rather than climbing to 2 and leaving
        // isBuildPending() true for good.
        if (nextBuild != nullptr)
            --pendingBuilds;
        ++pendingBuilds;
        nextBuild = build;
    }
    searchThread.startThread (juce::Thread::Priority::background);
}

void SearchLayout::runLocalBuild (std::shared_ptr<LocalBuild> job)
{
    auto& build = *job;
    // Two ways to become stale: the thread was told to stop for a restart, or a reset moved the
    // generation on without stopping the thread.
    const auto isStale = [this, &build] { return searchThread.threadShouldExit() || buildGeneration.load() != build.generation; };

    if (build.lockingLibrary != nullptr)
    {
        // Held only while copying. The matching and the slower file checks below work on the
        // copies, so the library is not blocked by disk access.
        const juce::ScopedLock sl (build.lockingLibrary->libraryLock);
        takeCopies (build.source, build.originals, build.copies);
    }

    for (int i = 0; i < build.copies.size() && ! isStale(); ++i)
    {
        const auto& entry = build.copies.getReference (i);
        // Entries without a "pack" property are never listed; one whose "pack" is present but
        // empty goes under "User" below.
        if (! entry.hasProperty ("pack") || ! matches (entry, build.text))
            continue;

        auto packName = entry.getProperty ("pack").toString();
        if (packName.isEmpty())
            packName = "User";

        const auto path = entry.getProperty ("path").toString();
        const auto file = fileOfPath (path);
        // For a file inside the downloads folder the name of its directory wins over the "pack"
        // property: a preset stored in a directory "Neon Keys" is filed under "Neon Keys" whatever
        // its entry says.
        if (file != juce::File() && PathSegments::isInside (file, downloadsFolder))
            packName = file.getParentDirectory().getFileName();

        // Only an entry whose file has gone is dropped; one that never had a file stays.
        if (! entry.hasProperty ("id") && path.isNotEmpty() && ! file.existsAsFile())
            build.stale.add (build.originals[i]);

        build.filed.emplace_back (packName, entry);
    }

    if (isStale())
    {
        // No message is posted for a dropped build, so its count is settled here; otherwise the
        // posted message does it.
        --pendingBuilds;
        return;
    }
    juce::MessageManager::callAsync ([job]
    {
        // The pending count is lowered before the generation test, so a build overtaken by a reset
        // after posting still stops counting as pending.
        auto* area = job->layout.getComponent();
        if (area == nullptr)
            return;
        --area->pendingBuilds;
        if (area->buildGeneration.load() == job->generation)
            area->fileLocalResults (*job);
    });
}

// Finds the pack by its exact name or creates it. The caller holds `searchResultsLock`, as this
// may append to the result tree. Trees are handles, so what fillPackInfo() writes after the append
// shows up in the tree itself.
juce::ValueTree SearchLayout::getPackNode (juce::ValueTree packs, const juce::String& packName)
{
    auto packNode = packs.getChildWithProperty ("name", packName);
    if (! packNode.isValid())
    {
        packNode = juce::ValueTree ("pack");
        packNode.setProperty ("name", packName, nullptr);
        packs.appendChild (packNode, nullptr);
        fillPackInfo (packNode);
    }
    return packNode;
}

void SearchLayout::fileLocalResults (LocalBuild& build)
{
    {
        const juce::ScopedLock sl (searchResultsLock);
        auto packs = results.getOrCreateChildWithName ("packs", nullptr);
        auto all = packs.getChildWithProperty ("name", "All");
        if (! all.isValid())
        {
            all = juce::ValueTree ("pack");
            all.setProperty ("name", "All", nullptr);
            // -1 is also what fillPackInfo() takes as "no id".
            all.setProperty ("id", -1, nullptr);
            packs.appendChild (all, nullptr);
        }
        auto allItems = all.getOrCreateChildWithName ("presets", nullptr);

        for (auto& [packName, entry] : build.filed)
        {
            auto packItems = getPackNode (packs, packName).getOrCreateChildWithName ("presets", nullptr);
            // Within a pack an entry counts as known by its id or by its name alone, so the first
            // of two entries with the same name is kept. "All" gets both, since it is filled
            // without this test.
            const bool known = (entry.hasProperty ("id") && packItems.getChildWithProperty ("id", entry["id"]).isValid())
                               || packItems.getChildWithProperty ("name", entry["name"]).isValid();
            // A tree node can have only one parent, so the pack gets its own copy and the entry
            // itself goes to "All".
            if (! known)
                packItems.appendChild (entry.createCopy(), nullptr);
            allItems.appendChild (entry, nullptr);
        }
    }
    removeStaleEntries (build);
}

// Runs on the message thread and edits the source list, not the results, so it takes the library's
// lock where the job names one. The optional keeps that lock until the method returns.
void SearchLayout::removeStaleEntries (LocalBuild& build)
{
    if (build.stale.isEmpty())
        return;

    std::optional<juce::ScopedLock> held;
    if (build.lockingLibrary != nullptr)
        held.emplace (build.lockingLibrary->libraryLock);
    for (const auto& entry : build.stale)
        if (entry.getParent() == build.source)
            build.source.removeChild (entry, nullptr);
}

//==============================================================================
void SearchLayout::fillPackInfo (juce::ValueTree packNode)
{
    auto* library = getLibrary();
    if (library == nullptr)
        return;

    const int id = intOf (packNode, "id", -1);
    const auto name = packNode.getProperty ("name", "User").toString();
    const auto product = getPackInfoProduct();

    if (id != -1)
    {
        const auto info = library->requestPackInfoById (product, id);
        // Any valid answer ends the lookup here, but it is copied only if name and id both agree:
        // a node "Neon" with id 12 stays as it is when the catalog's id 12 is called "Neon 2".
        if (info.isValid())
        {
            if (info.getNumProperties() > 0 && info.getProperty ("name").toString() == name
                && intOf (info, "id", -1) == id)
                packNode.copyPropertiesFrom (info, nullptr);
            return;
        }
    }

    const auto info = library->requestPackInfoByName (product, name);
    if (info.isValid() && info.getNumProperties() > 0)
        packNode.copyPropertiesFrom (info, nullptr);
}

void SearchLayout::mergeWebResults (const juce::ValueTree& reply)
{
    if (! reply.isValid() || reply.getNumChildren() == 0)
        return;

    // "presets" is preferred and "clips" is used only without it; a reply with neither adds
    // nothing.
    juce::ValueTree list = reply.getChildWithName ("presets");
    if (! list.isValid())
        list = reply.getChildWithName ("clips");
    if (! list.isValid())
        return;

    const juce::ScopedLock sl (searchResultsLock);
    auto packs = results.getOrCreateChildWithName ("packs", nullptr);
    auto all = packs.getChildWithProperty ("name", "All");
    juce::ValueTree allItems;
    if (all.isValid())
        allItems = all.getOrCreateChildWithName ("presets", nullptr);

    for (const auto& item : list)
    {
        auto packName = item.getProperty ("pack").toString();
        if (packName.isEmpty())
            packName = "User";

        auto packItems = getPackNode (packs, packName).getOrCreateChildWithName ("presets", nullptr);
        const auto id = item.getProperty ("id");
        // Web items are matched by id alone, and an item already present is kept rather than
        // updated, so merging the same listing twice does not double its items.
        if (allItems.isValid() && ! allItems.getChildWithProperty ("id", id).isValid())
            allItems.appendChild (item.createCopy(), nullptr);
        if (! packItems.getChildWithProperty ("id", id).isValid())
            packItems.appendChild (item.createCopy(), nullptr);
    }
}

//==============================================================================
void SearchLayout::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (libraryClient != nullptr && source == libraryClient)
    {
        const auto copy = libraryClient->getRepliesToHandle();

        // Every reply not handled yet, newest first: two replies arriving between two change
        // messages are both merged.
        juce::uint32 newest = lastHandledReplyTime;
        // Progress is gathered in locals while the loop compares against the members. Updating the
        // members at once would make the older, still unhandled replies of this same pass look
        // done.
        juce::StringArray handledAtNewest = handledAtLastTime;
        bool paged = false;
        for (int i = copy.size(); --i >= 0;)
        {
            const auto& reply = copy.getReference (i);
            const auto key = reply.url.toString (true);
            // Time alone cannot separate replies of the same millisecond. With last time 100 and A
            // handled, a reply at 99 is skipped, A at 100 is skipped, and B at 100 goes through.
            // The key includes the URL's parameters, so two queries to one address stay distinct.
            if (reply.time < lastHandledReplyTime
                || (reply.time == lastHandledReplyTime && handledAtLastTime.contains (key)))
                continue;

            juce::ValueTree mergeTree;
            if (handleReply (reply, mergeTree))
            {
                // From a last time of 100, replies X and Y at 120 and Z at 110 leave `newest` at
                // 120 with X and Y listed. Z needs no entry, as its time alone rules it out next
                // time.
                if (reply.time > newest)
                {
                    newest = reply.time;
                    handledAtNewest.clear();
                }
                if (reply.time == newest)
                    handledAtNewest.add (key);

                // The page counters follow the newest reply that carries them.
                if (const auto pagination = reply.tree.getChildWithName ("pagination"); pagination.isValid() && ! paged)
                {
                    paged = true;
                    libraryClient->searchQuery.page = intOf (pagination, "page", 1);
                    libraryClient->searchQuery.pageCount = intOf (pagination, "pages", 1);
                    updateModeButton();
                }
                if (mergeTree.isValid())
                    mergeWebResults (mergeTree.createCopy());
            }
        }
        lastHandledReplyTime = newest;
        handledAtLastTime = handledAtNewest;
    }
    else if (source == &table)
    {
        if (const auto name = table.getFocusedItem().getProperty ("name").toString(); name.isNotEmpty())
            PresetBrowserQueries (context.presets).loadPreset (name);
    }

    if (libraryClient != nullptr && libraryClient->searchQuery.search.isEmpty())
        updateModeButton();
}

// Addresses are compared without their parameters. `mergeTree` is left invalid when there is
// nothing to merge, and a true result lets the caller count the reply as handled.
bool SearchLayout::handleReply (const ApiReply& reply, juce::ValueTree& mergeTree)
{
    const auto address = reply.url.toString (false);
    const auto is = [&address] (const char* path) { return address == API_Adaptor::getApiAddress (path).toString (false); };

    if (is ("audioclip/search_audio/") || is ("presets/get_presets/"))
    {
        // The box shows the text the listing was searched with.
        const auto& text = libraryClient->searchQuery.search;
        // Set without notification, since a text change reported by the box would be taken as a
        // new search.
        if (text.isEmpty() ? ! searchBox.holdsNoSearch() : searchBox.getText() != text)
            searchBox.setText (text.isEmpty() ? searchBox.placeholder : text, juce::dontSendNotification);
        mergeTree = reply.tree;
    }
    else if (is ("pack/search/") || is ("customer/get_purchases/"))
    {
        mergeTree = reply.tree;
    }
    else if (is ("presets/get_pack/") || is ("pack/get_pack_info/"))
    {
        const bool packInfo = is ("pack/get_pack_info/");
        mergeTree = reply.tree;
        // Pack nodes are found by "name", so the differently named property is mirrored there
        // first.
        if (packInfo && mergeTree.hasProperty ("pack_name"))
            mergeTree.setProperty ("name", mergeTree["pack_name"], nullptr);
        // Without a name there is no pack to look up, but `mergeTree` stays set, so any items in
        // the reply are still merged.
        if (! mergeTree.hasProperty ("name"))
            return true;

        if (auto* library = getLibrary())
            library->addPack (packInfo ? LibraryManager::packInfoProduct : context.model.getProductName(), mergeTree);

        const juce::ScopedLock sl (searchResultsLock);
        auto packNode = results.getOrCreateChildWithName ("packs", nullptr).getChildWithProperty ("name", mergeTree["name"]);
        if (packNode.isValid())
            packNode.copyPropertiesFrom (mergeTree, nullptr);
    }
    else if (is ("presets/purchase/") || is ("clips/purchase"))
    {
        // A refused purchase still names the item; it is not owned.
        if (reply.tree.hasProperty ("error_message"))
            return true;
        const int id = intOf (reply.tree, is ("clips/purchase") ? "clip_id" : "preset_id", -1);
        if (id > 0)
        {
            const juce::ScopedLock sl (searchResultsLock);
            markOwnedItems (*this, results, id);
        }
    }
    else if (! is ("presets/search_packs/") && ! address.startsWith ("file"))
    {
        return false;
    }
    // A finished download of the library's client needs nothing here.
    return true;
}

// Searches the whole tree instead of stopping at the first hit, because the same item can sit
// under its pack and under "All" as separate copies that both need the mark.
void markOwnedItems (SearchLayout& owner, juce::ValueTree tree, int id)
{
    for (auto child : tree)
    {
        if (child.hasProperty ("id") && (int) child.getProperty ("id") == id)
        {
            child.setProperty ("owned", true, nullptr);
            if (owner.libraryClient != nullptr)
            {
                if (child.hasProperty ("title"))
                    owner.libraryClient->requestAudioInfoById (id, false, false);
                else
                    owner.libraryClient->requestPresetById (id);
            }
        }
        markOwnedItems (owner, child, id);
    }
}

//==============================================================================
void SearchLayout::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // An invalid tree when nothing is focused, hence the validity checks below.
    auto focusedChild = focused.getChild (0);

    if (property == juce::Identifier ("balance"))
    {
        if (focusedChild.isValid())
            focusedChild.setProperty ("owned", 1, nullptr);

        const int selected = table.table.getSelectedRow();
        if (selected != -1 && focusedChild.isValid())
        {
            auto rowTree = table.rows.getChild (selected);
            // The ids are compared because the selected row need not be the focused item; copying
            // regardless would overwrite another row.
            if (rowTree.isValid() && rowTree.getProperty ("id") == focusedChild.getProperty ("id"))
                rowTree.copyPropertiesFrom (focusedChild, nullptr);
        }
        table.refresh();

        // The area may be gone by the time the posted call runs, so it is reached through a safe
        // pointer.
        juce::Component::SafePointer<SearchLayout> safe (this);
        juce::MessageManager::callAsync ([safe]
        {
            if (auto* area = safe.getComponent())
                area->updateModeButton();
        });
    }

    if (property == juce::Identifier ("owned"))
        PresetBrowserQueries (context.presets).rowOwnershipChanged (focusedChild);
}
