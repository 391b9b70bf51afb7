#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "dsp/ADSR_Generator.h"

#include <atomic>
#include <thread>

namespace
{
constexpr int rate = 44100;
constexpr int block = 441; // 10 ms

// Attack, decay, sustain %, release and the slopes in %, as the owner hands them over.
ADSR_Generator::Controls controlsFor (float a, float d, float s, float r, float attackSlope = 0.0f,
                                      float decaySlope = 0.0f, float releaseSlope = 0.0f, bool trigger = true)
{
    const auto slope = [] (float percent) { return (percent + 100.0f) / 200.0f; };
    ADSR_Generator::Controls c;
    c.attackMs = a;
    c.decayMs = d;
    c.sustainLevel = s / 100.0;
    c.releaseMs = r;
    c.attackSlope = slope (attackSlope);
    c.decaySlope = slope (decaySlope);
    c.releaseSlope = slope (releaseSlope);
    c.triggerMode = trigger;
    return c;
}

// Attack, decay, sustain %, release, then prepared at 44.1 kHz.
void configure (ADSR_Generator& g, float a, float d, float s, float r)
{
    g.setControls (controlsFor (a, d, s, r));
    g.prepare (rate);
}

struct Step
{
    float value;
    AdsrStage stage;
};

void expectBlocks (ADSR_Generator& g, const std::vector<Step>& steps, const char* what)
{
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const auto v = g.advance (block);
        EXPECT_NEAR (v, steps[i].value, 1e-5f) << what << ", block " << i + 1;
        EXPECT_EQ (g.getStage(), steps[i].stage) << what << ", block " << i + 1;
        EXPECT_EQ (g.getOutput(), v);
    }
}
} // namespace

TEST (ADSR_Generator, MeasuresToMilliseconds)
{
    struct Case { double measures, bpm, beats, ms; };
    const Case cases[] = {
        { 1.0, 120.0, 4.0, 2000.0 },
        { 0.25, 120.0, 4.0, 500.0 },
        { 0.25, 0.0, 4.0, 500.0 }, // no tempo reads as 120
        { 1.0, 120.0, 0.0, 2000.0 }, // no bar reads as 4 beats
        { 1.0, 60.0, 3.0, 3000.0 },
        { 2.0, 90.0, 7.0, 9333.333333 },
    };
    for (const auto& k : cases)
        EXPECT_NEAR (measuresToMs (k.measures, k.bpm, k.beats), k.ms, 1e-6)
            << k.measures << " meas at " << k.bpm << " BPM, " << k.beats << " beats";
}

TEST (ADSR_Generator, SustainLevelFromItsUnits)
{
    struct Case { float value; const char* units; double level; };
    const Case cases[] = {
        { -6.0f, "dB", 0.501187 }, { 0.0f, "dB", 1.0 }, { -80.0f, "dB", 0.0001 },
        { -100.0f, "dB", 0.0 },    { 6.0f, "dB", 1.0 },
        { 50.0f, "%", 0.5 },       { 0.0f, "%", 0.0 },  { 150.0f, "%", 1.0 },
        { 0.3f, "", 0.3 },         { 2.0f, "Hz", 1.0 }, { -0.5f, "", 0.0 },
    };
    for (const auto& k : cases)
        EXPECT_NEAR (ADSR_Generator::sustainLevelFor (k.value, k.units), k.level, 1e-6) << k.value << " " << k.units;
}

TEST (ADSR_Generator, StartsIdleWithTheDefaultControls)
{
    ADSR_Generator g;
    EXPECT_NEAR (g.getAttackTime(), 0.1, 1e-6);
    EXPECT_NEAR (g.getDecayTime(), 0.2, 1e-6);
    EXPECT_NEAR (g.getReleaseTime(), 50.0, 1e-4);
    EXPECT_EQ (g.getSustainLevel(), 1.0);
    EXPECT_EQ (g.getStage(), AdsrStage::idle);
    EXPECT_EQ (g.getOutput(), 0.0f);
    EXPECT_EQ (g.getSampleRate(), 44100.0);
    EXPECT_TRUE (g.isTriggerMode());
    EXPECT_FALSE (g.isActive());

    // Straight curves: half-way through the 50 ms release is half-way down.
    g.startAttack();
    g.release();
    EXPECT_NEAR (g.getStageValue (25.0f), 0.5f, 1e-5f);

    // A first block with the 0.1 ms attack ends the attack at once.
    g.startAttack();
    g.advance (block);
    EXPECT_NE (g.getStage(), AdsrStage::attack);
}

// Trigger mode at 44.1 kHz in 10 ms blocks, every slope straight.
TEST (ADSR_Generator, TriggerModeRunsThroughEveryStage)
{
    ADSR_Generator g;
    configure (g, 100.0f, 200.0f, 50.0f, 300.0f);
    EXPECT_NEAR (g.getSustainLevel(), 0.5, 1e-9);

    g.startAttack();
    EXPECT_TRUE (g.isActive());

    std::vector<Step> attack;
    for (int i = 1; i <= 9; ++i)
        attack.push_back ({ 0.1f * (float) i, AdsrStage::attack });
    expectBlocks (g, attack, "attack");

    // The attack's end: its full level, whatever stage reports it.
    EXPECT_NEAR (g.advance (block), 1.0f, 1e-5f);

    std::vector<Step> decay;
    for (int i = 1; i <= 19; ++i)
        decay.push_back ({ 1.0f - 0.025f * (float) i, AdsrStage::decay });
    // The decay's last block lands on the sustain level and the next one is in sustain.
    decay.push_back ({ 0.5f, AdsrStage::decay });
    for (int i = 0; i < 10; ++i)
        decay.push_back ({ 0.5f, AdsrStage::sustain });
    expectBlocks (g, decay, "decay and sustain");
    EXPECT_TRUE (g.isActive());

    // Released at 0.5: the first point of the 300 ms curve strictly below 0.5 is 153 ms in.
    g.release();
    EXPECT_EQ (g.getStage(), AdsrStage::release);
    EXPECT_NEAR (g.getStageTime(), 153.0, 1e-3);

    std::vector<Step> release;
    for (int ms = 163; ms < 300; ms += 10)
        release.push_back ({ 1.0f - (float) ms / 300.0f, AdsrStage::release });
    release.push_back ({ 0.0f, AdsrStage::idle });
    expectBlocks (g, release, "release");
    EXPECT_FALSE (g.isActive());
}

TEST (ADSR_Generator, TrackModeGoesFromAttackToSustain)
{
    ADSR_Generator g;
    g.setControls (controlsFor (100.0f, 200.0f, 50.0f, 300.0f, 0.0f, 0.0f, 0.0f, false));
    g.prepare (rate);
    EXPECT_FALSE (g.isTriggerMode());

    g.startAttack();
    std::vector<Step> steps;
    for (int i = 1; i <= 9; ++i)
        steps.push_back ({ 0.1f * (float) i, AdsrStage::attack });
    for (int i = 0; i < 5; ++i)
        steps.push_back ({ 0.5f, AdsrStage::sustain });
    expectBlocks (g, steps, "track");
    // The time keeps running from the start of the attack.
    EXPECT_NEAR (g.getStageTime(), 140.0, 1e-6);
}

TEST (ADSR_Generator, ReleaseStartsAtTheMatchingPointOfItsCurve)
{
    struct Case { float sustainPercent; float releaseMs; float slopePercent; double position; };
    const Case cases[] = {
        { 50.0f, 100.0f, 0.0f, 51.0 },    // 1 - curve first strictly below 0.5
        { 25.0f, 100.0f, 0.0f, 76.0 },
        { 100.0f, 100.0f, 0.0f, 1.0 },    // from the top: one step in
        { 0.0f, 100.0f, 0.0f, 100.0 },    // nothing left: at the end
        { 50.0f, 300.0f, 0.0f, 153.0 },
        { 50.0f, 1000.0f, 100.0f, 300.0 }, // bent: 1 - (2c - c^2) < 0.5 from c = 0.3
    };
    for (const auto& k : cases)
    {
        ADSR_Generator g;
        g.setControls (controlsFor (0.1f, 200.0f, k.sustainPercent, k.releaseMs, 0.0f, 0.0f, k.slopePercent, false));
        g.prepare (rate);

        g.startAttack();
        g.advance (block);
        ASSERT_EQ (g.getStage(), AdsrStage::sustain);
        g.release();
        EXPECT_NEAR (g.getStageTime(), k.position, 1e-3) << k.sustainPercent << " % over " << k.releaseMs << " ms";
    }
}

TEST (ADSR_Generator, ReleasedAtZeroEndsWithTheNextBlock)
{
    ADSR_Generator g;
    configure (g, 100.0f, 200.0f, 50.0f, 300.0f);
    g.startAttack();
    g.release(); // output still 0
    EXPECT_NEAR (g.getStageTime(), 300.0, 1e-3);
    EXPECT_EQ (g.advance (block), 0.0f);
    EXPECT_EQ (g.getStage(), AdsrStage::idle);
    EXPECT_FALSE (g.isActive());
}

TEST (ADSR_Generator, RetriggerFromTheReleaseRestartsAtZero)
{
    ADSR_Generator g;
    configure (g, 100.0f, 200.0f, 50.0f, 300.0f);
    g.startAttack();
    for (int i = 0; i < 40; ++i)
        g.advance (block);
    g.release();
    g.advance (block);
    ASSERT_GT (g.getOutput(), 0.4f);

    g.startAttack();
    EXPECT_EQ (g.getOutput(), 0.0f);
    EXPECT_EQ (g.getStage(), AdsrStage::attack);
    EXPECT_NEAR (g.advance (block), 0.1f, 1e-6f);
}

TEST (ADSR_Generator, ActivityTestEndsAFinishedEnvelope)
{
    ADSR_Generator g;
    configure (g, 100.0f, 200.0f, 0.0f, 300.0f);

    // An attack at 0 is still running.
    g.startAttack();
    EXPECT_TRUE (g.isActive());
    EXPECT_EQ (g.getStage(), AdsrStage::attack);

    // A sustain at 0 has ended.
    for (int i = 0; i < 32; ++i)
        g.advance (block);
    ASSERT_EQ (g.getStage(), AdsrStage::sustain);
    ASSERT_EQ (g.getOutput(), 0.0f);
    EXPECT_FALSE (g.isActive());
    EXPECT_EQ (g.getStage(), AdsrStage::idle);
}

TEST (ADSR_Generator, SegmentTimesAreClamped)
{
    ADSR_Generator g;
    struct Case { float ms; double expected; };
    const Case cases[] = { { 0.01f, 0.1 }, { -5.0f, 0.1 }, { 20000.0f, 10000.0 }, { 250.0f, 250.0 } };
    for (const auto& k : cases)
    {
        g.setAttackTime (k.ms);
        g.setDecayTime (k.ms);
        g.setReleaseTime (k.ms);
        EXPECT_NEAR (g.getAttackTime(), k.expected, 1e-6) << k.ms;
        EXPECT_NEAR (g.getDecayTime(), k.expected, 1e-6) << k.ms;
        EXPECT_NEAR (g.getReleaseTime(), k.expected, 1e-6) << k.ms;
    }
}

TEST (ADSR_Generator, BadRatesChangeNothing)
{
    ADSR_Generator g;
    configure (g, 100.0f, 200.0f, 50.0f, 300.0f);
    for (int r : { 0, -48000 })
    {
        g.prepare (r);
        EXPECT_EQ (g.getSampleRate(), (double) rate);
    }
    g.prepare (48000);
    EXPECT_EQ (g.getSampleRate(), 48000.0);
}

// The controls a block brings shape that block: times, sustain, slopes and mode, with nothing
// delivered in between.
TEST (ADSR_Generator, ControlsShapeTheBlockThatBringsThem)
{
    ADSR_Generator g;
    g.prepare (rate);
    auto controls = controlsFor (1000.0f, 200.0f, 50.1187f, 400.0f, 100.0f); // attack c^2
    g.setControls (controls);
    EXPECT_NEAR (g.getAttackTime(), 1000.0, 1e-2);
    EXPECT_NEAR (g.getReleaseTime(), 400.0, 1e-3);
    EXPECT_NEAR (g.getSustainLevel(), 0.501187, 1e-5);

    g.startAttack();
    EXPECT_NEAR (g.getStageValue (500.0f), 0.25f, 1e-4f);
    EXPECT_NEAR (g.advance (block * 50), 0.25f, 1e-4f);

    // Bent the other way (2c - c^2) in the next block, the read points computed again.
    controls.attackSlope = 0.0f;
    g.setControls (controls);
    EXPECT_NEAR (g.getStageValue (500.0f), 0.75f, 1e-4f);
    EXPECT_NEAR (g.advance (block * 10), 1.0f - 0.4f * 0.4f, 1e-4f); // 600 ms in

    // A longer attack stretches the curve under the running envelope.
    controls.attackMs = 2000.0f;
    g.setControls (controls);
    EXPECT_NEAR (g.getStageValue (1000.0f), 0.75f, 1e-4f);

    // Track mode from the next block: the attack's end goes to the sustain level.
    controls.triggerMode = false;
    g.setControls (controls);
    EXPECT_FALSE (g.isTriggerMode());
    g.advance (block * 150);
    EXPECT_EQ (g.getStage(), AdsrStage::sustain);

    // A changed release slope bends the release curve.
    controls.releaseSlope = 1.0f; // 1 - (2c - c^2)
    g.setControls (controls);
    g.release();
    EXPECT_NEAR (g.getStageValue (200.0f), 0.25f, 1e-4f);
}

// The audio thread reshapes and runs envelopes while a graph reads the curves, times and output.
TEST (ADSR_GeneratorConcurrency, ReadingWhileTheAudioThreadReshapesIsSafe)
{
    ADSR_Generator g;
    g.prepare (rate);

    std::atomic<bool> stop { false };
    std::atomic<int> badValues { 0 };
    std::thread audio ([&]
    {
        juce::Random random (1);
        for (int i = 0; ! stop.load(); ++i)
        {
            if (i % 5 == 0)
                g.setControls (controlsFor (random.nextFloat() * 300.0f, random.nextFloat() * 300.0f, random.nextFloat() * 100.0f,
                                            random.nextFloat() * 300.0f, random.nextFloat() * 200.0f - 100.0f,
                                            random.nextFloat() * 200.0f - 100.0f, random.nextFloat() * 200.0f - 100.0f, i % 2 == 0));
            if (i % 50 == 0)
                g.startAttack();
            if (i % 50 == 30)
                g.release();
            const auto v = g.advance (64);
            if (! (v >= 0.0f && v <= 1.0f))
                badValues.fetch_add (1);
            g.isActive();
        }
    });

    for (int i = 0; i < 20000; ++i)
    {
        const auto v = g.getStageValue ((float) (i % 300));
        const auto out = g.getOutput();
        if (! (v >= 0.0f && v <= 1.0f && out >= 0.0f && out <= 1.0f && g.getAttackTime() >= ADSR_Generator::minTimeMs))
            badValues.fetch_add (1);
    }
    stop = true;
    audio.join();
    EXPECT_EQ (badValues.load(), 0);

}
