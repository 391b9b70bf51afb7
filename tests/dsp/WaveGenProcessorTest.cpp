#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "dsp/WaveGenProcessor.h"
#include "dsp/DspTestAccess.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using plovix::test::FakePlayHead;

constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double rate = 44100.0;

// A section prepared at 44.1 kHz and the controls its owner hands it, at 1 Hz to begin with.
struct PreparedLfo
{
    explicit PreparedLfo (double sampleRate = rate, int block = 512)
    {
        controls.rateHz = 1.0;
        lfo.prepare (sampleRate, block);
    }

    double hz() const { return lfo.getOscillator().increment.load() / twoPi * rate; }

    // One block as the auto-filter reads it.
    float read (int n) { return lfo.nextValue (n, controls); }

    // One rendered block, the transport as the play head tells it.
    const juce::AudioBuffer<float>& render (int n, const FakePlayHead* transport = nullptr, bool rateInMeasures = true)
    {
        const auto position = transport != nullptr ? transport->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
        lfo.generate (n, controls, position ? &*position : nullptr, rateInMeasures);
        return lfo.getScratch();
    }

    WaveGenProcessor lfo;
    WaveGenProcessor::Controls controls;
};

double wrapped (double angle) { return std::fmod (std::fmod (angle, twoPi) + twoPi, twoPi); }

// How far apart two angles are on the circle.
double angleDistance (double a, double b) { return std::abs (std::remainder (a - b, twoPi)); }
} // namespace

TEST (WaveGenProcessor, NewSectionIsABandLimitedSineThatStandsStillUntilPrepared)
{
    WaveGenProcessor lfo;
    EXPECT_EQ (lfo.getOscillator().getWaveType(), WaveGenerator::sine);
    EXPECT_EQ (lfo.getOscillator().bandLimitMode.load(), WaveGenerator::BandLimitMode::bandLimited);
    // What the controls start at, so a fresh section's state is the one it restores to.
    EXPECT_EQ (lfo.getOscillator().blepOvertoneDepth.load(), WaveGenProcessor::Controls().toneDepth);
    EXPECT_FALSE (BlepMixer::getBlepTable().isEmpty());

    // Without a rate to count in, the oscillator does not move.
    WaveGenProcessor::Controls controls;
    controls.rateHz = 1.0;
    lfo.nextValue (64, controls);
    EXPECT_EQ (lfo.getOscillator().increment.load(), 0.0f);

    // Prepared, the next block works the increments out, though the controls stayed the same.
    lfo.prepare (rate, 512);
    lfo.nextValue (64, controls);
    EXPECT_NEAR (lfo.getOscillator().increment.load(), twoPi / rate, 1e-9);
}

TEST (WaveGenProcessor, RateComesFromTheControlsInTheBlockThatBringsIt)
{
    struct Case
    {
        double rateHz, hz;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { 1.0, 1.0 }, { 0.5, 0.5 }, { 32.0, 32.0 }, { 440.0, 440.0 },
        { 0.0, 0.001 }, { -3.0, 0.001 }, { 50000.0, 20000.0 }, // kept within 0.001 … 20000 Hz
        { nan, 20000.0 },                                       // cannot tell: the last rate stays
        { 2.0, 2.0 },
    };

    PreparedLfo s;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rateHz);
        s.controls.rateHz = c.rateHz;
        s.read (1);
        EXPECT_NEAR (s.hz(), c.hz, c.hz * 1e-5);
        EXPECT_EQ (s.lfo.getOscillator().masterIncrement.load(), s.lfo.getOscillator().increment.load());
    }
}

TEST (WaveGenProcessor, NextValueStepsThePhaseAndFollowsTheRate)
{
    PreparedLfo s;
    s.controls.rateHz = 0.5;

    double expected = s.lfo.getOscillator().phase;
    double step = pi / rate;
    for (const int n : { 1, 64, 512, 1000, 30000 })
    {
        const auto value = s.read (n);
        expected = wrapped (expected + n * step);
        EXPECT_LE (angleDistance (s.lfo.getOscillator().phase, expected), 1e-4) << n;
        EXPECT_NEAR (value, std::sin (expected), 2e-3) << n;
    }

    // Half the rate, from the block that brings it.
    s.controls.rateHz = 0.25;
    step /= 2.0;
    s.read (441);
    expected = wrapped (expected + 441 * step);
    EXPECT_LE (angleDistance (s.lfo.getOscillator().phase, expected), 1e-4);

    // Warp bends the reading, not the phase, in its own block too.
    s.controls.warpPercent = 50.0f;
    const auto value = s.read (100);
    expected = wrapped (expected + 100 * step);
    EXPECT_LE (angleDistance (s.lfo.getOscillator().phase, expected), 1e-4);
    EXPECT_NEAR (value, std::sin (wrapped (expected + 0.5 * std::cos (expected))), 2e-3);
}

TEST (WaveGenProcessor, IncrementsFollowTheRateTheSectionWasPreparedFor)
{
    PreparedLfo s;
    s.read (1);
    EXPECT_NEAR (s.lfo.getOscillator().increment.load(), twoPi / rate, 1e-9);

    // Prepared again at another rate, the section works out its increments again before it is
    // next read, even though the controls stayed the same.
    s.lfo.prepare (88200.0, 512);
    s.read (1);
    EXPECT_NEAR (s.lfo.getOscillator().increment.load(), twoPi / 88200.0, 1e-9);
}

TEST (WaveGenProcessor, ControlsReachTheOscillatorInTheirBlock)
{
    PreparedLfo s;
    const auto& osc = s.lfo.getOscillator();
    auto& c = s.controls;
    s.read (1);
    const float base = osc.increment.load();

    struct Case
    {
        const char* what;
        std::function<void()> change, check;
    };
    const Case cases[] = {
        { "warp 50", [&] { c.warpPercent = 50.0f; }, [&] { EXPECT_FLOAT_EQ (osc.skew.load(), 0.5f); } },
        { "warp -100", [&] { c.warpPercent = -100.0f; }, [&] { EXPECT_FLOAT_EQ (osc.skew.load(), -1.0f); } },
        { "phase 90", [&] { c.phaseDegrees = 90.0f; }, [&] { EXPECT_FLOAT_EQ (osc.getPhaseOffsetTarget(), (float) pi / 2.0f); } },
        { "tone depth 32", [&] { c.toneDepth = 32.0f; }, [&] { EXPECT_FLOAT_EQ (osc.blepOvertoneDepth.load(), 32.0f); } },
        { "tone 12", [&] { c.tone = 12.0f; }, [&]
          {
              EXPECT_TRUE (osc.hardSync.load());
              EXPECT_NEAR (osc.getSemitoneOffset(), 12.0f, 1e-4f);
              EXPECT_NEAR (osc.increment.load(), 2.0f * base, base * 1e-5f);
              EXPECT_NEAR (osc.masterIncrement.load(), base, base * 1e-5f);
          } },
        // Both oscillators go up an octave in the same block; the tone offset stays.
        { "pitch offset 12", [&] { c.pitchOffset = 12.0f; }, [&]
          {
              EXPECT_NEAR (osc.masterPitchOffset.load(), 2.0f, 1e-5f);
              EXPECT_NEAR (osc.getSemitoneOffset(), 12.0f, 1e-4f);
              EXPECT_NEAR (osc.increment.load(), 4.0f * base, base * 1e-4f);
              EXPECT_NEAR (osc.masterIncrement.load(), 2.0f * base, base * 1e-5f);
          } },
        { "rate 2 Hz", [&] { c.rateHz = 2.0; }, [&]
          {
              EXPECT_NEAR (osc.masterIncrement.load(), 4.0f * base, base * 1e-4f);
              EXPECT_NEAR (osc.increment.load(), 8.0f * base, base * 1e-4f);
          } },
        // Tone and pitch offset back to nothing in one block.
        { "tone and pitch offset 0", [&] { c.tone = c.pitchOffset = 0.0f; }, [&]
          {
              EXPECT_NEAR (osc.getSemitoneOffset(), 0.0f, 1e-4f);
              EXPECT_NEAR (osc.increment.load(), 2.0f * base, base * 1e-4f);
              EXPECT_EQ (osc.increment.load(), osc.masterIncrement.load());
          } },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        k.change();
        s.read (1);
        k.check();
    }
}

TEST (WaveGenProcessor, TransportStartMovesATempoTiedOscillatorToItsPlaceInTheBar)
{
    struct Case
    {
        const char* what;
        double measures;
        double ppq;
        int numerator;
        double bpm;
        bool playing;
        int samples; // how far the oscillator moves
    };
    const Case cases[] = {
        { "half a bar at 0.5 Hz is capped", 1.0, 6.0, 4, 120.0, true, 15000 },
        { "an eighth of the bar", 1.0, 0.5, 4, 120.0, true, 11025 },
        { "on the bar line", 1.0, 4.0, 4, 120.0, true, 0 },
        { "two and a half cycles in", 0.25, 2.5, 4, 120.0, true, 11025 },
        { "half a cycle in", 0.25, 0.5, 4, 120.0, true, 11025 },
        { "three-four bar", 1.0, 0.6, 3, 120.0, true, 13230 },
        { "tempo 0 counts from the bar line", 1.0, 6.0, 4, 0.0, true, 0 },
        { "not playing", 1.0, 0.5, 4, 120.0, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PreparedLfo s;
        s.controls.rateHz = measuresToHz (c.measures, 120.0, c.numerator);
        s.read (0);
        DspTestAccess::oscillator (s.lfo).phase = 0.0;

        juce::AudioPlayHead::PositionInfo position;
        position.setBpm (c.bpm);
        position.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, 4 });
        position.setPpqPosition (c.ppq);
        position.setIsPlaying (c.playing);
        s.lfo.syncToTransport (position);

        const double inc = s.lfo.getOscillator().increment.load();
        EXPECT_LE (angleDistance (s.lfo.getOscillator().phase, c.samples * inc), 1.01 * inc);
    }
}

TEST (WaveGenProcessor, StartingTheTransportSyncsTheRenderedOscillatorOnlyWithTheRateInMeasures)
{
    PreparedLfo s;
    s.controls.rateHz = measuresToHz (0.25, 120.0, 4); // 2 Hz
    FakePlayHead transport;
    transport.ppqPosition = 0.5;
    DspTestAccess::oscillator (s.lfo).phase = 0.0;

    s.render (512, &transport);
    const double inc = s.lfo.getOscillator().increment.load();
    EXPECT_LE (angleDistance (s.lfo.getOscillator().phase, pi + 512 * inc), 2 * inc);

    // While it plays, or without a transport, the oscillator runs free.
    s.render (512, &transport);
    s.render (512);
    EXPECT_LE (angleDistance (s.lfo.getOscillator().phase, pi + 1536 * inc), 2 * inc);

    // Stopped and started again on a bar line: forward to the next cycle start, never back.
    transport.ppqPosition = 4.0;
    transport.playing = false;
    s.render (512, &transport);
    transport.playing = true;
    s.render (512, &transport);
    EXPECT_LE (angleDistance (s.lfo.getOscillator().phase, 512 * inc), 2 * inc);

    // A free rate is not moved by a start.
    PreparedLfo free;
    free.controls.rateHz = 2.0;
    DspTestAccess::oscillator (free.lfo).phase = 0.0;
    FakePlayHead started;
    started.ppqPosition = 0.5;
    free.render (512, &started, false);
    EXPECT_LE (angleDistance (free.lfo.getOscillator().phase, 512 * inc), 2 * inc);
}

TEST (WaveGenProcessor, RenderedOneHertzSineCrossesZeroEveryHalfSecond)
{
    PreparedLfo s;
    constexpr int block = 512;
    std::vector<float> left, right;
    for (int done = 0; done < 3 * 44100; done += block)
    {
        const auto& out = s.render (block);
        left.insert (left.end(), out.getReadPointer (0), out.getReadPointer (0) + block);
        right.insert (right.end(), out.getReadPointer (1), out.getReadPointer (1) + block);
    }

    std::vector<int> crossings;
    for (size_t i = block; i < left.size(); ++i)
        if ((left[i - 1] < 0.0f) != (left[i] < 0.0f))
            crossings.push_back ((int) i);

    ASSERT_GE (crossings.size(), 5u);
    for (size_t k = 1; k < crossings.size(); ++k)
        EXPECT_NEAR (crossings[k] - crossings[k - 1], 22050, 1) << k;

    EXPECT_EQ (left, right);
    const auto peak = *std::max_element (left.begin(), left.end());
    EXPECT_NEAR (peak, std::pow (10.0f, -3.0f / 20.0f), 0.01f); // centre pan, full gain
}

TEST (WaveGenProcessor, GainRampsFromBlockToBlock)
{
    PreparedLfo s;
    constexpr int n = 256;
    s.read (0); // works out the rate

    // The same oscillator rendered on its own, without the section's gain.
    WaveGenerator reference;
    reference.prepare ((float) rate);
    reference.bandLimitMode.store (WaveGenerator::BandLimitMode::bandLimited);
    reference.setWaveType (WaveGenerator::sine);
    reference.setBaseIncrement (s.lfo.getOscillator().masterIncrement.load());

    struct Step
    {
        float gain, from, to;
    };
    const Step steps[] = {
        { 0.5f, 0.0f, 0.5f }, { 0.25f, 0.5f, 0.25f }, { 0.25f, 0.25f, 0.25f },
        { 1.5f, 0.25f, 1.0f }, // kept within 0 … 1
        { -0.2f, 1.0f, 0.0f },
    };

    for (const auto& step : steps)
    {
        s.controls.gain = step.gain;
        const auto& out = s.render (n);
        juce::AudioBuffer<float> raw (2, n);
        raw.clear();
        reference.render (raw, n);
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR (out.getSample (0, k), raw.getSample (0, k) * (step.from + (step.to - step.from) * k / n), 1e-5f)
                << step.from << " -> " << step.to << " at " << k;
    }
}

// The oscillator's own keys (its wave above all) travel in its state; the controls of the block
// after a load win over what the keys also hold, even when they have not changed.
TEST (WaveGenProcessor, StateKeepsTheWaveAndTheNextBlocksControlsWin)
{
    PreparedLfo a;
    DspTestAccess::oscillator (a.lfo).setWaveType (WaveGenerator::risingSaw);
    a.controls.rateHz = 3.0;
    a.controls.warpPercent = 50.0f;
    a.controls.phaseDegrees = 90.0f;
    a.controls.tone = 12.0f;
    a.controls.toneDepth = 32.0f;
    a.controls.pitchOffset = 5.0f;
    a.read (64);

    juce::ValueTree saved ("WaveGenProcessor");
    a.lfo.saveState (saved);
    EXPECT_EQ ((int) saved["waveType"], WaveGenerator::risingSaw);
    EXPECT_NEAR ((double) saved["skew"], 0.5, 1e-6);

    // A section that has played its own controls loads it: the keys arrive at once, and the
    // next block puts back its unchanged controls.
    PreparedLfo b;
    b.read (64);
    b.lfo.loadState (saved);
    EXPECT_EQ (b.lfo.getOscillator().getWaveType(), WaveGenerator::risingSaw);
    EXPECT_FLOAT_EQ (b.lfo.getOscillator().skew.load(), 0.5f);
    b.read (64);
    EXPECT_EQ (b.lfo.getOscillator().getWaveType(), WaveGenerator::risingSaw);
    EXPECT_EQ (b.lfo.getOscillator().skew.load(), 0.0f);
    EXPECT_EQ (b.lfo.getOscillator().getPhaseOffsetTarget(), 0.0f);
    EXPECT_NEAR (b.lfo.getOscillator().getSemitoneOffset(), 0.0f, 1e-4f);
    EXPECT_EQ (b.lfo.getOscillator().masterPitchOffset.load(), 1.0f);
    EXPECT_EQ (b.lfo.getOscillator().blepOvertoneDepth.load(), 4.0f);
    EXPECT_NEAR (b.hz(), 1.0, 1e-5);

    // With the controls it was saved with, a loaded section saves the same keys again.
    PreparedLfo c;
    c.controls = a.controls;
    c.lfo.loadState (saved);
    c.read (64);
    EXPECT_NEAR (c.lfo.getOscillator().getSemitoneOffset(), 12.0f, 1e-4f);
    EXPECT_FLOAT_EQ (c.lfo.getOscillator().getPhaseOffsetTarget(), (float) pi / 2.0f);
    juce::ValueTree again ("WaveGenProcessor");
    c.lfo.saveState (again);
    ASSERT_EQ (again.getNumProperties(), saved.getNumProperties());
    for (int i = 0; i < saved.getNumProperties(); ++i)
    {
        const auto key = saved.getPropertyName (i);
        EXPECT_NEAR ((double) again[key], (double) saved[key], 1e-4) << key.toString();
    }
}

TEST (WaveGenProcessor, StateWithoutTheOscillatorsKeysResetsItUnderTheControls)
{
    for (const auto& state : { juce::ValueTree ("WaveGenProcessor"), juce::ValueTree() })
    {
        PreparedLfo s;
        s.controls.tone = 7.0f;
        s.read (64);
        DspTestAccess::oscillator (s.lfo).setWaveType (WaveGenerator::square);
        DspTestAccess::oscillator (s.lfo).skew.store (0.8f);

        s.lfo.loadState (state);
        EXPECT_EQ (s.lfo.getOscillator().getWaveType(), WaveGenerator::sine);
        EXPECT_NEAR (s.lfo.getOscillator().getSemitoneOffset(), 0.0f, 1e-5f);
        EXPECT_EQ (s.lfo.getOscillator().blepOvertoneDepth.load(), 64.0f);

        s.read (64);
        EXPECT_NEAR (s.lfo.getOscillator().getSemitoneOffset(), 7.0f, 1e-4f);
        EXPECT_EQ (s.lfo.getOscillator().blepOvertoneDepth.load(), 4.0f);
        EXPECT_EQ (s.lfo.getOscillator().skew.load(), 0.0f);
    }
}

TEST (WaveGenProcessorConcurrency, AudioThreadWorkAllocatesNothing)
{
    if (! plovix::test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    PreparedLfo s;
    DspTestAccess::oscillator (s.lfo).setWaveType (WaveGenerator::square); // band-limiting corrections on every edge
    s.controls.tone = 12.0f;                               // hard sync

    std::size_t allocations = 0;
    std::thread audio ([&]
    {
        FakePlayHead transport;
        auto run = [&] (int i)
        {
            // Automated controls, a tempo change and a transport restart now and then.
            s.controls.warpPercent = (float) (i % 7) * 20.0f - 60.0f;
            s.controls.phaseDegrees = (float) (i % 5) * 30.0f;
            s.controls.rateHz = measuresToHz (0.25, 100.0 + i % 3 * 20.0, 4);
            if (i % 50 == 0)
            {
                s.controls.tone = (float) (i % 24);
                s.controls.pitchOffset = (float) (i % 11) - 5.0f;
                s.controls.toneDepth = 4.0f + (float) (i % 100);
            }
            transport.bpm = 100.0 + i % 3 * 20.0;
            transport.playing = i % 5 != 0;
            transport.ppqPosition = i * 0.37;

            const int n = i % 3 == 0 ? 512 : 100 + i % 400; // shorter and longer than the render runs
            s.render (n, &transport);
            s.read (n);
        };

        run (0); // first use of lazily built state outside the count

        const plovix::test::AllocationCounter counter;
        for (int i = 1; i < 300; ++i)
            run (i);
        allocations = counter.count();
    });
    audio.join();

    EXPECT_EQ (allocations, 0u);
}
