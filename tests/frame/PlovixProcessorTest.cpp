#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <map>

#include "editor/AP_Editor.h"
#include "frame/FrameTestProcessor.h"
#include "frame/MySharedData.h"
#include "frame/PlovixProcessor.h"
#include "parameters/ParameterAutomator.h"
#include "parameters/ParameterNotifier.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <cmath>
#include <map>
#include <thread>

namespace
{
using P = PlovixProcessor;

// A product as a host drives it: prepared, with a transport, its settings load finished.
struct Product
{
    explicit Product (double rate = 48000.0, int block = 480)
        : sampleRate (rate), blockSize (block)
    {
        p.setPlayConfigDetails (2, 2, rate, block);
        p.prepareToPlay (rate, block);
        p.setPlayHead (&playHead);
        settle();
    }

    ~Product() { p.releaseResources(); }

    // Until the product and its sections have nothing left to do and the sections have taken
    // the parameters' values (host notifications and change messages reach them on the message
    // thread).
    void settle()
    {
        for (InternalPlugin* processor : { (InternalPlugin*) &p, (InternalPlugin*) &p.envFollower, (InternalPlugin*) &p.autoFilter })
            EXPECT_TRUE (plovix::test::waitUntilIdle (*processor));
        deliver();
        EXPECT_TRUE (plovix::test::pumpMessagesUntil ([this] { return generatorFollowsParameters(); }));
    }

    // Delivers, now, what parameter changes made so far ask of the message thread.
    void deliver()
    {
        ParameterNotifier::deliverNow();
        EXPECT_TRUE (plovix::test::deliverPostedMessages());
    }

    bool generatorFollowsParameters()
    {
        auto& g = p.envFollower.generator;
        const auto same = [] (double a, double b) { return std::abs (a - b) < 1.0e-9; };
        const auto time = [] (MidiParam& q) { return juce::jlimit (ADSR_Generator::minTimeMs, ADSR_Generator::maxTimeMs, (double) q.getRealValue()); };
        return g.isTriggerMode() == (param (P::modeIndex).getRealValue() != 0.0f)
               && same (g.getAttackTime(), time (g.attackParam)) && same (g.getDecayTime(), time (g.decayParam))
               && same (g.getReleaseTime(), time (g.releaseParam))
               && same (g.getSustainLevel(), ADSR_Generator::sustainLevelFor (g.sustainParam.getRealValue(), g.sustainParam.getUnits()));
    }

    MidiParam& param (int index) { return *p.getParam (index); }

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        p.processBlock (buffer, midi);
        playHead.advance (buffer.getNumSamples(), sampleRate);
    }

    // One block on a thread of its own, as a host's audio thread: the heap allocations it made.
    std::size_t processCountingAllocations (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        std::size_t allocations = 0;
        std::thread ([&] {
            const plovix::test::AllocationCounter counter;
            process (buffer, midi);
            allocations = counter.count();
        }).join();
        return allocations;
    }

    // One block of a stereo sine (amplitude a, 1 kHz) or of silence.
    void processTone (float amplitude, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        fillTone (buffer, amplitude);
        process (buffer, midi);
    }

    void fillTone (juce::AudioBuffer<float>& buffer, float amplitude)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto s = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) (position + i) / sampleRate);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }
        position += buffer.getNumSamples();
    }

    double sampleRate;
    int blockSize;
    juce::int64 position = 0;
    plovix::test::FakePlayHead playHead;
    PlovixProcessor p;
};

float storeValue (MidiParam& param) { return param.getValueObject()->getValue(); }

// The cutoff scale of "Freq", 20 Hz … 20 kHz on the mel scale.
double melToShare (double hz) { return 2595.0 * std::log10 (hz / 700.0 + 1.0) / 3816.9136; }
double shareToHz (double x) { return (std::pow (10.0, (x * 3785.165 + 31.748415) / 2595.0) - 1.0) * 700.0; }
} // namespace

TEST (PlovixProcessor, TwentyHostParametersInOrderWithTheirIdentifiersAndNames)
{
    struct Row { const char* name; const char* identifier; };
    const Row rows[] = {
        { "Mix", "Mix" },           { "Track Mode", "Mode" },     { "Threshold", "Threshold" },
        { "Attack", "Attack" },     { "Decay", "Decay" },         { "Sustain", "Sustain" },
        { "Release", "Release" },   { "Attack Slope", "AttackSlope" }, { "Release Slope", "ReleaseSlope" },
        { "Mix Mod", "MixMod" },    { "Freq Mod", "FreqMod" },    { "Res Mod", "ResMod" },
        { "LFO F Mod", "LFOFMod" }, { "LFO Amp Mod", "LFOAmpMod" }, { "Freq", "Base" },
        { "Res", "Res" },           { "LFO Freq", "Freq" },       { "LFO %", "Amp" },
        { "Warp", "Skew" },         { "Phase", "Phase" },
    };

    PlovixProcessor p;
    ASSERT_EQ (p.getParameters().size(), 20);
    ASSERT_EQ (p.getNumParams(), 20);

    for (int i = 0; i < 20; ++i)
    {
        SCOPED_TRACE (i);
        auto* param = p.getParam (i);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (p.getParameters()[i], param);
        EXPECT_EQ (param->getName (100), rows[i].name);
        EXPECT_EQ (param->getIdentifier().toString(), rows[i].identifier);
    }

    // Shared value stores: the product's Mix, the filter's Mix and parameter 0 are one value.
    EXPECT_EQ (p.getParam (P::mixIndex)->getValueObject(), p.getMixParam().getValueObject());
    EXPECT_EQ (p.getParam (P::mixIndex)->getValueObject(), p.autoFilter.getParam (1)->getValueObject());
    EXPECT_EQ (p.getParam (P::freqIndex)->getValueObject(), p.autoFilter.getParam (2)->getValueObject());
    EXPECT_EQ (p.getParam (P::thresholdIndex)->getValueObject(), p.envFollower.getParam (1)->getValueObject());
    EXPECT_EQ (p.getParam (P::mixIndex)->getValue(), 1.0f);
}

TEST (PlovixProcessor, DepthParametersStartAsTheyShould)
{
    struct Row { int index; float value; };
    const Row rows[] = { { P::mixModIndex, 50.0f }, { P::freqModIndex, 50.0f }, { P::resModIndex, 0.0f },
                         { P::lfoFreqModIndex, 0.0f }, { P::lfoAmpModIndex, 0.0f } };

    PlovixProcessor p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.index);
        auto& depth = *p.getParam (row.index);
        EXPECT_NEAR (depth.getRealValue(), row.value, 1.0e-4);
        EXPECT_EQ (depth.getFullRange().start, -100.0f);
        EXPECT_EQ (depth.getFullRange().end, 100.0f);
        EXPECT_EQ (depth.getUnits(), "%");
        EXPECT_NEAR (depth.getValueObject()->getDefault(), 0.5f, 1.0e-6);
    }
}

TEST (PlovixProcessor, IdentityAndMainProcessor)
{
    PlovixProcessor p;
    EXPECT_EQ (p.getName(), "Plovix");
    juce::PluginDescription d;
    p.fillInPluginDescription (d);
    EXPECT_EQ (d.uniqueId, 20);
    EXPECT_FALSE (p.isMainProcessor());
    EXPECT_EQ (p.getEnabledParam().getRealValue(), 0.0f);
    EXPECT_EQ (p.envFollower.getEnabledParam().getRealValue(), 1.0f);
    EXPECT_EQ (p.autoFilter.getEnabledParam().getRealValue(), 1.0f);

    // A product that is prepared drives itself even when no factory made it.
    p.setPlayConfigDetails (2, 2, 44100.0, 256);
    p.prepareToPlay (44100.0, 256);
    EXPECT_TRUE (p.isMainProcessor());
    EXPECT_EQ (p.getSharedData()->sampleRate, 44100.0);
    EXPECT_EQ (p.getSharedData()->blockSize, 256);
    EXPECT_EQ (p.envFollower.getSampleRate(), 44100.0);
    EXPECT_EQ (p.autoFilter.getSampleRate(), 44100.0);
    EXPECT_TRUE (plovix::test::waitUntilIdle (p));
    p.releaseResources();
}

TEST (PlovixProcessor, ModeRuleNamesTheModeAndSwitchesDecayAndSustain)
{
    struct Row { float mode; const char* name; bool trigger; };
    const Row rows[] = { { 1.0f, "Trigger Mode", true }, { 0.0f, "Track Mode", false }, { 1.0f, "Trigger Mode", true } };

    PlovixProcessor p;
    EXPECT_EQ (p.getParam (P::modeIndex)->getName (100), "Track Mode");
    EXPECT_FALSE (p.envFollower.generator.isTriggerMode());
    EXPECT_FALSE (p.getParam (P::decayIndex)->isEnabled());

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        p.getParam (P::modeIndex)->setNormalisedValue (row.mode, true, 0.0);
        EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return p.envFollower.generator.isTriggerMode() == row.trigger; }));
        EXPECT_EQ (p.getParam (P::modeIndex)->getName (100), row.name);
        EXPECT_EQ (p.getParam (P::decayIndex)->isEnabled(), row.trigger);
        EXPECT_EQ (p.getParam (P::sustainIndex)->isEnabled(), row.trigger);
        EXPECT_TRUE (p.getParam (P::attackIndex)->isEnabled());
    }
}

TEST (PlovixProcessor, CutoffModulationFromEnvelopeAndDepth)
{
    struct Row { float envelope, depth, expected; };
    const Row rows[] = { { 1.0f, 50.0f, 1.0f }, { 1.9e-5f, 50.0f, 0.0f }, { 2.1e-5f, 50.0f, 2.1e-5f },
                         { 1.0f, -100.0f, -2.0f }, { 0.5f, 100.0f, 1.0f }, { 0.3f, 0.0f, 0.0f } };
    for (const auto& row : rows)
        EXPECT_NEAR (P::cutoffModulation (row.envelope, row.depth), row.expected, 1.0e-7)
            << row.envelope << " " << row.depth;
}

TEST (PlovixProcessor, NewProcessorPassesItsInputDryUntilEnabled)
{
    Product t;
    juce::AudioBuffer<float> buffer (2, t.blockSize), input;

    // The channel strip fades in over its first 10 ms; after that each channel is the input
    // times the strip's gain for it.
    for (int block = 0; block < 6; ++block)
    {
        t.fillTone (buffer, 0.5f);
        input.makeCopyOf (buffer);
        juce::MidiBuffer midi;
        t.process (buffer, midi);
        if (block < 2)
            continue;
        const float gains[] = { t.p.getChannelStrip().leftGain.current, t.p.getChannelStrip().rightGain.current };
        ASSERT_GT (gains[0], 0.5f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < t.blockSize; ++i)
                ASSERT_NEAR (buffer.getSample (c, i), gains[c] * input.getSample (c, i), 1.0e-6) << block << " " << i;
    }

    // Switched on, the low pass (at its initial 8 kHz) is heard: the output is no longer the input.
    t.p.getEnabledParam().setRealValue (1.0f);
    t.param (P::freqIndex).setRealValue (300.0f);
    t.settle();
    float largest = 0.0f;
    for (int block = 0; block < 4; ++block)
    {
        t.fillTone (buffer, 0.5f);
        input.makeCopyOf (buffer);
        juce::MidiBuffer midi;
        t.process (buffer, midi);
        for (int i = 0; i < t.blockSize; ++i)
            largest = juce::jmax (largest, std::abs (buffer.getSample (0, i) - input.getSample (0, i)));
    }
    EXPECT_GT (largest, 0.1f);
}

TEST (PlovixProcessor, MixModMovesMixByTheEnvelopeWithinItsRange)
{
    struct Row { float mixPercent, depthPercent, expected; };
    const Row rows[] = { { 40.0f, 50.0f, 90.0f }, { 70.0f, 50.0f, 100.0f }, { 70.0f, -50.0f, 20.0f }, { 30.0f, -50.0f, 0.0f } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.expected);
        Product t;
        // Track mode, sustain at full: the envelope is 1.0 from the first loud block on.
        t.param (P::sustainIndex).setRealValue (100.0f);
        t.param (P::mixIndex).setRealValue (row.mixPercent);
        t.param (P::mixModIndex).setRealValue (row.depthPercent);
        t.settle();

        for (int block = 0; block < 3; ++block)
            t.processTone (0.5f);

        EXPECT_FLOAT_EQ (t.p.getLastEnvelope(), 1.0f);
        EXPECT_NEAR (storeValue (t.param (P::mixIndex)), row.expected, 1.0e-3);
        // The host still sees the unmodulated Mix.
        EXPECT_NEAR (t.param (P::mixIndex).getValue(), row.mixPercent / 100.0f, 1.0e-4);
        // "Freq Mod" at +50 % with an envelope of 1.0 moves the cutoff by 1.0.
        EXPECT_FLOAT_EQ (t.p.autoFilter.externalModulation, 1.0f);
    }
}

TEST (PlovixProcessor, ModulationFollowsADroppingEnvelopeOverItsRamp)
{
    for (const int blockSize : { 128, 480, 1200 })
    {
        SCOPED_TRACE (blockSize);
        Product t (48000.0, blockSize);
        t.param (P::sustainIndex).setRealValue (100.0f);
        t.param (P::releaseIndex).setRealValue (1.0f);
        t.param (P::mixIndex).setRealValue (40.0f);
        t.settle();

        for (int block = 0; block < 3; ++block)
            t.processTone (0.5f);
        ASSERT_NEAR (storeValue (t.param (P::mixIndex)), 90.0f, 1.0e-3);

        // Silence releases the 1 ms envelope within the block; the +50 offset then ramps to 0
        // over 50 ms (2400 samples), of which this block covers one block.
        t.processTone (0.0f);
        ASSERT_EQ (t.p.getLastEnvelope(), 0.0f);
        EXPECT_NEAR (storeValue (t.param (P::mixIndex)), 40.0f + 50.0f * (1.0f - (float) blockSize / 2400.0f), 1.0e-2);
    }
}

TEST (PlovixProcessor, AutomatorsOfTheProductsParametersAdvanceOneBlockPerBlock)
{
    Product t;
    auto& automator = *t.param (P::resModIndex).getOrCreateAutomator();
    automator.getRateStore()->setBeatQuantisation (0);
    automator.getRateStore()->setValue (1.0f);
    automator.setEnabled (true);
    ASSERT_EQ (automator.getRateStore()->getUnitsText(), juce::String ("Hz"));

    t.processTone (0.1f);
    for (int block = 0; block < 3; ++block)
    {
        const auto before = automator.getOscillator().phase;
        t.processTone (0.1f);
        const auto step = std::remainder (automator.getOscillator().phase - before, juce::MathConstants<double>::twoPi);
        EXPECT_NEAR (step, juce::MathConstants<double>::twoPi * t.blockSize / t.sampleRate, 1.0e-5);
    }
}

// Res, Mix and the LFO's rate and amount are modulated by the envelope every block; an automator
// on one of them still moves it around its base, which the parameter's own control then sets.
TEST (PlovixProcessor, AnAutomatorMovesAParameterTheEnvelopeModulates)
{
    Product t;
    auto& res = t.param (P::resIndex);
    auto& automator = *res.getOrCreateAutomator();
    automator.getRateStore()->setBeatQuantisation (0);
    automator.getRateStore()->setValue (10.0f);
    automator.getDepthStore()->setValue (20.0f);
    automator.setEnabled (true);
    t.deliver();

    const auto& range = res.getValueObject()->getFullRange();
    const auto span = range.end - range.start;

    float lastMean = 0.0f;
    for (const float base : { 0.2f, 0.8f })
    {
        res.setNormalisedValue (base, true, 0.0);
        float low = range.end, high = range.start, sum = 0.0f;
        // Two cycles of the 10 Hz oscillator in 480-sample blocks at 48 kHz.
        for (int block = 0; block < 20; ++block)
        {
            t.processTone (0.1f);
            const auto v = storeValue (res);
            low = juce::jmin (low, v);
            high = juce::jmax (high, v);
            sum += v;
        }
        EXPECT_GT (high - low, 0.05f * span) << base;
        const auto mean = sum / 20.0f;
        if (base > 0.5f)
        {
            EXPECT_GT (mean, lastMean + 0.2f * span);
        }
        lastMean = mean;
    }
}

// The host's wrapper hands its writes over with a block, on the audio thread, and notifies the
// processor there: the mode rule's renaming and messages wait for the message thread.
TEST (PlovixProcessor, AHostWriteOfTheModeOnTheAudioThreadAllocatesNothingAndRenamesItLater)
{
    Product t;
    auto& mode = t.param (P::modeIndex);
    ASSERT_EQ (mode.getName (100), "Track Mode");

    std::size_t allocations = 0;
    std::thread ([&] {
        const plovix::test::AllocationCounter counter;
        mode.setValueNotifyingHost (1.0f);
        allocations = counter.count();
    }).join();
    if (plovix::test::AllocationCounter::isAvailable())
    {
        EXPECT_EQ (allocations, 0u);
    }
    EXPECT_TRUE (t.p.envFollower.generator.isTriggerMode());

    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return mode.getName (100) == "Trigger Mode"; }));
    EXPECT_TRUE (t.param (P::decayIndex).isEnabled());
}

// Hosts may delete the product on a thread of their own while the message thread delivers a
// change of Mode to it (the sanitised build checks that the two never touch Mode's listeners at
// once).
TEST (PlovixProcessor, DeletedOnAnotherThreadWhileAModeChangeIsDelivered)
{
    for (int round = 0; round < 4; ++round)
    {
        auto p = std::make_unique<PlovixProcessor>();
        p->getParam (P::modeIndex)->setRealValue (round % 2 == 0 ? 1.0f : 0.0f);
        ParameterNotifier::deliverNow();

        std::atomic<bool> deleted { false };
        std::thread deleting ([&] {
            p.reset();
            deleted = true;
        });
        EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return deleted.load(); }));
        deleting.join();
    }
}

// After a load, the host's values from before it are taken for stale copies only through its
// next few blocks: bypassed and empty blocks count, so a host edit long after a load made while
// the product is bypassed is followed.
TEST (PlovixProcessor, BypassedBlocksEndTheCheckForStaleHostValuesAfterALoad)
{
    juce::MemoryBlock saved;
    {
        Product other;
        other.param (P::mixIndex).setRealValue (70.0f);
        other.p.getStateInformation (saved);
    }

    Product t;
    auto& mix = t.param (P::mixIndex);
    std::thread ([&] { mix.setValue (0.3f); }).join();
    t.deliver();

    t.p.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return ! t.p.isLoadOrSaveBusy() && mix.getRealValue() == 70.0f; }));
    t.settle();
    const auto loadEnded = juce::Time::getMillisecondCounter();

    juce::AudioBuffer<float> buffer (2, t.blockSize);
    juce::MidiBuffer midi;
    for (juce::uint32 block = 0; block + 1 < MidiParam::echoCheckBlocks; ++block)
        t.p.processBlockBypassed (buffer, midi);
    juce::AudioBuffer<float> empty (2, 0);
    t.p.processBlock (empty, midi);
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return juce::Time::getMillisecondCounter() - loadEnded > MidiParam::echoCheckMs; }, 10000));

    EXPECT_FALSE (mix.isCheckingEchoesOfLoad());
    std::thread ([&] { mix.setValue (0.3f); }).join();
    EXPECT_NEAR (mix.getRealValue(), 30.0f, 1.0e-3f);
}

// Hosts may send a block longer than they prepared for. The product plays it as blocks of twice
// the prepared size, with nothing allocated on the audio thread: the output is that of a host
// sending those blocks.
TEST (PlovixProcessor, ABlockLongerThanPreparedPlaysAsPreparedBlocksAndAllocatesNothing)
{
    constexpr int prepared = 256, piece = 2 * prepared;
    Product longBlocks (48000.0, prepared), pieces (48000.0, prepared);
    for (auto* t : { &longBlocks, &pieces })
    {
        t->p.getEnabledParam().setRealValue (1.0f);
        t->param (P::freqIndex).setRealValue (400.0f);
        t->param (P::thresholdIndex).setRealValue (-30.0f);
        t->settle();
    }

    const bool counting = plovix::test::AllocationCounter::isAvailable();
    float loudest = 0.0f;
    for (const int blockSize : { 8192, 1500, piece + 1, 20000 })
    {
        SCOPED_TRACE (blockSize);
        juce::AudioBuffer<float> input (2, blockSize);
        longBlocks.fillTone (input, 0.5f);
        for (int i = 0; i < blockSize; ++i)
            if ((longBlocks.position - blockSize + i) % 6000 > 3000)
                input.applyGain (i, 1, 0.01f);

        juce::AudioBuffer<float> whole (input);
        juce::MidiBuffer midi;
        const auto allocations = longBlocks.processCountingAllocations (whole, midi);
        if (counting)
        {
            EXPECT_EQ (allocations, 0u);
        }

        juce::AudioBuffer<float> inPieces (input);
        for (int start = 0; start < blockSize; start += piece)
        {
            juce::AudioBuffer<float> one (inPieces.getArrayOfWritePointers(), 2, start, juce::jmin (piece, blockSize - start));
            pieces.process (one, midi);
        }

        float largest = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                largest = juce::jmax (largest, std::abs (whole.getSample (c, i) - inPieces.getSample (c, i)));
        EXPECT_LT (largest, 1.0e-6f);
        loudest = juce::jmax (loudest, whole.getMagnitude (0, blockSize));
    }
    EXPECT_GT (loudest, 0.05f);
}

// A host that prepares for no block, or for a negative one, still gets every block it sends
// played, at once and without allocating.
TEST (PlovixProcessor, APrepareForNoBlockStillPlaysBlocks)
{
    for (const int prepared : { 0, -64 })
    {
        SCOPED_TRACE (prepared);
        Product t (48000.0, prepared);
        t.p.getEnabledParam().setRealValue (1.0f);
        t.settle();
        for (const int blockSize : { 256, 3000 })
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            t.fillTone (buffer, 0.5f);
            juce::MidiBuffer midi;
            const auto allocations = t.processCountingAllocations (buffer, midi);
            if (plovix::test::AllocationCounter::isAvailable())
            {
                EXPECT_EQ (allocations, 0u) << blockSize;
            }
            EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, blockSize)));
        }
    }
}

// A host resets the product when its playback stops: what the filter still rings with is gone
// by the next block.
TEST (PlovixProcessor, AResetStopsTheFilterRinging)
{
    Product t;
    t.p.getEnabledParam().setRealValue (1.0f);
    t.param (P::mixModIndex).setRealValue (0.0f);
    t.param (P::freqIndex).setRealValue (400.0f);
    t.param (P::resIndex).setRealValue (t.param (P::resIndex).getFullRange().end);
    t.settle();

    const auto silentBlockPeak = [&] {
        juce::AudioBuffer<float> buffer (2, t.blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        t.process (buffer, midi);
        return buffer.getMagnitude (0, t.blockSize);
    };

    for (const bool reset : { false, true })
    {
        SCOPED_TRACE (reset);
        for (int block = 0; block < 4; ++block)
            t.processTone (0.5f);
        if (reset)
            t.p.reset();
        const auto peak = silentBlockPeak();
        if (reset)
        {
            EXPECT_LT (peak, 1.0e-6f);
        }
        else
        {
            EXPECT_GT (peak, 1.0e-3f); // rings without one
        }
    }
}

TEST (PlovixProcessor, ABlocksMidiIsHandledOnce)
{
    Product t;
    auto& mode = t.param (P::modeIndex);
    // The panel's Mode is a toggle, as the follower's own: a repeated pass would show at once,
    // twice per block it would cancel itself.
    ASSERT_EQ (mode.getMidiApplyMode(), midiApplyToggle);
    mode.addMapping (MidiMapEntry (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));

    const auto& history = t.p.getSharedData()->recentMidiMessages;
    ASSERT_EQ (RecentMidiHistory::capacity, 20);

    // Each note flips the learnt toggle exactly once, and the history records it once.
    for (const float expected : { 1.0f, 0.0f, 1.0f })
    {
        const int indexBefore = history.getNextIndex();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        t.processTone (0.1f, midi);
        EXPECT_EQ (mode.getRealValue(), expected);
        EXPECT_EQ (history.getNextIndex(), (indexBefore + 1) % 20);
    }
}

TEST (PlovixProcessor, LearntNoteSwitchesEnabled)
{
    Product t;
    t.p.getEnabledParam().addMapping (MidiMapEntry (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100)));

    for (const float expected : { 1.0f, 0.0f })
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 3);
        t.processTone (0.1f, midi);
        EXPECT_EQ (t.p.getEnabledParam().getRealValue(), expected);
    }

    // The sections are not the host's: their switches ignore the note.
    EXPECT_EQ (t.p.envFollower.getEnabledParam().getRealValue(), 1.0f);
    EXPECT_EQ (t.p.autoFilter.getEnabledParam().getRealValue(), 1.0f);
}

TEST (PlovixProcessor, ASectionsOwnLearntControllerMovesItsParameterInsideTheProduct)
{
    Product t;
    auto& res = *t.p.autoFilter.getParam (AutoFilterProcessor::resParam);
    res.addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 21, 0)));

    for (const int value : { 127, 0 })
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, value), 5);
        t.processTone (0.1f, midi);
        EXPECT_FLOAT_EQ (res.getNormalisedValue(), value / 127.0f);
        EXPECT_FLOAT_EQ (t.param (P::resIndex).getNormalisedValue(), value / 127.0f) << "the product's Res is the same value";
    }
}

// A burst through the product, checked block by block against the envelope and cutoff that the
// generator's and filter's formulas give: linear segments (all slopes 0 %), 10 ms blocks.
TEST (PlovixProcessor, BurstFollowsTheEnvelopeAndCutoffFormulas)
{
    Product t (48000.0, 480);
    t.p.getEnabledParam().setRealValue (1.0f);
    t.param (P::modeIndex).setRealValue (1.0f);
    t.param (P::thresholdIndex).setRealValue (-30.0f);
    t.param (P::attackIndex).setRealValue (100.0f);
    t.param (P::decayIndex).setRealValue (200.0f);
    t.param (P::sustainIndex).setRealValue (50.0f);
    t.param (P::releaseIndex).setRealValue (300.0f);
    t.param (P::attackSlopeIndex).setRealValue (0.0f);
    t.param (P::releaseSlopeIndex).setRealValue (0.0f);
    t.param (P::freqIndex).setRealValue (1000.0f);
    t.param (P::freqModIndex).setRealValue (50.0f);
    t.param (P::lfoAmountIndex).setRealValue (0.0f);
    t.settle();

    const double attack = 100.0, decay = 200.0, sustain = 0.5, release = 300.0, step = 10.0;
    const double baseShare = melToShare (t.param (P::freqIndex).getRealValue());

    // The generator as its formulas describe it.
    int stage = 0; // 0 idle, 1 attack, 2 decay, 3 sustain, 4 release
    double time = 0.0, out = 0.0, lastCutoff = 0.0;
    const auto startOrRelease = [&] (bool loud) {
        const bool running = ! (out <= 0.0 && stage != 1) && stage != 0;
        if (loud && ! (running && stage != 4))
        {
            stage = 1; time = 0.0; out = 0.0;
        }
        else if (! loud && running && stage != 4)
        {
            stage = 4;
            time = release;
            for (int i = 0; i <= 100; ++i)
                if (out > 1.0 - (double) i / 100.0)
                {
                    time = (double) i / 100.0 * release;
                    break;
                }
        }
        if (out <= 0.0 && stage != 1)
            stage = 0;
    };
    const auto advance = [&] {
        time += step;
        if (stage == 1 && time >= attack) { stage = 2; time -= attack; }
        if (stage == 2 && time >= decay && out - sustain <= 0.001) { stage = 3; time = 0.0; out = sustain; }
        if (stage == 4 && time >= release) { stage = 0; time = 0.0; out = 0.0; }
        switch (stage)
        {
            case 1: out = juce::jmin (1.0, time / attack); break;
            case 2: out = 1.0 - (1.0 - sustain) * juce::jmin (1.0, time / decay); break;
            case 3: out = sustain; break;
            case 4: out = 1.0 - juce::jmin (1.0, time / release); break;
            default: out = 0.0; break;
        }
    };

    juce::Array<float> envelopes;
    for (int block = 0; block < 90; ++block)
    {
        const bool loud = block >= 5 && block < 45;
        t.processTone (loud ? 0.5f : 0.0f);

        startOrRelease (loud);
        advance();

        // Cutoff: the normalised "Freq" plus half of the external modulation 2 × e × 0.5.
        const double u = juce::jlimit (0.0, 1.0, baseShare + 0.5 * (2.0 * out * 0.5));
        const double cutoff = shareToHz (u);
        if (std::abs (lastCutoff - cutoff) > 0.01)
            lastCutoff = cutoff;

        SCOPED_TRACE (block);
        ASSERT_NEAR (t.p.getLastEnvelope(), out, 1.0e-5);
        ASSERT_NEAR (t.p.autoFilter.getLastCutoff(), lastCutoff, lastCutoff * 1.0e-4);
        envelopes.add (t.p.getLastEnvelope());
    }

    // The burst went through every stage.
    EXPECT_FLOAT_EQ (envelopes[14], 1.0f);
    EXPECT_FLOAT_EQ (envelopes[40], 0.5f);
    EXPECT_EQ (envelopes[89], 0.0f);
}

TEST (PlovixProcessor, StateKeepsTheSectionsAndNeverTheProductsEnabled)
{
    juce::MemoryBlock saved;
    {
        Product t;
        t.p.getEnabledParam().setRealValue (1.0f);
        t.param (P::thresholdIndex).setRealValue (-20.0f);
        t.param (P::resIndex).setRealValue (1.5f);
        t.p.autoFilter.setFilterType (3);
        t.p.getStateInformation (saved);

        const auto tree = t.p.buildStateTree (true);
        EXPECT_TRUE (tree.getChildWithName (t.p.envFollower.getStateTypeName()).isValid());
        EXPECT_TRUE (tree.getChildWithName (t.p.autoFilter.getStateTypeName()).isValid());
    }

    Product t;
    t.p.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] {
        // Each section applies its own child on its own loading thread, some time after the product.
        return std::abs (t.param (P::thresholdIndex).getRealValue() + 20.0f) < 1.0e-3 && t.p.autoFilter.getFilterType() == 3
               && ! t.p.isLoadOrSaveBusy()
               && ! t.p.envFollower.isLoadOrSaveBusy() && ! t.p.autoFilter.isLoadOrSaveBusy();
    }));
    EXPECT_NEAR (t.param (P::resIndex).getRealValue(), 1.5f, 1.0e-4);
    EXPECT_EQ (t.p.autoFilter.getFilterType(), 3);
    EXPECT_EQ (t.p.getEnabledParam().getRealValue(), 0.0f);
}

// The auto-filter's own copies of Mix, Res and the LFO's rate and amount share their stores with
// the product's, which the envelope modulates and an automator swings: a state saved while they
// do keeps the values the user set in every copy, as the section's child is applied after the
// product's.
TEST (PlovixProcessor, StateSavedWhileTheEnvelopeModulatesKeepsTheUnmodulatedValues)
{
    struct Row { int target, depth; float value; };
    const Row modulatedRows[] = { { P::resIndex, P::resModIndex, 0.3f },
                                  { P::lfoFreqIndex, P::lfoFreqModIndex, 2.0f },
                                  { P::lfoAmountIndex, P::lfoAmpModIndex, 30.0f } };
    std::map<int, float> set;
    juce::MemoryBlock saved;
    {
        Product t;
        // Track mode, sustain at full: the envelope is 1.0 from the first loud block on.
        t.param (P::sustainIndex).setRealValue (100.0f);
        for (const auto& row : modulatedRows)
        {
            t.param (row.target).setRealValue (row.value);
            t.param (row.depth).setRealValue (50.0f);
        }
        // Mix swings with an automator instead.
        t.param (P::mixIndex).setRealValue (40.0f);
        auto& automator = *t.param (P::mixIndex).getOrCreateAutomator();
        automator.getRateStore()->setBeatQuantisation (0);
        automator.getRateStore()->setValue (10.0f);
        automator.getDepthStore()->setValue (50.0f);
        automator.setEnabled (true);
        t.settle();
        for (const int index : { (int) P::mixIndex, (int) P::resIndex, (int) P::lfoFreqIndex, (int) P::lfoAmountIndex })
            set[index] = t.param (index).getRealValue();

        for (int block = 0; block < 3; ++block)
            t.processTone (0.5f);
        for (const int index : { (int) P::mixIndex, (int) P::resIndex, (int) P::lfoFreqIndex, (int) P::lfoAmountIndex })
            ASSERT_GT (std::abs (storeValue (t.param (index)) - set[index]), 1.0e-3f) << index;

        // A mark of the section's own child having been applied.
        t.p.autoFilter.setFilterType (3);
        t.p.getStateInformation (saved);
    }

    Product t;
    t.p.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] {
        return t.p.autoFilter.getFilterType() == 3 && ! t.p.isLoadOrSaveBusy() && ! t.p.envFollower.isLoadOrSaveBusy()
               && ! t.p.autoFilter.isLoadOrSaveBusy() && ! t.p.autoFilter.lfo.isLoadOrSaveBusy();
    }));
    // Before any block: what the stores hold is what the last child applied.
    for (const auto& [index, value] : set)
        EXPECT_NEAR (storeValue (t.param (index)), value, 1.0e-3f * std::max (1.0f, std::abs (value))) << index;
    EXPECT_TRUE (t.param (P::mixIndex).isAutomated());
    EXPECT_NEAR (t.param (P::mixIndex).getUnmodulatedRealValue(), 40.0f, 1.0e-3f);
}

// The sections' own copies of the modulated parameters write the shared stores directly (a
// section's part of a restored state lands there, on its own thread, after the product's): what
// such a write sets is the value the modulation then moves around, not one the next block undoes.
TEST (PlovixProcessor, AValueWrittenThroughASectionsOwnCopyOfAModulatedParameterIsKept)
{
    Product t;
    t.param (P::sustainIndex).setRealValue (100.0f);
    struct Row { int target, depth; MidiParam* own; float value; };
    const Row rows[] = { { P::mixIndex, P::mixModIndex, t.p.autoFilter.getParam (AutoFilterProcessor::mixParam), 30.0f },
                         { P::resIndex, P::resModIndex, t.p.autoFilter.getParam (AutoFilterProcessor::resParam), 0.5f },
                         { P::lfoFreqIndex, P::lfoFreqModIndex, t.p.autoFilter.lfo.getParam (WaveGenProcessor::freqIndex), 4.0f },
                         { P::lfoAmountIndex, P::lfoAmpModIndex, t.p.autoFilter.lfo.getParam (WaveGenProcessor::ampIndex), 30.0f } };

    for (const float depth : { 0.0f, 50.0f })
    {
        for (const auto& row : rows)
        {
            ASSERT_NE (row.own, nullptr);
            ASSERT_EQ (row.own->getValueObject(), t.param (row.target).getValueObject());
            t.param (row.depth).setRealValue (depth);
        }
        t.settle();
        for (int block = 0; block < 5; ++block)
            t.processTone (0.5f);

        for (const auto& row : rows)
        {
            auto& target = t.param (row.target);
            ASSERT_TRUE (target.isModulated()) << row.target;
            const auto value = row.value + (depth > 0.0f ? 1.0f : 0.0f);
            row.own->setRealValue (value);
            const auto tolerance = 1.0e-3f * std::max (1.0f, value);
            // A save before the next block keeps it too.
            EXPECT_NEAR (target.getUnmodulatedRealValue(), value, tolerance) << row.target << " at " << depth;
            for (int block = 0; block < 3; ++block)
                t.processTone (0.5f);

            EXPECT_NEAR (target.getUnmodulatedRealValue(), value, tolerance) << row.target << " at " << depth;
            const auto& full = target.getValueObject()->getFullRange();
            EXPECT_NEAR (target.getValue(), full.convertTo0to1 (value), 1.0e-4f) << row.target << " at " << depth;
            if (depth == 0.0f)
                EXPECT_NEAR (storeValue (target), value, tolerance) << row.target;
            else
                EXPECT_GT (std::abs (storeValue (target) - value), tolerance) << row.target;
        }
    }
}

// A block can run between the product's save of its parameters, which lets go of their
// modulation, and the sections' saves: the LFO's child must still keep the values the user set.
TEST (PlovixProcessor, ABlockBetweenTheProductsSaveAndTheSectionsLeavesTheLfoChildUnmodulated)
{
    Product t;
    t.param (P::sustainIndex).setRealValue (100.0f);
    t.param (P::lfoFreqIndex).setRealValue (2.0f);
    t.param (P::lfoFreqModIndex).setRealValue (50.0f);
    t.param (P::lfoAmountIndex).setRealValue (30.0f);
    t.param (P::lfoAmpModIndex).setRealValue (50.0f);
    t.settle();
    for (int block = 0; block < 3; ++block)
        t.processTone (0.5f);

    juce::ValueTree productChild ("Plovix");
    for (const int index : { (int) P::lfoFreqIndex, (int) P::lfoAmountIndex })
        t.param (index).saveState (productChild);
    t.processTone (0.5f);
    ASSERT_GT (std::abs (storeValue (t.param (P::lfoFreqIndex)) - 2.0f), 1.0e-3f);

    juce::ValueTree tree ("Plovix");
    t.p.beforeSaveHook (tree);
    const auto lfoTree = tree.getChildWithName (t.p.autoFilter.getStateTypeName()).getChildWithName (t.p.autoFilter.lfo.getStateTypeName());
    ASSERT_TRUE (lfoTree.isValid());
    int checked = 0;
    for (const auto& [index, value] : { std::pair { (int) P::lfoFreqIndex, 2.0f }, std::pair { (int) P::lfoAmountIndex, 30.0f } })
        for (int i = 0; i < t.p.autoFilter.lfo.getNumParams(); ++i)
            if (auto* own = t.p.autoFilter.lfo.getParam (i); own != nullptr && own->getValueObject() == t.param (index).getValueObject())
            {
                const auto node = lfoTree.getChildWithName (own->getStateNodeType());
                EXPECT_NEAR ((float) (double) node.getProperty ("value"), value, 1.0e-3f * value) << index;
                ++checked;
            }
    EXPECT_EQ (checked, 2);
}

// A load enables every parameter it sets; in Track mode "Decay" and "Sustain" must be switched off
// again, the mode being unchanged.
TEST (PlovixProcessor, DecayAndSustainStaySwitchedOffInTrackModeAfterALoad)
{
    Product t;
    ASSERT_EQ (t.param (P::modeIndex).getRealValue(), 0.0f);
    ASSERT_FALSE (t.param (P::decayIndex).isEnabled());

    juce::ValueTree withSections ("Plovix");
    t.p.envFollower.saveStateInto (withSections);
    t.p.afterLoadHook (withSections);
    t.settle();
    for (const int index : { (int) P::decayIndex, (int) P::sustainIndex })
        EXPECT_FALSE (t.param (index).isEnabled()) << index;

    // And on in Trigger mode.
    t.param (P::modeIndex).setRealValue (1.0f);
    t.settle();
    for (const int index : { (int) P::decayIndex, (int) P::sustainIndex })
        EXPECT_TRUE (t.param (index).isEnabled()) << index;
}

TEST (PlovixProcessor, AfterLoadHookResetsThresholdAndDepthRanges)
{
    PlovixProcessor p;
    auto& threshold = *p.getParam (P::thresholdIndex);
    threshold.setRange (-60.0f, -10.0f);
    threshold.setRealValue (-15.0f);
    p.getParam (P::freqModIndex)->setRange (-10.0f, 10.0f);

    // A tree without the sections' children: only the product's own steps act.
    p.afterLoadHook (juce::ValueTree ("Plovix"));

    EXPECT_NEAR (threshold.getRealValue(), -40.0f, 1.0e-3);
    EXPECT_EQ (threshold.getCurrentRange().start, -100.0f);
    EXPECT_EQ (threshold.getCurrentRange().end, -6.0f);
    EXPECT_EQ (threshold.getUnits(), "dB");
    EXPECT_EQ (p.getParam (P::freqModIndex)->getCurrentRange().start, -100.0f);
    EXPECT_EQ (p.getParam (P::freqModIndex)->getCurrentRange().end, 100.0f);
    EXPECT_FLOAT_EQ (p.getParam (P::freqIndex)->getFullRange().skew, 0.2f);

    // With the sections' children, what the follower holds wins, however soon its thread runs.
    juce::ValueTree withSections ("Plovix");
    {
        PlovixProcessor source;
        source.getParam (P::thresholdIndex)->setRealValue (-20.0f);
        source.envFollower.saveStateInto (withSections);
    }
    p.afterLoadHook (withSections);
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] {
        return ! p.envFollower.isLoadOrSaveBusy() && std::abs (threshold.getRealValue() + 20.0f) < 1.0e-3f;
    }, 5000));
}

TEST (PlovixProcessor, EditorOpensAndClosesRepeatedly)
{
    Product t;
    ASSERT_TRUE (t.p.hasEditor());
    for (int i = 0; i < 4; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (t.p.createEditor());
        ASSERT_NE (dynamic_cast<AP_Editor*> (editor.get()), nullptr);
        EXPECT_EQ (editor->getWidth(), 508);
        EXPECT_EQ (editor->getHeight(), 354);
        EXPECT_TRUE (plovix::test::deliverPostedMessages());
        t.processTone (0.2f);
    }
}

// Any rate, any block size up to the prepared one, any parameter values: the output stays a
// finite signal within the sanitising limit and processBlock allocates nothing. The limit is the
// bound the frame guarantees: it silences a channel above 20 after the channel strip, whatever the
// filter does. (At its highest Q of 16 the low pass lifts a 0.25 burst to at most 3.8 in steady
// state, the sum of its impulse response's magnitudes times the strip's 0.708; coefficients that
// move while the filter rings can lift it further.) Parameter changes reach the sections at the
// same point of every run, so a failure repeats.
TEST (PlovixProcessor, SurvivesRatesBlockSizesAndParameterExtremes)
{
    const bool counting = plovix::test::AllocationCounter::isAvailable();
    juce::Random random (20);

    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        Product t (rate, 4096);
        t.p.getEnabledParam().setRealValue (1.0f);
        t.settle();

        for (const int blockSize : { 0, 1, 7, 64, 333, 512, 4096 })
        {
            SCOPED_TRACE (blockSize);
            juce::AudioBuffer<float> buffer (2, blockSize);

            for (int round = 0; round < 6; ++round)
            {
                // Host automation between blocks, with the extremes of "Res" and "Freq" often.
                for (int i = 0; i < P::numParams; ++i)
                {
                    auto v = random.nextFloat();
                    if (i == P::resIndex || i == P::freqIndex)
                        v = (float) random.nextInt (3) * 0.5f;
                    t.param (i).setValue (v);
                }
                t.deliver();

                for (int block = 0; block < 4; ++block)
                {
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto burst = ((i + block * blockSize) / 2000) % 2 == 0 ? 0.25f : 0.0f;
                        buffer.setSample (0, i, burst * (random.nextFloat() * 2.0f - 1.0f));
                        buffer.setSample (1, i, burst * (random.nextFloat() * 2.0f - 1.0f));
                    }
                    juce::MidiBuffer midi;
                    std::size_t allocations = 0;
                    {
                        const plovix::test::AllocationCounter counter;
                        t.p.processBlock (buffer, midi);
                        allocations = counter.count();
                    }
                    if (counting)
                    {
                        ASSERT_EQ (allocations, 0u) << "round " << round << " block " << block;
                    }

                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < blockSize; ++i)
                        {
                            const auto s = buffer.getSample (c, i);
                            ASSERT_TRUE (std::isfinite (s));
                            ASSERT_LE (std::abs (s), 20.0f);
                        }
                }
            }
        }
    }
}
