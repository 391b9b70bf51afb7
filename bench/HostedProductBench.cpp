// Cost per stereo frame of the built VST3 bundle, loaded through JUCE's VST3 hosting as a DAW
// would, with the same settings and drum loop as ProductPerStereoFrame, beside the bare biquad
// and the product in-process in the same run:
//   hosted_ns    the bundle's processBlock, JUCE's VST3 wrapper included,
//   inproc_ns    the product's own processBlock in this process,
//   wrapper_ns   hosted_ns - inproc_ns: what the wrapper adds per frame,
//   hosted_x     hosted_ns over biquad_ns,
//   direct_ns    the bundle's VST3 process() called directly, as a DAW calls it: one prepared
//                process data per block, no parameter changes and no events. JUCE's own host
//                (hosted_ns) also goes through every parameter the bundle exposes each block,
//                the controller parameters that carry MIDI to the plug-in among them, which is
//                that host's cost and not the bundle's,
//   direct_x     direct_ns over biquad_ns.
// HostedBlockSizeCost calls the bundle's process() directly with 64- and 512-sample blocks in
// alternating rounds and gives the ratio of their costs per frame (x64_over_512).
// "Enabled" never reaches the host, so the bundle is switched on by a note learnt for it in the
// product's settings file, written into the benchmarks' temporary home.
// Runs for real time, as the product benchmarks do (the timed blocks are on a thread of their own).

#include <benchmark/benchmark.h>

#include "HostedBundle.h"

namespace
{
using namespace HostedBundle;

void HostedProductPerStereoFrame (benchmark::State& benchState)
{
    const int blockSize = (int) benchState.range (0);
    learnEnableNote();
    auto hosted = loadBundle (blockSize);
    if (hosted == nullptr)
    {
        benchState.SkipWithError ("the built VST3 bundle did not load");
        return;
    }

    PlovixProcessor product { ProcessServices::getInstance() };
    BenchPlayHead playHead;
    prepare (product, *hosted, playHead, blockSize);
    Biquad biquad;
    prepareBiquad (biquad);

    const auto loop = makeDrumLoop (framesPerRound);
    juce::AudioBuffer<float> work (2, framesPerRound);
    juce::MidiBuffer midi;

    DirectProcess direct (*hosted);
    if (! direct.isValid())
    {
        benchState.SkipWithError ("the bundle has no VST3 audio processor");
        return;
    }

    Clock::duration hostedTime {}, directTime {}, productTime {}, biquadTime {};
    std::int64_t frames = 0, hostedFrames = 0, directFrames = 0;
    juce::AudioBuffer<float> hostedOut (2, framesPerRound);
    float outputDifference = 0.0f;

    for (auto _ : benchState)
    {
        // The bundle plays each round once, through JUCE's host and directly in turn, so it
        // stays in step with the product in-process.
        if (hostedFrames <= directFrames)
        {
            hostedTime += timeBlocks (loop, work, blockSize, [&] (juce::AudioBuffer<float>& block) { hosted->processBlock (block, midi); });
            hostedFrames += framesPerRound;
        }
        else
        {
            directTime += timeBlocks (loop, work, blockSize, [&] (juce::AudioBuffer<float>& block) { direct.process (block); });
            directFrames += framesPerRound;
        }
        hostedOut.makeCopyOf (work, true);
        productTime += timeBlocks (loop, work, blockSize, [&] (juce::AudioBuffer<float>& block) { product.processBlock (block, midi); });
        // Untimed: the largest difference between the two outputs of this round.
        outputDifference = 0.0f;
        for (int i = 0; i < framesPerRound; ++i)
            outputDifference = juce::jmax (outputDifference, std::abs (hostedOut.getSample (0, i) - work.getSample (0, i)));
        biquadTime += timeBlocks (loop, work, blockSize, [&] (juce::AudioBuffer<float>& block) {
            biquad.process (block.getNumSamples(), block.getArrayOfWritePointers());
        });
        frames += framesPerRound;
    }

    const auto biquadNs = juce::jmax (1.0e-9, nsPerFrame (biquadTime, frames));
    benchState.counters["hosted_ns"] = nsPerFrame (hostedTime, hostedFrames);
    benchState.counters["inproc_ns"] = nsPerFrame (productTime, frames);
    benchState.counters["wrapper_ns"] = nsPerFrame (hostedTime, hostedFrames) - nsPerFrame (productTime, frames);
    benchState.counters["biquad_ns"] = biquadNs;
    benchState.counters["hosted_x"] = nsPerFrame (hostedTime, hostedFrames) / biquadNs;
    benchState.counters["direct_ns"] = nsPerFrame (directTime, directFrames);
    benchState.counters["direct_x"] = nsPerFrame (directTime, directFrames) / biquadNs;
    // Near 0 when the bundle plays what the product in-process plays, so it really was switched on.
    benchState.counters["out_diff"] = outputDifference;
    benchState.SetItemsProcessed (frames);

    hosted->releaseResources();
    product.releaseResources();
}

// One bundle instance prepared for a block size, with the product in-process that set it up.
struct BundleAtBlockSize
{
    explicit BundleAtBlockSize (int size) : blockSize (size), hosted (loadBundle (size)) {}

    // Whether it plays, switched on, through its VST3 audio processor. Switched on, it filters a
    // hit; off, it passes the hit as it is, and while its settings load it is silent. (Its output
    // may differ from the product's in-process when one of them came on a hit later.)
    bool setUp (BenchPlayHead& playHead)
    {
        if (hosted == nullptr)
            return false;
        prepare (product, *hosted, playHead, blockSize);

        const bool filters = playHitsUntil (*hosted, blockSize, [] (juce::AudioBuffer<float>& played, const juce::AudioBuffer<float>& hit) {
            played.addFrom (0, 0, hit, 0, 0, played.getNumSamples(), -1.0f);
            return played.getMagnitude (0, 0, played.getNumSamples()) > 1.0e-2f;
        });
        direct = std::make_unique<DirectProcess> (*hosted);
        return filters && direct->isValid();
    }

    const int blockSize;
    std::unique_ptr<juce::AudioPluginInstance> hosted;
    PlovixProcessor product { ProcessServices::getInstance() };
    std::unique_ptr<DirectProcess> direct;
};

// The bundle's VST3 process() with 64- and 512-sample blocks in alternating rounds, as
// ProductBlockSizeCost does in-process: x64_over_512 is what a frame costs through the VST3 in
// 64-sample blocks over what it costs in 512-sample ones, the wrapper's share included.
void HostedBlockSizeCost (benchmark::State& benchState)
{
    learnEnableNote();
    BenchPlayHead playHead;
    BundleAtBlockSize small (64), large (512);
    if (! small.setUp (playHead) || ! large.setUp (playHead))
    {
        benchState.SkipWithError ("the built VST3 bundle did not load or switch on");
        return;
    }

    const auto loop = makeDrumLoop (framesPerRound);
    juce::AudioBuffer<float> work (2, framesPerRound);

    compareBlockSizes (benchState, [&] (int blockSize) {
        auto& bundle = blockSize == 64 ? small : large;
        return timeBlocks (loop, work, blockSize, [&] (juce::AudioBuffer<float>& block) { bundle.direct->process (block); });
    }, "direct_");

    for (auto* bundle : { &small, &large })
    {
        bundle->hosted->releaseResources();
        bundle->product.releaseResources();
    }
}
} // namespace

BENCHMARK (HostedProductPerStereoFrame)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond)->MinTime (1.0)->UseRealTime();
BENCHMARK (HostedBlockSizeCost)->Unit (benchmark::kMillisecond)->MinTime (2.0)->UseRealTime();
