#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "dsp/AutoFilterEngine.h"
#include "frame/SharedGlobals.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using Engine = AutoFilterEngine;

// Runs one silent block so that pending requests are applied.
void runBlock (Engine& engine, int numSamples = 64)
{
    juce::AudioBuffer<float> block (2, numSamples);
    block.clear();
    engine.applyRequests();
    engine.process (numSamples, block.getArrayOfWritePointers());
}

// Steady-state gain in dB of a sine through the engine, measured after the transitions settle.
double measuredGainDb (Engine& engine, double hz, double rate)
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
        engine.applyRequests();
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
}

TEST (AutoFilterEngine, TypeChangesKeepFsAndFcAndTakeMatchingSlots)
{
    struct Case
    {
        int from;
        float resBefore; // "Res" applied to the first response; < 0 for none
        int to;
        double q, bandwidth, gain, slope; // < -100 where the response has no such slot
    };
    constexpr double none = -1000.0;
    const Case cases[] = {
        { Engine::lowPass, -1.0f, Engine::bandPass2, none, 1.0, none, none },
        { Engine::lowPass, -1.0f, Engine::lowShelf, none, none, -6.0, 1.0 },
        { Engine::lowPass, -1.0f, Engine::highPass, 1.0, none, none, none },     // Q from "Res" 0.5
        { Engine::bandPass1, 0.625f, Engine::bandStop, none, 2.0, none, none },  // bandwidth carried over
        { Engine::bandPass2, 0.625f, Engine::bandShelf, none, 2.0, -6.0, none }, // into the shelf's slot 3
        { Engine::highShelf, 0.75f, Engine::lowShelf, none, none, 12.0, 1.0 },
        { Engine::lowShelf, 0.75f, Engine::allPass, 1.0, none, none, none },
    };

    for (const auto& k : cases)
    {
        Engine engine (k.from, 48000.0, 1000.0f, 0.5f);
        if (k.resBefore >= 0.0f)
        {
            engine.requestResonance (k.resBefore);
            runBlock (engine);
        }
        // The type change carries "Res" 0.5, which sets only a quality factor.
        ASSERT_TRUE (engine.requestType (k.to, 1000.0f, 0.5f));
        runBlock (engine);

        const auto& f = engine.getFilter();
        EXPECT_EQ (engine.getActiveType(), k.to);
        EXPECT_EQ (slot (engine, Dsp::ParamId::sampleRate), 48000.0) << k.from << "->" << k.to;
        EXPECT_EQ (slot (engine, Dsp::ParamId::frequency), 1000.0) << k.from << "->" << k.to;
        const std::pair<int, double> expected[] = { { Dsp::ParamId::q, k.q }, { Dsp::ParamId::bandwidth, k.bandwidth },
                                                    { Dsp::ParamId::gain, k.gain }, { Dsp::ParamId::slope, k.slope } };
        for (const auto [id, value] : expected)
        {
            if (value == none)
                EXPECT_LT (f.findParamId (id), 0) << k.from << "->" << k.to << " slot id " << id;
            else
                EXPECT_NEAR (slot (engine, id), value, 1e-9) << k.from << "->" << k.to << " slot id " << id;
        }
    }
}

TEST (AutoFilterEngine, ResonanceUsesTheSlotScaleOnTypeAndResChanges)
{
    for (const float res : { 0.0f, 0.25f, 0.47368f, 0.5f, 0.8f, 1.0f })
    {
        // Type change to each quality-factor response ...
        for (const int type : { Engine::lowPass, Engine::highPass, Engine::allPass })
        {
            Engine byType (Engine::bandPass2, 48000.0, 1000.0f, 0.5f);
            byType.requestType (type, 1000.0f, res);
            runBlock (byType);

            // ... and a "Res" change on it give the same quality factor 2^(8 res - 4).
            Engine byRes (type, 48000.0, 1000.0f, 0.5f);
            byRes.requestResonance (res);
            runBlock (byRes);

            const double q = slot (byType, Dsp::ParamId::q);
            EXPECT_EQ (q, slot (byRes, Dsp::ParamId::q)) << res;
            EXPECT_NEAR (q, std::pow (2.0, 8.0 * res - 4.0), 1e-6 * q) << res;
        }

        // Bandwidths and shelf gains follow their own scales.
        for (const auto [type, id, expected] : { std::tuple { Engine::bandPass1, Dsp::ParamId::bandwidth, std::pow (2.0, 8.0 * res - 4.0) },
                                                 { Engine::bandStop, Dsp::ParamId::bandwidth, std::pow (2.0, 8.0 * res - 4.0) },
                                                 { Engine::lowShelf, Dsp::ParamId::gain, -24.0 + 48.0 * res },
                                                 { Engine::bandShelf, Dsp::ParamId::gain, -24.0 + 48.0 * res } })
        {
            Engine engine (type, 48000.0, 1000.0f, 0.5f);
            engine.requestResonance (res);
            runBlock (engine);
            EXPECT_NEAR (slot (engine, id), expected, 1e-5 * std::max (1.0, std::abs (expected))) << type << " " << res;
        }
    }
}

TEST (AutoFilterEngine, RequestsApplyInTheOrderTheyWerePosted)
{
    // "Res" on a band pass, then a switch to the band shelf: the bandwidth set by "Res" moves into
    // the shelf's bandwidth slot, as a state load (parameters first, then the response) does.
    Engine resFirst (Engine::bandPass2, 48000.0, 1000.0f, 0.5f);
    resFirst.requestResonance (0.75f);
    resFirst.requestType (Engine::bandShelf, 1000.0f, 0.75f);
    runBlock (resFirst);
    EXPECT_NEAR (slot (resFirst, Dsp::ParamId::bandwidth), 4.0, 1e-6);
    EXPECT_NEAR (slot (resFirst, Dsp::ParamId::gain), -6.0, 1e-9);

    // The other order sets the shelf's gain instead.
    Engine typeFirst (Engine::bandPass2, 48000.0, 1000.0f, 0.5f);
    typeFirst.requestType (Engine::bandShelf, 1000.0f, 0.5f);
    typeFirst.requestResonance (0.75f);
    runBlock (typeFirst);
    EXPECT_NEAR (slot (typeFirst, Dsp::ParamId::bandwidth), 1.0, 1e-9);
    EXPECT_NEAR (slot (typeFirst, Dsp::ParamId::gain), 12.0, 1e-6);

    // A "Freq" request after the type change wins over the type change's own Fc.
    Engine freqLast (Engine::lowPass, 48000.0, 1000.0f, 0.5f);
    freqLast.requestType (Engine::highPass, 1000.0f, 0.5f);
    freqLast.requestFrequency (3000.0f);
    runBlock (freqLast);
    EXPECT_EQ (slot (freqLast, Dsp::ParamId::frequency), 3000.0);

    // Nothing changes before the block starts.
    Engine pending (Engine::lowPass, 48000.0, 1000.0f, 0.5f);
    pending.requestType (Engine::highShelf, 2000.0f, 0.5f);
    EXPECT_EQ (pending.getRequestedType(), Engine::highShelf);
    EXPECT_EQ (pending.getActiveType(), Engine::lowPass);
    EXPECT_EQ (pending.getSnapshot().type, Engine::lowPass);
    runBlock (pending);
    const auto snapshot = pending.getSnapshot();
    EXPECT_EQ (snapshot.type, Engine::highShelf);
    EXPECT_EQ (snapshot.numParams, 4);
    EXPECT_EQ (snapshot.params, pending.getFilter().getParams());
}

TEST (AutoFilterEngine, TypesOutsideOneToNineAreRefused)
{
    Engine engine (Engine::bandStop, 48000.0, 1000.0f, 0.5f);
    for (const int type : { 0, -1, 10, 255 })
    {
        EXPECT_FALSE (engine.requestType (type, 500.0f, 0.9f)) << type;
        runBlock (engine);
        EXPECT_EQ (engine.getRequestedType(), Engine::bandStop);
        EXPECT_EQ (engine.getActiveType(), Engine::bandStop);
        EXPECT_EQ (slot (engine, Dsp::ParamId::frequency), 1000.0);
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
        Engine engine (Engine::lowPass, 44100.0, 1000.0f, 0.5f);
        engine.prepare (k.rate);
        engine.requestType (k.type, k.cutoff, 0.5f);
        engine.requestResonance (k.res);
        const double measured = measuredGainDb (engine, k.probeHz, k.rate);

        ASSERT_TRUE (std::isfinite (measured)) << k.type << " at " << k.rate;
        EXPECT_NEAR (measured, closedFormGainDb (engine, k.probeHz, k.rate), 0.05) << k.type << " probe " << k.probeHz;
        if (! std::isnan (k.expectedDb))
            EXPECT_NEAR (measured, k.expectedDb, 0.1) << k.type << " probe " << k.probeHz;
    }
}

TEST (AutoFilterEngine, RequestsFromOtherThreadsWhileBlocksRun)
{
    Engine engine (Engine::lowPass, 48000.0, 1000.0f, 0.5f);
    engine.prepare (48000.0);

    std::atomic<bool> stop { false };
    std::thread panel ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            engine.requestType (1 + i % 9, 200.0f + (float) (i % 50) * 100.0f, (float) (i % 11) / 10.0f);
            const auto s = engine.getSnapshot();
            ASSERT_TRUE (Engine::isValidType (s.type));
            std::this_thread::yield();
        }
    });
    std::thread automation ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            engine.requestFrequency (100.0f + (float) (i % 97) * 150.0f);
            engine.requestResonance ((float) (i % 13) / 12.0f);
            if (i % 64 == 0)
                engine.requestReset();
            std::this_thread::yield();
        }
    });

    juce::AudioBuffer<float> block (2, 256);
    juce::Random random (3);
    for (int b = 0; b < 3000; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                block.setSample (c, i, random.nextFloat() - 0.5f);
        engine.applyRequests();
        engine.setCutoff (1000.0f + (float) (b % 20) * 50.0f);
        engine.process (256, block.getArrayOfWritePointers());
        ASSERT_TRUE (std::isfinite (block.getMagnitude (0, 256))) << b;
    }

    stop = true;
    panel.join();
    automation.join();
}
