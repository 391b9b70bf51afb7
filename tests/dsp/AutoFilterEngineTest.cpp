#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "dsp/AutoFilterEngine.h"
#include "dsp/MelScale.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using Engine = AutoFilterEngine;

// "Freq" (Hz) and "Res" (0 … 1) as a block hands them to the engine.
struct Knobs
{
    float freqHz = 1000.0f, res = 0.5f;
};

// Runs one silent block with the controls, which applies them and pending requests.
void runBlock (Engine& engine, const Knobs& knobs, int numSamples = 64)
{
    juce::AudioBuffer<float> block (2, numSamples);
    block.clear();
    engine.applyControls (knobs.freqHz, knobs.res);
    engine.process (numSamples, block.getArrayOfWritePointers());
}

// Steady-state gain in dB of a sine through the engine, measured after the transitions settle.
double measuredGainDb (Engine& engine, const Knobs& knobs, double hz, double rate)
{
    constexpr int blockSize = 512, blocks = 48, measuredBlocks = 16;
    double inEnergy = 0.0, outEnergy = 0.0;
    juce::AudioBuffer<float> block (2, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * hz * (b * blockSize + i) / rate));
            block.setSample (0, i, x);
            block.setSample (1, i, x);
            if (b >= blocks - measuredBlocks)
                inEnergy += (double) x * x;
        }
        engine.applyControls (knobs.freqHz, knobs.res);
        engine.process (blockSize, block.getArrayOfWritePointers());
        if (b >= blocks - measuredBlocks)
            for (int i = 0; i < blockSize; ++i)
                outEnergy += (double) block.getSample (1, i) * block.getSample (1, i);
    }
    return 10.0 * std::log10 (outEnergy / inEnergy);
}

double closedFormGainDb (const Engine& engine, double hz, double rate)
{
    const auto k = engine.getFilter().getCoefficients();
    return 20.0 * std::log10 (std::abs (k.response (juce::MathConstants<double>::twoPi * hz / rate)));
}

double slot (const Engine& engine, int id)
{
    const auto& f = engine.getFilter();
    return f.getParam (f.findParamId (id));
}

// The "Freq" parameter's own conversions, as the host parameter does them.
juce::AudioParameterFloat freqParameter()
{
    return juce::AudioParameterFloat ("Freq", "Freq", melSpectrumRange, 8000.1f);
}
} // namespace

TEST (AutoFilterEngine, CutoffGoesThroughTheMelRange)
{
    auto freq = freqParameter();
    struct Case
    {
        float freqHz;
        double lfo, lfoAmount, externalModulation;
        float cutoffHz, tolerance;
    };
    const Case cases[] = {
        { 8000.1f, 0.0, 0.0, 0.0, 8063.0f, 0.1f },    // the round trip comes out a little higher
        { 8000.1f, 1.0, 0.0, 0.0, 8063.0f, 0.1f },    // an LFO without amount changes nothing
        { 1000.0f, 0.0, 0.0, 0.0, 1035.7f, 0.05f },
        { 8000.1f, 0.0, 0.0, 2.0, 20000.0f, 0.01f },  // full external modulation hits the top
        { 20.0f, -1.0, 1.0, 0.0, 20.0f, 0.001f },     // below 0 clamps to the bottom
        { 20.0f, 0.0, 0.0, 0.0, 40.4f, 0.05f },
    };

    for (const auto& k : cases)
    {
        const float u = Engine::cutoffControl (k.lfo, k.lfoAmount, freq.convertTo0to1 (k.freqHz), k.externalModulation);
        EXPECT_NEAR (freq.convertFrom0to1 (u), k.cutoffHz, k.tolerance) << k.freqHz << " lfo " << k.lfo << " ext " << k.externalModulation;
    }

    // The LFO swings the normalised cutoff by 0.3 times its amount.
    const float base = freq.convertTo0to1 (1000.0f);
    EXPECT_FLOAT_EQ (Engine::cutoffControl (1.0, 0.5, base, 0.0), (float) ((double) base + 0.15));
    EXPECT_FLOAT_EQ (Engine::cutoffControl (-1.0, 1.0, base, 0.5), (float) ((double) base - 0.3 + 0.25));
}

TEST (AutoFilterEngine, StartsAsTheGivenResponse)
{
    Engine engine (Engine::lowPass, 48000.0, 1000.0f, 0.5f);
    EXPECT_EQ (engine.getActiveType(), Engine::lowPass);
    EXPECT_EQ (engine.getRequestedType(), Engine::lowPass);
    EXPECT_EQ (slot (engine, Dsp::ParamId::sampleRate), 48000.0);
    EXPECT_EQ (slot (engine, Dsp::ParamId::frequency), 1000.0);
    EXPECT_EQ (slot (engine, Dsp::ParamId::q), 1.0);

    Engine invalid (42, 0.0, 1000.0f, 0.5f);
    EXPECT_EQ (invalid.getActiveType(), Engine::lowPass);
    EXPECT_EQ (slot (invalid, Dsp::ParamId::sampleRate), 44100.0);

    // Preparing applies a pending response with the controls as they are, and the new rate.
    ASSERT_TRUE (engine.requestType (Engine::bandPass2));
    engine.prepare (96000.0, 2000.0f, 0.625f);
    EXPECT_EQ (engine.getActiveType(), Engine::bandPass2);
    EXPECT_EQ (engine.getFilter().getParams(), (Dsp::Params { 96000, 2000, 2, 0 }));
    EXPECT_EQ (engine.getSnapshot().params, engine.getFilter().getParams());
}

TEST (AutoFilterEngine, ANewResponseTakesItsSlotsFromTheControlsAlone)
{
    // "Res" 0.625 is a quality factor or a bandwidth of 2 and a shelf gain of +6 dB; the band
    // shelf's bandwidth and the shelves' slope keep their default of 1.
    const Dsp::Params expected[] = {
        {}, // no type 0
        { 48000, 3000, 2, 0 }, { 48000, 3000, 2, 0 }, { 48000, 3000, 2, 0 }, { 48000, 3000, 2, 0 }, { 48000, 3000, 2, 0 },
        { 48000, 3000, 6, 1 }, { 48000, 3000, 6, 1 }, { 48000, 3000, 6, 1 }, { 48000, 3000, 2, 0 },
    };

    // Whatever the response before and whatever "Res" set on it, and whether "Freq" and "Res"
    // moved in an earlier block or come with the block that installs the new response.
    for (int to = Engine::lowPass; to <= Engine::allPass; ++to)
        for (int from = Engine::lowPass; from <= Engine::allPass; ++from)
            for (const bool controlsEarlier : { false, true })
            {
                Engine engine (from, 48000.0, 1000.0f, 0.5f);
                runBlock (engine, { 1000.0f, 0.875f });

                const Knobs knobs { 3000.0f, 0.625f };
                if (controlsEarlier)
                    runBlock (engine, knobs);
                ASSERT_TRUE (engine.requestType (to));
                runBlock (engine, knobs);

                EXPECT_EQ (engine.getActiveType(), to);
                const auto& p = engine.getFilter().getParams();
                for (size_t i = 0; i < p.size(); ++i)
                    EXPECT_NEAR (p[i], expected[to][i], 1e-6) << from << " -> " << to << " slot " << i << (controlsEarlier ? ", controls earlier" : "");
            }
}

TEST (AutoFilterEngine, ControlsAndRequestsTakeEffectInTheBlockThatBringsThem)
{
    // A response requested before the block is installed with the controls the block brings.
    Engine engine (Engine::lowPass, 48000.0, 1000.0f, 0.5f);
    engine.requestType (Engine::bandShelf);
    runBlock (engine, { 2500.0f, 0.75f });
    EXPECT_EQ (engine.getFilter().getParams(), (Dsp::Params { 48000, 2500, 12, 1 }));

    // A later "Res" moves only the slot it drives; the band shelf's bandwidth stays.
    runBlock (engine, { 2500.0f, 0.25f });
    EXPECT_EQ (engine.getFilter().getParams(), (Dsp::Params { 48000, 2500, -12, 1 }));
    EXPECT_EQ (engine.getSnapshot().params, engine.getFilter().getParams());

    // "Freq" sets Fc at once.
    runBlock (engine, { 400.0f, 0.25f });
    EXPECT_EQ (engine.getFilter().getParams(), (Dsp::Params { 48000, 400, -12, 1 }));

    // Nothing changes before the block starts.
    engine.requestType (Engine::highShelf);
    EXPECT_EQ (engine.getRequestedType(), Engine::highShelf);
    EXPECT_EQ (engine.getActiveType(), Engine::bandShelf);
    EXPECT_EQ (engine.getSnapshot().type, Engine::bandShelf);
    runBlock (engine, { 400.0f, 0.25f });
    const auto snapshot = engine.getSnapshot();
    EXPECT_EQ (snapshot.type, Engine::highShelf);
    EXPECT_EQ (snapshot.numParams, 4);
    EXPECT_EQ (snapshot.params, engine.getFilter().getParams());
    EXPECT_EQ (snapshot.params, (Dsp::Params { 48000, 400, -12, 1 }));
}

TEST (AutoFilterEngine, ResonanceUsesTheSlotScaleOnTypeAndResChanges)
{
    for (const float res : { 0.0f, 0.25f, 0.47368f, 0.5f, 0.8f, 1.0f })
    {
        const Knobs knobs { 1000.0f, res };
        const double octavesOrQ = std::pow (2.0, 8.0 * res - 4.0), gain = -24.0 + 48.0 * res;
        for (const auto& [type, expected] : { std::pair { Engine::lowPass, octavesOrQ }, { Engine::highPass, octavesOrQ },
                                             { Engine::allPass, octavesOrQ }, { Engine::bandPass1, octavesOrQ },
                                             { Engine::bandPass2, octavesOrQ }, { Engine::bandStop, octavesOrQ },
                                             { Engine::lowShelf, gain }, { Engine::highShelf, gain }, { Engine::bandShelf, gain } })
        {
            // A type change to the response and a "Res" change on it give the same slot.
            Engine byType (type == Engine::bandPass2 ? Engine::lowPass : Engine::bandPass2, 48000.0, 1000.0f, 0.5f);
            byType.requestType (type);
            runBlock (byType, knobs);

            Engine byRes (type, 48000.0, 1000.0f, 0.5f);
            runBlock (byRes, knobs);

            const double slot = byType.getFilter().getParam (Engine::resonanceSlot);
            EXPECT_EQ (slot, byRes.getFilter().getParam (Engine::resonanceSlot)) << type << " " << res;
            EXPECT_NEAR (slot, expected, 1e-5 * std::max (1.0, std::abs (expected))) << type << " " << res;
        }
    }
}

TEST (AutoFilterEngine, TypesOutsideOneToNineAreRefused)
{
    Engine engine (Engine::bandStop, 48000.0, 1000.0f, 0.5f);
    runBlock (engine, { 500.0f, 0.9f });
    const auto before = engine.getFilter().getParams();
    for (const int type : { 0, -1, 10, 255 })
    {
        EXPECT_FALSE (engine.requestType (type)) << type;
        runBlock (engine, { 500.0f, 0.9f });
        EXPECT_EQ (engine.getRequestedType(), Engine::bandStop);
        EXPECT_EQ (engine.getActiveType(), Engine::bandStop);
        EXPECT_EQ (engine.getFilter().getParams(), before) << type;
    }
}

TEST (AutoFilterEngine, SmallCutoffMovesLeaveTheFilterAlone)
{
    Engine engine (Engine::lowPass, 48000.0, 1000.0f, 0.5f);
    EXPECT_TRUE (engine.setCutoff (1035.7f));
    EXPECT_EQ (engine.getLastCutoff(), 1035.7f);

    struct Case
    {
        float to;
        bool moves;
    };
    float last = 1035.7f;
    for (const auto k : { Case { 1035.705f, false }, Case { 1035.709f, false }, Case { 1035.692f, false },
                          Case { 1035.72f, true }, Case { 1035.72f, false }, Case { 1035.711f, false },
                          Case { 500.0f, true }, Case { 499.98f, true } })
    {
        EXPECT_EQ (engine.setCutoff (k.to), k.moves) << k.to;
        if (k.moves)
            last = k.to;
        EXPECT_EQ (engine.getLastCutoff(), last);
        EXPECT_EQ (slot (engine, Dsp::ParamId::frequency), (double) last) << k.to;
    }

    // Blocks that bring the same "Freq" and "Res" leave the block's cutoff alone; a new "Res"
    // moves only its own slot.
    runBlock (engine, { 1000.0f, 0.5f });
    EXPECT_EQ (slot (engine, Dsp::ParamId::frequency), (double) last);
    runBlock (engine, { 1000.0f, 0.75f });
    EXPECT_EQ (slot (engine, Dsp::ParamId::frequency), (double) last);
    EXPECT_FALSE (engine.setCutoff (last));

    // Once "Freq" or a new response has set Fc, the next block's cutoff is given again even when
    // it has not moved, so Fc never depends on which of them came last.
    const Knobs knobs { 2000.0f, 0.75f };
    for (const bool byType : { false, true })
    {
        if (byType)
            engine.requestType (Engine::highPass);
        runBlock (engine, knobs);
        EXPECT_EQ (slot (engine, Dsp::ParamId::frequency), 2000.0);
        EXPECT_TRUE (engine.setCutoff (last));
        EXPECT_EQ (slot (engine, Dsp::ParamId::frequency), (double) last);
        EXPECT_FALSE (engine.setCutoff (last));
    }
}

TEST (AutoFilterEngine, ProcessedSignalMatchesTheDesignsResponse)
{
    struct Case
    {
        int type;
        double rate;
        float cutoff, res;
        double probeHz, expectedDb; // expectedDb is checked when it is not NaN
    };
    const double any = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { Engine::lowPass, 48000.0, 1035.7f, 0.5f, 1035.7, 0.0 },
        { Engine::lowPass, 48000.0, 1035.7f, 0.5f, 10000.0, -42.09 },
        { Engine::highPass, 48000.0, 1035.7f, 0.5f, 100.0, any },
        { Engine::bandPass2, 44100.0, 2000.0f, 0.5f, 2000.0, 0.0 },
        { Engine::bandStop, 44100.0, 2000.0f, 0.5f, 4000.0, any },
        { Engine::lowShelf, 48000.0, 500.0f, 0.75f, 50.0, 12.0 },
        { Engine::highShelf, 48000.0, 500.0f, 0.25f, 12000.0, -12.0 },
        { Engine::bandShelf, 48000.0, 3000.0f, 0.75f, 3000.0, 12.0 },
        { Engine::allPass, 48000.0, 1000.0f, 0.5f, 5000.0, 0.0 },
        // Fc far above Nyquist: the design holds it below, and the filter stays stable.
        { Engine::lowPass, 22050.0, 20000.0f, 0.5f, 3000.0, any },
    };

    for (const auto& k : cases)
    {
        const Knobs knobs { k.cutoff, k.res };
        Engine engine (Engine::lowPass, 44100.0, 1000.0f, 0.5f);
        engine.prepare (k.rate, k.cutoff, k.res);
        engine.requestType (k.type);
        const double measured = measuredGainDb (engine, knobs, k.probeHz, k.rate);

        ASSERT_TRUE (std::isfinite (measured)) << k.type << " at " << k.rate;
        EXPECT_NEAR (measured, closedFormGainDb (engine, k.probeHz, k.rate), 0.05) << k.type << " probe " << k.probeHz;
        if (! std::isnan (k.expectedDb))
        {
            EXPECT_NEAR (measured, k.expectedDb, 0.1) << k.type << " probe " << k.probeHz;
        }
    }
}

// A panel switching responses and a host resetting from other threads while blocks bring moving
// "Freq" and "Res": the filter stays stable, and the next block leaves the last response with the
// slots of the block's controls.
TEST (AutoFilterConcurrency, EngineRequestsFromOtherThreadsEndWithTheSlotsOfTheControls)
{
    Engine engine (Engine::lowPass, 48000.0, 1000.0f, 0.5f);
    engine.prepare (48000.0, 1000.0f, 0.5f);

    std::atomic<bool> stop { false };
    std::thread panel ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            engine.requestType (1 + i % 9);
            const auto s = engine.getSnapshot();
            ASSERT_TRUE (Engine::isValidType (s.type));
            std::this_thread::yield();
        }
    });
    std::thread host ([&] {
        while (! stop.load())
        {
            engine.requestReset();
            std::this_thread::yield();
        }
    });

    juce::AudioBuffer<float> block (2, 256);
    juce::Random random (3);
    // A block: its controls and the requests, then the block's cutoff, then the audio.
    const auto runBlockWithCutoff = [&] (Knobs knobs, float cutoff) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                block.setSample (c, i, random.nextFloat() - 0.5f);
        engine.applyControls (knobs.freqHz, knobs.res);
        engine.setCutoff (cutoff);
        engine.process (256, block.getArrayOfWritePointers());
        return std::isfinite (block.getMagnitude (0, 256));
    };
    for (int b = 0; b < 3000; ++b)
        ASSERT_TRUE (runBlockWithCutoff ({ 100.0f + (float) (b % 97) * 150.0f, (float) (b % 13) / 12.0f },
                                         1000.0f + (float) (b % 20) * 50.0f)) << b;

    stop = true;
    panel.join();
    host.join();

    ASSERT_TRUE (runBlockWithCutoff ({ 3000.0f, 0.3f }, 1000.0f));
    const int type = engine.getRequestedType();
    EXPECT_EQ (engine.getActiveType(), type);
    Engine fresh (type, 48000.0, 1000.0f, 0.3f);
    EXPECT_EQ (engine.getFilter().getParams(), fresh.getFilter().getParams());
    EXPECT_EQ (engine.getSnapshot().params, engine.getFilter().getParams());
}
