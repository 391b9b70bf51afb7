// Cost per stereo frame of the whole product (effect on, 48 kHz) on a drum-like signal that keeps
// the envelope moving, timed in the same run as a bare stereo biquad low pass with fixed
// coefficients on the same blocks:
//   product_ns   the product's processBlock, pipeline and both sections included,
//   biquad_ns    the bare biquad,
//   product_x    product_ns over biquad_ns.
// ProductPerStereoFrame/N runs blocks of N samples (the processor is prepared for N).
// ProductSilentTail times silence right after loud input: tail_x is its cost over the loud
// input's, which stays near 1 when no subnormal numbers slow the filters down.
// ProductWithEditor times the product while its editor exists, beside the same product without
// one (editor_x): the editor must not add work to the audio thread.

#include <benchmark/benchmark.h>

#include "BenchPlayHead.h"
#include "ProductTiming.h"

#include "editor/AP_Editor.h"
#include "frame/PlovixProcessor.h"

#include <thread>

namespace
{
using namespace ProductTiming;

void ProductPerStereoFrame (benchmark::State& benchState)
{
    const int blockSize = (int) benchState.range (0);
    PlovixProcessor product;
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

void ProductSilentTail (benchmark::State& benchState)
{
    constexpr int blockSize = 512;
    PlovixProcessor product;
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
    PlovixProcessor withEditor, without;
    BenchPlayHead playHead;
    prepareProduct (withEditor, playHead, blockSize);
    prepareProduct (without, playHead, blockSize);
    // The panel the host's editor shows, without the usage session that createEditor starts.
    auto editor = std::make_unique<AP_Editor> (withEditor.createUI(), &withEditor);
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

BENCHMARK (ProductPerStereoFrame)->Arg (1)->Arg (16)->Arg (32)->Arg (64)->Arg (128)->Arg (512)->Arg (2048)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (ProductSilentTail)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (ProductWithEditor)->Unit (benchmark::kMillisecond)->MinTime (1.0);
