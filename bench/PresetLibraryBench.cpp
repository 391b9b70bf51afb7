// The preset library at the size of a large collection: 20 000 presets in 2 000 packs of the
// product, each a ".fx" file as a save writes it.
//   PresetLibraryReadFiles   walking the product folder and reading every file's bytes: the
//                            yardstick of the rescan;
//   PresetLibraryList        the preset list as the searcher's thread builds it before it hands
//                            it over (one walk, every name once, sorted, and the packs with their
//                            presets): stays under 200 ms, and none of it runs on the message
//                            thread;
//   PresetLibraryRescan      a whole rescan of the library's catalog against the files, on a fresh
//                            catalog and on one that holds every preset already; `x_read` is its
//                            time over the yardstick's (stays within 2), `apply_ms` the message
//                            thread's part in all, and `gap_ms` the longest the message thread was
//                            kept from its queue while the session's own searcher rescanned, less
//                            the time it waited for a processor meanwhile (stays within 20;
//                            `wall_gap_ms` is the plain wait, which a busy machine lengthens);
//   PresetLibrarySave        a preset saved from the save panel as a user saves it, its file filed
//                            and the library rescanned after it; `gap_ms` as above, from the click
//                            until the rescan has been applied (stays within 20);
//   PresetLibraryLoadByName  loading presets of different packs by name on the message thread
//                            (finding the file, reading and checking it, installing its state):
//                            stays under 5 ms.

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include "editor/EditorContext.h"
#include "editor/PresetSavePanel.h"
#include "frame/LoadSaveThread.h"
#include "frame/PlovixProcessor.h"
#include "frame/SharedProcessData.h"
#include "platform/FolderWalk.h"
#include "platform/ProductIdentity.h"
#include "platform/SharedGlobals.h"
#include "presets/LibraryManager.h"
#include "presets/PresetFiles.h"
#include "presets/PresetSearcher.h"
#include "plugin/ProcessServices.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
constexpr int numPacks = 2000;
constexpr int presetsPerPack = 10;

using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// How long a thread has waited for a processor since it started (nanoseconds), from the
// scheduler's own count (/proc/.../schedstat); 0 where it cannot be read.
juce::int64 runQueueWaitNs (const juce::String& schedstatPath)
{
    const auto fields = juce::StringArray::fromTokens (juce::File (schedstatPath).loadFileAsString(), " \n", {});
    return fields.size() >= 2 ? fields[1].getLargeIntValue() : 0;
}

// The longest the message thread was kept from its queue: a thread of its own posts a stamped
// message every millisecond, and each tells how long it waited to be delivered. `longestMs`
// leaves out the time the message thread itself waited for a processor meanwhile (the machine
// being busy with other work), `longestWallMs` is the plain wait. Messages posted before the
// last reset (while the benchmark itself held the message thread) do not count.
class MessageGapMeter : private juce::Thread
{
public:
    // Made on the message thread.
    MessageGapMeter()
        : juce::Thread ("Message Gap Meter"),
          messageThreadStat ("/proc/self/task/" + juce::String ((juce::int64) ::syscall (SYS_gettid)) + "/schedstat")
    {
        startThread();
    }
    ~MessageGapMeter() override { stopThread (2000); }

    // Message thread.
    void reset()
    {
        ++state->round;
        state->longest = 0.0;
        state->longestWall = 0.0;
    }

    double longestMs() const { return state->longest.load(); }
    double longestWallMs() const { return state->longestWall.load(); }

private:
    struct State
    {
        std::atomic<int> round { 0 };
        std::atomic<double> longest { 0.0 }, longestWall { 0.0 };

        static void raise (std::atomic<double>& record, double value)
        {
            auto seen = record.load();
            while (value > seen && ! record.compare_exchange_weak (seen, value)) {}
        }
    };

    void run() override
    {
        while (! threadShouldExit())
        {
            // The stamp is the moment the message is in the queue, set once posting is over: how
            // long this thread took to read and post is no gap of the message thread's.
            const auto waitedBefore = runQueueWaitNs (messageThreadStat);
            const auto queuedAt = std::make_shared<std::atomic<double>> (0.0);
            juce::MessageManager::callAsync ([waitedBefore, queuedAt, round = state->round.load(), record = state, stat = messageThreadStat]
                                             {
                                                 const auto from = queuedAt->load();
                                                 if (round != record->round.load() || from == 0.0)
                                                     return;
                                                 const auto wall = juce::Time::getMillisecondCounterHiRes() - from;
                                                 const auto queued = (double) (runQueueWaitNs (stat) - waitedBefore) / 1.0e6;
                                                 State::raise (record->longestWall, wall);
                                                 State::raise (record->longest, wall - queued);
                                             });
            queuedAt->store (juce::Time::getMillisecondCounterHiRes());
            wait (1);
        }
    }

    const juce::String messageThreadStat;
    // Shared with the messages in flight, which may be delivered after the meter has gone.
    const std::shared_ptr<State> state = std::make_shared<State>();
};

// Runs the message loop until the condition holds (or a minute has passed).
template <typename Condition>
void pumpUntil (Condition&& done)
{
    auto* mm = juce::MessageManager::getInstance();
    const auto start = Clock::now();
    while (! done() && msSince (start) < 60000.0)
        mm->runDispatchLoopUntil (1);
}

juce::String presetName (int pack, int preset)
{
    return "Preset " + juce::String (pack) + "-" + juce::String (preset);
}

// Writes the library once per run (the program runs in a temporary home of its own).
juce::File productFolder()
{
    static const juce::File folder = [] {
        const auto product = PresetFiles::productFolder (ProductIdentity::shortName());
        if (product.getChildFile ("Pack " + juce::String (numPacks - 1)).isDirectory())
            return product;

        PlovixProcessor source { ProcessServices::getInstance() };
        juce::MemoryBlock state;
        source.getStateInformation (state);
        const auto stateText = juce::String::toHexString (state.getData(), (int) state.getSize());

        for (int pack = 0; pack < numPacks; ++pack)
        {
            const auto packName = "Pack " + juce::String (pack);
            const auto packFolder = product.getChildFile (packName);
            packFolder.createDirectory();
            for (int preset = 0; preset < presetsPerPack; ++preset)
            {
                juce::ValueTree tree ("Preset");
                tree.setProperty ("name", presetName (pack, preset), nullptr);
                tree.setProperty ("product_name", ProductIdentity::shortName(), nullptr);
                tree.setProperty ("product_version", PresetFiles::currentVersionText, nullptr);
                tree.setProperty ("pack", packName, nullptr);
                tree.setProperty ("author", "Bench", nullptr);
                tree.setProperty ("state", stateText, nullptr);
                tree.setProperty ("preset_name", presetName (pack, preset), nullptr);
                tree.appendChild (juce::ValueTree ("asset"), nullptr);
                packFolder.getChildFile (presetName (pack, preset) + ".fx").replaceWithText (PresetFiles::toText (tree));
            }
        }
        return product;
    }();
    return folder;
}

double readAllFiles (juce::int64* bytesRead = nullptr)
{
    const auto start = Clock::now();
    juce::int64 bytes = 0;
    FolderWalk::forEachFile (productFolder(), true, [&bytes] (const juce::File& file)
    {
        juce::MemoryBlock data;
        if (file.hasFileExtension (".fx") && file.loadFileAsData (data))
            bytes += (juce::int64) data.getSize();
        return true;
    });
    benchmark::DoNotOptimize (bytes);
    if (bytesRead != nullptr)
        *bytesRead = bytes;
    return msSince (start);
}

void PresetLibraryReadFiles (benchmark::State& state)
{
    productFolder();
    juce::int64 bytes = 0;
    for (auto _ : state)
        state.SetIterationTime (readAllFiles (&bytes) / 1000.0);
    state.counters["MB"] = (double) bytes / 1.0e6;
}

void PresetLibraryList (benchmark::State& state)
{
    const auto folder = productFolder();
    int names = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        const auto scan = PresetFiles::scanPresetFiles (folder);
        const auto listing = PresetSession::PresetSearcher::listPresets (scan, folder);
        names = listing.names.size();
        state.SetIterationTime (msSince (start) / 1000.0);
        // After the hand-over, as the searcher does: the name index for loads.
        PresetFiles::noteWalk (folder, scan);
    }
    state.counters["presets"] = names;
}

// A processor whose searcher does the rescans the benchmark asks for, one step at a time.
struct RescanBench
{
    RescanBench()
    {
        library = shared->library.getLibraryManager();
        catalog = library->getCatalogChild (ProductIdentity::shortName());
        // The library loads its catalog files once, when it is made (for 20 000 presets a few
        // hundred milliseconds, with the message thread held): that is no part of a rescan.
        pumpUntil ([this] { return library->haveCatalogsBeenRead(); });
    }

    // A rescan as the product runs it: asked for on the message thread and done on the session's
    // searcher thread, which hands the list and the catalog back to the message thread. The meter
    // tells how long the message thread was kept from its queue meanwhile.
    void rescanThroughSession()
    {
        auto& session = processor.getPresetSession();
        // A list the processor asked for itself ends first: a rescan asked for meanwhile would be
        // left to it.
        pumpUntil ([&] { return ! session.isPresetListPending(); });
        bool applied = false;
        session.getCatalogue().onCatalogSet = [&applied] { applied = true; };
        meter.reset();
        session.rebuildPresetList (false);
        pumpUntil ([&] { return applied && ! session.isPresetListPending(); });
        session.getCatalogue().onCatalogSet = nullptr;
    }

    // Returns the whole time; apply is the message thread's part.
    double rescan (double& applyMs)
    {
        const auto start = Clock::now();
        PresetSession::PresetSearcher searcher (processor.getPresetSession());
        searcher.productName = ProductIdentity::shortName();

        const auto scan = PresetFiles::scanPresetFiles (productFolder());
        PresetSession::PresetSearcher::Result result;
        {
            const juce::ScopedLock sl (library->libraryLock);
            result = PresetSession::PresetSearcher::snapshotOf (catalog);
        }
        searcher.computeRescan (result, scan, productFolder());

        const auto applyStart = Clock::now();
        {
            const juce::ScopedLock sl (library->libraryLock);
            PresetSession::PresetSearcher::applyResult (catalog, result);
        }
        applyMs = msSince (applyStart);
        return msSince (start);
    }

    std::shared_ptr<SharedProcessData> shared = ProcessServices::getInstance();
    PlovixProcessor processor { ProcessServices::getInstance() };
    LibraryManager* library = nullptr;
    juce::ValueTree catalog;
    MessageGapMeter meter;
};

void emptyCatalog (RescanBench& bench)
{
    const juce::ScopedLock sl (bench.library->libraryLock);
    bench.catalog.removeAllChildren (nullptr);
}

void PresetLibraryRescan (benchmark::State& state)
{
    productFolder();
    RescanBench bench;
    const bool fresh = state.range (0) == 0;
    double total = 0.0, apply = 0.0, read = 0.0, gap = 0.0, wallGap = 0.0;
    for (auto _ : state)
    {
        if (fresh)
        {
            state.PauseTiming();
            emptyCatalog (bench);
            state.ResumeTiming();
        }
        else if (bench.catalog.getNumChildren() == 0)
        {
            double ignored = 0.0;
            bench.rescan (ignored);
        }

        double applyMs = 0.0;
        const auto ms = bench.rescan (applyMs);
        state.SetIterationTime (ms / 1000.0);
        total += ms;
        apply += applyMs;
        state.PauseTiming();
        read += readAllFiles();
        if (fresh)
            emptyCatalog (bench);
        bench.rescanThroughSession();
        gap = juce::jmax (gap, bench.meter.longestMs());
        wallGap = juce::jmax (wallGap, bench.meter.longestWallMs());
        state.ResumeTiming();
    }
    const auto n = (double) state.iterations();
    state.counters["apply_ms"] = apply / n;
    state.counters["gap_ms"] = gap;
    state.counters["wall_gap_ms"] = wallGap;
    state.counters["x_read"] = total / juce::jmax (1.0e-9, read);
    state.counters["entries"] = bench.catalog.getNumChildren();
}

void PresetLibrarySave (benchmark::State& state)
{
    productFolder();
    RescanBench bench;
    auto& session = bench.processor.getPresetSession();
    // The library as a user who saves has it: listed and catalogued.
    bench.rescanThroughSession();

    double gap = 0.0, wallGap = 0.0;
    int i = 0;
    for (auto _ : state)
    {
        PresetSavePanel panel (EditorContext::of (bench.processor));
        panel.setVisible (true);
        panel.nameField.setText ("Saved " + juce::String (i++), false);
        pumpUntil ([&] { return ! session.isPresetListPending(); });
        bool applied = false;
        session.getCatalogue().onCatalogSet = [&applied] { applied = true; };
        bench.meter.reset();

        const auto start = Clock::now();
        panel.buttonClicked (&panel.saveButton);
        pumpUntil ([&] { return ! panel.isVisible(); });
        state.SetIterationTime (msSince (start) / 1000.0);

        pumpUntil ([&] { return applied && ! session.isPresetListPending(); });
        session.getCatalogue().onCatalogSet = nullptr;
        gap = juce::jmax (gap, bench.meter.longestMs());
        wallGap = juce::jmax (wallGap, bench.meter.longestWallMs());
    }
    state.counters["gap_ms"] = gap;
    state.counters["wall_gap_ms"] = wallGap;
}

void PresetLibraryLoadByName (benchmark::State& state)
{
    productFolder();
    const auto shared = ProcessServices::getInstance();
    PlovixProcessor processor { ProcessServices::getInstance() };
    processor.setMainProcessor (true);
    processor.getPresetStepper().markDefaultPresetRequested();

    auto settle = [&processor] {
        auto* mm = juce::MessageManager::getInstance();
        for (int i = 0; i < 2000 && (processor.getLoadSave().isLoading() || processor.getLoadSave().getThread().hasLoads()); ++i)
            mm->runDispatchLoopUntil (1);
        mm->runDispatchLoopUntil (1);
    };

    int i = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        settle();
        const auto name = presetName ((i * 733) % numPacks, i % presetsPerPack);
        ++i;
        state.ResumeTiming();

        const auto start = Clock::now();
        processor.getPresetSession().loadPreset (name);
        state.SetIterationTime (msSince (start) / 1000.0);
    }
    settle();
}
} // namespace

BENCHMARK (PresetLibraryReadFiles)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (PresetLibraryList)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (PresetLibraryRescan)->Arg (0)->Arg (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (PresetLibrarySave)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (PresetLibraryLoadByName)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (50);
