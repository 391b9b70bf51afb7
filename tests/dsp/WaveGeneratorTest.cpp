/*
 * Checks WaveGenerator's building blocks without rendering audio: the sine and triangle functions,
 * shape values, angle warping, pitch factors, saved state, and the phase and display bookkeeping
 * done by advance. Expected values come from closed formulas or small tables, and most tests build
 * a fresh oscillator, which starts at phase 0.01 with a zero increment. Pitch settings are
 * followed by setBaseIncrement before the increments are read, since that call combines them with
 * the base step. The last test covers the conversion of tempo-tied cycle lengths to frequencies.
 */
#include "dsp/MeasuresToHz.h"
#include "dsp/TriangleWave.h"
#include "dsp/WaveGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Takes up to 4096 waiting values out of the display queue, and trims the vector to the number
// that read reports. Reading removes them, so a second call returns just what was written in
// between.
std::vector<float> drain (DisplayFifo& fifo)
{
    std::vector<float> values (4096);
    values.resize ((size_t) fifo.read (values.data(), (int) values.size()));
    return values;
}
} // namespace

TEST (WaveGenerator, SineTableHasOneHundredPointsAndTracksTheSine)
{
    EXPECT_EQ (getSineTable().size(), 100);

    float worst = 0.0f;
    // A hundred points over a turn lie about 0.063 apart, so picking the nearest one would be off
    // by up to about 0.03. The limit of 1.0e-3 therefore holds only if the lookup interpolates.
    for (float a = 0.0f; a <= twoPi; a += 0.001f)
        worst = juce::jmax (worst, std::abs (lookupSine (a) - std::sin (a)));
    EXPECT_LT (worst, 1.0e-3f);
    EXPECT_NEAR (lookupSine (twoPi), 0.0f, 1.0e-6f);

    // Outside its range the table is still read within its bounds.
    EXPECT_NEAR (lookupSine (-pi / 2), -1.0f, 1.0e-3f);
    EXPECT_NEAR (lookupSine (twoPi + pi / 2), 1.0f, 1.0e-3f);
}

TEST (WaveGenerator, TriangleWaveAtKeyPhases)
{
    // The triangle runs in phase with a sine: zero and rising at 0, its peak at pi/2 and its
    // trough at 3 pi / 2.
    const struct { float phase, value; } cases[] = {
        { 0.0f, 0.0f }, { pi / 4, 0.5f }, { pi / 2, 1.0f }, { pi, 0.0f }, { 3 * pi / 2, -1.0f }, { twoPi, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (triangleWave (c.phase), c.value, 1.0e-5f) << c.phase;
}

TEST (WaveGenerator, ShapeValuesAtKeyPhases)
{
    // Types 1, 2 and 4 jump at pi, and the value at pi itself already belongs to the far side.
    // Stepping back 1.0e-4 changes a saw by about 3.0e-5, well inside the tolerance of 1.0e-3.
    const float justBelow = 1.0e-4f;
    // The last two rows use types outside the known range, which must give silence.
    const struct { int type; float angle, value; } cases[] = {
        { 0, 0.0f, 0.0f }, { 0, pi / 2, 1.0f }, { 0, pi, 0.0f }, { 0, 3 * pi / 2, -1.0f },
        { 1, 0.0f, 0.0f }, { 1, pi / 2, -0.5f }, { 1, pi - justBelow, -1.0f }, { 1, pi, 1.0f }, { 1, 3 * pi / 2, 0.5f }, { 1, twoPi, 0.0f },
        { 2, 0.0f, 0.0f }, { 2, pi / 2, 0.5f }, { 2, pi - justBelow, 1.0f }, { 2, pi, -1.0f }, { 2, 3 * pi / 2, -0.5f }, { 2, twoPi, 0.0f },
        { 3, 0.0f, 0.0f }, { 3, pi / 2, 1.0f }, { 3, pi, 0.0f }, { 3, 3 * pi / 2, -1.0f },
        { 4, 0.0f, 1.0f }, { 4, pi - justBelow, 1.0f }, { 4, pi, -1.0f }, { 4, 3 * pi / 2, -1.0f },
        { 6, 1.0f, 0.0f }, { -1, 1.0f, 0.0f },
    };

    WaveGenerator osc;
    for (const auto& c : cases)
    {
        osc.setWaveType (c.type);
        EXPECT_NEAR (osc.getShapeValue (c.angle), c.value, 1.0e-3f) << "type " << c.type << " at " << c.angle;
    }
}

TEST (WaveGenerator, RandomWalkStaysInRangeAndMovesAtMostTenIncrementsPerValue)
{
    // The small step moves the value by at most 0.005 at a time. The large one allows moves of up
    // to 2, the whole range from -1 to 1.
    for (float inc : { 0.0005f, 0.2f })
    {
        WaveGenerator osc;
        osc.setWaveType (WaveGenerator::randomWalk);
        osc.setBaseIncrement (inc);

        float previous = osc.lastOutput, low = 0.0f, high = 0.0f;
        for (int i = 0; i < 20000; ++i)
        {
            // The angle stays the same throughout: this shape moves on from its last output with
            // each call, so asking for a value changes the state.
            const float v = osc.getShapeValue (1.0f);
            // The factor 1.0001 leaves room for float rounding in the difference.
            ASSERT_LE (std::abs (v - previous), 10.0f * inc * 1.0001f);
            ASSERT_LE (std::abs (v), 1.0f);
            low = juce::jmin (low, v);
            high = juce::jmax (high, v);
            previous = v;
        }
        // With steps of at most 0.005, 20000 values need not come near a bound, so reaching both
        // is demanded of the large step alone. The comparison is exact because a step past the
        // bound must stop right on it.
        if (inc > 0.1f) // large steps reach both bounds
        {
            EXPECT_EQ (low, -1.0f);
            EXPECT_EQ (high, 1.0f);
        }
    }
}

TEST (WaveGenerator, WarpBendsTheAngleAndWrapsIt)
{
    // The warped angle is angle + skew * cos (angle), brought back into one turn. Skew 0.5 moves 0
    // to 0.5, leaves pi/2 alone because the cosine is zero there, and moves pi to pi - 0.5.
    const struct { float skew, angle, warped; } cases[] = {
        { 0.0f, 1.0f, 1.0f },
        { 0.0f, twoPi + 1.0f, 1.0f },
        { 0.0f, -1.0f, twoPi - 1.0f },
        { 0.5f, 0.0f, 0.5f },
        { 0.5f, pi / 2, pi / 2 },
        { 0.5f, pi, pi - 0.5f },
        { -1.0f, 0.0f, twoPi - 1.0f },
        { 1.0f, twoPi - 0.5f, 1.0f * std::cos (twoPi - 0.5f) - 0.5f },
    };

    WaveGenerator osc;
    for (const auto& c : cases)
    {
        osc.skew = c.skew;
        const float w = osc.warpAngle (c.angle);
        EXPECT_NEAR (w, c.warped, 1.0e-5f) << c.skew << " " << c.angle;
        EXPECT_GE (w, 0.0f);
        // The upper bound is inclusive: a tiny negative angle plus a full turn can round to
        // exactly twoPi in float.
        EXPECT_LE (w, twoPi);
    }
}

TEST (WaveGenerator, WrappingGivesExactlyWhatTheRemainderGives)
{
    // The wrap takes a short way for angles below two turns; every angle must come out bit for
    // bit as the library's remainder gives it, the edges of each turn included.
    const float angles[] = { 0.0f, -0.0f, 1.0e-30f, 3.0f, std::nextafter (twoPi, 0.0f), twoPi,
                             std::nextafter (twoPi, 10.0f), twoPi + 3.0f, std::nextafter (2.0f * twoPi, 0.0f),
                             2.0f * twoPi, 2.0f * twoPi + 0.25f, 1.0e6f, -1.0e-7f, -3.0f, -twoPi - 1.0f };

    for (const auto angle : angles)
    {
        // fmod keeps the sign of its input, so a negative remainder needs one turn added: -3
        // becomes about 3.283.
        auto expected = std::fmod (angle, twoPi);
        expected = expected < 0.0f ? expected + twoPi : expected;
        const auto wrapped = WaveGenerator::warpAngle (angle, 0.0f);
        // Comparing bytes also tells -0.0 from 0.0, which an ordinary equality test treats as the
        // same.
        EXPECT_EQ (std::memcmp (&wrapped, &expected, sizeof (float)), 0) << angle << ": " << wrapped << " vs " << expected;
    }
}

TEST (WaveGenerator, NewOscillatorDefaults)
{
    WaveGenerator osc;
    // These are the values before any state is loaded. Loading a tree without keys gives a
    // different wave type and overtone depth, as the next test shows.
    EXPECT_EQ (osc.getWaveType(), WaveGenerator::square);
    EXPECT_EQ (osc.bandLimitMode.load(), WaveGenerator::BandLimitMode::plain);
    EXPECT_EQ (osc.increment.load(), 0.0f);
    EXPECT_EQ (osc.pitchRatio.load(), 1.0f);
    EXPECT_EQ (osc.masterPitchOffset.load(), 1.0f);
    EXPECT_EQ (osc.blepOvertoneDepth.load(), 128.0f);
    EXPECT_FLOAT_EQ ((float) osc.phase, 0.01f);
    EXPECT_EQ (osc.volume.load(), 1.0f);
    EXPECT_EQ (osc.pan.load(), 0.5f);
    EXPECT_TRUE (osc.hardSync.load());
    EXPECT_FALSE (osc.stereo.load());
    EXPECT_EQ (osc.sampleRate, 44100.0f);
    // This size holds until prepare is called, which sizes the display for the sample rate: 12000
    // values at 48000 Hz.
    EXPECT_EQ (osc.displayFifo.getCapacity(), 512);
    EXPECT_EQ (osc.getPhaseOffset(), 0.0f);
}

TEST (WaveGenerator, LoadingATreeWithoutKeysGivesTheDefaultsAndKeepsTheRest)
{
    WaveGenerator osc;
    // Each setting is moved away from both its initial value and its load default, so a reset and
    // an untouched value cannot be confused.
    osc.setWaveType (WaveGenerator::triangle);
    osc.masterPitchOffset = 2.0f;
    osc.setSemitoneOffset (5.0f);
    osc.blepOvertoneDepth = 20.0f;
    osc.stereo = true;
    osc.hardSync = false;
    osc.volume = 0.3f;
    osc.pan = 0.2f;
    osc.skew = -0.4f;
    osc.setPhaseOffsetTarget (1.5f);

    osc.loadState (juce::ValueTree ("WaveGenProcessor"));

    // Missing keys fall into two groups. Wave type, master pitch, overtone depth, stereo, hard
    // sync and tone go to fixed defaults, while volume, pan, skew and the phase target keep what
    // the oscillator had.
    EXPECT_EQ (osc.getWaveType(), WaveGenerator::sine);
    EXPECT_EQ (osc.masterPitchOffset.load(), 1.0f);
    EXPECT_EQ (osc.blepOvertoneDepth.load(), 64.0f);
    EXPECT_FALSE (osc.stereo.load());
    EXPECT_TRUE (osc.hardSync.load());
    EXPECT_NEAR (osc.getSemitoneOffset(), 0.0f, 1.0e-5f);
    EXPECT_EQ (osc.volume.load(), 0.3f);
    EXPECT_EQ (osc.pan.load(), 0.2f);
    EXPECT_EQ (osc.skew.load(), -0.4f);
    EXPECT_EQ (osc.getPhaseOffsetTarget(), 1.5f);
}

TEST (WaveGenerator, StateRoundTripsThroughATree)
{
    WaveGenerator source;
    source.setWaveType (WaveGenerator::risingSaw);
    source.masterPitchOffset = 0.5f;
    source.setSemitoneOffset (7.0f);
    source.volume = 0.25f;
    source.pan = 0.75f;
    source.skew = 0.5f;
    source.blepOvertoneDepth = 32.0f;
    source.setPhaseOffsetTarget (pi / 2);
    source.stereo = true;
    source.hardSync = false;

    juce::ValueTree tree ("WaveGenProcessor");
    source.saveState (tree);

    // The names and their order are what saved states contain, so renaming a key here would mean
    // that older states no longer find their value.
    const char* keys[] = { "waveType", "masterPitchOffset", "volume", "pan", "skew", "blepOvertoneDepth",
                           "phaseAngleTarget", "stereo", "hardSync", "toneOffset" };
    ASSERT_EQ (tree.getNumProperties(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), keys[i]);
    // The tree really does hold false, so the hard sync found on after loading comes from
    // loadState, not from what was saved.
    EXPECT_FALSE ((bool) tree["hardSync"]);

    WaveGenerator copy;
    copy.loadState (tree);
    EXPECT_EQ (copy.getWaveType(), WaveGenerator::risingSaw);
    EXPECT_EQ (copy.masterPitchOffset.load(), 0.5f);
    // Tone goes through a frequency ratio and back to semitones, so it is compared with a
    // tolerance where the plainly stored values must match exactly.
    EXPECT_NEAR (copy.getSemitoneOffset(), 7.0f, 1.0e-4f);
    EXPECT_EQ (copy.volume.load(), 0.25f);
    EXPECT_EQ (copy.pan.load(), 0.75f);
    EXPECT_EQ (copy.skew.load(), 0.5f);
    EXPECT_EQ (copy.blepOvertoneDepth.load(), 32.0f);
    EXPECT_FLOAT_EQ (copy.getPhaseOffsetTarget(), pi / 2);
    EXPECT_TRUE (copy.stereo.load());
    EXPECT_TRUE (copy.hardSync.load()); // always on after a load
}

TEST (WaveGenerator, StoredValuesThatAreNoFiniteNumbersKeepTheOscillatorRunning)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // A value per key, as a corrupt preset or session could hold it (text too: states that came
    // through XML hold their numbers as text).
    const struct { const char* key; juce::var value; } cases[] = {
        { "masterPitchOffset", 0.0 }, { "masterPitchOffset", -1.0 }, { "masterPitchOffset", nan },
        { "masterPitchOffset", "inf" }, { "toneOffset", nan }, { "toneOffset", -inf },
        { "toneOffset", 1.0e30 }, { "phaseAngleTarget", inf }, { "phaseAngleTarget", "nan" },
        { "skew", nan }, { "volume", inf }, { "pan", nan },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("WaveGenProcessor");
        // One bad key per tree; the others are absent and take the path for missing keys.
        tree.setProperty (c.key, c.value, nullptr);

        WaveGenerator osc;
        osc.prepare (48000.0f);
        osc.loadState (tree);
        // Set after loading, so that the loaded pitch factors enter the increments.
        osc.setBaseIncrement (0.01f);
        // 20 blocks of 512 are 10240 samples, far beyond the 2400 that the 50 ms phase offset ramp
        // takes at 48000 Hz, so a bad target would have reached the phase in full.
        for (int b = 0; b < 20; ++b)
            osc.advance (512);

        const auto label = juce::String (c.key) + " = " + c.value.toString();
        // The phase is a running sum, so a single NaN or infinity would stay in it for good.
        EXPECT_TRUE (std::isfinite (osc.phase)) << label;
        // A comparison with NaN is false, so this catches NaN as well as zero and negative steps.
        EXPECT_GT (osc.increment.load(), 0.0f) << label;
        EXPECT_TRUE (std::isfinite (osc.getShapeValue (osc.warpAngle ((float) osc.phase)))) << label;
        for (auto* value : { &osc.volume, &osc.pan, &osc.skew, &osc.masterPitchOffset })
            EXPECT_TRUE (std::isfinite (value->load())) << label;

        // What it saves loads as a working oscillator again.
        juce::ValueTree saved ("WaveGenProcessor");
        // Bad values must not be passed on either: what is written back has to be finite for all
        // keys, including those that text or infinity came in through.
        osc.saveState (saved);
        for (int i = 0; i < saved.getNumProperties(); ++i)
            EXPECT_TRUE (std::isfinite ((double) saved.getProperty (saved.getPropertyName (i)))) << label << ": " << saved.getPropertyName (i).toString();
    }
}

TEST (WaveGenerator, SemitoneOffsetSurvivesAnyMasterPitchOffset)
{
    for (float master : { 0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 4.0f })
    {
        WaveGenerator osc;
        // The tone is measured relative to the master, so it has to read back as 7 semitones
        // whichever factor the master has.
        osc.masterPitchOffset = master;
        osc.setSemitoneOffset (7.0f);
        EXPECT_NEAR (osc.getSemitoneOffset(), 7.0f, 1.0e-4f) << master;

        osc.setBaseIncrement (0.01f);
        // The audible step takes pitchRatio and the master step takes masterPitchOffset, both from
        // the same base increment.
        EXPECT_FLOAT_EQ (osc.increment.load(), 0.01f * osc.pitchRatio.load());
        EXPECT_FLOAT_EQ (osc.masterIncrement.load(), 0.01f * master);
    }
}

TEST (WaveGenerator, PitchOffsetMovesBothOscillatorsAndKeepsTheTone)
{
    WaveGenerator osc;
    osc.setSemitoneOffset (12.0f);
    osc.setBaseIncrement (0.01f);
    EXPECT_FLOAT_EQ (osc.increment.load(), 0.02f);
    EXPECT_FLOAT_EQ (osc.masterIncrement.load(), 0.01f);

    // Shifting by an octave doubles both factors: the audible one goes from 2 to 4 and the
    // master's from 1 to 2. Their ratio stays 2, which is why the tone still reads 12 semitones.
    osc.setPitchOffset (12.0f);
    EXPECT_NEAR (osc.getSemitoneOffset(), 12.0f, 1.0e-4f);
    // Called again after the pitch change and before the increments are read, so the new factors
    // are combined with the base step.
    osc.setBaseIncrement (0.01f);
    EXPECT_NEAR (osc.increment.load(), 0.04f, 1.0e-6f);
    EXPECT_NEAR (osc.masterIncrement.load(), 0.02f, 1.0e-6f);
}

TEST (WaveGenerator, AdvanceStepsThePhaseByWholeBlocks)
{
    // The cases range from a fraction of a turn to many turns. Three samples at 2.0 make 6 radians
    // a block, and seven blocks make 42, so the phase ends at 42.01 minus six turns, about 4.31.
    const struct { float inc; int blockSize, blocks; } cases[] = {
        { 0.001f, 512, 1 }, { 0.001f, 512, 40 }, { 0.05f, 64, 100 }, { 2.0f, 3, 7 }, { 0.0123f, 1, 2000 },
    };

    for (const auto& c : cases)
    {
        WaveGenerator osc;
        osc.setWaveType (WaveGenerator::risingSaw);
        osc.setBaseIncrement (c.inc);
        for (int b = 0; b < c.blocks; ++b)
            osc.advance (c.blockSize);

        // The float increment is widened before multiplying, so the expectation uses the very
        // value the oscillator was given, and rounding does not build up over thousands of
        // samples.
        const double expected = std::fmod (0.01 + (double) c.inc * c.blockSize * c.blocks, 2.0 * juce::MathConstants<double>::pi);
        EXPECT_NEAR (osc.phase, expected, 1.0e-6) << c.inc << " x " << c.blockSize << " x " << c.blocks;
        // The rising saw is zero at angle 0 and jumps at pi, hence the shift by half a turn before
        // the remainder. Phase 4.31 gives about -0.63.
        const double risingSaw = std::fmod (expected + pi, 2.0 * pi) / pi - 1.0;
        EXPECT_NEAR (osc.getShapeValue (osc.warpAngle ((float) osc.phase)), risingSaw, 1.0e-5);
    }
}

TEST (WaveGenerator, StoppedOscillatorDoesNotMove)
{
    WaveGenerator osc;
    osc.prepare (44100.0f);
    // The base increment is never set, so the oscillator is stopped. A waiting phase target must
    // not start its ramp in that state, and an empty block must change nothing either.
    osc.setPhaseOffsetTarget (1.0f);
    osc.advance (512);
    osc.advance (0);

    EXPECT_FLOAT_EQ ((float) osc.phase, 0.01f);
    EXPECT_EQ (osc.getPhaseOffset(), 0.0f);
    EXPECT_EQ (osc.displayCounter, 0);
    EXPECT_EQ (osc.displayFifo.getNumReady(), 0);
}

TEST (WaveGenerator, PhaseOffsetRampsOverFiftyMilliseconds)
{
    WaveGenerator osc;
    osc.prepare (44100.0f);
    osc.setBaseIncrement (0.001f);
    osc.setPhaseOffsetTarget (pi / 2);

    osc.advance (1000); // part of the 2205-sample ramp
    // 50 ms at 44100 Hz are 2205 samples, so after 1000 of them the offset is 1000 / 2205 of the
    // way, about 0.712.
    EXPECT_NEAR (osc.getPhaseOffset(), pi / 2 * 1000.0f / 2205.0f, 1.0e-4f);
    // The offset is added into the phase itself, on top of the start at 0.01 and the 1000 steps of
    // 0.001.
    EXPECT_NEAR (osc.phase, 0.01 + 1.0 + pi / 2 * 1000.0 / 2205.0, 1.0e-4);

    // The ramp ends 1205 samples into this block. The rest of the block must add plain steps, with
    // the offset held exactly at its target.
    osc.advance (2000);
    EXPECT_FLOAT_EQ (osc.getPhaseOffset(), pi / 2);
    EXPECT_NEAR (osc.phase, 0.01 + 3.0 + pi / 2, 1.0e-4);
}

TEST (WaveGenerator, DisplayGetsOneValuePerTwentySamples)
{
    WaveGenerator osc;
    osc.setWaveType (WaveGenerator::sine);
    osc.prepare (44100.0f);
    const float inc = 0.003f;
    osc.setBaseIncrement (inc);

    // The counter is the sample of the next block at which a value is due, and becomes (counter +
    // 512) % 20: 0 gives 12, then 524 % 20 = 4. A block yields (512 - counter) / 20 values,
    // rounded down, so the fourth, starting at 16, gives 496 / 20 = 24.
    const int expectedCounters[] = { 12, 4, 16, 8, 0, 12 };
    const int expectedValues[] = { 25, 25, 25, 24, 25, 25 };

    for (int b = 0; b < 6; ++b)
    {
        // Phase and counter are read before advancing, because the expected angles are counted
        // from the start of the block.
        const double phaseBefore = osc.phase;
        const int counterBefore = osc.displayCounter;
        osc.advance (512);
        EXPECT_EQ (osc.displayCounter, expectedCounters[b]) << b;

        // Value j is the shape at sample (counter + 20 j) of the block.
        const auto values = drain (osc.displayFifo);
        // Draining after each block keeps the values of different blocks apart.
        ASSERT_EQ ((int) values.size(), expectedValues[b]) << b;
        for (int j = 0; j < (int) values.size(); ++j)
        {
            const double angle = phaseBefore + (counterBefore + 20 * j) * (double) inc;
            EXPECT_NEAR (values[(size_t) j], std::sin (angle), 1.0e-3) << b << ":" << j;
        }
    }
}

TEST (WaveGenerator, BlocksShorterThanTwentySamplesNeverFeedTheDisplay)
{
    WaveGenerator osc;
    osc.setBaseIncrement (0.01f);
    // With fewer than 20 samples, (19 - counter) / 20 rounds down to zero in each call, however
    // many samples pass in total, here 3800.
    for (int b = 0; b < 200; ++b)
        osc.advance (19);
    EXPECT_EQ (osc.displayFifo.getNumReady(), 0);
}

TEST (WaveGenerator, UnreadDisplayFillsAfterAboutFiveSecondsAndThenDrops)
{
    WaveGenerator osc;
    osc.prepare (48000.0f);
    osc.setBaseIncrement (0.001f);
    // 48000 / 20 = 2400 values a second, so 12000 slots last five seconds.
    EXPECT_EQ (osc.displayFifo.getCapacity(), 12000);

    // Six seconds in blocks of 480 offer 600 * 24 = 14400 values, more than fit.
    for (int b = 0; b < 48000 * 6 / 480; ++b)
        osc.advance (480);
    // The queue keeps one slot free, so it is full at capacity - 1.
    EXPECT_EQ (osc.displayFifo.getNumReady(), 11999);
}

// Display values that do not fit are dropped, so only those that fit are worked out: a display with
// room for ten keeps the block's first ten, a full one gets none, and the oscillator moves on alike.
TEST (WaveGenerator, DisplayWithLittleRoomKeepsTheBlocksFirstValues)
{
    WaveGenerator roomy, cramped;
    for (auto* osc : { &roomy, &cramped })
    {
        osc->setWaveType (WaveGenerator::triangle);
        osc->setBaseIncrement (0.003f);
    }
    const int capacity = cramped.displayFifo.getCapacity();
    const std::vector<float> filler ((size_t) capacity, 0.5f);
    // Full means capacity - 1 values, so stopping ten short of that leaves room for exactly ten.
    cramped.displayFifo.write (filler.data(), capacity - 1 - 10);

    roomy.advance (512);
    cramped.advance (512);
    const auto all = drain (roomy.displayFifo);
    const auto kept = drain (cramped.displayFifo);
    ASSERT_EQ (all.size(), 25u);
    // The filler and the ten new values come out together, with the new ones last, so the
    // comparison below looks at the end of the vector.
    ASSERT_EQ (kept.size(), (size_t) capacity - 1);
    for (size_t j = 0; j < 10; ++j)
        EXPECT_EQ (kept[kept.size() - 10 + j], all[j]) << j;

    // The drain above emptied the queue, so this fills it completely and the next block finds no
    // room at all.
    cramped.displayFifo.write (filler.data(), capacity - 1);
    roomy.advance (512);
    cramped.advance (512);
    EXPECT_EQ (cramped.displayFifo.getNumReady(), capacity - 1);
    // Exact equality: dropping display values must not take a different path through the phase or
    // the counter.
    EXPECT_EQ (cramped.phase, roomy.phase);
    EXPECT_EQ (cramped.displayCounter, roomy.displayCounter);
}

TEST (MeasuresToHz, RatesOfTempoTiedCycles)
{
    // The rate is beats per second divided by beats per cycle: 90 BPM is 1.5 beats a second, and
    // half a measure of 3 beats is 1.5 beats, giving 1 Hz. Lengths below 1/256 of a measure, zero
    // included, give 1/256 Hz whatever the tempo, while 1/256 itself is still converted, to 128
    // Hz.
    const struct { double measures, bpm, beats, hz; } cases[] = {
        { 1.0, 120.0, 4.0, 0.5 },
        { 0.25, 120.0, 4.0, 2.0 },
        { 1.0 / 64.0, 120.0, 4.0, 32.0 },
        { 0.5, 90.0, 3.0, 1.0 },
        { 1.0, 0.0, 4.0, 0.5 },        // no tempo: 120 BPM
        { 1.0, 120.0, 0.0, 0.5 },      // no metre: 4 beats
        { 0.001, 120.0, 4.0, 1.0 / 256.0 },
        { 0.001, 60.0, 7.0, 1.0 / 256.0 },
        { 0.0, 120.0, 4.0, 1.0 / 256.0 },
        { 1.0 / 256.0, 120.0, 4.0, 128.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (measuresToHz (c.measures, c.bpm, c.beats), c.hz) << c.measures << " " << c.bpm << " " << c.beats;
}
