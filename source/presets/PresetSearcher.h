#pragma once

#include "presets/PresetFiles.h"
#include "presets/PresetSession.h"

#include <atomic>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// The preset session's "Preset Searching" thread. It walks the product folder once per pass and
// hands the preset list (the names presets are stepped through, and the packs with their presets)
// to the message thread, so a large library never holds that thread up; and, when asked, it
// rescans the library: it brings the library's catalog of the product's presets into line with
// the ".fx" files: entries whose file is gone and duplicates are dropped, every file gets an
// entry filled from it, and no entry keeps a "state". Every step grows with the library in
// proportion: look-ups go through hash maps, and the result is applied by position.
//
// The rescan works on a private copy of the catalog; the catalog itself, which the message
// thread reads and edits, only changes when the result is applied there under the library's
// lock, a few milliseconds at a time so that the message thread is never held up for long (the
// results of later rescans wait their turn). A rescan told to stop, or whose processor has gone,
// applies nothing more; the entries it applied by then stay.
class PresetSession::PresetSearcher : public juce::Thread
{
public:
    explicit PresetSearcher (PresetSession& owner);
    ~PresetSearcher() override;

    // Asks for the preset list, and with rescan for a library rescan, and starts the thread when
    // it is not running. A list asked for while it runs is built again when it is done; a rescan
    // asked for then is covered by the running one.
    void request (bool rescan);

    // A start without a request (as the tests make) is one rescan with its list.
    void run() override;
    void rescanLibrary();

    // The preset list of one walk: every name once (letter case ignored), sorted as the processor
    // keeps its list, and the pack folders with their presets in natural order.
    struct Listing
    {
        juce::StringArray names;
        std::vector<std::pair<juce::String, juce::StringArray>> packs;
    };
    static Listing listPresets (const PresetFiles::FolderScan& scan, const juce::File& productFolder);

    // One catalog entry during a rescan: the shared entry it was copied from (invalid for an
    // entry the rescan adds), that entry as it was then, the rescan's version of it, and where
    // the shared entry was in the catalog then.
    struct Entry
    {
        juce::ValueTree live, before, after;
        int liveIndex = -1;
    };

    struct Result
    {
        std::vector<Entry> kept;
        juce::Array<juce::ValueTree> removed;
        // Where each removed entry was, when known.
        std::vector<int> removedIndices;
    };

    // The rescan's work on a copy of the catalog (taken under the library's lock, whole by
    // snapshotOf, a few hundred entries at a time by takeSnapshot) and the files of a walk; false
    // when told to stop first.
    static Result snapshotOf (const juce::ValueTree& catalog);
    bool takeSnapshot (const juce::ValueTree& catalog, juce::CriticalSection& libraryLock, Result& result);
    bool computeRescan (Result& result, const PresetFiles::FolderScan& scan, const juce::File& productFolder);

    // The rescan's changes made to the shared catalog; message thread, under the library's lock.
    // Edits the message thread made meanwhile stay, unless the rescan changed the same property:
    // entries removed meanwhile are not brought back, and an added entry whose name appeared
    // meanwhile is merged into that one.
    static void applyResult (juce::ValueTree catalog, const Result& result);

    // The same changes made a slice at a time: each call to applySome makes as many as fit in the
    // time given (all with a negative time) and returns true once all are made. Between calls the
    // catalog may change: entries removed meanwhile are left out, and the rule above holds.
    class Applier
    {
    public:
        Applier (juce::ValueTree catalog, const Result& result);
        // A result of its own, whose copies of the entries it lets go of as it goes: thousands of
        // them freed at once would hold the message thread up as long as applying them.
        Applier (juce::ValueTree catalog, std::shared_ptr<Result> result);
        bool applySome (double budgetMs);
        juce::ValueTree getCatalog() const { return catalog; }

    private:
        juce::ValueTree catalog;
        enum class Phase { removing, indexing, keeping, done };
        std::shared_ptr<Result> owned;
        const Result& result;
        Phase phase = Phase::removing;
        size_t next = 0;
        std::vector<std::pair<int, juce::ValueTree>> removals;
        std::unordered_map<juce::String, juce::ValueTree> byName;
    };

    // Message thread: whether a result is being applied or waits to be.
    bool isApplying() const noexcept { return ! applying.empty(); }

    juce::WeakReference<PresetSession> processor;
    // Set before each start: the thread asks the processor nothing, as a derived processor's
    // destructor may be running while the thread is stopped. The catalog too, when the library
    // has been built: taking it from the library holds the message thread, which would then wait
    // for this thread's turn on a busy machine.
    juce::String productName;
    juce::ValueTree catalogToRescan;
    ContentLibrary& library;

    // Message thread: the last list handed over.
    Listing listed;
    // Hand-overs posted and not yet delivered. Any thread.
    const std::shared_ptr<std::atomic<int>> handOversInFlight = std::make_shared<std::atomic<int>> (0);

    // Message thread: hands over what it no longer needs, for this thread to let go of at its
    // next pass. A large list built here is freed quicker here: the message thread would wait for
    // this thread's memory at every block while a rescan runs.
    void retire (std::shared_ptr<const void> unused);

private:
    juce::CriticalSection retiredLock;
    std::vector<std::shared_ptr<const void>> retired;
    void releaseRetired();

    // Message thread: the results waiting to be applied, the first one under way.
    std::deque<std::shared_ptr<Applier>> applying;
    // Applies a slice of the first waiting result, and posts the next slice.
    static void applySlice (juce::WeakReference<PresetSession> session);

    // One walk, its list handed over, and the rescan when asked for; false when told to stop.
    bool pass (bool withList, bool withRescan);
    void handOverList (Listing listing);
    // False when told to stop before the work was done.
    bool cleanCatalog (Result& result, const std::unordered_set<juce::String>& walked);
    bool addFiles (Result& result, const juce::Array<juce::File>& files, const juce::File& productFolder);

    std::atomic<bool> listWanted { false }, rescanWanted { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSearcher)
};
