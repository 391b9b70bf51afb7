#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "dsp/EnvFollowerProcessor.h"
#include "frame/FrameTestProcessor.h"
#include "parameters/ParameterValueObject.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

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

// A follower prepared at 44.1 kHz whose blocks are fed straight to its block step.
struct Follower
{
    EnvFollowerProcessor f;

    Follower() { f.prepareToPlay (rate, block); }

    MidiParam& param (int index) { return *f.getParam (index); }

    // Sets the threshold's value exactly (the host path rounds through the skewed range).
    void setThreshold (float dB) { param (EnvFollowerProcessor::thresholdIndex).getValueObject()->setValue (dB); }

    // Attack, decay, sustain %, release through the follower's own copies, then prepared again.
    void configure (float a, float d, float s, float r)
    {
        param (EnvFollowerProcessor::attackIndex).setRealValue (a);
        param (EnvFollowerProcessor::decayIndex).setRealValue (d);
        param (EnvFollowerProcessor::sustainIndex).setRealValue (s);
        param (EnvFollowerProcessor::releaseIndex).setRealValue (r);
        f.prepareToPlay (rate, block);
    }

    // Runs the block step; returns the envelope.
    float run (juce::AudioBuffer<float> buffer)
    {
        juce::MidiBuffer midi;
        f.processHook (buffer, midi);
        EXPECT_EQ (f.envelopeLeft, f.envelopeRight);
        return f.envelopeLeft;
    }

    float run (float amplitude, int channels = 2) { return run (sineBlock (amplitude, channels)); }

    float loud() { return run (1.0f); }      // -3.01 dB
    float silent() { return run (0.0f); }    // -100 dB
};

std::vector<float> drain (DisplayFifo& fifo)
{
    std::vector<float> values ((size_t) fifo.getNumReady());
    fifo.read (values.data(), (int) values.size());
    return values;
}
} // namespace

TEST (EnvFollowerProcessor, ExposesItsParametersInHostOrder)
{
    Follower t;
    auto& f = t.f;
    EXPECT_EQ (f.getName(), "Envelope Follower");
    EXPECT_EQ (f.getStateTypeName().toString(), "EnvelopeFollower");
    EXPECT_EQ (f.getEnabledParam().getRealValue(), 0.0f);

    struct Case { const char* name; const char* units; float start, end, value; };
    const Case cases[] = {
        { "Mode", "", 0.0f, 1.0f, 0.0f },
        { "Threshold", "dB", -100.0f, -6.0f, -40.0f },
        { "Attack", "ms", 0.1f, 6000.0f, 0.1f },
        { "Decay", "ms", 0.1f, 5000.0f, 0.2f },
        { "Sustain", "%", 0.0f, 100.0f, 0.0f },
        { "Release", "ms", 1.0f, 5000.0f, 50.0f },
        { "Attack Slope", "%", -100.0f, 100.0f, 0.0f },
        { "Release Slope", "%", -100.0f, 100.0f, 0.0f },
    };
    ASSERT_EQ (f.getNumParams(), 8);
    ASSERT_EQ (f.getParameters().size(), 8);
    for (int i = 0; i < 8; ++i)
    {
        const auto& k = cases[i];
        auto* p = f.getParam (i);
        EXPECT_EQ (p->getName (100), k.name);
        EXPECT_EQ (p->getParameterIndex(), i) << k.name;
        EXPECT_EQ (p->getUnits(), k.units) << k.name;
        EXPECT_FLOAT_EQ (p->getActiveRangeStart(), k.start) << k.name;
        EXPECT_FLOAT_EQ (p->getActiveRangeEnd(), k.end) << k.name;
        EXPECT_NEAR (p->getRealValue(), k.value, 1e-3f) << k.name;
    }
    EXPECT_EQ (t.param (EnvFollowerProcessor::modeIndex).getMidiApplyMode(), 1);

    // The copies share the generator's values; Decay Slope stays inside.
    const MidiParam* own[] = { &f.generator.attackParam, &f.generator.decayParam, &f.generator.sustainParam,
                               &f.generator.releaseParam, &f.generator.attackSlopeParam, &f.generator.releaseSlopeParam };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (f.getParam (i + 2)->getValueObject(), own[i]->getValueObject()) << i;

    // Sustain starts at 0 %, trigger mode on.
    EXPECT_EQ (f.generator.getSustainLevel(), 0.0);
    EXPECT_TRUE (f.generator.isTriggerMode());

    // The threshold's middle is -40 dB.
    t.param (EnvFollowerProcessor::thresholdIndex).setValue (0.5f);
    EXPECT_NEAR (t.param (EnvFollowerProcessor::thresholdIndex).getRealValue(), -40.0f, 1e-3f);
}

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
    drain (t.f.levelDisplay);
    drain (t.f.envelopeDisplay);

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
    EXPECT_EQ (t.f.generator.getStage(), AdsrStage::idle);
    EXPECT_EQ (t.f.levelLeft, 0.0f);

    // Every block's level and envelope went to the displays.
    const auto levels = drain (t.f.levelDisplay);
    const auto envelopes = drain (t.f.envelopeDisplay);
    ASSERT_EQ (levels.size(), expected.size());
    ASSERT_EQ (envelopes, got);
    EXPECT_NEAR (levels.front(), -3.0103f, 1e-3f);
    EXPECT_EQ (levels.back(), -100.0f);
}

TEST (EnvFollowerProcessor, TrackModeGoesFromAttackToSustain)
{
    Follower t;
    t.configure (100.0f, 200.0f, 50.0f, 300.0f);
    t.f.generator.setTriggerMode (false);

    for (int i = 1; i <= 9; ++i)
        EXPECT_NEAR (t.loud(), 0.1f * (float) i, 1e-5f) << i;
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ (t.loud(), 0.5f);
    EXPECT_EQ (t.f.generator.getStage(), AdsrStage::sustain);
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
        ASSERT_EQ (t.f.generator.getStage(), k.stage) << k.what;

        const auto before = t.f.generator.getOutput();
        const auto time = t.f.generator.getStageTime();
        const auto v = t.run (atThreshold);
        EXPECT_EQ (t.f.generator.getStage(), k.stage) << k.what;
        EXPECT_NEAR (t.f.generator.getStageTime(), time + 10.0, 1e-6) << k.what;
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
    ASSERT_EQ (t.f.generator.getStage(), AdsrStage::release);
    ASSERT_GT (t.f.envelopeLeft, 0.3f);

    EXPECT_NEAR (t.loud(), 0.1f, 1e-5f);
    EXPECT_EQ (t.f.generator.getStage(), AdsrStage::attack);
    EXPECT_NEAR (t.loud(), 0.2f, 1e-5f);
}

TEST (EnvFollowerProcessor, SilenceReleasesOnceOrEndsAnEnvelopeAtZero)
{
    {
        Follower t;
        t.configure (100.0f, 200.0f, 50.0f, 300.0f);
        t.silent();
        EXPECT_EQ (t.f.generator.getStage(), AdsrStage::idle);
        EXPECT_FALSE (t.f.generator.isActive());

        for (int i = 0; i < 5; ++i)
            t.loud();
        t.silent();
        EXPECT_EQ (t.f.generator.getStage(), AdsrStage::release);
        const auto time = t.f.generator.getStageTime();
        t.silent(); // already releasing: the release runs on
        EXPECT_NEAR (t.f.generator.getStageTime(), time + 10.0, 1e-6);
    }
    // A decay that has come down to 0 has ended: silence sets it idle instead of releasing it, and a
    // level still above the threshold starts a new envelope.
    for (const bool loudAfter : { false, true })
    {
        Follower t;
        t.configure (100.0f, 200.0f, 0.0f, 300.0f);
        for (int i = 0; i < 30; ++i)
            t.loud();
        ASSERT_EQ (t.f.generator.getStage(), AdsrStage::decay);
        ASSERT_EQ (t.f.envelopeLeft, 0.0f);

        if (loudAfter)
        {
            EXPECT_NEAR (t.loud(), 0.1f, 1e-5f);
            EXPECT_EQ (t.f.generator.getStage(), AdsrStage::attack);
        }
        else
        {
            EXPECT_EQ (t.silent(), 0.0f);
            EXPECT_EQ (t.f.generator.getStage(), AdsrStage::idle);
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
    ASSERT_EQ (t.f.generator.getStage(), AdsrStage::attack);

    // Silent mono blocks release it: the right level of the stereo block stays behind but counts
    // for nothing.
    for (int i = 0; i < 40; ++i)
        t.run (0.0f, 1);
    EXPECT_EQ (t.f.generator.getStage(), AdsrStage::idle);
    EXPECT_NEAR (t.f.levelRight, 0.9f, 1e-6f);

    // A quiet mono block (-63 dB) stays below -40 dB.
    t.run (0.001f, 1);
    EXPECT_EQ (t.f.generator.getStage(), AdsrStage::idle);

    // A mono sine at half scale reads -9 dB.
    t.setThreshold (-10.0f);
    t.run (0.5f, 1);
    EXPECT_EQ (t.f.generator.getStage(), AdsrStage::attack);
    EXPECT_NEAR (drain (t.f.levelDisplay).back(), -9.03f, 0.01f);
}

TEST (EnvFollowerProcessor, AudioPassesUnchangedAndPreparationReachesTheEnvelope)
{
    Follower t;
    juce::AudioBuffer<float> buffer (2, block);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            buffer.setSample (c, i, std::sin ((float) (i + c * 7)));
    juce::AudioBuffer<float> copy (buffer);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    t.f.processHook (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            ASSERT_EQ (buffer.getSample (c, i), copy.getSample (c, i));
    EXPECT_EQ (midi.getNumEvents(), 1);

    t.f.prepareToPlay (48000.5, 256);
    EXPECT_EQ (t.f.generator.getSampleRate(), 48000.0);
    EXPECT_EQ (t.f.getTotalNumInputChannels(), 2);
    EXPECT_EQ (t.f.getTotalNumOutputChannels(), 2);
}

// Edits through the follower's copies reach the generator on the message thread.
TEST (EnvFollowerProcessor, EditsThroughItsCopiesReachTheEnvelope)
{
    Follower t;
    t.param (EnvFollowerProcessor::attackIndex).setRealValue (250.0f);
    t.param (EnvFollowerProcessor::sustainIndex).setRealValue (30.0f);
    t.param (EnvFollowerProcessor::releaseSlopeIndex).setRealValue (100.0f);
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] {
        return std::abs (t.f.generator.getAttackTime() - 250.0) < 1e-3 && std::abs (t.f.generator.getSustainLevel() - 0.3) < 1e-6;
    }));

    // The release curve bends: halfway down a 50 ms release, 1 - (2c - c^2) at c = 0.5.
    t.f.generator.startAttack();
    t.f.generator.release();
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return std::abs (t.f.generator.getStageValue (25.0f) - 0.25f) < 1e-5f; }));
}

// Run by the frame's block pipeline as the product runs it.
TEST (EnvFollowerProcessor, RunsInsideTheBlockPipeline)
{
    Follower t;
    t.configure (100.0f, 200.0f, 50.0f, 300.0f);
    plovix::test::FakePlayHead playHead;
    t.f.setPlayHead (&playHead);
    t.f.getEnabledParam().setRealValue (1.0f);

    auto buffer = sineBlock (1.0f, 2);
    juce::MidiBuffer midi;
    t.f.processBlock (buffer, midi);
    EXPECT_NEAR (t.f.envelopeLeft, 0.1f, 1e-5f);
    t.f.processBlock (buffer, midi);
    EXPECT_NEAR (t.f.envelopeLeft, 0.2f, 1e-5f);
    t.f.setPlayHead (nullptr);
}

// The block step allocates nothing, also while the message thread keeps reshaping the curves and
// every release searches a freshly reshaped release curve.
TEST (EnvFollowerProcessor, BlockStepAllocatesNothing)
{
    if (! plovix::test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    Follower t;
    t.configure (10.0f, 20.0f, 50.0f, 30.0f);
    auto loud = sineBlock (1.0f, 2), quiet = sineBlock (0.0f, 2), mono = sineBlock (0.5f, 1);
    juce::MidiBuffer midi;

    std::atomic<bool> done { false };
    std::size_t allocations = 0;
    std::thread audio ([&]
    {
        const plovix::test::AllocationCounter counter;
        for (int i = 0; i < 3000; ++i)
            t.f.processHook (i % 12 < 5 ? loud : (i % 12 == 11 ? mono : quiet), midi);
        allocations = counter.count();
        done = true;
    });

    juce::Random random (3);
    while (! done.load())
    {
        for (int index : { 2, 3, 5, 6, 7 })
            t.param (index).setNormalisedValue (random.nextFloat() * 0.1f, true, 0.0);
        EXPECT_TRUE (plovix::test::deliverPostedMessages());
    }
    audio.join();
    EXPECT_EQ (allocations, 0u);
}

// The follower's settings are its parameters: a saved state brings them back, and the envelope
// follows them.
TEST (EnvFollowerProcessor, StateBringsBackTheSettings)
{
    Follower source;
    source.setThreshold (-20.0f);
    source.configure (250.0f, 120.0f, 30.0f, 700.0f);
    source.param (EnvFollowerProcessor::modeIndex).setRealValue (1.0f);
    source.param (EnvFollowerProcessor::attackSlopeIndex).setRealValue (40.0f);

    juce::ValueTree parent ("Plovix");
    source.f.saveStateInto (parent);

    Follower target;
    target.f.loadStateFrom (parent);
    ASSERT_TRUE (plovix::test::waitUntilIdle (target.f));

    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (target.param (i).getRealValue(), source.param (i).getRealValue(), 1e-3f) << target.param (i).getName (100);

    auto& g = target.f.generator;
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] {
        return std::abs (g.getAttackTime() - 250.0) < 1e-2 && std::abs (g.getDecayTime() - 120.0) < 1e-2
               && std::abs (g.getReleaseTime() - 700.0) < 1e-2 && std::abs (g.getSustainLevel() - 0.3) < 1e-5;
    }));
}
