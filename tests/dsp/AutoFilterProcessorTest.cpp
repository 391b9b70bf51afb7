#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "dsp/AutoFilterProcessor.h"
#include "frame/FrameTestProcessor.h"
#include "frame/SharedGlobals.h"
#include "parameters/ParameterNotifier.h"
#include "support/AllocationCounter.h"

#include <atomic>
#include <thread>

using namespace plovix::test;

namespace
{
double slot (const Dsp::Filter& f, int id)
{
    return f.getParam (f.findParamId (id));
}

// Puts a frequency into "Freq" as automators and modulation do: straight into its value store.
void setFreqHz (AutoFilterProcessor& p, float hz)
{
    p.freq->getValueObject()->setValue (hz);
}

// A prepared auto-filter whose LFO section runs without amount unless asked: its cutoff then
// follows "Freq" and the external modulation alone.
struct Prepared
{
    explicit Prepared (double rate = 48000.0, int blockSize = 512, float lfoAmountPercent = 0.0f)
    {
        p.lfo.amp->setRealValue (lfoAmountPercent);
        prepare (p, playHead, rate, blockSize);
    }

    // Runs silent blocks so that the cutoff and any pending request reach the filter.
    void runBlocks (int count = 1, int numSamples = 512)
    {
        juce::AudioBuffer<float> block (2, numSamples);
        for (int i = 0; i < count; ++i)
        {
            block.clear();
            p.processBlock (block, midi);
        }
    }

    AutoFilterProcessor p;
    FakePlayHead playHead;
    juce::MidiBuffer midi;
};

juce::AudioBuffer<float> noise (int channels, int numSamples, int seed)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    juce::Random random (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
    return buffer;
}
} // namespace

TEST (AutoFilterProcessor, StartsAsALowPassOnFreqAndRes)
{
    AutoFilterProcessor p;
    EXPECT_EQ (p.getName(), "AutoFilter");
    juce::PluginDescription description;
    p.fillInPluginDescription (description);
    EXPECT_EQ (description.uniqueId, 2);
    EXPECT_EQ (p.analyser.getName(), "FFT Processor");

    struct Expected
    {
        const char* displayName;
        MidiParam* sharesStoreWith;
    };
    const Expected expected[] = {
        { "Enabled", &p.getEnabledParam() }, { "Mix", &p.getMixParam() }, { "Freq", nullptr }, { "Res", nullptr },
        { "LFO Freq", p.lfo.freq }, { "LFO %", p.lfo.amp }, { "Warp", p.lfo.warp }, { "Phase", p.lfo.phase },
    };
    ASSERT_EQ (p.getParameters().size(), (int) std::size (expected));
    for (int i = 0; i < (int) std::size (expected); ++i)
    {
        EXPECT_EQ (p.getParam (i)->getName (20), expected[i].displayName) << i;
        if (expected[i].sharesStoreWith != nullptr)
        {
            EXPECT_EQ (p.getParam (i)->getValueObject(), expected[i].sharesStoreWith->getValueObject()) << i;
        }
    }
    EXPECT_EQ (p.getParam (AutoFilterProcessor::lfoAmpParam)->paramID, "LFO Amp");
    EXPECT_FLOAT_EQ (p.getParam (AutoFilterProcessor::lfoWarpParam)->getValueObject()->getDefault(), 0.5f);
    EXPECT_FLOAT_EQ (p.getParam (AutoFilterProcessor::lfoPhaseParam)->getValueObject()->getDefault(), 0.5f);
    EXPECT_EQ (p.lfo.getEnabledParam().getRealValue(), 1.0f);
    EXPECT_EQ (p.lfo.oscillator.getWaveType(), 0);

    EXPECT_FLOAT_EQ (p.freq->getRealValue(), 8000.1f);
    EXPECT_EQ (p.freq->getUnits(), "Hz");
    EXPECT_FLOAT_EQ (p.freq->getValueObject()->getDefault(), 0.5f);
    EXPECT_FLOAT_EQ (p.res->getRealValue(), 1.0f);
    EXPECT_FLOAT_EQ (p.res->getValueObject()->getDefault(), 0.5f);
    EXPECT_EQ (p.getEnabledParam().getRealValue(), 1.0f);

    EXPECT_EQ (p.getFilterType(), AutoFilterEngine::lowPass);
    const auto snapshot = p.getFilterSnapshot();
    EXPECT_EQ (snapshot.type, AutoFilterEngine::lowPass);
    EXPECT_NEAR (snapshot.params[1], 8000.1, 1e-3);
    EXPECT_NEAR (snapshot.params[2], std::pow (2.0, 8.0 * (0.9 / 1.9) - 4.0), 1e-5);
}

TEST (AutoFilterProcessor, CutoffFollowsFreqAndTheExternalModulation)
{
    struct Case
    {
        double rate;
        float freqHz, externalModulation, cutoffHz, tolerance;
    };
    const Case cases[] = {
        { 48000.0, 8000.1f, 0.0f, 8063.0f, 0.1f },  // the mel round trip
        { 48000.0, 1000.0f, 0.0f, 1035.7f, 0.05f },
        { 48000.0, 8000.1f, 2.0f, 20000.0f, 0.01f }, // full modulation clamps to the top
        { 48000.0, 8000.1f, -2.0f, 20.0f, 0.001f },
        { 22050.0, 8000.1f, 2.0f, 20000.0f, 0.01f }, // above Nyquist: the design holds it below
    };

    for (const auto& k : cases)
    {
        Prepared f (k.rate);
        setFreqHz (f.p, k.freqHz);
        f.p.externalModulation = k.externalModulation;

        auto block = noise (2, 512, 1);
        for (int i = 0; i < 8; ++i)
            f.p.processBlock (block, f.midi);
        EXPECT_NEAR (f.p.getLastCutoff(), k.cutoffHz, k.tolerance) << k.freqHz << " ext " << k.externalModulation;
        EXPECT_EQ (slot (f.p.getRunningFilter(), Dsp::ParamId::frequency), (double) f.p.getLastCutoff());
        EXPECT_EQ (slot (f.p.getRunningFilter(), Dsp::ParamId::sampleRate), k.rate);
        EXPECT_LT (block.getMagnitude (0, 512), 4.0f) << "stable at " << k.rate;
    }
}

// The block's cutoff is "Freq"'s own conversion of the summed control, to the bit, whatever its
// range: the mel scale as made, narrower limits, or another scale altogether. The control starts
// from the range's own proportion of the stored value (what saved sessions sound by), which on the
// mel scale is not quite the host position.
TEST (AutoFilterProcessor, CutoffIsTheRangesConversionOfTheControl)
{
    const std::function<void (MidiParam&)> ranges[] = {
        [] (MidiParam&) {},
        [] (MidiParam& freq) { freq.setRangeLimits (100.0f, 5000.0f); },
        [] (MidiParam& freq) { freq.setRangeSet (ParameterValueObject::unquantisedSet, { 20.0f, 20000.0f, 0.0f, 0.3f }); },
        [] (MidiParam& freq) { freq.setRangeSet (ParameterValueObject::unquantisedSet, { 20.0f, 20000.0f, 10.0f }); },
    };

    for (size_t r = 0; r < std::size (ranges); ++r)
    {
        Prepared f;
        setFreqHz (f.p, 1000.0f);
        f.runBlocks();
        ranges[r] (*f.p.freq);

        for (const auto external : { -2.0f, -0.7f, -0.01f, 0.0f, 0.013f, 0.25f, 0.9f, 2.0f })
        {
            f.p.externalModulation = external;
            f.runBlocks (1, 64);
            NormalisedValueCache proportion;
            const auto control = AutoFilterEngine::cutoffControl (0.0, 0.0, proportion.get (*f.p.freq), external);
            EXPECT_EQ (f.p.getLastCutoff(), f.p.freq->convertFrom0to1 (control)) << "range " << r << ", external " << external;
        }
    }
}

TEST (AutoFilterProcessor, LfoMovesTheCutoffOnlyWhileItsSectionIsOn)
{
    const auto run = [] (bool lfoOn, float amountPercent) {
        Prepared f (48000.0, 512, amountPercent);
        f.p.lfo.freq->setRealValue (10.0f); // a cycle in under ten blocks
        f.p.lfo.getEnabledParam().setRealValue (lfoOn ? 1.0f : 0.0f);
        setFreqHz (f.p, 1000.0f);
        std::vector<float> cutoffs;
        for (int b = 0; b < 20; ++b)
        {
            f.runBlocks();
            cutoffs.push_back ((float) slot (f.p.getRunningFilter(), Dsp::ParamId::frequency));
        }
        return cutoffs;
    };

    // Off: the cutoff stays at the initial "Freq" (no listener told it about 1000 Hz).
    for (const float c : run (false, 100.0f))
        EXPECT_FLOAT_EQ (c, 8000.1f);

    // On without amount: the mel round trip of "Freq".
    for (const float c : run (true, 0.0f))
        EXPECT_NEAR (c, 1035.7f, 0.05f);

    // On at full amount: within 0.3 of the normalised range either side, and moving.
    auto freqRange = juce::AudioParameterFloat ("Freq", "Freq", melSpectrumRange, 1000.0f);
    const float centre = freqRange.convertTo0to1 (1000.0f);
    const auto swing = run (true, 100.0f);
    const auto [lowest, highest] = std::minmax_element (swing.begin(), swing.end());
    EXPECT_GE (*lowest, freqRange.convertFrom0to1 (centre - 0.3f) - 0.01f);
    EXPECT_LE (*highest, freqRange.convertFrom0to1 (centre + 0.3f) + 0.01f);
    EXPECT_LT (*lowest, 700.0f);
    EXPECT_GT (*highest, 1500.0f);
}

TEST (AutoFilterProcessor, TypeChangesKeepFsAndTakeFcAndResFromTheParameters)
{
    // "Res" starts at 1 on its 0.1 … 2 scale: 0.9 / 1.9 as 0 … 1.
    const double res = 0.9 / 1.9, octavesOrQ = std::pow (2.0, 8.0 * res - 4.0), gain = -24.0 + 48.0 * res;
    struct Case
    {
        int type;
        int slotId;
        double value;
    };
    for (const auto k : { Case { AutoFilterEngine::bandPass2, Dsp::ParamId::bandwidth, octavesOrQ },
                          Case { AutoFilterEngine::lowShelf, Dsp::ParamId::gain, gain },
                          Case { AutoFilterEngine::lowShelf, Dsp::ParamId::slope, 1.0 },
                          Case { AutoFilterEngine::bandShelf, Dsp::ParamId::bandwidth, 1.0 },
                          Case { AutoFilterEngine::highPass, Dsp::ParamId::q, octavesOrQ } })
    {
        Prepared f (96000.0);
        setFreqHz (f.p, 1000.0f);
        f.runBlocks();
        ASSERT_TRUE (f.p.setFilterType (k.type));
        f.runBlocks();

        // Fc is the block's cutoff from "Freq", given again after the type change.
        const auto& filter = f.p.getRunningFilter();
        EXPECT_EQ (f.p.getFilterType(), k.type);
        EXPECT_EQ (slot (filter, Dsp::ParamId::sampleRate), 96000.0);
        EXPECT_NEAR (slot (filter, Dsp::ParamId::frequency), 1035.7, 0.05);
        EXPECT_NEAR (slot (filter, k.slotId), k.value, 1e-5) << k.type << " slot " << k.slotId;
    }

    // Types outside 1 … 9 are refused from the panel too.
    Prepared f;
    ASSERT_TRUE (f.p.setFilterType (AutoFilterEngine::bandStop));
    for (const int refused : { 0, 10, -3 })
        EXPECT_FALSE (f.p.setFilterType (refused));
    f.runBlocks();
    EXPECT_EQ (f.p.getFilterType(), AutoFilterEngine::bandStop);
    EXPECT_EQ (f.p.getFilterSnapshot().type, AutoFilterEngine::bandStop);
}

TEST (AutoFilterProcessor, ResonanceIsTheSameFromResTypeChangeAndState)
{
    for (const float res : { 0.0f, 0.3f, 0.5f, 0.9f })
    {
        const double expectedQ = std::pow (2.0, 8.0 * res - 4.0);

        Prepared f;
        f.p.res->setNormalisedValue (res, true, 0.0);
        ParameterNotifier::deliverNow();
        f.runBlocks();
        EXPECT_NEAR (slot (f.p.getRunningFilter(), Dsp::ParamId::q), expectedQ, 1e-6 * expectedQ) << "Res change " << res;

        f.p.setFilterType (AutoFilterEngine::highPass);
        f.runBlocks();
        EXPECT_NEAR (slot (f.p.getRunningFilter(), Dsp::ParamId::q), expectedQ, 1e-6 * expectedQ) << "type change " << res;

        Prepared restored;
        const auto state = stateOf (f.p);
        restored.p.setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (waitUntilIdle (restored.p));
        ParameterNotifier::deliverNow();
        restored.runBlocks();
        EXPECT_EQ (restored.p.getFilterType(), AutoFilterEngine::highPass);
        EXPECT_NEAR (slot (restored.p.getRunningFilter(), Dsp::ParamId::q), expectedQ, 1e-6 * expectedQ) << "state " << res;
    }
}

TEST (AutoFilterProcessor, PanelAndStateGiveTheSameFilter)
{
    // "Freq" and "Res" as a host or a control sets them; their listener hears of it.
    const auto setControls = [] (AutoFilterProcessor& p, float freq, float res) {
        p.freq->setNormalisedValue (freq, true, 0.0);
        p.res->setNormalisedValue (res, true, 0.0);
        ParameterNotifier::deliverNow();
    };
    const auto settle = [] (Prepared& f) {
        ParameterNotifier::deliverNow();
        f.runBlocks (4); // past the design's transitions
    };

    for (int type = AutoFilterEngine::lowPass; type <= AutoFilterEngine::allPass; ++type)
    {
        // Chosen on the panel.
        Prepared panel;
        setControls (panel.p, 0.35f, 0.7f);
        panel.runBlocks();
        ASSERT_TRUE (panel.p.setFilterType (type));
        settle (panel);
        const auto state = stateOf (panel.p);

        // Loaded from its state, over another response with other "Freq" and "Res".
        Prepared loaded;
        setControls (loaded.p, 0.6f, 0.2f);
        loaded.p.setFilterType (type % 9 + 1);
        settle (loaded);
        loaded.p.setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (waitUntilIdle (loaded.p));
        settle (loaded);

        const auto& a = panel.p.getRunningFilter();
        const auto& b = loaded.p.getRunningFilter();
        EXPECT_EQ (loaded.p.getFilterSnapshot().type, type);
        EXPECT_EQ (a.getParams(), b.getParams()) << type;
        const auto ka = a.getCoefficients(), kb = b.getCoefficients();
        for (const auto& [x, y] : { std::pair { ka.b0, kb.b0 }, { ka.b1, kb.b1 }, { ka.b2, kb.b2 }, { ka.a1, kb.a1 }, { ka.a2, kb.a2 } })
            EXPECT_NEAR (x, y, 1e-12) << type;
    }
}

TEST (AutoFilterProcessor, StateSelectsOnlyResponsesOneToNine)
{
    struct Case
    {
        juce::var stored; // void: no property
        int type;
    };
    const Case cases[] = {
        { 4, AutoFilterEngine::bandPass2 },  { "7", AutoFilterEngine::highShelf }, // text from XML states
        { 9.0, AutoFilterEngine::allPass },  { {}, AutoFilterEngine::lowPass },
        { 0, AutoFilterEngine::bandStop },   { 10, AutoFilterEngine::bandStop },
        { -1, AutoFilterEngine::bandStop },  { 2.5, AutoFilterEngine::bandStop },
        { "abc", AutoFilterEngine::bandStop }, { "", AutoFilterEngine::bandStop },
        { juce::int64 (1) << 33, AutoFilterEngine::bandStop },
    };

    for (const auto& k : cases)
    {
        Prepared f;
        f.p.setFilterType (AutoFilterEngine::bandStop);
        juce::ValueTree state ("AutoFilter");
        if (! k.stored.isVoid())
            state.setProperty ("filterType", k.stored, nullptr);
        f.p.afterLoadHook (state);
        f.runBlocks();
        EXPECT_EQ (f.p.getFilterType(), k.type) << k.stored.toString();
        EXPECT_EQ (f.p.getFilterSnapshot().type, k.type) << k.stored.toString();
    }

    AutoFilterProcessor p;
    p.setFilterType (AutoFilterEngine::bandShelf);
    juce::ValueTree saved ("AutoFilter");
    p.beforeSaveHook (saved);
    EXPECT_TRUE (saved.getProperty ("filterType").isInt());
    EXPECT_EQ ((int) saved.getProperty ("filterType"), AutoFilterEngine::bandShelf);
}

TEST (AutoFilterProcessor, StateCarriesTheLfoSection)
{
    AutoFilterProcessor source;
    source.lfo.oscillator.setWaveType (3);
    source.lfo.tone->setRealValue (7.0f);
    const auto state = stateOf (source);

    AutoFilterProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (waitUntilIdle (restored));
    ASSERT_TRUE (waitUntilIdle (restored.lfo));
    EXPECT_EQ (restored.lfo.oscillator.getWaveType(), 3);
    EXPECT_FLOAT_EQ (restored.lfo.tone->getRealValue(), 7.0f);
}

TEST (AutoFilterProcessor, ProcessedSignalMatchesTheClosedForm)
{
    // Low pass, "Freq" 1000 Hz (cutoff 1035.7 Hz after the mel round trip), Q 1, at 48 kHz.
    struct Case
    {
        double hz, expectedDb;
    };
    for (const auto k : { Case { 1035.7, 0.0 }, Case { 10000.0, -42.09 }, Case { 300.0, 0.35 } })
    {
        Prepared f (48000.0, 480);
        setFreqHz (f.p, 1000.0f);
        f.p.res->setNormalisedValue (0.5f, true, 0.0);
        ParameterNotifier::deliverNow();

        double inEnergy = 0.0, outEnergy = 0.0;
        juce::AudioBuffer<float> block (2, 480);
        for (int b = 0; b < 60; ++b)
        {
            for (int i = 0; i < 480; ++i)
            {
                const auto x = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * k.hz * (b * 480 + i) / 48000.0));
                block.setSample (0, i, x);
                block.setSample (1, i, x);
                if (b >= 30)
                    inEnergy += (double) x * x;
            }
            f.p.processBlock (block, f.midi);
            if (b >= 30)
                for (int i = 0; i < 480; ++i)
                    outEnergy += (double) block.getSample (0, i) * block.getSample (0, i);
        }

        const auto& filter = f.p.getRunningFilter();
        ASSERT_NEAR (slot (filter, Dsp::ParamId::frequency), 1035.7, 0.05);
        ASSERT_NEAR (slot (filter, Dsp::ParamId::q), 1.0, 1e-6);
        const double measured = 10.0 * std::log10 (outEnergy / inEnergy);
        const double closedForm = 20.0 * std::log10 (std::abs (filter.getCoefficients().response (juce::MathConstants<double>::twoPi * k.hz / 48000.0)));
        EXPECT_NEAR (measured, closedForm, 0.05) << k.hz;
        EXPECT_NEAR (measured, k.expectedDb, 0.1) << k.hz;
    }
}

TEST (AutoFilterProcessor, OutputDoesNotDependOnBlockLengths)
{
    constexpr int total = 6000;

    // Reference: blocks of the prepared size.
    const auto run = [&] (std::initializer_list<int> pattern, int channels) {
        Prepared f (48000.0, 512);
        auto signal = noise (channels, total, 5);
        int start = 0;
        for (auto it = pattern.begin(); start < total; ++it)
        {
            if (it == pattern.end())
                it = pattern.begin();
            const int length = juce::jmin (*it, total - start);
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), channels, start, length);
            f.p.processBlock (view, f.midi);
            start += length;
        }
        return signal;
    };

    const auto reference = run ({ 512 }, 2);
    // Shorter blocks of varying length, and blocks longer than prepared.
    for (const auto& other : { run ({ 1, 17, 300, 512, 64 }, 2), run ({ 1500, 2048 }, 2) })
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (0, std::memcmp (other.getReadPointer (c), reference.getReadPointer (c), total * sizeof (float))) << c;

    // A mono block is filtered like the first channel of a stereo one.
    const auto mono = run ({ 512 }, 1);
    ASSERT_EQ (0, std::memcmp (mono.getReadPointer (0), reference.getReadPointer (0), total * sizeof (float)));
}

// The analyser reads the filtered blocks in place: it queues every sample of the output (a piece
// at a time for blocks longer than prepared), and the output is the same with it on or off.
TEST (AutoFilterProcessor, AnalyserSeesTheFilteredOutputWithoutChangingIt)
{
    for (const auto& [channels, length] : { std::pair { 2, 300 }, std::pair { 1, 300 }, std::pair { 2, 1500 } })
    {
        SCOPED_TRACE (juce::String (channels) + " channels, " + juce::String (length));
        Prepared on (48000.0, 512), off (48000.0, 512);
        off.p.analyser.getEnabledParam().setRealValue (0.0f);

        auto withAnalyser = noise (channels, length, 9), without = noise (channels, length, 9);
        on.p.processBlock (withAnalyser, on.midi);
        off.p.processBlock (without, off.midi);

        for (int c = 0; c < channels; ++c)
            ASSERT_EQ (0, std::memcmp (withAnalyser.getReadPointer (c), without.getReadPointer (c), (size_t) length * sizeof (float)));

        EXPECT_EQ (off.p.analyser.getAnalyser().getNumReady(), 0);
        EXPECT_FALSE (off.p.analyser.isActive());
        EXPECT_EQ (on.p.analyser.getAnalyser().getNumReady(), length);
        EXPECT_TRUE (on.p.analyser.isActive());
    }
}

TEST (AutoFilterProcessor, SwitchingTypesWhileAudioRuns)
{
    Prepared f (48000.0, 256);
    std::atomic<bool> stop { false };

    std::thread panel ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            f.p.setFilterType (1 + i % 9);
            const auto s = f.p.getFilterSnapshot();
            ASSERT_TRUE (AutoFilterEngine::isValidType (s.type));
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    juce::AudioBuffer<float> block (2, 256);
    for (int b = 0; b < 2000; ++b)
    {
        auto input = noise (2, 256, b);
        block.makeCopyOf (input, true);
        f.p.externalModulation = (float) (b % 7) / 7.0f;
        f.p.processBlock (block, f.midi);
        ASSERT_TRUE (std::isfinite (block.getMagnitude (0, 256))) << b;
        if (b % 50 == 0)
        {
            // "Freq" and "Res" from the message thread, as controls change them.
            f.p.res->setNormalisedValue ((float) (b % 11) / 10.0f, true, 0.0);
            ParameterNotifier::deliverNow();
        }
    }

    stop = true;
    panel.join();
}

TEST (AutoFilterProcessor, AudioThreadAllocatesNothing)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    // The LFO at full amount, so the cutoff and its transitions move every block.
    Prepared f (48000.0, 512, 100.0f);
    std::atomic<bool> started { false }, done { false };
    std::size_t allocations = 0;

    std::thread audio ([&] {
        juce::AudioBuffer<float> storage (2, 1000);
        auto run = [&] (int i) {
            // Varying lengths below the prepared size, and longer ones filtered in pieces.
            const int n = i % 5 == 0 ? 1000 : 1 + (i * 37) % 512;
            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), i % 4 == 0 ? 1 : 2, n);
            for (int c = 0; c < block.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), (float) (i % 3) * 0.1f, n);
            f.p.externalModulation = (float) (i % 9) / 4.0f - 1.0f;
            f.p.processBlock (block, f.midi);
        };

        run (0); // first use of lazily built state outside the count
        started = true;

        const AllocationCounter counter;
        for (int i = 1; i < 600; ++i)
        {
            run (i);
            std::this_thread::yield();
        }
        allocations = counter.count();
        done = true;
    });

    // Type, "Freq", "Res" and reset requests from this thread while the blocks run.
    while (! started.load())
        std::this_thread::yield();
    for (int i = 0; ! done.load(); ++i)
    {
        f.p.setFilterType (1 + i % 9);
        f.p.freq->setNormalisedValue ((float) (i % 10) / 10.0f, true, 0.0);
        f.p.res->setNormalisedValue ((float) (i % 7) / 7.0f, true, 0.0);
        if (i % 10 == 0)
            f.p.reset();
        ParameterNotifier::deliverNow();
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }
    audio.join();

    EXPECT_EQ (allocations, 0u);
}

// State loads (on the load/save thread) alternate with host writes of "Res" (on the message
// thread, as a host's controller makes them) while blocks run on an audio thread: once
// everything has arrived, the filter has the slots of the parameters, whichever came last.
TEST (AutoFilterConcurrency, StateLoadsAndHostResWritesEndWithTheSlotsOfTheParameters)
{
    std::vector<juce::MemoryBlock> states;
    for (const auto& [type, freq, res] : { std::tuple { AutoFilterEngine::highPass, 0.45f, 0.4f },
                                          { AutoFilterEngine::bandPass1, 0.3f, 0.8f },
                                          { AutoFilterEngine::lowShelf, 0.55f, 0.25f },
                                          { AutoFilterEngine::bandShelf, 0.7f, 0.6f } })
    {
        AutoFilterProcessor source;
        source.freq->setNormalisedValue (freq, true, 0.0);
        source.res->setNormalisedValue (res, true, 0.0);
        source.setFilterType (type);
        states.push_back (stateOf (source));
    }

    Prepared f (48000.0, 256);
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, 256);
        juce::Random random (7);
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    block.setSample (c, i, random.nextFloat() - 0.5f);
            f.p.processBlock (block, f.midi);
            std::this_thread::yield();
        }
    });

    for (int load = 0; load < 60; ++load)
    {
        const auto& state = states[(size_t) load % states.size()];
        f.p.setStateInformation (state.getData(), (int) state.getSize());
        // One write while the load runs; every other turn a second one.
        for (int write = 0; write < 1 + load % 2; ++write)
        {
            f.p.res->setValueNotifyingHost ((float) ((load * 7 + write * 3) % 17) / 16.0f);
            ParameterNotifier::deliverNow();
        }
        ASSERT_TRUE (waitUntilIdle (f.p));
    }

    stop = true;
    audio.join();

    ParameterNotifier::deliverNow();
    f.runBlocks (1, 256);

    const auto& filter = f.p.getRunningFilter();
    const int type = f.p.getFilterType();
    EXPECT_EQ (f.p.getFilterSnapshot().type, type);
    AutoFilterEngine expected (type, 48000.0, f.p.getLastCutoff(), f.p.res->getValue());
    EXPECT_EQ (filter.getParams(), expected.getFilter().getParams()) << type;
}
