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
//                            time over the yardstick's (stays within 2), `apply_ms` the part the
//                            message thread takes;
//   PresetLibraryLoadByName  loading presets of different packs by name on the message thread
//                            (finding the file, reading and checking it, installing its state):
//                            stays under 5 ms.

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include "frame/LoadSaveThread.h"
#include "frame/PlovixProcessor.h"
#include "frame/SharedProcessData.h"
#include "platform/FolderWalk.h"
#include "platform/ProductIdentity.h"
#include "platform/SharedGlobals.h"
#include "presets/LibraryManager.h"
#include "presets/PresetFiles.h"
#include "presets/PresetSearcher.h"

#include <chrono>

namespace
{
constexpr int numPacks = 2000;
constexpr int presetsPerPack = 10;

using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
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

        PlovixProcessor source;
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

    std::shared_ptr<SharedProcessData> shared = SharedProcessData::getInstance();
    PlovixProcessor processor;
    LibraryManager* library = nullptr;
    juce::ValueTree catalog;
};

void PresetLibraryRescan (benchmark::State& state)
{
    productFolder();
    RescanBench bench;
    const bool fresh = state.range (0) == 0;
    double total = 0.0, apply = 0.0, read = 0.0;
    for (auto _ : state)
    {
        if (fresh)
        {
            state.PauseTiming();
            const juce::ScopedLock sl (bench.library->libraryLock);
            bench.catalog.removeAllChildren (nullptr);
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
        state.ResumeTiming();
    }
    const auto n = (double) state.iterations();
    state.counters["apply_ms"] = apply / n;
    state.counters["x_read"] = total / juce::jmax (1.0e-9, read);
    state.counters["entries"] = bench.catalog.getNumChildren();
}

void PresetLibraryLoadByName (benchmark::State& state)
{
    productFolder();
    const auto shared = SharedProcessData::getInstance();
    PlovixProcessor processor;
    processor.setMainProcessor (true);
    processor.getPresetSession().markDefaultPresetRequested();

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
BENCHMARK (PresetLibraryLoadByName)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (50);
