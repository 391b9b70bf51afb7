#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "dsp/EnvFollowerProcessor.h"
#include "dsp/DspTestAccess.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <thread>

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 441; // 10 ms

// A 100 Hz sine block at the given amplitude on every channel.
juce::AudioBuffer<float> sineBlock (float amplitude, int channels)
{
    juce::AudioBuffer<float> buffer (channels, block);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < block; ++i)
            buffer.setSample (c, i, amplitude * std::sin (juce::MathConstants<float>::twoPi * 100.0f * (float) i / (float) rate));
    return buffer;
}

// A follower prepared at 44.1 kHz and the controls it is handed every block.
struct Follower
{
    EnvFollowerProcessor f;
    EnvFollowerProcessor::Controls controls;
    // Its displays are read as a graph would.
    DisplayFifo::Viewer levelShown { f.getDisplays().level }, envelopeShown { f.getDisplays().envelope };

    Follower() { f.prepare (rate); }

    void setThreshold (float dB) { controls.thresholdDb = dB; }

    // Attack, decay, sustain %, release, handed over with the next block.
    void configure (float a, float d, float s, float r)
    {
        auto& e = controls.envelope;
        e.attackMs = a;
        e.decayMs = d;
        e.sustainLevel = s / 100.0;
        e.releaseMs = r;
    }

    // Runs one block; returns the envelope.
    float run (const juce::AudioBuffer<float>& buffer)
    {
        const auto v = f.process (buffer, controls);
        EXPECT_EQ (f.getEnvelopeLeft(), f.getEnvelopeRight());
        EXPECT_EQ (f.getEnvelopeLeft(), v);
        return v;
    }

    float run (float amplitude, int channels = 2) { return run (sineBlock (amplitude, channels)); }

    float loud() { return run (1.0f); } // -3.01 dB

    // A block the host has cleared (-100 dB).
    float silent()
    {
        juce::AudioBuffer<float> buffer (2, block);
        buffer.clear();
        return run (buffer);
    }
};

std::vector<float> drain (DisplayFifo& fifo)
{
    std::vector<float> values ((size_t) fifo.getNumReady());
    fifo.read (values.data(), (int) values.size());
    return values;
}
} // namespace

TEST (EnvFollowerProcessor, LevelOfABlockInDecibels)
{
    struct Case { float left, right; int channels; float dB; };
    const Case cases[] = {
        { 0.0f, 0.0f, 2, -100.0f },
        { 0.70710678f, 0.70710678f, 2, -3.0103f },
        { 1e-6f, 1e-6f, 2, -100.0f },          // -120 dB floors at -100
        { 0.5f, 0.0f, 2, -12.0412f },          // one silent channel of two
        { 0.5f, 0.0f, 1, -6.0206f },           // mono: its one channel
        { 0.5f, 0.9f, 1, -6.0206f },           // mono after stereo: no stale right channel
        { std::nanf (""), 0.0f, 1, -100.0f },
    };
    for (const auto& k : cases)
        EXPECT_NEAR (EnvFollowerProcessor::levelInDecibels (k.left, k.right, k.channels), k.dB, 1e-3f)
            << k.left << " " << k.right << " on " << k.channels;
}

// A loud burst then silence, at 44.1 kHz in 10 ms blocks: trigger mode, Attack 100 ms, Decay 200 ms,
// Sustain 50 %, Release 300 ms, all slopes 0 %.
TEST (EnvFollowerProcessor, LoudBurstRunsTheWholeEnvelope)
{
    Follower t;
    t.configure (100.0f, 200.0f, 50.0f, 300.0f);
    drain (t.f.getDisplays().level);
    drain (t.f.getDisplays().envelope);

    std::vector<float> expected;
    for (int i = 1; i <= 10; ++i)
        expected.push_back (0.1f * (float) i);           // attack
    for (int i = 1; i <= 20; ++i)
        expected.push_back (1.0f - 0.025f * (float) i);  // decay to 0.5
    for (int i = 0; i < 10; ++i)
        expected.push_back (0.5f);                       // sustain while loud
    const auto loudBlocks = (int) expected.size();
    // Released at 0.5: on from the matching point of the release curve (153 ms) down to 0.
    for (int ms = 163; ms < 300; ms += 10)
        expected.push_back (1.0f - (float) ms / 300.0f);
    expected.push_back (0.0f);
    expected.push_back (0.0f);

    std::vector<float> got;
    for (size_t i = 0; i < expected.size(); ++i)
        got.push_back ((int) i < loudBlocks ? t.loud() : t.silent());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (got[i], expected[i], 1e-5f) << "block " << i + 1;
    EXPECT_EQ (t.f.getEnvelope().getStage(), AdsrStage::idle);
    EXPECT_EQ (t.f.getLevelLeft(), 0.0f);

    // Every block's level and envelope went to the displays.
    const auto levels = drain (t.f.getDisplays().level);
    const auto envelopes = drain (t.f.getDisplays().envelope);
    ASSERT_EQ (levels.size(), expected.size());
    ASSERT_EQ (envelopes, got);
    EXPECT_NEAR (levels.front(), -3.0103f, 1e-3f);
    EXPECT_EQ (levels.back(), -100.0f);
}

TEST (EnvFollowerProcessor, TrackModeGoesFromAttackToSustain)
{
    Follower t;
    t.configure (100.0f, 200.0f, 50.0f, 300.0f);
    t.controls.envelope.triggerMode = false;

    for (int i = 1; i <= 9; ++i)
        EXPECT_NEAR (t.loud(), 0.1f * (float) i, 1e-5f) << i;
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ (t.loud(), 0.5f);
    EXPECT_EQ (t.f.getEnvelope().getStage(), AdsrStage::sustain);
}

// A level equal to the threshold neither starts, nor releases, nor retriggers.
TEST (EnvFollowerProcessor, LevelAtTheThresholdChangesNothing)
{
    const auto atThreshold = 0.01f; // sine amplitude whose level becomes the threshold
    struct Case { const char* what; int loudBlocks; int silentBlocks; AdsrStage stage; };
    const Case cases[] = {
        { "idle", 0, 0, AdsrStage::idle },
        { "sustain", 40, 0, AdsrStage::sustain },
        { "release", 40, 3, AdsrStage::release },
    };
    for (const auto& k : cases)
    {
        Follower t;
        t.configure (100.0f, 200.0f, 50.0f, 300.0f);

        const auto probe = sineBlock (atThreshold, 2);
        t.setThreshold (EnvFollowerProcessor::levelInDecibels (probe.getRMSLevel (0, 0, block), probe.getRMSLevel (1, 0, block), 2));

        for (int i = 0; i < k.loudBlocks; ++i)
            t.loud();
        for (int i = 0; i < k.silentBlocks; ++i)
            t.silent();
        ASSERT_EQ (t.f.getEnvelope().getStage(), k.stage) << k.what;

        const auto before = t.f.getEnvelope().getOutput();
        const auto time = t.f.getEnvelope().getStageTime();
        const auto v = t.run (atThreshold);
        EXPECT_EQ (t.f.getEnvelope().getStage(), k.stage) << k.what;
        EXPECT_NEAR (t.f.getEnvelope().getStageTime(), time + 10.0, 1e-6) << k.what;
        if (k.stage == AdsrStage::release)
        {
            EXPECT_LT (v, before) << k.what;
        }
        else
            EXPECT_EQ (v, before) << k.what;
    }
}

TEST (EnvFollowerProcessor, RetriggerFromTheReleaseRestartsTheAttack)
{
    Follower t;
    t.configure (100.0f, 200.0f, 50.0f, 300.0f);
    for (int i = 0; i < 40; ++i)
        t.loud();
    t.silent();
    t.silent();
    ASSERT_EQ (t.f.getEnvelope().getStage(), AdsrStage::release);
    ASSERT_GT (t.f.getEnvelopeLeft(), 0.3f);

    EXPECT_NEAR (t.loud(), 0.1f, 1e-5f);
    EXPECT_EQ (t.f.getEnvelope().getStage(), AdsrStage::attack);
    EXPECT_NEAR (t.loud(), 0.2f, 1e-5f);
}

TEST (EnvFollowerProcessor, SilenceReleasesOnceOrEndsAnEnvelopeAtZero)
{
    {
        Follower t;
        t.configure (100.0f, 200.0f, 50.0f, 300.0f);
        t.silent();
        EXPECT_EQ (t.f.getEnvelope().getStage(), AdsrStage::idle);
        EXPECT_FALSE (DspTestAccess::envelope (t.f).isActive());

        for (int i = 0; i < 5; ++i)
            t.loud();
        t.silent();
        EXPECT_EQ (t.f.getEnvelope().getStage(), AdsrStage::release);
        const auto time = t.f.getEnvelope().getStageTime();
        t.silent(); // already releasing: the release runs on
        EXPECT_NEAR (t.f.getEnvelope().getStageTime(), time + 10.0, 1e-6);
    }
    // A decay that has come down to 0 has ended: silence sets it idle instead of releasing it, and a
    // level still above the threshold starts a new envelope.
    for (const bool loudAfter : { false, true })
    {
        Follower t;
        t.configure (100.0f, 200.0f, 0.0f, 300.0f);
        for (int i = 0; i < 30; ++i)
            t.loud();
        ASSERT_EQ (t.f.getEnvelope().getStage(), AdsrStage::decay);
        ASSERT_EQ (t.f.getEnvelopeLeft(), 0.0f);

        if (loudAfter)
        {
            EXPECT_NEAR (t.loud(), 0.1f, 1e-5f);
            EXPECT_EQ (t.f.getEnvelope().getStage(), AdsrStage::attack);
        }
        else
        {
            EXPECT_EQ (t.silent(), 0.0f);
            EXPECT_EQ (t.f.getEnvelope().getStage(), AdsrStage::idle);
        }
    }
}

// A mono block is measured from its one channel, not averaged with a right channel it lacks.
TEST (EnvFollowerProcessor, MonoBlocksAreMeasuredFromTheirOneChannel)
{
    Follower t;
    t.configure (100.0f, 200.0f, 50.0f, 300.0f);

    // A stereo block, silent left and loud right (-6.9 dB), starts the envelope.
    juce::AudioBuffer<float> stereo (2, block);
    stereo.clear();
    for (int i = 0; i < block; ++i)
        stereo.setSample (1, i, i % 2 == 0 ? 0.9f : -0.9f);
    t.run (stereo);
    ASSERT_EQ (t.f.getEnvelope().getStage(), AdsrStage::attack);

    // Silent mono blocks release it: the right level of the stereo block stays behind but counts
    // for nothing.
    for (int i = 0; i < 40; ++i)
        t.run (0.0f, 1);
    EXPECT_EQ (t.f.getEnvelope().getStage(), AdsrStage::idle);
    EXPECT_NEAR (t.f.getLevelRight(), 0.9f, 1e-6f);

    // A quiet mono block (-63 dB) stays below -40 dB.
    t.run (0.001f, 1);
    EXPECT_EQ (t.f.getEnvelope().getStage(), AdsrStage::idle);

    // A mono sine at half scale reads -9 dB.
    t.setThreshold (-10.0f);
    t.run (0.5f, 1);
    EXPECT_EQ (t.f.getEnvelope().getStage(), AdsrStage::attack);
    EXPECT_NEAR (drain (t.f.getDisplays().level).back(), -9.03f, 0.01f);
}

TEST (EnvFollowerProcessor, PreparationReachesTheEnvelope)
{
    Follower t;
    t.f.prepare (48000.5);
    EXPECT_EQ (t.f.getEnvelope().getSampleRate(), 48000.0);
}

// The controls a block brings are what that block measures against and shapes the envelope with.
TEST (EnvFollowerProcessor, ControlsReachTheEnvelopeInTheirBlock)
{
    Follower t;
    t.configure (250.0f, 200.0f, 30.0f, 300.0f);
    t.controls.envelope.releaseSlope = 1.0f;
    t.loud();
    EXPECT_NEAR (t.f.getEnvelope().getAttackTime(), 250.0, 1e-3);
    EXPECT_NEAR (t.f.getEnvelope().getSustainLevel(), 0.3, 1e-6);
    // 10 ms into a 250 ms attack.
    EXPECT_NEAR (t.f.getEnvelopeLeft(), 0.04f, 1e-5f);

    // The release curve bends: halfway down the release, 1 - (2c - c^2) at c = 0.5.
    DspTestAccess::envelope (t.f).release();
    EXPECT_NEAR (DspTestAccess::envelope (t.f).getStageValue (150.0f), 0.25f, 1e-5f);

    // A threshold above the block's level releases the envelope in the block that brings it.
    t.loud();
    ASSERT_EQ (t.f.getEnvelope().getStage(), AdsrStage::attack);
    t.setThreshold (-2.0f);
    t.loud();
    EXPECT_EQ (t.f.getEnvelope().getStage(), AdsrStage::release);
}

TEST (EnvFollowerProcessor, ResetEndsARunningEnvelope)
{
    Follower t;
    t.configure (100.0f, 200.0f, 50.0f, 300.0f);
    for (int i = 0; i < 15; ++i)
        t.loud();
    ASSERT_EQ (t.f.getEnvelope().getStage(), AdsrStage::decay);

    t.f.reset();
    EXPECT_EQ (t.f.getEnvelope().getStage(), AdsrStage::idle);
    EXPECT_FALSE (DspTestAccess::envelope (t.f).isActive());
    EXPECT_EQ (t.f.getEnvelopeLeft(), 0.0f);
    EXPECT_EQ (t.f.getEnvelope().getOutput(), 0.0f);

    // The next loud block starts a new attack from zero.
    EXPECT_NEAR (t.loud(), 0.1f, 1e-5f);
    EXPECT_EQ (t.f.getEnvelope().getStage(), AdsrStage::attack);
}

// The block step allocates nothing, also with the curves reshaped by the controls of every block
// and every release searching a freshly reshaped release curve, while a graph reads the displays.
TEST (EnvFollowerProcessorConcurrency, BlockStepAllocatesNothingWhileAGraphReads)
{
    if (! plovix::test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    Follower t;
    t.configure (10.0f, 20.0f, 50.0f, 30.0f);
    const auto loud = sineBlock (1.0f, 2), quiet = sineBlock (0.0f, 2), mono = sineBlock (0.5f, 1);

    std::atomic<bool> done { false };
    std::size_t allocations = 0;
    std::thread audio ([&]
    {
        juce::Random random (3);
        auto controls = t.controls;
        const plovix::test::AllocationCounter counter;
        for (int i = 0; i < 3000; ++i)
        {
            auto& e = controls.envelope;
            e.attackMs = 0.1f + random.nextFloat() * 30.0f;
            e.sustainLevel = random.nextFloat();
            e.releaseMs = 1.0f + random.nextFloat() * 30.0f;
            e.attackSlope = random.nextFloat();
            e.decaySlope = random.nextFloat();
            e.releaseSlope = random.nextFloat();
            e.triggerMode = i % 100 < 70;
            t.f.process (i % 12 < 5 ? loud : (i % 12 == 11 ? mono : quiet), controls);
        }
        allocations = counter.count();
        done = true;
    });

    std::vector<float> values (4096);
    while (! done.load())
    {
        t.f.getDisplays().level.read (values.data(), juce::jmin ((int) values.size(), t.f.getDisplays().level.getNumReady()));
        t.f.getDisplays().envelope.read (values.data(), juce::jmin ((int) values.size(), t.f.getDisplays().envelope.getNumReady()));
        DspTestAccess::envelope (t.f).getStageValue (5.0f);
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_EQ (allocations, 0u);
}
