#pragma once

// What the product benchmarks share: the product prepared as they play it, the drum loop, the bare biquad they are measured
// against, and timing blocks on an audio thread of their own.

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include "BenchPlayHead.h"

#include "frame/PlovixProcessor.h"
#include "plugin/ProcessServices.h"
#include "dsp/FilterDesign.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

namespace ProductTiming
{
constexpr double sampleRate = 48000.0;
// Every run times the same number of frames per round, whatever the block size.
constexpr int framesPerRound = 32768;

using Clock = std::chrono::steady_clock;

// The product's settings in every product benchmark, in real units: an envelope that triggers on
// every hit (attack, decay towards a low sustain, release) over a low cutoff.
inline const std::pair<int, float> productSettings[] = {
    { PlovixProcessor::modeIndex, 1.0f },    { PlovixProcessor::thresholdIndex, -30.0f },
    { PlovixProcessor::attackIndex, 5.0f },  { PlovixProcessor::decayIndex, 100.0f },
    { PlovixProcessor::sustainIndex, 30.0f }, { PlovixProcessor::releaseIndex, 80.0f },
    { PlovixProcessor::freqIndex, 400.0f },
};

// Kick-like hits every 250 ms: a decaying low sine with a noise click, then near silence, so
// the envelope attacks, decays and releases all the time.
inline juce::AudioBuffer<float> makeDrumLoop (int numSamples)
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

using Biquad = Dsp::FilterDesign<Dsp::RBJ::Design::LowPass, 2, Dsp::DirectFormI>;

inline void prepareBiquad (Biquad& biquad)
{
    auto params = biquad.getDefaultParams();
    params[0] = sampleRate;
    params[1] = 1000.0;
    biquad.setParams (params);
}

// The floating-point mode of the host's audio thread. Many hosts switch denormals off on it
// themselves; the pipeline then leaves the mode alone instead of switching it on and back every
// block.
enum class HostDenormals
{
    leftOn,
    switchedOff
};

// Copies `input` into `work` untimed, then times `process` over it block by block on a thread of
// its own, as a host's audio thread is not the message thread.
template <class Process>
Clock::duration timeBlocks (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& work, int blockSize, Process&& process,
                            HostDenormals host = HostDenormals::leftOn)
{
    work.makeCopyOf (input, true);
    auto* const* channels = work.getArrayOfWritePointers();
    const int total = work.getNumSamples();
    Clock::duration elapsed {};

    std::thread audio ([&] {
        std::optional<juce::ScopedNoDenormals> hostMode;
        if (host == HostDenormals::switchedOff)
            hostMode.emplace();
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

inline double nsPerFrame (Clock::duration d, std::int64_t frames)
{
    return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (d).count() / (double) juce::jmax<std::int64_t> (1, frames);
}
// Times rounds of 64- and 512-sample blocks in turn, the first of each pair alternating, so that
// the machine's load drifting during a run does not show up in the ratio; timeRound (blockSize)
// times one round. Sets what a frame costs at each size (prefix + "ns_64", prefix + "ns_512"),
// x64_over_512, and what a block costs beyond its frames (fixed_ns_per_block, from
// ns_64 * 64 = fixed + 64 * per frame).
template <class TimeRound>
void compareBlockSizes (benchmark::State& benchState, TimeRound&& timeRound, const std::string& prefix = {})
{
    Clock::duration smallTime {}, largeTime {};
    std::int64_t frames = 0;
    bool smallFirst = true;

    for (auto _ : benchState)
    {
        for (const int blockSize : { smallFirst ? 64 : 512, smallFirst ? 512 : 64 })
            (blockSize == 64 ? smallTime : largeTime) += timeRound (blockSize);
        smallFirst = ! smallFirst;
        frames += framesPerRound;
    }

    const auto smallNs = nsPerFrame (smallTime, frames), largeNs = nsPerFrame (largeTime, frames);
    benchState.counters[prefix + "ns_64"] = smallNs;
    benchState.counters[prefix + "ns_512"] = largeNs;
    benchState.counters["x64_over_512"] = smallNs / juce::jmax (1.0e-9, largeNs);
    benchState.counters["fixed_ns_per_block"] = (smallNs - largeNs) / (1.0 / 64.0 - 1.0 / 512.0);
    benchState.SetItemsProcessed (2 * frames);
}

// The product switched on with an envelope that triggers on every hit: attack, decay towards a
// low sustain, release.
inline void prepareProduct (PlovixProcessor& product, BenchPlayHead& playHead, int blockSize)
{
    product.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    product.prepareToPlay (sampleRate, blockSize);
    product.setPlayHead (&playHead);
    product.getBuiltIns().getEnabled().setRealValue (1.0f);
    for (const auto& [index, value] : productSettings)
        product.getParam (index)->setRealValue (value);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // Settle the settings load, which keeps the output silent while it runs.
    for (int i = 0; i < 500 && product.getLoadSave().isBusy(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
}

// False, with the benchmark skipped and the reason given, where no display exists (no DISPLAY, or
// one that cannot be reached): a benchmark that puts a window on the screen then has nowhere to go.
inline bool skippedWithoutDisplay (benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        return false;
    state.SkipWithError ("skipped: it shows a window and there is no display (run it under xvfb-run)");
    return true;
}
} // namespace ProductTiming
