#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "dsp/AutoFilterProcessor.h"
#include "dsp/MelScale.h"
#include "support/AllocationCounter.h"

#include <atomic>
#include <thread>

using plovix::test::AllocationCounter;

namespace
{
double slot (const Dsp::Filter& f, int id)
{
    return f.getParam (f.findParamId (id));
}

// "Res" as the product hands it over: its value on the 0.1 … 2 scale as 0 … 1.
constexpr float resControl (float res) { return (res - 0.1f) / (2.0f - 0.1f); }

// A prepared auto-filter and the controls it is handed every block. Its LFO runs without amount
// unless asked: the cutoff then follows "Freq" and the external modulation alone.
struct Prepared
{
    explicit Prepared (double rate = 48000.0, int blockSize = 512, float lfoAmount = 0.0f)
    {
        controls.lfoAmount = lfoAmount;
        controls.lfo.rateHz = 1.0;
        p.prepare (rate, blockSize, controls);
    }

    // "Freq" in Hz, and on its mel scale as the product reads it.
    void setFreqHz (float hz)
    {
        controls.freqHz = hz;
        controls.freqNormalised = melSpectrumRange.convertTo0to1 (hz);
    }

    void process (juce::AudioBuffer<float>& block) { p.process (block, controls); }

    // Runs silent blocks with the controls.
    void runBlocks (int count = 1, int numSamples = 512)
    {
        juce::AudioBuffer<float> block (2, numSamples);
        for (int i = 0; i < count; ++i)
        {
            block.clear();
            process (block);
        }
    }

    AutoFilterProcessor p;
    AutoFilterProcessor::Controls controls;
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

TEST (AutoFilterProcessor, StartsAsALowPassOnTheInitialFreqAndRes)
{
    AutoFilterProcessor p;
    EXPECT_EQ (p.getFilterType(), AutoFilterEngine::lowPass);
    EXPECT_EQ (p.getLfo().getOscillator().getWaveType(), WaveGenerator::sine);
    EXPECT_TRUE (p.getSpectrumDisplay().isEnabled());

    // "Freq" 8000.1 Hz and "Res" 1 on its 0.1 … 2 scale.
    EXPECT_FLOAT_EQ (AutoFilterProcessor::initialResControl, resControl (1.0f));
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
        f.setFreqHz (k.freqHz);
        f.controls.externalModulation = k.externalModulation;

        auto block = noise (2, 512, 1);
        for (int i = 0; i < 8; ++i)
            f.process (block);
        EXPECT_NEAR (f.p.getLastCutoff(), k.cutoffHz, k.tolerance) << k.freqHz << " ext " << k.externalModulation;
        EXPECT_EQ (slot (f.p.getRunningFilter(), Dsp::ParamId::frequency), (double) f.p.getLastCutoff());
        EXPECT_EQ (slot (f.p.getRunningFilter(), Dsp::ParamId::sampleRate), k.rate);
        EXPECT_LT (block.getMagnitude (0, 512), 4.0f) << "stable at " << k.rate;
    }
}

// The block's cutoff is the mel scale's conversion of the summed control, to the bit: the LFO's
// value of that block (scaled by its amount), "Freq" and the external modulation.
TEST (AutoFilterProcessor, CutoffIsTheMelConversionOfTheBlocksControl)
{
    // The conversion is the "Freq" range's own on the control kept within 0 … 1, snapped into
    // the range's limits.
    const auto& range = melSpectrumRange;
    for (const auto control : { -0.5f, 0.0f, 0.013f, 0.25f, 0.5f, 0.9f, 1.0f, 1.7f })
        EXPECT_EQ (AutoFilterProcessor::cutoffHz (control), range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, control))))
            << control;

    // A twin of the LFO section, prepared and handed the same controls, gives each block's value,
    // read every block.
    Prepared f (48000.0, 512, 0.8f);
    f.controls.lfo.rateHz = 3.0;
    f.controls.lfo.warpPercent = 30.0f;
    WaveGenProcessor twin;
    twin.prepare (48000.0, 512);

    int moves = 0;
    for (int b = 0; b < 40; ++b)
    {
        f.setFreqHz (300.0f + 50.0f * (float) (b % 9));
        f.controls.externalModulation = (float) (b % 7) / 7.0f - 0.4f;
        if (b == 20)
            f.controls.lfo.rateHz = 7.0;
        // At no amount the LFO goes on running unread: it is where the twin is when it returns.
        f.controls.lfoAmount = b >= 10 && b < 16 ? 0.0f : 0.8f;

        const auto before = f.p.getLastCutoff();
        f.runBlocks (1, 64 + b);
        const auto lfoValue = twin.nextValue (64 + b, f.controls.lfo);
        const auto expected = AutoFilterProcessor::cutoffHz (
            AutoFilterEngine::cutoffControl (lfoValue, f.controls.lfoAmount, f.controls.freqNormalised, f.controls.externalModulation));

        if (f.p.getLastCutoff() != before)
        {
            EXPECT_EQ (f.p.getLastCutoff(), expected) << "block " << b;
            ++moves;
        }
        else
            EXPECT_LE (std::abs (expected - before), AutoFilterEngine::cutoffTolerance) << "block " << b;
    }
    EXPECT_GT (moves, 30);
}

TEST (AutoFilterProcessor, LfoMovesTheCutoffOnlyWhileItIsOn)
{
    const auto run = [] (bool lfoOn, float amount) {
        Prepared f (48000.0, 512, amount);
        f.controls.lfo.rateHz = 10.0; // a cycle in under ten blocks
        f.controls.lfoEnabled = lfoOn;
        f.setFreqHz (1000.0f);
        std::vector<float> cutoffs;
        for (int b = 0; b < 20; ++b)
        {
            f.runBlocks();
            cutoffs.push_back ((float) slot (f.p.getRunningFilter(), Dsp::ParamId::frequency));
        }
        return cutoffs;
    };

    // Off: the cutoff stays where "Freq" put it.
    for (const float c : run (false, 1.0f))
        EXPECT_EQ (c, 1000.0f);

    // On without amount: the mel round trip of "Freq".
    for (const float c : run (true, 0.0f))
        EXPECT_NEAR (c, 1035.7f, 0.05f);

    // On at full amount: within 0.3 of the normalised range either side, and moving.
    const float centre = melSpectrumRange.convertTo0to1 (1000.0f);
    const auto swing = run (true, 1.0f);
    const auto [lowest, highest] = std::minmax_element (swing.begin(), swing.end());
    EXPECT_GE (*lowest, melSpectrumRange.convertFrom0to1 (juce::jmax (0.0f, centre - 0.3f)) - 0.01f);
    EXPECT_LE (*highest, melSpectrumRange.convertFrom0to1 (juce::jmin (1.0f, centre + 0.3f)) + 0.01f);
    EXPECT_LT (*lowest, 700.0f);
    EXPECT_GT (*highest, 1500.0f);
}

TEST (AutoFilterProcessor, TypeChangesKeepFsAndTakeFcAndResFromTheControls)
{
    // "Res" 1 on its 0.1 … 2 scale: 0.9 / 1.9 as 0 … 1.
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
        f.controls.resonance = resControl (1.0f);
        f.setFreqHz (1000.0f);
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

    // Types outside 1 … 9 are refused, and only accepted ones count as a change of selection.
    Prepared f;
    ASSERT_TRUE (f.p.setFilterType (AutoFilterEngine::bandStop));
    const auto changes = f.p.getFilterTypeChanges();
    for (const int refused : { 0, 10, -3 })
        EXPECT_FALSE (f.p.setFilterType (refused));
    EXPECT_EQ (f.p.getFilterTypeChanges(), changes);
    f.runBlocks();
    EXPECT_EQ (f.p.getFilterType(), AutoFilterEngine::bandStop);
    EXPECT_EQ (f.p.getFilterSnapshot().type, AutoFilterEngine::bandStop);
    EXPECT_TRUE (f.p.setFilterType (AutoFilterEngine::allPass));
    EXPECT_EQ (f.p.getFilterTypeChanges(), changes + 1);
}

TEST (AutoFilterProcessor, ResonanceIsTheSameFromAResChangeAndATypeChange)
{
    for (const float res : { 0.0f, 0.3f, 0.5f, 0.9f })
    {
        const double expectedQ = std::pow (2.0, 8.0 * res - 4.0);

        Prepared f;
        f.controls.resonance = res;
        f.runBlocks();
        EXPECT_NEAR (slot (f.p.getRunningFilter(), Dsp::ParamId::q), expectedQ, 1e-6 * expectedQ) << "Res change " << res;

        f.p.setFilterType (AutoFilterEngine::highPass);
        f.runBlocks();
        EXPECT_NEAR (slot (f.p.getRunningFilter(), Dsp::ParamId::q), expectedQ, 1e-6 * expectedQ) << "type change " << res;
    }
}

// The running filter depends on the response and the controls alone, not on what the section ran
// before: a response chosen on a fresh section and the same one reached from another response
// with other "Freq" and "Res" (as a state load brings them) are the same filter.
TEST (AutoFilterProcessor, ResponseAndControlsGiveTheSameFilterWhateverRanBefore)
{
    const auto setControls = [] (Prepared& f, float freq, float res) {
        f.setFreqHz (melSpectrumRange.convertFrom0to1 (freq));
        f.controls.resonance = res;
    };

    for (int type = AutoFilterEngine::lowPass; type <= AutoFilterEngine::allPass; ++type)
    {
        Prepared chosen;
        setControls (chosen, 0.35f, 0.7f);
        chosen.runBlocks();
        ASSERT_TRUE (chosen.p.setFilterType (type));
        chosen.runBlocks (4); // past the design's transitions

        Prepared reached;
        setControls (reached, 0.6f, 0.2f);
        reached.p.setFilterType (type % 9 + 1);
        reached.runBlocks (4);
        setControls (reached, 0.35f, 0.7f);
        reached.p.setFilterType (type);
        reached.runBlocks (4);

        const auto& a = chosen.p.getRunningFilter();
        const auto& b = reached.p.getRunningFilter();
        EXPECT_EQ (reached.p.getFilterSnapshot().type, type);
        EXPECT_EQ (a.getParams(), b.getParams()) << type;
        const auto ka = a.getCoefficients(), kb = b.getCoefficients();
        for (const auto& [x, y] : { std::pair { ka.b0, kb.b0 }, { ka.b1, kb.b1 }, { ka.b2, kb.b2 }, { ka.a1, kb.a1 }, { ka.a2, kb.a2 } })
            EXPECT_NEAR (x, y, 1e-12) << type;
    }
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
        f.setFreqHz (1000.0f);
        f.controls.resonance = 0.5f;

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
            f.process (block);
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

// A reset (the host stopped) clears the filter's state at the next block: a resonant filter that
// still rings on silence falls silent at once.
TEST (AutoFilterProcessor, ResetSilencesARingingFilterAtTheNextBlock)
{
    for (const bool reset : { false, true })
    {
        Prepared f;
        f.setFreqHz (500.0f);
        f.controls.resonance = 1.0f; // Q 16
        auto loud = noise (2, 512, 3);
        f.process (loud);

        if (reset)
            f.p.reset();
        juce::AudioBuffer<float> silent (2, 512);
        silent.clear();
        f.process (silent);
        if (reset)
        {
            EXPECT_EQ (silent.getMagnitude (0, 512), 0.0f);
        }
        else
            EXPECT_GT (silent.getMagnitude (0, 512), 1e-3f);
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
            f.process (view);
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

// The analyser reads the filtered blocks in place while a display shows it: it queues every sample
// of the output (a piece at a time for blocks longer than prepared), and the output is the same
// with it on, switched off or shown nowhere. Shown nowhere it is not fed.
TEST (AutoFilterProcessor, AnalyserSeesTheFilteredOutputWithoutChangingIt)
{
    for (const auto& [channels, length] : { std::pair { 2, 300 }, std::pair { 1, 300 }, std::pair { 2, 1500 } })
    {
        SCOPED_TRACE (juce::String (channels) + " channels, " + juce::String (length));
        Prepared on (48000.0, 512), off (48000.0, 512), unseen (48000.0, 512);
        const FFTProcessor::Viewer onShown (&on.p.getSpectrumDisplay()), offShown (&off.p.getSpectrumDisplay());
        off.p.getSpectrumDisplay().setEnabled (false);

        auto withAnalyser = noise (channels, length, 9), without = noise (channels, length, 9), notShown = noise (channels, length, 9);
        on.process (withAnalyser);
        off.process (without);
        unseen.process (notShown);

        for (int c = 0; c < channels; ++c)
        {
            ASSERT_EQ (0, std::memcmp (withAnalyser.getReadPointer (c), without.getReadPointer (c), (size_t) length * sizeof (float)));
            ASSERT_EQ (0, std::memcmp (withAnalyser.getReadPointer (c), notShown.getReadPointer (c), (size_t) length * sizeof (float)));
        }

        for (auto* quiet : { &off, &unseen })
        {
            EXPECT_EQ (quiet->p.getSpectrumDisplay().getAnalyser().getNumReady(), 0);
            EXPECT_FALSE (quiet->p.getSpectrumDisplay().isActive());
            EXPECT_EQ (quiet->p.getSpectrumDisplay().getBlockCount(), 0u);
        }
        EXPECT_EQ (on.p.getSpectrumDisplay().getAnalyser().getNumReady(), length);
        EXPECT_TRUE (on.p.getSpectrumDisplay().isActive());
    }
}

// A panel switches responses and reads the running one while blocks with moving controls run.
TEST (AutoFilterProcessorConcurrency, SwitchingTypesWhileAudioRuns)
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
        f.controls.externalModulation = (float) (b % 7) / 7.0f;
        f.controls.resonance = (float) (b / 50 % 11) / 10.0f;
        f.setFreqHz (200.0f + (float) (b / 30 % 13) * 400.0f);
        f.process (block);
        ASSERT_TRUE (std::isfinite (block.getMagnitude (0, 256))) << b;
    }

    stop = true;
    panel.join();

    // The next block installs the last response with the block's controls.
    f.runBlocks (1, 256);
    const auto type = f.p.getFilterType();
    EXPECT_EQ (f.p.getFilterSnapshot().type, type);
    AutoFilterEngine expected (type, 48000.0, f.p.getLastCutoff(), f.controls.resonance);
    EXPECT_EQ (f.p.getRunningFilter().getParams(), expected.getFilter().getParams()) << type;
}

TEST (AutoFilterProcessorConcurrency, AudioThreadAllocatesNothing)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    // The LFO at full amount, so the cutoff and its transitions move every block.
    Prepared f (48000.0, 512, 1.0f);
    std::atomic<bool> started { false }, done { false };
    std::size_t allocations = 0;

    std::thread audio ([&] {
        juce::AudioBuffer<float> storage (2, 1000);
        auto controls = f.controls;
        auto run = [&] (int i) {
            // Varying lengths below the prepared size, and longer ones filtered in pieces.
            const int n = i % 5 == 0 ? 1000 : 1 + (i * 37) % 512;
            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), i % 4 == 0 ? 1 : 2, n);
            for (int c = 0; c < block.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), (float) (i % 3) * 0.1f, n);
            // "Freq", "Res", the modulation and the LFO's controls move as automation moves them.
            controls.freqHz = 100.0f + (float) (i % 10) * 1000.0f;
            controls.freqNormalised = (float) (i % 10) / 10.0f;
            controls.resonance = (float) (i % 7) / 7.0f;
            controls.externalModulation = (float) (i % 9) / 4.0f - 1.0f;
            controls.lfo.rateHz = 0.5 + (double) (i % 4);
            controls.lfo.warpPercent = (float) (i % 5) * 10.0f;
            controls.lfoEnabled = i % 17 != 0;
            f.p.process (block, controls);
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

    // Type and reset requests from this thread while the blocks run.
    while (! started.load())
        std::this_thread::yield();
    for (int i = 0; ! done.load(); ++i)
    {
        f.p.setFilterType (1 + i % 9);
        if (i % 10 == 0)
            f.p.reset();
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }
    audio.join();

    EXPECT_EQ (allocations, 0u);
}
