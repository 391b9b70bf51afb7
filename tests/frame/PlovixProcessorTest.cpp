#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <map>

#include "editor/AP_Editor.h"
#include "frame/FrameTestProcessor.h"
#include "frame/SharedProcessData.h"
#include "frame/PlovixProcessor.h"
#include "plugin/PlovixPlugin.h"
#include "parameters/ParameterAutomator.h"
#include "parameters/ParameterNotifier.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"
#include "support/TestServices.h"

#include <cmath>
#include <functional>
#include <map>
#include <set>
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

    // Until the settings read the product starts with has ended. What the parameters hold reaches
    // the sound with the next block by itself.
    void settle()
    {
        EXPECT_TRUE (plovix::test::waitUntilIdle (p));
    }

    // Delivers, now, what parameter changes made so far ask of the message thread (names, switches
    // and reports to the host; never the sound).
    void deliver()
    {
        ParameterNotifier::deliverNow();
        EXPECT_TRUE (plovix::test::deliverPostedMessages());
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
    PlovixPlugin p { plovix::test::sharedServices() };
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

    PlovixProcessor p { plovix::test::sharedServices() };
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

    // The built-in Mix the dry/wet stage reads and parameter 0 are one value; every other
    // parameter has a store of its own.
    EXPECT_EQ (p.getParam (P::mixIndex)->getValueObject(), p.getBuiltIns().getMix().getValueObject());
    for (int i = 0; i < 20; ++i)
        for (int j = i + 1; j < 20; ++j)
            EXPECT_NE (p.getParam (i)->getValueObject(), p.getParam (j)->getValueObject()) << i << " " << j;
    EXPECT_EQ (p.getParam (P::mixIndex)->getValue(), 1.0f);
}

// One processor the host sees, holding one parameter per host parameter and its own built-in
// ones (Enabled, Mix, Live and the channel strip's four): the sections are plain DSP.
TEST (PlovixProcessor, OneProcessorAndOneParameterPerHostParameter)
{
    static_assert (! std::is_base_of_v<juce::AudioProcessor, EnvFollowerProcessor>);
    static_assert (! std::is_base_of_v<juce::AudioProcessor, AutoFilterProcessor>);
    static_assert (! std::is_base_of_v<juce::AudioProcessor, WaveGenProcessor>);
    static_assert (! std::is_base_of_v<juce::AudioProcessor, FFTProcessor>);

    const auto before = MidiParam::getInstanceCount();
    {
        PlovixProcessor p { plovix::test::sharedServices() };
        EXPECT_EQ (MidiParam::getInstanceCount() - before, 20 + 3 + 4);
    }
    EXPECT_EQ (MidiParam::getInstanceCount(), before);
}

// Each row of the table as the host and the panels meet it: ranges, units, skews, defaults and
// starting values are those sessions were saved with.
TEST (PlovixProcessor, HostParametersStartWithTheirRanges)
{
    struct Row { int index; const char* units; float start, end, skew, defaultValue, value; };
    const Row rows[] = {
        { P::mixIndex, "%", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f },
        { P::modeIndex, "", 0.0f, 1.0f, 1.0f, 0.0f, 0.0f },
        { P::thresholdIndex, "dB", -100.0f, -6.0f, 1.5439286f, 0.0f, -40.0f },
        { P::attackIndex, "ms", 0.1f, 6000.0f, 0.3f, 0.05f, 0.1f },
        { P::decayIndex, "ms", 0.1f, 5000.0f, 0.3f, 0.1f, 0.2f },
        { P::sustainIndex, "%", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f },
        { P::releaseIndex, "ms", 1.0f, 5000.0f, 0.3f, 0.3f, 50.0f },
        { P::attackSlopeIndex, "%", -100.0f, 100.0f, 1.0f, 0.3f, 0.0f },
        { P::releaseSlopeIndex, "%", -100.0f, 100.0f, 1.0f, 0.7f, 0.0f },
        { P::freqIndex, "Hz", 20.0f, 20000.0f, 0.2f, 0.5f, 8000.1f },
        { P::resIndex, "", 0.1f, 2.0f, 1.0f, 0.5f, 1.0f },
        { P::lfoFreqIndex, "Hz", 0.1f, 10.0f, 0.5f, 0.5f, 1.0f },
        { P::lfoAmountIndex, "%", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f },
        { P::warpIndex, "%", -100.0f, 100.0f, 1.0f, 0.5f, 0.0f },
        { P::phaseIndex, "\xc2\xb0", -180.0f, 180.0f, 1.0f, 0.5f, 0.0f },
    };

    PlovixProcessor p { plovix::test::sharedServices() };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.index);
        auto& param = *p.getParam (row.index);
        EXPECT_EQ (param.getUnits(), juce::String (juce::CharPointer_UTF8 (row.units)));
        EXPECT_EQ (param.getFullRange().start, row.start);
        EXPECT_EQ (param.getFullRange().end, row.end);
        EXPECT_EQ (param.getCurrentRange().start, row.start);
        EXPECT_EQ (param.getCurrentRange().end, row.end);
        EXPECT_NEAR (param.getFullRange().skew, row.skew, 1.0e-6f);
        EXPECT_FLOAT_EQ (param.getValueObject()->getDefault(), row.defaultValue);
        EXPECT_NEAR (param.getRealValue(), row.value, 1.0e-4f * std::max (1.0f, std::abs (row.value)));
        EXPECT_EQ (param.persistence, ParamPersistence::everywhere);
    }

    // The cutoff converts on the mel scale; the LFO's rate can be tied to the tempo, with half a
    // measure in the middle of its control; Phase takes whole degrees.
    EXPECT_NEAR (p.getParam (P::freqIndex)->getFullRange().convertFrom0to1 (0.5f), shareToHz (0.5), 1.0e-2);
    auto shape = p.getParam (P::lfoFreqIndex)->getValueObject()->readShape();
    const auto& beats = shape->sets[ParameterValueObject::beatSet];
    EXPECT_TRUE (beats.available);
    EXPECT_NEAR (beats.fullRange.convertFrom0to1 (0.5f), 0.5f, 1.0e-3f);
    EXPECT_TRUE (p.getParam (P::phaseIndex)->getValueObject()->isIntegerRounding());
    EXPECT_EQ (p.getParam (P::modeIndex)->getMidiApplyMode(), MidiApplyMode::toggle);
    EXPECT_TRUE (p.getParam (P::modeIndex)->offStateTinted);
}

TEST (PlovixProcessor, DepthParametersStartAsTheyShould)
{
    struct Row { int index; float value; };
    const Row rows[] = { { P::mixModIndex, 50.0f }, { P::freqModIndex, 50.0f }, { P::resModIndex, 0.0f },
                         { P::lfoFreqModIndex, 0.0f }, { P::lfoAmpModIndex, 0.0f } };

    PlovixProcessor p { plovix::test::sharedServices() };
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
    PlovixProcessor p { plovix::test::sharedServices() };
    EXPECT_EQ (p.getName(), "Plovix");
    juce::PluginDescription d;
    p.fillInPluginDescription (d);
    EXPECT_EQ (d.uniqueId, 20);
    EXPECT_FALSE (p.isMainProcessor());
    EXPECT_EQ (p.getBuiltIns().getEnabled().getRealValue(), 0.0f);

    // A product that is prepared drives itself even when no factory made it.
    p.setPlayConfigDetails (2, 2, 44100.0, 256);
    p.prepareToPlay (44100.0, 256);
    EXPECT_TRUE (p.isMainProcessor());
    EXPECT_EQ (p.getTransport().sampleRate, 44100.0);
    EXPECT_EQ (p.getTransport().blockSize, 256);
    EXPECT_EQ (p.getEnvelopeView().getSampleRate(), 44100.0);
    EXPECT_EQ (p.getLfoSampleRate(), 44100.0);
    EXPECT_TRUE (plovix::test::waitUntilIdle (p));
    p.releaseResources();
}

TEST (PlovixProcessor, ModeRuleNamesTheModeAndSwitchesDecayAndSustain)
{
    struct Row { float mode; const char* name; bool trigger; };
    const Row rows[] = { { 1.0f, "Trigger Mode", true }, { 0.0f, "Track Mode", false }, { 1.0f, "Trigger Mode", true } };

    Product t;
    auto& p = t.p;
    EXPECT_EQ (p.getParam (P::modeIndex)->getName (100), "Track Mode");
    EXPECT_FALSE (p.getParam (P::decayIndex)->isEnabled());

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        p.getParam (P::modeIndex)->setNormalisedValue (row.mode, true, 0.0);
        // The envelope takes the mode in the next block; the name and the switches are the
        // message thread's.
        t.processTone (0.1f);
        EXPECT_EQ (p.getEnvelopeView().isTriggerMode(), row.trigger);
        EXPECT_TRUE (p.getLastFollowerControls().envelope.triggerMode == row.trigger);
        EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return p.getParam (P::modeIndex)->getName (100) == juce::String (row.name); }));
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
        const float gains[] = { t.p.getStripGain (0), t.p.getStripGain (1) };
        ASSERT_GT (gains[0], 0.5f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < t.blockSize; ++i)
                ASSERT_NEAR (buffer.getSample (c, i), gains[c] * input.getSample (c, i), 1.0e-6) << block << " " << i;
    }

    // Switched on, the low pass (at its initial 8 kHz) is heard: the output is no longer the input.
    t.p.getBuiltIns().getEnabled().setRealValue (1.0f);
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
        EXPECT_NEAR (t.p.getModulations().getModulatedRealValue (t.param (P::mixIndex)), row.expected, 1.0e-3);
        // The store and the host keep the unmodulated Mix.
        EXPECT_NEAR (storeValue (t.param (P::mixIndex)), row.mixPercent, 1.0e-3);
        EXPECT_NEAR (t.param (P::mixIndex).getValue(), row.mixPercent / 100.0f, 1.0e-4);
        // "Freq Mod" at +50 % with an envelope of 1.0 moves the cutoff by 1.0.
        EXPECT_FLOAT_EQ (t.p.getLastFilterControls().externalModulation, 1.0f);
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
        ASSERT_NEAR (t.p.getModulations().getModulatedRealValue (t.param (P::mixIndex)), 90.0f, 1.0e-3);

        // Silence releases the 1 ms envelope within the block; the +50 offset then ramps to 0
        // over 50 ms (2400 samples), of which this block covers one block.
        t.processTone (0.0f);
        ASSERT_EQ (t.p.getLastEnvelope(), 0.0f);
        EXPECT_NEAR (t.p.getModulations().getModulatedRealValue (t.param (P::mixIndex)), 40.0f + 50.0f * (1.0f - (float) blockSize / 2400.0f), 1.0e-2);
        EXPECT_NEAR (storeValue (t.param (P::mixIndex)), 40.0f, 1.0e-3);
    }
}

TEST (PlovixProcessor, AutomatorsOfTheProductsParametersAdvanceOneBlockPerBlock)
{
    Product t;
    auto& automator = *t.p.getAutomators().getOrCreate (t.param (P::resModIndex));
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
    auto& automator = *t.p.getAutomators().getOrCreate (res);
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
            // What the automator sets is what the filter plays.
            EXPECT_NEAR (t.p.getLastFilterControls().resonance, res.getValueObject()->getFullRange().convertTo0to1 (v), 1.0e-6f);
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
// processor there: the block plays the new mode, the renaming and messages wait for the message
// thread.
TEST (PlovixProcessorConcurrency, AHostWriteOfTheModeOnTheAudioThreadAllocatesNothingAndRenamesItLater)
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
    t.processTone (0.1f);
    EXPECT_TRUE (t.p.getEnvelopeView().isTriggerMode());

    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return mode.getName (100) == "Trigger Mode"; }));
    EXPECT_TRUE (t.param (P::decayIndex).isEnabled());
}

// Hosts may delete the product on a thread of their own while the message thread delivers a
// change of Mode to it (the sanitised build checks that the two never touch Mode's listeners at
// once).
TEST (PlovixProcessorConcurrency, DeletedOnAnotherThreadWhileAModeChangeIsDelivered)
{
    for (int round = 0; round < 4; ++round)
    {
        auto p = std::make_unique<PlovixProcessor> (plovix::test::sharedServices());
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
TEST (PlovixProcessorConcurrency, BypassedBlocksEndTheCheckForStaleHostValuesAfterALoad)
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
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return ! t.p.getLoadSave().isBusy() && mix.getRealValue() == 70.0f; }));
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

// The host's "Bypass" switched on and off on a resonant filter: both ways the output fades over a
// few milliseconds, with no step larger than the sound or the input make by themselves; once
// bypassed the input passes as it is, and the filter comes back from a clean state.
TEST (PlovixProcessor, LeavingAndEnteringBypassFadesWithoutAStep)
{
    for (const int block : { 480, 32 })
    {
        SCOPED_TRACE (block);
        Product t (48000.0, block);
        t.p.getBuiltIns().getEnabled().setRealValue (1.0f);
        t.param (P::freqIndex).setRealValue (300.0f);
        t.param (P::resIndex).setRealValue (95.0f);
        t.param (P::mixIndex).setRealValue (100.0f);

        // Bypass spans, in blocks: played, bypassed, played, bypassed.
        const int second = 48000 / block;
        const int spans[] = { second, second / 2, second / 2, second / 2 };
        std::vector<float> in, out;
        std::vector<int> switches;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, block);

        for (int span = 0; span < 4; ++span)
        {
            switches.push_back ((int) out.size());
            for (int b = 0; b < spans[span]; ++b)
            {
                t.fillTone (buffer, 0.084f);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (c, i, buffer.getSample (c, i) * 0.5f
                                                    + 0.042f * (float) std::sin (0.0143 * (double) (t.position - block + i)));
                in.insert (in.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
                if (span % 2 == 0)
                    t.process (buffer, midi);
                else
                {
                    t.p.processBlockBypassed (buffer, midi);
                    t.playHead.advance (block, t.sampleRate);
                }
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
            }
        }

        auto largestStep = [&] (const std::vector<float>& x, int from, int to) {
            float largest = 0.0f;
            for (int k = juce::jmax (1, from); k < to; ++k)
                largest = juce::jmax (largest, std::abs (x[(size_t) k] - x[(size_t) k - 1]));
            return largest;
        };

        const int fade = 240, total = (int) out.size();
        // What the sound and the input move by themselves, away from the switches.
        const auto ownSteps = juce::jmax (largestStep (out, switches[1] - 4800, switches[1]), largestStep (in, 0, total));
        for (int s = 1; s < 4; ++s)
        {
            SCOPED_TRACE (s);
            EXPECT_LE (largestStep (out, switches[(size_t) s] - 8, switches[(size_t) s] + fade + 8), 1.5f * ownSteps);
        }

        // Bypassed after the fade: the input as it came.
        for (const int s : { 1, 3 })
            for (int k = switches[(size_t) s] + fade; k < (s == 3 ? total : switches[(size_t) s + 1]); ++k)
                ASSERT_EQ (out[(size_t) k], in[(size_t) k]) << k;

        // Played after the fade: the filtered sound, no copy of the input mixed in.
        bool differs = false;
        for (int k = switches[2] + fade; k < switches[3] && ! differs; ++k)
            differs = std::abs (out[(size_t) k] - in[(size_t) k]) > 1.0e-3f;
        EXPECT_TRUE (differs);
    }
}

// Hosts may send a block longer than they prepared for. The product plays it as blocks of twice
// the prepared size, with nothing allocated on the audio thread: the output is that of a host
// sending those blocks.
TEST (PlovixProcessorConcurrency, ABlockLongerThanPreparedPlaysAsPreparedBlocksAndAllocatesNothing)
{
    constexpr int prepared = 256, piece = 2 * prepared;
    Product longBlocks (48000.0, prepared), pieces (48000.0, prepared);
    for (auto* t : { &longBlocks, &pieces })
    {
        t->p.getBuiltIns().getEnabled().setRealValue (1.0f);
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
TEST (PlovixProcessorConcurrency, APrepareForNoBlockStillPlaysBlocks)
{
    for (const int prepared : { 0, -64 })
    {
        SCOPED_TRACE (prepared);
        Product t (48000.0, prepared);
        t.p.getBuiltIns().getEnabled().setRealValue (1.0f);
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
    t.p.getBuiltIns().getEnabled().setRealValue (1.0f);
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
    ASSERT_EQ (mode.getMidiApplyMode(), MidiApplyMode::toggle);
    t.p.getLearners().find (mode)->addMapping (MidiMapEntry (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));

    const auto& history = t.p.getTransport().recentMidiMessages;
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
    t.p.getLearners().find (t.p.getBuiltIns().getEnabled())->addMapping (MidiMapEntry (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100)));

    for (const float expected : { 1.0f, 0.0f })
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 3);
        t.processTone (0.1f, midi);
        EXPECT_EQ (t.p.getBuiltIns().getEnabled().getRealValue(), expected);
    }
}

// Learnt MIDI is applied before the block plays: the filter takes the controller's Res in the
// very block that carries it.
TEST (PlovixProcessor, ALearntControllerReachesTheFilterInItsOwnBlock)
{
    Product t;
    auto& res = t.param (P::resIndex);
    t.p.getLearners().find (res)->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 21, 0)));

    for (const int value : { 127, 0, 64 })
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, value), 5);
        t.processTone (0.1f, midi);
        EXPECT_FLOAT_EQ (res.getNormalisedValue(), value / 127.0f);
        EXPECT_FLOAT_EQ (t.p.getLastFilterControls().resonance, res.getNormalisedValue());
    }
}

// The follower's controls are kept while nothing they come from moves: each way one of those
// inputs changes still reaches the follower in the next block.
TEST (PlovixProcessor, EveryWayAFollowerInputChangesReachesTheNextBlock)
{
    Product t;
    const auto& handed = [&]() -> const ADSR_Generator::Controls& { return t.p.getLastFollowerControls().envelope; };
    const auto stored = [&] (int index) { return storeValue (t.param (index)); };
    t.p.getLearners().find (t.param (P::attackIndex))->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 22, 0)));

    juce::MemoryBlock sustainAt70;
    {
        Product other;
        other.param (P::sustainIndex).setRealValue (70.0f);
        sustainAt70 = plovix::test::stateOf (other.p);
    }

    struct Case
    {
        const char* way;
        std::function<juce::MidiBuffer()> change;
        std::function<void()> check;
    };
    const Case cases[] = {
        { "host write", [&] { t.param (P::thresholdIndex).setValueNotifyingHost (0.3f); return juce::MidiBuffer(); },
          [&] { EXPECT_EQ (t.p.getLastFollowerControls().thresholdDb, stored (P::thresholdIndex)); } },
        { "host write of the mode", [&] { t.param (P::modeIndex).setValueNotifyingHost (1.0f); return juce::MidiBuffer(); },
          [&] { EXPECT_TRUE (handed().triggerMode); } },
        { "learnt controller in the block", [&] {
              juce::MidiBuffer midi;
              midi.addEvent (juce::MidiMessage::controllerEvent (1, 22, 100), 3);
              return midi; },
          [&] { EXPECT_EQ (handed().attackMs, stored (P::attackIndex)); EXPECT_GT (handed().attackMs, 100.0f); } },
        { "state restore", [&] { t.p.setStateInformation (sustainAt70.getData(), (int) sustainAt70.getSize()); return juce::MidiBuffer(); },
          [&] { EXPECT_EQ (handed().sustainLevel, ADSR_Generator::sustainLevelFor (70.0f, "%")); } },
        { "state tree load", [&] {
              auto tree = t.p.getLoadSave().buildStateTree (true);
              tree.getChildWithName ("EnvelopeFollower").getChildWithName ("AttackSlope").setProperty ("value", 60.0, nullptr);
              t.p.getLoadSave().loadStateTree (tree, false);
              return juce::MidiBuffer(); },
          [&] { EXPECT_FLOAT_EQ (handed().attackSlope, 0.8f); } },
        { "decay bend", [&] { t.p.setDecaySlope (50.0f); return juce::MidiBuffer(); },
          [&] { EXPECT_FLOAT_EQ (handed().decaySlope, 0.75f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.way);
        t.processTone (0.1f);
        t.processTone (0.1f, c.change());
        c.check();
    }

    // A running automator moves "Release" every block; each block hands on the value it set.
    auto& automator = *t.p.getAutomators().getOrCreate (t.param (P::releaseIndex));
    automator.getRateStore()->setBeatQuantisation (0);
    automator.getRateStore()->setValue (10.0f);
    automator.getDepthStore()->setValue (30.0f);
    automator.setEnabled (true);
    std::set<float> seen;
    for (int block = 0; block < 4; ++block)
    {
        t.processTone (0.1f);
        EXPECT_EQ (handed().releaseMs, stored (P::releaseIndex));
        seen.insert (handed().releaseMs);
    }
    EXPECT_GE (seen.size(), 3u);
}

// A burst through the product, checked block by block against the envelope and cutoff that the
// generator's and filter's formulas give: linear segments (all slopes 0 %), 10 ms blocks.
TEST (PlovixProcessor, BurstFollowsTheEnvelopeAndCutoffFormulas)
{
    Product t (48000.0, 480);
    t.p.getBuiltIns().getEnabled().setRealValue (1.0f);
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
        ASSERT_NEAR (t.p.getLastCutoff(), lastCutoff, lastCutoff * 1.0e-4);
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
        t.p.getBuiltIns().getEnabled().setRealValue (1.0f);
        t.param (P::thresholdIndex).setRealValue (-20.0f);
        t.param (P::resIndex).setRealValue (1.5f);
        t.p.setFilterType (3);
        t.p.setDecaySlope (-40.0f);
        t.p.getStateInformation (saved);

        const auto tree = t.p.getLoadSave().buildStateTree (true);
        const auto filterTree = tree.getChildWithName ("AutoFilter");
        EXPECT_TRUE (tree.getChildWithName ("EnvelopeFollower").isValid());
        EXPECT_TRUE (filterTree.isValid());
        EXPECT_TRUE (filterTree.getChildWithName ("LFO").isValid());
        EXPECT_EQ ((int) filterTree.getProperty ("filterType"), 3);
    }

    // Whole when the call returns: no thread or message to wait for.
    Product t;
    t.p.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_NEAR (t.param (P::thresholdIndex).getRealValue(), -20.0f, 1.0e-3);
    EXPECT_FALSE (t.p.getLoadSave().isBusy());
    EXPECT_NEAR (t.param (P::resIndex).getRealValue(), 1.5f, 1.0e-4);
    EXPECT_EQ (t.p.getDecaySlope(), -40.0f);
    EXPECT_EQ (t.p.getFilterType(), 3);
    EXPECT_EQ (t.p.getBuiltIns().getEnabled().getRealValue(), 0.0f);
}

// Mix, Res and the LFO's rate and amount move with the envelope, and an automator swings Mix: a
// state saved meanwhile keeps the values the user set, in the product's nodes and in the copies
// the sections' children hold, and loads them back.
TEST (PlovixProcessor, StateSavedWhileTheEnvelopeModulatesKeepsTheUnmodulatedValues)
{
    struct Row { int target, depth; float value; };
    const Row modulatedRows[] = { { P::resIndex, P::resModIndex, 0.3f },
                                  { P::lfoFreqIndex, P::lfoFreqModIndex, 2.0f },
                                  { P::lfoAmountIndex, P::lfoAmpModIndex, 30.0f } };
    std::map<int, float> set;
    juce::MemoryBlock saved;
    juce::ValueTree tree;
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
        auto& automator = *t.p.getAutomators().getOrCreate (t.param (P::mixIndex));
        automator.getRateStore()->setBeatQuantisation (0);
        automator.getRateStore()->setValue (10.0f);
        automator.getDepthStore()->setValue (50.0f);
        automator.setEnabled (true);
        t.settle();
        for (const int index : { (int) P::mixIndex, (int) P::resIndex, (int) P::lfoFreqIndex, (int) P::lfoAmountIndex })
            set[index] = t.param (index).getRealValue();

        for (int block = 0; block < 3; ++block)
            t.processTone (0.5f);
        for (const auto& row : modulatedRows)
        {
            ASSERT_GT (std::abs (t.p.getModulations().getModulatedRealValue (t.param (row.target)) - row.value), 1.0e-3f) << row.target;
            ASSERT_EQ (storeValue (t.param (row.target)), set[row.target]) << row.target;
        }
        ASSERT_GT (std::abs (storeValue (t.param (P::mixIndex)) - 40.0f), 1.0e-3f);

        t.p.getStateInformation (saved);
        tree = t.p.getLoadSave().buildStateTree (true);
    }

    const auto filterTree = tree.getChildWithName ("AutoFilter");
    const auto lfoTree = filterTree.getChildWithName ("LFO");
    const std::pair<juce::ValueTree, const char*> copies[] = { { filterTree, "Res" }, { filterTree, "LFOFreq" }, { filterTree, "LFOAmp" },
                                                               { lfoTree, "Freq" }, { lfoTree, "Amp" }, { tree, "Res" } };
    const float expected[] = { set[P::resIndex], set[P::lfoFreqIndex], set[P::lfoAmountIndex], set[P::lfoFreqIndex], set[P::lfoAmountIndex], set[P::resIndex] };
    for (size_t k = 0; k < std::size (copies); ++k)
        EXPECT_NEAR ((float) (double) copies[k].first.getChildWithName (copies[k].second).getProperty ("value"), expected[k], 1.0e-3f * expected[k])
            << copies[k].second;
    // The automator keeps the base the user set in the product's own node, as a position.
    EXPECT_NEAR ((float) (double) tree.getChildWithName ("Mix").getProperty ("value"), 0.4f, 1.0e-4f);

    Product t;
    t.p.setStateInformation (saved.getData(), (int) saved.getSize());
    for (const auto& [index, value] : set)
        if (index != P::mixIndex)
            EXPECT_NEAR (storeValue (t.param (index)), value, 1.0e-3f * std::max (1.0f, std::abs (value))) << index;
    EXPECT_TRUE (t.param (P::mixIndex).isAutomated());
    EXPECT_NEAR (t.param (P::mixIndex).getUnmodulatedRealValue(), 40.0f, 1.0e-3f);
}

// What a control, a load or another writer puts into the store of a modulated parameter is the
// value the modulation then moves around: the next block never undoes it, nor does a save.
TEST (PlovixProcessor, AValueWrittenIntoTheStoreOfAModulatedParameterIsKept)
{
    Product t;
    t.param (P::sustainIndex).setRealValue (100.0f);
    struct Row { int target, depth; float value; };
    const Row rows[] = { { P::mixIndex, P::mixModIndex, 30.0f }, { P::resIndex, P::resModIndex, 0.5f },
                         { P::lfoFreqIndex, P::lfoFreqModIndex, 4.0f }, { P::lfoAmountIndex, P::lfoAmpModIndex, 30.0f } };

    for (const float depth : { 0.0f, 50.0f })
    {
        for (const auto& row : rows)
            t.param (row.depth).setRealValue (depth);
        for (int block = 0; block < 5; ++block)
            t.processTone (0.5f);

        for (const auto& row : rows)
        {
            auto& target = t.param (row.target);
            ASSERT_TRUE (t.p.getModulations().isModulated (target)) << row.target;
            const auto value = row.value + (depth > 0.0f ? 1.0f : 0.0f);
            target.getValueObject()->setValue (value);
            const auto tolerance = 1.0e-3f * std::max (1.0f, value);
            EXPECT_NEAR (target.getUnmodulatedRealValue(), value, tolerance) << row.target << " at " << depth;
            for (int block = 0; block < 3; ++block)
                t.processTone (0.5f);

            EXPECT_NEAR (storeValue (target), value, tolerance) << row.target << " at " << depth;
            const auto& full = target.getValueObject()->getFullRange();
            EXPECT_NEAR (target.getValue(), full.convertTo0to1 (value), 1.0e-4f) << row.target << " at " << depth;
            if (depth == 0.0f)
                EXPECT_NEAR (t.p.getModulations().getModulatedRealValue (target), value, tolerance) << row.target;
            else
                EXPECT_GT (std::abs (t.p.getModulations().getModulatedRealValue (target) - value), tolerance) << row.target;
        }
    }
}

// A loaded state starts unmodulated: the next block aims the modulation afresh from its depth.
TEST (PlovixProcessor, ALoadEndsTheModulationAndDropsItsDepth)
{
    Product t;
    t.param (P::sustainIndex).setRealValue (100.0f);
    t.param (P::mixModIndex).setRealValue (50.0f);
    for (int block = 0; block < 5; ++block)
        t.processTone (0.5f);
    auto& mix = t.param (P::mixIndex);
    ASSERT_TRUE (t.p.getModulations().isModulated (mix));
    ASSERT_EQ (t.p.getModulations().getDepth (mix), 0.5f);

    juce::MemoryBlock saved;
    t.p.getStateInformation (saved);
    t.p.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FALSE (t.p.getModulations().isModulated (mix));
    EXPECT_EQ (t.p.getModulations().getDepth (mix), 0.0f);
}

// A load enables every parameter it sets; in Track mode "Decay" and "Sustain" must be switched off
// again, the mode being unchanged.
TEST (PlovixProcessor, DecayAndSustainStaySwitchedOffInTrackModeAfterALoad)
{
    juce::MemoryBlock saved;
    {
        PlovixProcessor source { plovix::test::sharedServices() };
        source.getStateInformation (saved);
    }

    Product t;
    ASSERT_EQ (t.param (P::modeIndex).getRealValue(), 0.0f);
    ASSERT_FALSE (t.param (P::decayIndex).isEnabled());

    t.p.setStateInformation (saved.getData(), (int) saved.getSize());
    for (const int index : { (int) P::decayIndex, (int) P::sustainIndex })
        EXPECT_FALSE (t.param (index).isEnabled()) << index;

    // And on in Trigger mode.
    t.param (P::modeIndex).setRealValue (1.0f);
    t.deliver();
    for (const int index : { (int) P::decayIndex, (int) P::sustainIndex })
        EXPECT_TRUE (t.param (index).isEnabled()) << index;
}

// Narrowed ranges come back with a state for every parameter, and the table's full ranges and
// skews stay as they are. The sections' children are applied after the product's own nodes; a
// tree without them leaves what the product's nodes set.
TEST (PlovixProcessor, AStateBringsBackNarrowedRangesAndKeepsTheTablesShape)
{
    juce::MemoryBlock saved;
    {
        PlovixProcessor source { plovix::test::sharedServices() };
        source.getParam (P::thresholdIndex)->setRange (-60.0f, -10.0f);
        source.getParam (P::thresholdIndex)->setRealValue (-15.0f);
        source.getParam (P::freqModIndex)->setRange (-10.0f, 10.0f);
        source.getStateInformation (saved);
    }

    PlovixProcessor p { plovix::test::sharedServices() };
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    auto& threshold = *p.getParam (P::thresholdIndex);
    EXPECT_NEAR (threshold.getRealValue(), -15.0f, 1.0e-3);
    EXPECT_EQ (threshold.getCurrentRange().start, -60.0f);
    EXPECT_EQ (threshold.getCurrentRange().end, -10.0f);
    EXPECT_EQ (threshold.getFullRange().start, -100.0f);
    EXPECT_EQ (threshold.getUnits(), "dB");
    EXPECT_EQ (p.getParam (P::freqModIndex)->getCurrentRange().start, -10.0f);
    EXPECT_EQ (p.getParam (P::freqModIndex)->getCurrentRange().end, 10.0f);
    EXPECT_FLOAT_EQ (p.getParam (P::freqIndex)->getFullRange().skew, 0.2f);

    // The follower's child wins over the product's node of the same parameter.
    juce::ValueTree tree ("Plovix");
    {
        PlovixProcessor source { plovix::test::sharedServices() };
        source.getParam (P::thresholdIndex)->setRealValue (-20.0f);
        tree = source.getLoadSave().buildStateTree (false);
    }
    tree.getChildWithName ("Threshold").setProperty ("value", -30.0, nullptr);
    p.getLoadSave().loadStateTree (tree, false);
    EXPECT_NEAR (threshold.getRealValue(), -20.0f, 1.0e-3f);

    tree.removeChild (tree.getChildWithName ("EnvelopeFollower"), nullptr);
    p.getLoadSave().loadStateTree (tree, false);
    EXPECT_NEAR (threshold.getRealValue(), -30.0f, 1.0e-3f);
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
        t.p.getBuiltIns().getEnabled().setRealValue (1.0f);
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

// The plug-in client layer makes the processor and a VST3 host then connects and lists the
// parameters, reading every value itself. Anything reported meanwhile reaches that host from the
// plug-in's own message thread, half-way through building its tables.
TEST (PlovixProcessorConcurrency, AFreshInstanceReportsNothingToTheHostItDidNotChange)
{
    struct HostEars : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { reported.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        juce::Array<int> reported;
    } ears;

    std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilter());
    plugin->addListener (&ears);
    ParameterNotifier::deliverNow();
    plugin->removeListener (&ears);

    for (int index : ears.reported)
        ADD_FAILURE() << "reported " << plugin->getParameters()[index]->getName (64);
}
