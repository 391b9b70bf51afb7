#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "parameters/MidiParam.h"
#include "parameters/ParameterAutomator.h"
#include "parameters/ParameterAutomators.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <algorithm>
#include <cmath>
#include <thread>

using namespace plovix::test;

namespace
{
constexpr double twoPi = 6.283185307179586;

// A parameter with an automator, on a playback (sample rate and transport) of its own set to known
// values, and a host transport to pass in.
struct Automated
{
    explicit Automated (float min = 0.0f, float max = 1.0f, double sampleRate = 44100.0)
        : param (std::make_unique<MidiParam> ("Cutoff", juce::NormalisableRange<float> (min, max)))
    {
        param->setPlaybackContext (context);
        automators.add (*param);
        setSampleRate (sampleRate);
        setTempo (120.0);
    }

    void setSampleRate (double sampleRate) { context->prepare (sampleRate, 512); }
    double sampleRate() const { return context->getSampleRate(); }

    // The host's tempo, as the main processor copies it into the transport.
    void setTempo (double bpm, int numerator = 4)
    {
        host.bpm = bpm;
        host.numerator = numerator;
        context->getTransport().copyFrom (&host);
    }

    ParameterAutomator& automator() { return *automators.getOrCreate (*param); }

    double rateInHz() { return automator().getOscillator().increment.load() * sampleRate() / twoPi; }

    // Runs blocks and returns the target's value after each.
    std::vector<float> run (int blocks, int blockSize = 64)
    {
        std::vector<float> values;
        for (int i = 0; i < blocks; ++i)
        {
            automator().process (blockSize, &host);
            values.push_back (param->getRealValue());
        }
        return values;
    }

    PlaybackContext::Ptr context = std::make_shared<PlaybackContext>();
    FakePlayHead host;
    std::unique_ptr<MidiParam> param;
    ParameterAutomators automators;
};

struct CountingListener : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST (ParameterAutomator, NewAutomatorDefaults)
{
    Automated a (0.0f, 100.0f);
    a.param->setRealValue (25.0f);
    auto& automator = a.automator();

    EXPECT_EQ (automator.getTarget(), a.param.get());
    EXPECT_EQ (automator.getBaseValue(), 0.25f);
    EXPECT_FALSE (automator.isEnabled());
    EXPECT_FALSE (a.param->isAutomated());
    EXPECT_EQ (automator.getOscillator().getWaveType(), (int) WaveGenerator::sine);

    struct Expected { ParameterValueObject* store; float value, min, max; const char* units; };
    const Expected stores[] = {
        { automator.getDepthStore(), 50.0f, 0.0f, 100.0f, "%" },
        { automator.getSkewStore(), 0.0f, -100.0f, 100.0f, "%" },
        { automator.getPhaseStore(), 0.0f, -180.0f, 180.0f, "\xc2\xb0" },
        { automator.getRateStore(), 1.0f, 1.0f / 64.0f, 4.0f, "meas" },
    };
    for (const auto& e : stores)
    {
        EXPECT_EQ (e.store->getValue(), e.value) << e.units;
        EXPECT_EQ (e.store->getFullRange().start, e.min) << e.units;
        EXPECT_EQ (e.store->getFullRange().end, e.max) << e.units;
        EXPECT_EQ (e.store->getCurrentRange().end, e.max) << e.units;
        EXPECT_EQ (e.store->getUnitsText(), juce::String (juce::CharPointer_UTF8 (e.units)));
    }

    // The rate works in measures, with half a measure at the middle of a control; its Hz set is 0.1..10.
    auto* rate = automator.getRateStore();
    EXPECT_TRUE (rate->isBeatSetActive());
    EXPECT_EQ (rate->getBeatQuantisation(), 5);
    EXPECT_NEAR (rate->getFullRange().skew, 0.32893, 1e-4);
    EXPECT_NEAR (rate->getFullRange().convertFrom0to1 (0.5f), 0.5f, 1e-3);
    const auto hz = rate->readShape()->sets[ParameterValueObject::unquantisedSet];
    EXPECT_EQ (hz.fullRange.start, 0.1f);
    EXPECT_EQ (hz.fullRange.end, 10.0f);
    EXPECT_EQ (hz.units, juce::String ("Hz"));

    // Created once: later calls hand back the same automator.
    EXPECT_EQ (a.automators.getOrCreate (*a.param), &automator);
    EXPECT_EQ (a.automators.find (*a.param), &automator);
}

TEST (ParameterAutomator, RateInMeasuresFollowsTheTransport)
{
    struct Case { float measures; double bpm; int numerator; double hz; };
    const Case cases[] = {
        { 1.0f, 120.0, 4, 0.5 },
        { 0.5f, 120.0, 4, 1.0 },
        { 1.0f / 64.0f, 120.0, 4, 32.0 },
        { 1.0f, 90.0, 4, 0.375 },
        { 2.0f, 120.0, 3, 1.0 / 3.0 },
        { 1.0f, 0.0, 0, 0.5 },       // no tempo and no metre count as 120 BPM in 4/4
    };
    for (const auto& c : cases)
    {
        Automated a;
        a.setTempo (c.bpm, c.numerator);
        a.automator().getRateStore()->setValue (c.measures);
        a.automator().setEnabled (true);
        EXPECT_NEAR (a.rateInHz(), c.hz, c.hz * 1e-5) << c.measures << " meas at " << c.bpm;
    }

    // The increment is radians per sample at the playback's sample rate.
    Automated a;
    a.automator().setEnabled (true);
    EXPECT_FLOAT_EQ (a.automator().getOscillator().increment.load(), (float) (twoPi * 0.5 / 44100.0));

    // In its Hz set the rate ignores the tempo.
    a.setTempo (90.0);
    a.automator().getRateStore()->setBeatQuantisation (0);
    a.automator().getRateStore()->setValue (2.0f);
    EXPECT_EQ (a.automator().getRateStore()->getUnitsText(), juce::String ("Hz"));
    EXPECT_NEAR (a.rateInHz(), 2.0, 1e-5);
}

TEST (ParameterAutomator, TempoAndSampleRateChangesTakeEffectOnTheNextBlock)
{
    Automated a;
    a.automator().setEnabled (true);
    a.run (1);
    EXPECT_NEAR (a.rateInHz(), 0.5, 1e-5);

    a.setTempo (90.0);
    EXPECT_NEAR (a.rateInHz(), 0.5, 1e-5);
    a.run (1);
    EXPECT_NEAR (a.rateInHz(), 0.375, 1e-5);

    // The host changing the sample rate under a running automator keeps its rate in Hz.
    a.setSampleRate (96000.0);
    a.run (1);
    EXPECT_NEAR (a.rateInHz(), 0.375, 1e-5);
    EXPECT_FLOAT_EQ (a.automator().getOscillator().increment.load(), (float) (twoPi * 0.375 / 96000.0));

    // A host play head without a tempo counts as 120 BPM; so does none at all.
    a.setTempo (120.0);
    a.automator().process (64, nullptr);
    EXPECT_NEAR (a.rateInHz(), 0.5, 1e-5);

    // A new metre at the same tempo: a measure of 3 beats.
    a.setTempo (120.0, 3);
    a.run (1);
    EXPECT_NEAR (a.rateInHz(), 2.0 / 3.0, 1e-5);

    // The rate switched to Hz with its number unchanged (1): the next block runs at 1 Hz.
    ASSERT_EQ (a.automator().getRateStore()->getValue(), 1.0f);
    a.automator().getRateStore()->setBeatQuantisation (0);
    a.run (1);
    EXPECT_NEAR (a.rateInHz(), 1.0, 1e-5);
}

TEST (ParameterAutomator, DepthSwingsAroundTheBaseAndClipsAtTheEnds)
{
    struct Case { float base, depth, low, high, skew; };
    const Case cases[] = {
        { 0.5f, 100.0f, 0.0f, 1.0f, 1.0f },
        { 0.5f, 50.0f, 0.25f, 0.75f, 1.0f },
        { 0.9f, 100.0f, 0.4f, 1.0f, 1.0f },
        { 0.1f, 60.0f, 0.0f, 0.4f, 1.0f },
        // Positions are taken as a control's: a skewed target gets them with its skew taken off
        // and spread linearly over its range.
        { 0.5f, 0.0f, 0.0992126f, 0.0992126f, 0.3f },
    };
    for (const auto& c : cases)
    {
        Automated a;
        a.param->getValueObject()->setSkew (c.skew);
        auto& automator = a.automator();
        automator.getRateStore()->setBeatQuantisation (0);
        automator.getRateStore()->setValue (10.0f); // 4410 samples a cycle
        automator.getDepthStore()->setValue (c.depth);
        automator.setEnabled (true);
        a.param->setValue (c.base);

        const auto positions = a.run (150);
        const auto [low, high] = std::minmax_element (positions.begin(), positions.end());
        EXPECT_NEAR (*low, c.low, 2e-3) << c.base << " / " << c.depth;
        EXPECT_NEAR (*high, c.high, 2e-3) << c.base << " / " << c.depth;

        // The base never moves with the value.
        EXPECT_FLOAT_EQ (automator.getBaseValue(), c.base);
    }

    // Clipping holds the end for a stretch of blocks rather than touching it once.
    Automated a;
    a.automator().getRateStore()->setBeatQuantisation (0);
    a.automator().getRateStore()->setValue (10.0f);
    a.automator().getDepthStore()->setValue (100.0f);
    a.automator().setEnabled (true);
    a.param->setValue (0.9f);
    const auto positions = a.run (69);
    EXPECT_GT (std::count (positions.begin(), positions.end(), 1.0f), 10);
}

TEST (ParameterAutomator, DepthZeroStopsWritingOnceTheTargetHoldsTheBase)
{
    Automated a (0.0f, 10.0f);
    a.param->setRealValue (2.0f);
    a.automator().getDepthStore()->setValue (0.0f);
    a.automator().setEnabled (true);
    a.param->setValue (0.7f);

    CountingListener listener;
    a.param->addChangeListener (&listener);
    a.param->dispatchPendingMessages();
    listener.count = 0;

    a.run (1);
    EXPECT_FLOAT_EQ (a.param->getRealValue(), 7.0f);
    a.param->dispatchPendingMessages();
    EXPECT_EQ (listener.count, 1);

    a.run (20);
    a.param->dispatchPendingMessages();
    EXPECT_EQ (listener.count, 1);
    EXPECT_FLOAT_EQ (a.param->getRealValue(), 7.0f);
    a.param->removeChangeListener (&listener);
}

TEST (ParameterAutomator, StoppedAutomatorLeavesTheLastValue)
{
    Automated a;
    a.automator().getDepthStore()->setValue (100.0f);
    a.automator().getRateStore()->setValue (0.25f);
    a.automator().setEnabled (true);
    a.run (40);

    const auto last = a.param->getNormalisedValue();
    EXPECT_NE (last, a.automator().getBaseValue());
    a.automator().setEnabled (false);
    EXPECT_FALSE (a.param->isAutomated());
    EXPECT_EQ (a.param->getNormalisedValue(), last);
    EXPECT_FLOAT_EQ (a.param->getValue(), last);

    // Host writes reach the value again, not the base.
    a.param->setValue (0.2f);
    EXPECT_FLOAT_EQ (a.param->getNormalisedValue(), 0.2f);
    EXPECT_NE (a.automator().getBaseValue(), 0.2f);
}

TEST (ParameterAutomator, StoreReactionsDriveTheOscillator)
{
    Automated a (0.0f, 1.0f, 48000.0);
    auto& automator = a.automator();
    auto& osc = automator.getOscillator();

    automator.getSkewStore()->setValue (-40.0f);
    EXPECT_FLOAT_EQ (osc.skew.load(), -0.4f);

    // Built for the playback's sample rate; a phase change after the rate moved has it prepared
    // again at the next block, on the thread that advances it, within the display storage it was
    // built with (a quarter of a second at 192 kHz): that thread allocates nothing.
    EXPECT_EQ (osc.sampleRate, 48000.0f);
    automator.getPhaseStore()->setValue (90.0f);
    EXPECT_FLOAT_EQ (osc.getPhaseOffsetTarget(), juce::MathConstants<float>::halfPi);
    for (const auto& [rate, capacity] : { std::pair { 96000.0, 24000 }, std::pair { 384000.0, 48000 } })
    {
        a.setSampleRate (rate);
        automator.getPhaseStore()->setValue (45.0f);
        EXPECT_EQ (osc.sampleRate, 48000.0f);
        {
            const AllocationCounter counter;
            automator.process (64, &a.host);
            EXPECT_EQ (counter.count(), 0u) << rate;
        }
        EXPECT_EQ (osc.sampleRate, (float) rate);
        EXPECT_EQ (osc.displayFifo.getCapacity(), capacity);
        a.setSampleRate (48000.0);
        automator.getPhaseStore()->setValue (0.0f);
        a.run (1);
    }

    // Without a sample rate the increment stays as it was.
    a.setSampleRate (48000.0);
    automator.setEnabled (true);
    a.setSampleRate (0.0);
    automator.getRateStore()->setValue (0.5f);
    EXPECT_FLOAT_EQ (osc.increment.load(), (float) (twoPi * 0.5 / 48000.0));
}

TEST (ParameterAutomator, SaveAndLoadRestoreTheNode)
{
    Automated a;
    auto& automator = a.automator();
    automator.setEnabled (true);
    automator.setBaseValue (0.3f);
    automator.getPhaseStore()->setValue (-90.0f);
    automator.getSkewStore()->setValue (-40.0f);
    automator.getDepthStore()->setValue (70.0f);
    automator.getRateStore()->setValue (2.0f);
    automator.getOscillator().setWaveType (WaveGenerator::square);

    juce::ValueTree node ("Automator");
    automator.saveState (node);
    EXPECT_EQ (node.getPropertyName (0).toString(), "baseValue");
    EXPECT_EQ (node.getPropertyName (1).toString(), "enabled");
    EXPECT_EQ (node.getPropertyName (2).toString(), "phase");
    EXPECT_EQ (node.getPropertyName (3).toString(), "skew");
    EXPECT_EQ ((double) node["skew"], -40.0);
    EXPECT_EQ ((int) node["waveType"], (int) WaveGenerator::square);
    EXPECT_FALSE (node.hasProperty ("depth"));
    EXPECT_FALSE (node.hasProperty ("rate"));

    MidiParam other ("Other", juce::NormalisableRange<float> (0.0f, 1.0f));
    ParameterAutomators automators;
    automators.add (other);
    auto& fresh = *automators.getOrCreate (other);
    CountingListener listener;
    fresh.addChangeListener (&listener);
    fresh.loadState (node);
    fresh.dispatchPendingMessages();

    EXPECT_TRUE (fresh.isEnabled());
    EXPECT_TRUE (other.isAutomated());
    EXPECT_FLOAT_EQ (fresh.getBaseValue(), 0.3f);
    EXPECT_EQ (fresh.getPhaseStore()->getValue(), -90.0f);
    EXPECT_EQ (fresh.getSkewStore()->getValue(), -40.0f);
    EXPECT_FLOAT_EQ (fresh.getOscillator().skew.load(), -0.4f);
    EXPECT_FLOAT_EQ (fresh.getOscillator().getPhaseOffsetTarget(), -juce::MathConstants<float>::halfPi);
    EXPECT_EQ (fresh.getOscillator().getWaveType(), (int) WaveGenerator::square);
    EXPECT_EQ (fresh.getDepthStore()->getValue(), 50.0f);
    EXPECT_EQ (fresh.getRateStore()->getValue(), 1.0f);
    EXPECT_NEAR (fresh.getOscillator().increment.load() * 44100.0 / twoPi, 0.5, 1e-5);
    EXPECT_GE (listener.count, 1);

    // Without a target the node says the automator does not run.
    ParameterAutomator orphan (nullptr);
    orphan.setEnabled (true);
    juce::ValueTree orphanNode ("Automator");
    orphan.saveState (orphanNode);
    EXPECT_FALSE ((bool) orphanNode["enabled"]);

    // An empty node gives the defaults.
    fresh.loadState (juce::ValueTree ("Automator"));
    EXPECT_FALSE (fresh.isEnabled());
    EXPECT_EQ (fresh.getBaseValue(), 0.5f);
    EXPECT_EQ (fresh.getPhaseStore()->getValue(), 0.0f);
    EXPECT_EQ (fresh.getSkewStore()->getValue(), 0.0f);
    EXPECT_EQ (fresh.getOscillator().skew.load(), 0.0f);
    EXPECT_EQ (fresh.getOscillator().getWaveType(), (int) WaveGenerator::sine);
    fresh.removeChangeListener (&listener);
}

TEST (ParameterAutomator, WeakReferencesSeeTheAutomatorGoWithItsSet)
{
    MidiParam param ("Cutoff", juce::NormalisableRange<float> (0.0f, 1.0f));
    auto automators = std::make_unique<ParameterAutomators>();
    automators->add (param);
    juce::WeakReference<ParameterAutomator> ref (automators->getOrCreate (param));
    ParameterValueObject::Ptr depth (ref->getDepthStore());
    EXPECT_NE (ref.get(), nullptr);
    ref->setEnabled (true);
    ASSERT_TRUE (param.isAutomated());
    automators.reset();
    EXPECT_EQ (ref.get(), nullptr);
    // The parameter no longer hands its values to the automator that went.
    EXPECT_FALSE (param.isAutomated());
    param.setValue (0.25f);
    EXPECT_FLOAT_EQ (param.getValue(), 0.25f);
    // A control may still hold a settings store; it outlives the automator.
    depth->setValue (10.0f);
}

TEST (ParameterAutomatorConcurrency, ProcessAllocatesNothing)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    Automated a (20.0f, 20000.0f);
    a.param->getValueObject()->setSkewForCentre (1000.0f);
    a.automator().getDepthStore()->setValue (100.0f);
    a.automator().setEnabled (true);
    std::size_t allocations = 0;

    std::thread audio ([&]
    {
        a.automator().process (64, &a.host);

        const AllocationCounter counter;
        for (int i = 0; i < 400; ++i)
        {
            a.host.bpm = i % 50 == 0 ? 90.0 + i : a.host.bpm; // tempo changes recompute the rate
            a.automator().process (64, &a.host);
            a.param->setValue ((float) (i % 10) / 10.0f);
        }
        allocations = counter.count();
    });
    audio.join();

    EXPECT_EQ (allocations, 0u);
}

TEST (ParameterAutomatorConcurrency, SettingsChangeWhileTheAudioThreadRuns)
{
    Automated a (0.0f, 10.0f);
    auto& automator = a.automator();
    automator.getDepthStore()->setValue (100.0f);
    automator.setEnabled (true);
    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            automator.process (64, &a.host);
            a.param->setValue ((float) (i % 10) / 10.0f);
        }
    });

    juce::ValueTree node ("Automator");
    for (int i = 0; i < 300; ++i)
    {
        automator.getRateStore()->setValue (0.25f + (float) (i % 8) * 0.5f);
        automator.getSkewStore()->setValue ((float) (i % 200) - 100.0f);
        automator.getPhaseStore()->setValue ((float) (i % 360) - 180.0f);
        automator.getDepthStore()->setValue ((float) (i % 100));
        automator.getOscillator().setWaveType (i % 6);
        automator.saveState (node);
        automator.loadState (node);
        automator.setEnabled (i % 5 != 0);
    }

    stop.store (true);
    audio.join();

    const auto value = a.param->getRealValue();
    EXPECT_TRUE (value >= 0.0f && value <= 10.0f);
}
