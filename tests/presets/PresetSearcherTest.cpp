/*
 * Exercises the background rescan that brings the shared library catalog into line with the preset
 * files on disk. Tests that involve threads write files, add entries to the catalog, start a
 * searcher and pump messages until the session's hand-over callback fires, because the result is
 * delivered through the message thread. Two tests skip the thread and feed hand-built results
 * straight to the step that applies them, whole or in slices. The catalog belongs to the
 * process-wide library, so code that edits it while a scan may run takes the library lock.
 * ValueTree equality here means the same underlying node, while isEquivalentTo compares contents.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "presets/LibraryTestSupport.h"
#include "presets/PresetMenu.h"
#include "presets/PresetSearcher.h"
#include "presets/PresetTestSupport.h"
#include "support/TestServices.h"

#include <algorithm>
#include <set>

using namespace plovix::test;

namespace
{
// Counts the hand-overs of finished rescans and the processor's change messages.
class CatalogProcessor : public FrameTestProcessor
{
public:
    CatalogProcessor()
    {
        addChangeListener (&counter);
        getPresetSession().getCatalogue().onCatalogSet = [this] { ++catalogsSet; };
    }
    ~CatalogProcessor() override
    {
        // Members of this class are destroyed before the base destructor runs, so the workers have
        // to end here, while the counts and the callback's captured pointer are still usable.
        stopWorkerThreads();
        removeChangeListener (&counter);
    }

    int catalogsSet = 0;
    int changeMessages = 0;

private:
    struct Counter : juce::ChangeListener
    {
        explicit Counter (int& c) : count (c) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    };
    // Holds a reference to changeMessages rather than a count of its own, so a test can restart
    // the counting by assigning 0 to that field.
    Counter counter { changeMessages };
};

// The process's library, kept for the whole test, with its reader finished.
class PresetSearcherTest : public ::testing::Test
{
protected:
    void SetUp() override { settleLibrary (library()); }

    LibraryManager& library() { return *shared->library.getLibraryManager(); }
    juce::ValueTree libraryCatalog() { return library().getCatalogChild ("Plovix"); }

    // Adds an entry to the shared catalog the way the message thread edits it.
    juce::ValueTree addEntry (juce::ValueTree catalog, std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        // The lock covers the append, since a rescan on another thread may be reading the same
        // catalog.
        const juce::ScopedLock sl (library().libraryLock);
        juce::ValueTree entry ("Preset");
        for (const auto& [key, value] : properties)
            entry.setProperty (key, value, nullptr);
        // Appended only once its properties are set, so listeners of the catalog see one added
        // child that already has its name.
        catalog.appendChild (entry, nullptr);
        return entry;
    }

    // Held by the fixture, which outlives the test body, so processors local to a test are gone
    // before this reference is released.
    std::shared_ptr<SharedProcessData> shared = plovix::test::sharedServices();
};

// Runs one rescan for the processor and waits for its hand-over.
void rescan (CatalogProcessor& p)
{
    // Taken before the thread starts, so a hand-over cannot slip in between and be missed.
    const int before = p.catalogsSet;
    PresetSession::PresetSearcher searcher (p.getPresetSession());
    // Set before startThread, so the new thread sees it without further synchronisation.
    searcher.productName = p.getName();
    searcher.startThread();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return p.catalogsSet > before; }));
    // Delivers what the hand-over itself posted, such as change messages, so callers can check
    // their counts right after this returns. A failed ASSERT in this helper leaves only the
    // helper, and the calling test goes on.
    ASSERT_TRUE (deliverPostedMessages());
}

// Returns the first match in catalog order, comparing case-sensitively, or an invalid tree if
// there is none. An empty pack matches an entry of any pack, so this cannot ask for an entry that
// has no pack. It takes no lock.
juce::ValueTree entryNamed (const juce::ValueTree& catalog, const juce::String& name, const juce::String& pack = {})
{
    for (const auto& entry : catalog)
        if (entry["name"].toString() == name && (pack.isEmpty() || entry["pack"].toString() == pack))
            return entry;
    return {};
}

// Searches depth first, so a state left on a nested child such as an asset is found as well as one
// on the entry itself.
bool holdsState (const juce::ValueTree& tree)
{
    if (tree.hasProperty ("state"))
        return true;
    for (const auto& child : tree)
        if (holdsState (child))
            return true;
    return false;
}
} // namespace

// For its tests that run code on several threads at once, which the sanitizer step runs.
using PresetSearcherConcurrency = PresetSearcherTest;

TEST_F (PresetSearcherConcurrency, AnEmptyFolderStillHandsOverOneCatalogAndOneChangeMessage)
{
    auto catalog = libraryCatalog();
    CatalogProcessor p;
    ASSERT_TRUE (deliverPostedMessages());
    // Messages caused by constructing the processor were delivered just above; clearing the count
    // leaves only those of the rescan.
    p.changeMessages = 0;

    rescan (p);
    EXPECT_EQ (p.catalogsSet, 1);
    EXPECT_EQ (p.changeMessages, 1);
    // Compares identity: the session must use the library's own node, not an equal copy of it.
    EXPECT_EQ (p.getPresetSession().getCatalogue().getPresetsTree(), catalog);
    EXPECT_EQ (catalog.getNumChildren(), 0);
    EXPECT_TRUE (presetFolder().getParentDirectory().isDirectory());
}

TEST_F (PresetSearcherConcurrency, HostileFilesNeitherHangNorCrashTheRescanAndStay)
{
    auto catalog = libraryCatalog();
    writePreset ("User/Good.fx", 1.0f);
    std::string overlong = "  <Preset name=\"", hidden = "<Preset name=\"Hidden\">";
    // Three bytes a turn make a name of 12000 bytes, in a file that also starts with spaces
    // instead of a tag.
    for (int i = 0; i < 4000; ++i)
        overlong += "\xe0\x9b\x90";
    overlong += "\"/>";
    // Each turn puts a processing instruction between an opening bracket and its tag name. 30000
    // turns of 8 characters give 240000 characters, enough for a parser that recurses or rescans
    // per instruction to show it.
    for (int i = 0; i < 30000; ++i)
        hidden += "<<?x?>a>";
    hidden += "</Preset>";
    const std::pair<const char*, std::string> files[] = {
        { "User/Overlong.fx", overlong },
        { "User/Instruction.fx", "<Preset name=\"Pad\"><?x?>b</Preset>" },
        { "User/Hidden.fx", hidden },
    };
    // Written as raw bytes with an explicit size, so no text conversion alters the input before
    // the rescan reads it.
    for (const auto& [path, text] : files)
        ASSERT_TRUE (presetFolder().getChildFile (path).replaceWithData (text.data(), text.size()));

    CatalogProcessor p;
    rescan (p);
    // One entry in total means that none of the three odd files produced one, not even under
    // another name.
    EXPECT_EQ (catalog.getNumChildren(), 1);
    EXPECT_TRUE (entryNamed (catalog, "Good").isValid());
    for (const auto& [path, text] : files)
        EXPECT_TRUE (presetFolder().getChildFile (path).existsAsFile()) << path;
}

TEST_F (PresetSearcherTest, TheListNamesEachPresetOnceWithItsPackAndArrivesWithoutARescan)
{
    writePreset ("Keys/Pad.fx", 1.0f);
    writePreset ("Keys/pad 2.fx", 1.0f);
    writePreset ("Keys/pad 10.fx", 1.0f);
    writePreset ("Drums/PAD.fx", 1.0f);
    writePreset ("Loose.fx", 1.0f);
    writePreset ("Keys/Deeper/Hidden.fx", 1.0f);

    CatalogProcessor p;
    p.getPresetSession().rebuildPresetList (true);
    ASSERT_TRUE (waitUntilIdle (p));
    // No catalog was handed over, so the names below came from the list alone.
    EXPECT_EQ (p.catalogsSet, 0);
    // Six files give five names: "Pad" and "PAD" count as one because case is ignored, and
    // "Hidden" is included although it lies two folders deep.
    EXPECT_EQ (p.getPresetSession().getPresetNames().size(), 5);
    const auto names = p.getPresetSession().getPresetNames();
    EXPECT_EQ (std::count_if (names.begin(), names.end(), [] (const juce::String& n) { return n.equalsIgnoreCase ("pad"); }), 1);

    // Unlike the flat list, the menu shows "Pad" under both of its packs and leaves out the deeper
    // "Hidden". Numbers sort by value, so "pad 2" comes before "pad 10", and presets without a
    // pack come first under an empty name.
    const std::vector<std::pair<juce::String, juce::StringArray>> packs {
        { "", { "Loose" } },
        { "Drums", { "PAD" } },
        { "Keys", { "Pad", "pad 2", "pad 10" } },
    };
    EXPECT_EQ (PresetMenu (p.getPresetSession()).getListedPacks(), packs);
}

TEST_F (PresetSearcherTest, EntriesAreFoundByNameThroughEveryKindOfCatalogEdit)
{
    auto catalog = libraryCatalog();
    auto first = addEntry (catalog, { { "name", "A" } });
    auto second = addEntry (catalog, { { "name", "B" } });
    auto& lib = library();
    // Takes the lock for each lookup, as the catalog is shared with other threads.
    const auto find = [&] (const char* name) {
        const juce::ScopedLock sl (lib.libraryLock);
        return lib.findPresetEntry (catalog, name);
    };

    EXPECT_EQ (find ("A"), first);
    EXPECT_EQ (find ("B"), second);
    EXPECT_FALSE (find ("C").isValid());

    // Appended, renamed, removed, moved: always the first entry of the name, as a search finds it.
    auto duplicate = addEntry (catalog, { { "name", "A" } });
    // The duplicate was appended at the end, so the older entry still comes first.
    EXPECT_EQ (find ("A"), first);
    {
        const juce::ScopedLock sl (lib.libraryLock);
        // Moving the duplicate to the front changes no name, yet the answer for "A" must change: a
        // lookup that remembers entries has to follow order as well as names.
        catalog.moveChild (catalog.indexOf (duplicate), 0, nullptr);
    }
    EXPECT_EQ (find ("A"), duplicate);
    {
        const juce::ScopedLock sl (lib.libraryLock);
        // A rename and a removal under one lock, with no lookup between them. The order is now
        // "D", "A", so "A" must fall back to the older entry and "B" must vanish.
        duplicate.setProperty ("name", "D", nullptr);
        catalog.removeChild (second, nullptr);
    }
    EXPECT_EQ (find ("A"), first);
    EXPECT_EQ (find ("D"), duplicate);
    EXPECT_FALSE (find ("B").isValid());

    // A tree that is not a product's catalog is searched through.
    juce::ValueTree loose ("Plovix");
    loose.appendChild (juce::ValueTree ("Preset", { { "name", "E" } }), nullptr);
    // No lock is needed, because this tree is local to the test.
    EXPECT_EQ (lib.findPresetEntry (loose, "E"), loose.getChild (0));
}

TEST_F (PresetSearcherConcurrency, RescanCleansTheCatalogAndFillsItFromTheFiles)
{
    auto catalog = libraryCatalog();

    // The text claims the pack "Wrong" but the file lies in Drums, and the folder wins: the entry
    // is expected as K/Drums.
    writePreset ("Drums/K.fx", makePreset ("K", 1.0f, [] (auto& t) {
                     t.setProperty ("author", "Ann", nullptr);
                     t.setProperty ("pack", "Wrong", nullptr);
                     auto asset = t.getChildWithName ("asset");
                     asset.setProperty ("id", 5, nullptr);
                     asset.setProperty ("download_link", "https://cdn.example.invalid/k.wav", nullptr);
                 }));
    const auto keptFile = writePreset ("User/Kept.fx", makePreset ("Kept", 2.0f, [] (auto& t) {
                                           t.setProperty ("author", "File", nullptr);
                                       }));
    const auto bad = presetFolder().getChildFile ("User/Bad.fx");
    ASSERT_TRUE (bad.replaceWithText ("not a preset"));
    // Lies directly in the preset folder, so there is no folder to name a pack and the one in its
    // text counts.
    writePreset ("Loose.fx", makePreset ("Loose", 3.0f, [] (auto& t) { t.setProperty ("pack", "Keys", nullptr); }));
    const auto gone = presetFolder().getChildFile ("User/Gone.fx");

    addEntry (catalog, { { "name", "Dup" }, { "pack", "P" }, { "id", 1 } });
    // Its path leads to a file that was never written, so the entry goes, even though it has an
    // id.
    addEntry (catalog, { { "name", "Gone" }, { "path", gone.getFullPathName() }, { "id", 3 } });
    // An id without a path is enough to stay; NoIdNoPath below has neither and is dropped.
    const auto online = addEntry (catalog, { { "name", "Online" }, { "id", 7 }, { "state", "00" } });
    addEntry (catalog, { { "name", "NoIdNoPath" }, { "pack", "User" } });
    addEntry (catalog, { { "name", "Dup" }, { "pack", "P" }, { "id", 2 } });
    // This entry and the next both join to "abc" when name and pack are run together. Both must
    // survive, so duplicates have to be told apart by the two values separately.
    addEntry (catalog, { { "name", "ab" }, { "pack", "c" }, { "id", 8 } });
    addEntry (catalog, { { "name", "a" }, { "pack", "bc" }, { "id", 9 } });
    // Has no pack yet, but must be merged with Drums/K.fx instead of standing beside it.
    addEntry (catalog, { { "name", "K" }, { "id", 11 }, { "state", "01" } });
    addEntry (catalog, { { "name", "" }, { "id", 4 } });
    addEntry (catalog, { { "name", "Kept" }, { "preset_name", "Kept" }, { "path", keptFile.getFullPathName() },
                         { "pack", "Old" }, { "author", "Bob" } });
    {
        // An asset of the entry's own is replaced by exactly the file's.
        const juce::ScopedLock sl (library().libraryLock);
        entryNamed (catalog, "K").getOrCreateChildWithName ("asset", nullptr).setProperty ("stale", 1, nullptr);
    }

    CatalogProcessor p;
    rescan (p);
    EXPECT_EQ (p.catalogsSet, 1);
    EXPECT_EQ (p.getPresetSession().getCatalogue().getPresetsTree(), catalog);

    juce::StringArray names;
    for (const auto& entry : catalog)
        names.add (entry["name"].toString() + "/" + entry["pack"].toString());
    names.sort (true);
    // Of the ten entries added, the first Dup, Gone, NoIdNoPath and the nameless one go. Six stay
    // and Loose joins them from its file. The names were sorted, so catalog order is not checked
    // here.
    EXPECT_EQ (names.joinIntoString (","), "a/bc,ab/c,Dup/P,K/Drums,Kept/User,Loose/Keys,Online/");

    EXPECT_EQ ((int) entryNamed (catalog, "Dup")["id"], 2); // the higher index won
    EXPECT_GE (catalog.indexOf (online), 0); // the same object, kept

    const auto k = entryNamed (catalog, "K");
    EXPECT_EQ (k["preset_name"].toString(), "K");
    EXPECT_EQ (k["path"].toString(), presetFolder().getChildFile ("Drums/K.fx").getFullPathName());
    EXPECT_EQ (k["author"].toString(), "Ann");
    // The catalog's id survives the merge, while the author, which the entry lacked, came from the
    // file.
    EXPECT_EQ ((int) k["id"], 11);
    const auto asset = k.getChildWithName ("asset");
    // Just the file's id and download_link: the "stale" property set above must not survive.
    EXPECT_EQ (asset.getNumProperties(), 2);
    EXPECT_EQ (asset["id"].toString(), "5");

    // A complete entry only gets its pack and what it lacked.
    const auto kept = entryNamed (catalog, "Kept");
    EXPECT_EQ (kept["author"].toString(), "Bob");
    EXPECT_EQ (kept["product_name"].toString(), "Plovix");

    // A loose download keeps the pack its text names, and the file stays where it is.
    EXPECT_EQ (entryNamed (catalog, "Loose")["path"].toString(), presetFolder().getChildFile ("Loose.fx").getFullPathName());
    EXPECT_TRUE (presetFolder().getChildFile ("Loose.fx").existsAsFile());

    // A file that is no preset is skipped, never deleted.
    EXPECT_TRUE (bad.existsAsFile());
    EXPECT_FALSE (entryNamed (catalog, "Bad").isValid());

    // Online and K started out with a state, so this shows the rescan strips it from entries with
    // and without a file.
    EXPECT_FALSE (holdsState (catalog));

    // A second rescan changes nothing further.
    const auto first = catalog.createCopy();
    rescan (p);
    EXPECT_TRUE (catalog.isEquivalentTo (first));
}

TEST (PresetSearcher, AResultKeepsTheEditsMadeWhileItWasBuilt)
{
    juce::ValueTree catalog ("Plovix");
    juce::ValueTree kept ("Preset"), removedMeanwhile ("Preset"), dropped ("Preset");
    kept.setProperty ("name", "Kept", nullptr);
    kept.setProperty ("state", "00", nullptr);
    removedMeanwhile.setProperty ("name", "Deleted", nullptr);
    dropped.setProperty ("name", "Dropped", nullptr);
    for (const auto& e : { kept, removedMeanwhile, dropped })
        catalog.appendChild (e, nullptr);

    PresetSession::PresetSearcher::Result result;
    // Each item holds the live entry, a copy of it as the scan found it, and a copy carrying the
    // scan's changes. Here the last two start out equal and only the third is edited below.
    for (const auto& e : { kept, removedMeanwhile })
        result.kept.push_back ({ e, e.createCopy(), e.createCopy() });
    result.kept[0].after.removeProperty ("state", nullptr);
    result.kept[0].after.setProperty ("pack", "User", nullptr);
    juce::ValueTree added ("Preset");
    added.setProperty ("name", "New", nullptr);
    added.setProperty ("pack", "Keys", nullptr);
    // An invalid live entry marks a preset that is new to the catalog; its "before" is an empty
    // Preset.
    result.kept.push_back ({ {}, juce::ValueTree ("Preset"), added });
    result.removed.add (dropped);

    // Meanwhile the message thread rates one entry, deletes another and files "New" itself.
    kept.setProperty ("rating", 5, nullptr);
    catalog.removeChild (removedMeanwhile, nullptr);
    juce::ValueTree filedMeanwhile ("Preset");
    filedMeanwhile.setProperty ("name", "New", nullptr);
    filedMeanwhile.setProperty ("id", 3, nullptr);
    catalog.appendChild (filedMeanwhile, nullptr);

    PresetSession::PresetSearcher::applyResult (catalog, result);

    // Three entries, less the deleted and the dropped one, plus the one filed meanwhile. The
    // deleted entry must not come back although the result still lists it as kept.
    ASSERT_EQ (catalog.getNumChildren(), 2);
    EXPECT_EQ (catalog.getChild (0), kept);
    // The rating is in neither copy, so it is no change of the scan's and must be left alone.
    EXPECT_EQ ((int) kept["rating"], 5);
    EXPECT_EQ (kept["pack"].toString(), "User");
    EXPECT_FALSE (kept.hasProperty ("state"));
    // The scan's "New" is merged into the entry of that name: it gains the pack, keeps its id, and
    // no second entry appears.
    EXPECT_EQ (catalog.getChild (1), filedMeanwhile);
    EXPECT_EQ ((int) filedMeanwhile["id"], 3);
    EXPECT_EQ (filedMeanwhile["pack"].toString(), "Keys");
}

TEST (PresetSearcher, AResultAppliedASliceAtATimeGivesTheCatalogItGivesWhole)
{
    // Entries kept and changed, entries removed, and entries added (one of them a name that is
    // already listed, so it is merged), enough of each for many slices.
    juce::ValueTree before ("Plovix");
    for (int i = 0; i < 300; ++i)
        before.appendChild (juce::ValueTree ("Preset", { { "name", "P" + juce::String (i) }, { "path", "/p" + juce::String (i) } }), nullptr);

    // Built anew for each catalog, because a result refers to the live nodes of the catalog it is
    // applied to and could not be reused for the other copy.
    const auto resultFor = [] (const juce::ValueTree& catalog) {
        PresetSession::PresetSearcher::Result result;
        for (int i = 0; i < catalog.getNumChildren(); ++i)
        {
            const auto entry = catalog.getChild (i);
            // Indices 0, 3, 6 and so on up to 297 are removed: 100 entries, with their positions
            // recorded in ascending order. The other 200 are kept with their own index.
            if (i % 3 == 0)
            {
                result.removed.add (entry);
                result.removedIndices.push_back (i);
                continue;
            }
            result.kept.push_back ({ entry, entry.createCopy(), entry.createCopy(), i });
            result.kept.back().after.setProperty ("pack", "Pack " + juce::String (i % 7), nullptr);
        }
        for (int i = 0; i < 200; ++i)
            result.kept.push_back ({ {}, juce::ValueTree ("Preset"), juce::ValueTree ("Preset", { { "name", "N" + juce::String (i) }, { "pack", "New" } }) });
        // P1 has index 1, so it was kept; this addition must find it by name and only give it the
        // id.
        result.kept.push_back ({ {}, juce::ValueTree ("Preset"), juce::ValueTree ("Preset", { { "name", "P1" }, { "id", 9 } }) });
        return result;
    };

    auto whole = before.createCopy();
    PresetSession::PresetSearcher::applyResult (whole, resultFor (whole));

    auto sliced = before.createCopy();
    const auto result = resultFor (sliced);
    PresetSession::PresetSearcher::Applier applier (sliced, result);
    int slices = 0;
    // With a budget of zero each call does as little as it can and returns true once the work is
    // finished, so slices counts the calls that left some over.
    while (! applier.applySome (0.0))
        ++slices;

    EXPECT_GT (slices, 10);
    EXPECT_TRUE (sliced.isEquivalentTo (whole));
    EXPECT_EQ (whole.getNumChildren(), 200 + 200);
    // P0 was removed, so P1 has moved to the front, and its id 9 comes from the merged addition.
    EXPECT_EQ ((int) whole.getChild (0)["id"], 9);
}

TEST_F (PresetSearcherConcurrency, AStoppedRescanOrAGoneProcessorHandsOverNothing)
{
    // The rescan first needs the message thread, which is busy stopping it.
    CatalogProcessor p;
    {
        PresetSession::PresetSearcher searcher (p.getPresetSession());
        searcher.productName = p.getName();
        searcher.startThread();
        // Returns true only if the thread ended by itself within ten seconds; otherwise JUCE would
        // have killed it.
        ASSERT_TRUE (searcher.stopThread (10000));
    }
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (p.catalogsSet, 0);

    writePreset ("User/A.fx", 1.0f);
    auto doomed = std::make_unique<CatalogProcessor>();
    doomed->getPresetSession().rebuildPresetList (false);
    // Destroys the processor without pumping messages first, so whatever the rebuild posted is
    // still waiting when its target is gone.
    doomed.reset();
    // The counters died with the processor, so the check is that delivering the leftover messages
    // completes normally.
    ASSERT_TRUE (deliverPostedMessages());
}

// Runs under the thread sanitiser: rescans while the message thread edits the same catalog.
TEST_F (PresetSearcherConcurrency, RescansWhileTheMessageThreadEditsPresets)
{
    auto catalog = libraryCatalog();
    for (int i = 0; i < 30; ++i)
        writePreset ((i % 2 == 0 ? "User/P" : "Keys/P") + juce::String (i) + ".fx", (float) (i % 10));

    CatalogProcessor p;
    p.getPresetSession().rebuildPresetList (true);
    ASSERT_TRUE (waitUntilIdle (p));
    ASSERT_EQ (p.getPresetSession().getCatalogue().getPresetsTree(), catalog);

    int edits = 0;
    for (int round = 0; round < 6; ++round)
    {
        const int before = p.catalogsSet;
        PresetSession::PresetSearcher searcher (p.getPresetSession());
        searcher.productName = p.getName();
        searcher.startThread();
        // The condition does the editing: each poll makes one round of edits on the message thread
        // and then looks for the hand-over. Every round therefore has at least one edit, and a
        // slower rescan gets more.
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            const auto name = "P" + juce::String (edits % 30);
            p.getPresetSession().getCatalogue().getOrAddPresetEntry (name);
            juce::ValueTree info ("Preset");
            info.setProperty ("name", name, nullptr);
            info.setProperty ("product_name", "Plovix", nullptr);
            // Name and id cycle together while the rating keeps growing. Edit 31 goes to P1 again
            // with id 101, now rated 31 instead of 1, so a repeat still changes the entry.
            info.setProperty ("id", 100 + edits % 30, nullptr);
            info.setProperty ("rating", edits, nullptr);
            p.getPresetSession().mergePresetInfo (info);
            p.getPresetSession().getLoadedPreset().setPresetDirty ((edits & 1) != 0);
            ++edits;
            return p.catalogsSet > before;
        }));
    }
    ASSERT_TRUE (deliverPostedMessages());

    const juce::ScopedLock sl (library().libraryLock);
    std::set<juce::String> keys;
    for (const auto& entry : catalog)
    {
        EXPECT_FALSE (holdsState (entry));
        // The newline keeps name and pack apart in the key, so "ab" with "c" and "a" with "bc"
        // stay different. A failed insert means an edit and a rescan both filed the same preset.
        EXPECT_TRUE (keys.insert (entry["name"].toString() + "\n" + entry["pack"].toString()).second) << entry["name"].toString();
    }
    EXPECT_GE (catalog.getNumChildren(), 30);
}
