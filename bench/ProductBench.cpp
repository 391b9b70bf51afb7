// Cost per stereo frame of the whole product (effect on, 48 kHz, 512-sample blocks) on a
// drum-like signal that keeps the envelope moving, timed in the same loop as a bare stereo
// biquad low pass with fixed coefficients:
//   product_ns   the product's processBlock, pipeline and both sections included,
//   biquad_ns    the bare biquad on the same blocks,
//   product_x    product_ns over biquad_ns.

#include <benchmark/benchmark.h>

#include "BenchPlayHead.h"

#include "frame/PlovixProcessor.h"
#include "platform/FilterDesign.h"

#include <chrono>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPerRound = 64;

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

void ProductPerStereoFrame (benchmark::State& benchState)
{
    PlovixProcessor product;
    BenchPlayHead playHead;
    product.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    product.prepareToPlay (sampleRate, blockSize);
    product.setPlayHead (&playHead);
    product.getEnabledParam().setRealValue (1.0f);
    // An envelope that triggers on every hit: attack, decay towards a low sustain, release.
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

    Dsp::FilterDesign<Dsp::RBJ::Design::LowPass, 2, Dsp::DirectFormI> biquad;
    auto params = biquad.getDefaultParams();
    params[0] = sampleRate;
    params[1] = 1000.0;
    biquad.setParams (params);

    const auto loop = makeDrumLoop (blockSize * blocksPerRound);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    using Clock = std::chrono::steady_clock;
    Clock::duration productTime {}, biquadTime {};
    std::int64_t frames = 0;
    float envelopeLow = 1.0f, envelopeHigh = 0.0f;

    for (auto _ : benchState)
    {
        for (int b = 0; b < blocksPerRound; ++b)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, loop, c, b * blockSize, blockSize);
            auto t0 = Clock::now();
            product.processBlock (block, midi);
            productTime += Clock::now() - t0;
            benchmark::DoNotOptimize (block.getReadPointer (0));
            envelopeLow = juce::jmin (envelopeLow, product.getLastEnvelope());
            envelopeHigh = juce::jmax (envelopeHigh, product.getLastEnvelope());

            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, loop, c, b * blockSize, blockSize);
            t0 = Clock::now();
            biquad.process (blockSize, block.getArrayOfWritePointers());
            biquadTime += Clock::now() - t0;
            benchmark::DoNotOptimize (block.getReadPointer (0));

            frames += blockSize;
        }
    }

    const auto ns = [frames] (Clock::duration d) {
        return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (d).count() / (double) juce::jmax<std::int64_t> (1, frames);
    };
    benchState.counters["product_ns"] = ns (productTime);
    benchState.counters["biquad_ns"] = ns (biquadTime);
    benchState.counters["product_x"] = ns (productTime) / juce::jmax (1.0e-9, ns (biquadTime));
    // Shows that the envelope really moved during the run.
    benchState.counters["env_span"] = envelopeHigh - envelopeLow;
    benchState.SetItemsProcessed (frames);

    product.releaseResources();
}
} // namespace

BENCHMARK (ProductPerStereoFrame)->Unit (benchmark::kMillisecond)->MinTime (2.0);
