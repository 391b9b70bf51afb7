// Cost per stereo frame of the whole product (effect on, 48 kHz) on a drum-like signal that keeps
// the envelope moving, timed in the same run as a bare stereo biquad low pass with fixed
// coefficients on the same blocks:
//   product_ns   the product's processBlock, pipeline and both sections included,
//   biquad_ns    the bare biquad,
//   product_x    product_ns over biquad_ns.
// ProductPerStereoFrame/N runs blocks of N samples (the processor is prepared for N).
// ProductBlockSizeCost times 64- and 512-sample blocks in alternating rounds and gives the ratio
// of their costs per frame; /0 on an audio thread that leaves denormals on, so that the pipeline
// switches them off and back every block, /1 on one whose host has switched them off already.
// ProductSilentTail times silence right after loud input: tail_x is its cost over the loud
// input's, which stays near 1 when no subnormal numbers slow the filters down.
// ProductWithEditor times the product while its editor exists, beside the same product without
// one (editor_x): the editor must not add work to the audio thread.
// Each runs for real time: the timed work is on a thread of its own, and the main thread's own CPU
// time (the copies between rounds) would take tens of seconds to add up to the minimum.

#include <benchmark/benchmark.h>

#include "BenchPlayHead.h"
#include "ProductTiming.h"
#include "plugin/ProcessServices.h"

#include "editor/AP_Editor.h"
#include "editor/PlovixUI.h"
#include "frame/PlovixProcessor.h"
#include "frame/SharedProcessData.h"

#include <thread>

namespace
{
using namespace ProductTiming;

void ProductPerStereoFrame (benchmark::State& benchState)
{
    const int blockSize = (int) benchState.range (0);
    PlovixProcessor product { ProcessServices::getInstance() };
    BenchPlayHead playHead;
    prepareProduct (product, playHead, blockSize);
    Biquad biquad;
    prepareBiquad (biquad);

    const auto loop = makeDrumLoop (framesPerRound);
    juce::AudioBuffer<float> work (2, framesPerRound);
    juce::MidiBuffer midi;

    Clock::duration productTime {}, biquadTime {};
    std::int64_t frames = 0;
    float envelopeLow = 1.0f, envelopeHigh = 0.0f;

    for (auto _ : benchState)
    {
        productTime += timeBlocks (loop, work, blockSize, [&] (juce::AudioBuffer<float>& block) {
            product.processBlock (block, midi);
            envelopeLow = juce::jmin (envelopeLow, product.getLastEnvelope());
            envelopeHigh = juce::jmax (envelopeHigh, product.getLastEnvelope());
        });

        biquadTime += timeBlocks (loop, work, blockSize, [&] (juce::AudioBuffer<float>& block) {
            biquad.process (block.getNumSamples(), block.getArrayOfWritePointers());
        });
        frames += framesPerRound;
    }

    benchState.counters["product_ns"] = nsPerFrame (productTime, frames);
    benchState.counters["biquad_ns"] = nsPerFrame (biquadTime, frames);
    benchState.counters["product_x"] = nsPerFrame (productTime, frames) / juce::jmax (1.0e-9, nsPerFrame (biquadTime, frames));
    // Shows that the envelope really moved during the run.
    benchState.counters["env_span"] = envelopeHigh - envelopeLow;
    benchState.SetItemsProcessed (frames);

    product.releaseResources();
}

// Small blocks against large ones in the same rounds, so that the machine's load drifting
// between two separate runs does not show up in the ratio: x64_over_512 is what a frame costs in
// 64-sample blocks over what it costs in 512-sample ones.
void ProductBlockSizeCost (benchmark::State& benchState)
{
    const auto host = benchState.range (0) == 0 ? HostDenormals::leftOn : HostDenormals::switchedOff;
    PlovixProcessor small { ProcessServices::getInstance() }, large { ProcessServices::getInstance() };
    BenchPlayHead playHead;
    prepareProduct (small, playHead, 64);
    prepareProduct (large, playHead, 512);

    const auto loop = makeDrumLoop (framesPerRound);
    juce::AudioBuffer<float> work (2, framesPerRound);
    juce::MidiBuffer midi;

    compareBlockSizes (benchState, [&] (int blockSize) {
        auto& product = blockSize == 64 ? small : large;
        return timeBlocks (loop, work, blockSize, [&] (juce::AudioBuffer<float>& block) { product.processBlock (block, midi); }, host);
    });

    small.releaseResources();
    large.releaseResources();
}

void ProductSilentTail (benchmark::State& benchState)
{
    constexpr int blockSize = 512;
    PlovixProcessor product { ProcessServices::getInstance() };
    BenchPlayHead playHead;
    prepareProduct (product, playHead, blockSize);
    // A resonant low pass rings longest into the silence.
    product.getParam (PlovixProcessor::resIndex)->setRealValue (2.0f);
    Biquad biquad;
    prepareBiquad (biquad);

    const auto loop = makeDrumLoop (framesPerRound);
    juce::AudioBuffer<float> silence (2, framesPerRound);
    silence.clear();
    juce::AudioBuffer<float> work (2, framesPerRound);
    juce::MidiBuffer midi;

    Clock::duration loudTime {}, tailTime {}, biquadTime {};
    std::int64_t frames = 0;
    const auto processProduct = [&] (juce::AudioBuffer<float>& block) { product.processBlock (block, midi); };

    for (auto _ : benchState)
    {
        loudTime += timeBlocks (loop, work, blockSize, processProduct);
        tailTime += timeBlocks (silence, work, blockSize, processProduct);
        biquadTime += timeBlocks (loop, work, blockSize, [&] (juce::AudioBuffer<float>& block) {
            biquad.process (block.getNumSamples(), block.getArrayOfWritePointers());
        });
        frames += framesPerRound;
    }

    const auto biquadNs = juce::jmax (1.0e-9, nsPerFrame (biquadTime, frames));
    benchState.counters["loud_ns"] = nsPerFrame (loudTime, frames);
    benchState.counters["tail_ns"] = nsPerFrame (tailTime, frames);
    benchState.counters["biquad_ns"] = biquadNs;
    benchState.counters["tail_x"] = nsPerFrame (tailTime, frames) / biquadNs;
    benchState.counters["tail_over_loud"] = nsPerFrame (tailTime, frames) / juce::jmax (1.0e-9, nsPerFrame (loudTime, frames));
    benchState.SetItemsProcessed (2 * frames);

    product.releaseResources();
}

void ProductWithEditor (benchmark::State& benchState)
{
    constexpr int blockSize = 512;
    PlovixProcessor withEditor { ProcessServices::getInstance() }, without { ProcessServices::getInstance() };
    BenchPlayHead playHead;
    prepareProduct (withEditor, playHead, blockSize);
    prepareProduct (without, playHead, blockSize);
    // The panel the host's editor shows, without the usage session that createEditor starts.
    auto editor = std::make_unique<AP_Editor> (new PlovixUI (&withEditor), &withEditor, EditorContext::of (withEditor));
    Biquad biquad;
    prepareBiquad (biquad);

    const auto loop = makeDrumLoop (framesPerRound);
    juce::AudioBuffer<float> work (2, framesPerRound);
    juce::MidiBuffer midi;

    Clock::duration editorTime {}, plainTime {}, biquadTime {};
    std::int64_t frames = 0;

    for (auto _ : benchState)
    {
        editorTime += timeBlocks (loop, work, blockSize, [&] (juce::AudioBuffer<float>& block) { withEditor.processBlock (block, midi); });
        plainTime += timeBlocks (loop, work, blockSize, [&] (juce::AudioBuffer<float>& block) { without.processBlock (block, midi); });
        biquadTime += timeBlocks (loop, work, blockSize, [&] (juce::AudioBuffer<float>& block) {
            biquad.process (block.getNumSamples(), block.getArrayOfWritePointers());
        });
        frames += framesPerRound;
        // The editor's timers and repaints get their turn between rounds.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    const auto biquadNs = juce::jmax (1.0e-9, nsPerFrame (biquadTime, frames));
    benchState.counters["editor_ns"] = nsPerFrame (editorTime, frames);
    benchState.counters["plain_ns"] = nsPerFrame (plainTime, frames);
    benchState.counters["product_x"] = nsPerFrame (editorTime, frames) / biquadNs;
    benchState.counters["editor_x"] = nsPerFrame (editorTime, frames) / juce::jmax (1.0e-9, nsPerFrame (plainTime, frames));
    benchState.SetItemsProcessed (frames);

    editor.reset();
    withEditor.releaseResources();
    without.releaseResources();
}
} // namespace

BENCHMARK (ProductPerStereoFrame)->Arg (1)->Arg (16)->Arg (32)->Arg (64)->Arg (128)->Arg (512)->Arg (2048)->Unit (benchmark::kMillisecond)->MinTime (1.0)->UseRealTime();
BENCHMARK (ProductBlockSizeCost)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->MinTime (2.0)->UseRealTime();
BENCHMARK (ProductSilentTail)->Unit (benchmark::kMillisecond)->MinTime (1.0)->UseRealTime();
BENCHMARK (ProductWithEditor)->Unit (benchmark::kMillisecond)->MinTime (1.0)->UseRealTime();
