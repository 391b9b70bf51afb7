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

#include "editor/AP_Editor.h"
#include "frame/PlovixProcessor.h"
#include "platform/FilterDesign.h"

#include <chrono>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
// Every run times the same number of frames per round, whatever the block size.
constexpr int framesPerRound = 32768;

using Clock = std::chrono::steady_clock;

// Kick-like hits every 250 ms: a decaying low sine with a noise click, then near silence, so
// the envelope attacks, decays and releases all the time.
juce::AudioBuffer<float> makeDrumLoop (int numSamples)
{
    juce::AudioBuffer<float> loop (2, numSamples);
    juce::Random random (99);
    const int hit = (int) (sampleRate / 4.0);

    for (int i = 0; i < numSamples; ++i)
    {
        const int t = i % hit;
        const auto decay = std::exp (-(float) t / (float) (sampleRate * 0.04));
        const auto click = t < 200 ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
        const auto s = 0.7f * decay * std::sin (juce::MathConstants<float>::twoPi * 60.0f * (float) t / (float) sampleRate)
                       + 0.3f * click;
        loop.setSample (0, i, s);
        loop.setSample (1, i, 0.9f * s);
    }
    return loop;
}

// The product switched on with an envelope that triggers on every hit: attack, decay towards a
// low sustain, release.
void prepareProduct (PlovixProcessor& product, BenchPlayHead& playHead, int blockSize)
{
    product.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    product.prepareToPlay (sampleRate, blockSize);
    product.setPlayHead (&playHead);
    product.getEnabledParam().setRealValue (1.0f);
    const std::pair<int, float> settings[] = {
        { PlovixProcessor::modeIndex, 1.0f },    { PlovixProcessor::thresholdIndex, -30.0f },
        { PlovixProcessor::attackIndex, 5.0f },  { PlovixProcessor::decayIndex, 100.0f },
        { PlovixProcessor::sustainIndex, 30.0f }, { PlovixProcessor::releaseIndex, 80.0f },
        { PlovixProcessor::freqIndex, 400.0f },
    };
    for (const auto& [index, value] : settings)
        product.getParam (index)->setRealValue (value);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // Settle the settings load, which keeps the output silent while it runs.
    for (int i = 0; i < 500 && product.isLoadOrSaveBusy(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
}

using Biquad = Dsp::FilterDesign<Dsp::RBJ::Design::LowPass, 2, Dsp::DirectFormI>;

void prepareBiquad (Biquad& biquad)
{
    auto params = biquad.getDefaultParams();
    params[0] = sampleRate;
    params[1] = 1000.0;
    biquad.setParams (params);
}

// Copies `input` into `work` untimed, then times `process` over it block by block on a thread of
// its own, as a host's audio thread is not the message thread.
template <class Process>
Clock::duration timeBlocks (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& work, int blockSize, Process&& process)
{
    work.makeCopyOf (input, true);
    auto* const* channels = work.getArrayOfWritePointers();
    const int total = work.getNumSamples();
    Clock::duration elapsed {};

    std::thread audio ([&] {
        const auto t0 = Clock::now();
        for (int start = 0; start < total; start += blockSize)
        {
            juce::AudioBuffer<float> block (channels, 2, start, juce::jmin (blockSize, total - start));
            process (block);
        }
        elapsed = Clock::now() - t0;
    });
    audio.join();
    benchmark::DoNotOptimize (work.getReadPointer (0));
    return elapsed;
}

double nsPerFrame (Clock::duration d, std::int64_t frames)
{
    return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (d).count() / (double) juce::jmax<std::int64_t> (1, frames);
}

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
