#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "dsp/WaveGenProcessor.h"
#include "frame/FrameTestProcessor.h"
#include "parameters/ParameterNotifier.h"
#include "support/AllocationCounter.h"

#include <functional>
#include <thread>
#include <vector>

namespace
{
using plovix::test::FakePlayHead;

constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double pi = juce::MathConstants<double>::pi;

// A section prepared at 44.1 kHz with a host play head, as a host or the auto-filter runs it.
struct PreparedLfo
{
    explicit PreparedLfo (double rate = 44100.0, int block = 512)
    {
        plovix::test::prepare (lfo, playHead, rate, block);
    }

    // The shared transport at a tempo and metre, standing still or playing at a position.
    void setTransport (double bpm, int numerator, double ppq = 0.0, bool playing = true)
    {
        FakePlayHead host;
        host.bpm = bpm;
        host.numerator = numerator;
        host.ppqPosition = ppq;
        host.playing = playing;
        lfo.getPlaybackContext()->getTransport().copyFrom (&host);
    }

    void setMeasures (float measures)
    {
        lfo.freq->setBeatQuantisation (3);
        lfo.freq->setRealValue (measures);
    }

    double hz() const { return lfo.oscillator.increment.load() / twoPi * 44100.0; }

    juce::AudioBuffer<float> process (int n)
    {
        juce::AudioBuffer<float> block (2, n);
        // Input that must not survive: the section replaces it.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.9f, n);
        juce::MidiBuffer midi;
        lfo.processBlock (block, midi);
        return block;
    }

    WaveGenProcessor lfo;
    FakePlayHead playHead;
};

// Parameter listeners hear of changes from the message thread; this delivers them now.
void deliver() { ParameterNotifier::deliverNow(); }

double wrapped (double angle) { return std::fmod (std::fmod (angle, twoPi) + twoPi, twoPi); }

// How far apart two angles are on the circle.
double angleDistance (double a, double b) { return std::abs (std::remainder (a - b, twoPi)); }
} // namespace

TEST (WaveGenProcessor, NewSectionHasItsParametersAndASineAtFullDepth)
{
    WaveGenProcessor lfo;
    EXPECT_EQ (lfo.getName(), "LFO");
    juce::PluginDescription description;
    lfo.fillInPluginDescription (description);
    EXPECT_EQ (description.uniqueId, 9);
    EXPECT_EQ (lfo.getTotalNumInputChannels(), 2);
    EXPECT_EQ (lfo.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (lfo.getEnabledParam().getRealValue(), 1.0f);

    struct Case
    {
        MidiParam* param;
        const char* name;
        juce::String units;
        float value, low, high, defaultValue;
    };
    const Case cases[] = {
        { lfo.freq, "Freq", "Hz", 1.0f, 0.1f, 10.0f, 0.5f },
        { lfo.amp, "Amp", "%", 100.0f, 0.0f, 100.0f, 1.0f },
        { lfo.warp, "Skew", "%", 0.0f, -100.0f, 100.0f, 0.5f },
        { lfo.phase, "Phase", juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")), 0.0f, -180.0f, 180.0f, 0.5f },
        { lfo.tone, "Tone", "", 0.0f, 0.0f, 24.0f, 0.0f },
        { lfo.toneDepth, "Tone Depth", "", 4.0f, 4.0f, 128.0f, 0.5f },
        { lfo.pitchOffset, "Pitch Offset", "semis", 0.0f, -24.0f, 24.0f, 0.5f },
    };
    ASSERT_EQ (lfo.getNumParams(), (int) std::size (cases));
    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        EXPECT_EQ (lfo.getParam (i), c.param);
        EXPECT_EQ (c.param->getParameterIndex(), i);
        EXPECT_EQ (c.param->getName (100), c.name);
        EXPECT_EQ (c.param->getUnits(), c.units);
        EXPECT_FLOAT_EQ (c.param->getRealValue(), c.value);
        EXPECT_FLOAT_EQ (c.param->getFullRange().start, c.low);
        EXPECT_FLOAT_EQ (c.param->getFullRange().end, c.high);
        EXPECT_FLOAT_EQ (c.param->getValueObject()->getDefault(), c.defaultValue);
    }
    EXPECT_EQ (lfo.warp->getIdentifier().toString(), "Warp");
    for (auto* rounded : { lfo.phase, lfo.tone, lfo.toneDepth, lfo.pitchOffset })
        EXPECT_TRUE (rounded->getValueObject()->isIntegerRounding()) << rounded->getName (100);

    EXPECT_EQ (lfo.oscillator.getWaveType(), WaveGenerator::sine);
    EXPECT_EQ (lfo.oscillator.bandLimitMode.load(), WaveGenerator::bandLimited);
    EXPECT_EQ (lfo.oscillator.blepOvertoneDepth.load(), 4.0f); // what "Tone Depth" shows
    EXPECT_FALSE (BlepMixer::getBlepTable().isEmpty());

    // Without a play head nothing moves and parameter changes are not applied.
    EXPECT_EQ (lfo.oscillator.increment.load(), 0.0f);
    lfo.warp->setRealValue (50.0f);
    deliver();
    EXPECT_EQ (lfo.oscillator.skew.load(), 0.0f);
    lfo.updateRate();
    EXPECT_EQ (lfo.oscillator.increment.load(), 0.0f);

    // The beat range puts half a measure at the middle of the control.
    lfo.freq->setBeatQuantisation (3);
    EXPECT_EQ (lfo.freq->getUnits(), "meas");
    EXPECT_NEAR (lfo.freq->getFullRange().convertFrom0to1 (0.5f), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ (lfo.freq->getFullRange().start, 1.0f / 64.0f);
    EXPECT_FLOAT_EQ (lfo.freq->getFullRange().end, 2.0f);
}

TEST (WaveGenProcessor, RatesInHertzMeasuresAndNotes)
{
    struct Case
    {
        const char* what;
        std::function<void (PreparedLfo&)> setUp;
        double bpm;
        int numerator;
        double hz;
    };
    const Case cases[] = {
        { "1 Hz", [] (PreparedLfo&) {}, 120.0, 4, 1.0 },
        { "1 measure", [] (PreparedLfo& s) { s.setMeasures (1.0f); }, 120.0, 4, 0.5 },
        { "quarter measure", [] (PreparedLfo& s) { s.setMeasures (0.25f); }, 120.0, 4, 2.0 },
        { "1/64 measure", [] (PreparedLfo& s) { s.setMeasures (1.0f / 64.0f); }, 120.0, 4, 32.0 },
        { "tempo 0 is 120", [] (PreparedLfo& s) { s.setMeasures (1.0f); }, 0.0, 4, 0.5 },
        { "6/8 at 90", [] (PreparedLfo& s) { s.setMeasures (0.5f); }, 90.0, 6, 0.5 },
        { "semitone offset 9", [] (PreparedLfo& s)
          {
              s.lfo.freq->setRangeSet (ParameterValueObject::pitchSet, { -24.0f, 24.0f });
              s.lfo.freq->setPitchScale (0xfff);
              s.lfo.freq->setRealValue (9.0f);
          }, 120.0, 4, 440.0 },
        { "note 69", [] (PreparedLfo& s)
          {
              s.lfo.freq->setRangeSet (ParameterValueObject::pitchSet, { 40.0f, 100.0f });
              s.lfo.freq->setPitchScale (0xfff);
              s.lfo.freq->setRealValue (69.0f);
          }, 120.0, 4, 440.0 },
        { "unreadable units become half a measure", [] (PreparedLfo& s) { s.lfo.freq->setUnits ("bogus"); }, 120.0, 4, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PreparedLfo s;
        s.setTransport (c.bpm, c.numerator);
        c.setUp (s);
        deliver();
        s.lfo.updateRate();
        EXPECT_NEAR (s.hz(), c.hz, c.hz * 1e-5);
        EXPECT_EQ (s.lfo.oscillator.masterIncrement.load(), s.lfo.oscillator.increment.load());
    }

    PreparedLfo repaired;
    repaired.lfo.freq->setUnits ("bogus");
    repaired.lfo.updateRate();
    EXPECT_EQ (repaired.lfo.freq->getUnits(), "meas");
    EXPECT_NEAR (repaired.lfo.freq->getRealValue(), 0.5f, 1e-4f);
}

TEST (WaveGenProcessor, NextValueStepsThePhaseAndFollowsTheTempo)
{
    PreparedLfo s;
    s.setTransport (120.0, 4);
    s.setMeasures (1.0f); // 0.5 Hz

    double expected = s.lfo.oscillator.phase;
    double step = pi / 44100.0;
    for (const int n : { 1, 64, 512, 1000, 30000 })
    {
        const auto value = s.lfo.nextValue (n);
        expected = wrapped (expected + n * step);
        EXPECT_LE (angleDistance (s.lfo.oscillator.phase, expected), 1e-4) << n;
        EXPECT_NEAR (value, std::sin (expected), 2e-3) << n;
    }

    // Half the tempo, half the rate, from the next read on.
    s.lfo.getPlaybackContext()->getTransport().setBpm (60.0f);
    step /= 2.0;
    s.lfo.nextValue (441);
    expected = wrapped (expected + 441 * step);
    EXPECT_LE (angleDistance (s.lfo.oscillator.phase, expected), 1e-4);

    // Warp bends the reading, not the phase.
    s.lfo.oscillator.skew.store (0.5f);
    const auto value = s.lfo.nextValue (100);
    expected = wrapped (expected + 100 * step);
    EXPECT_NEAR (value, std::sin (wrapped (expected + 0.5 * std::cos (expected))), 2e-3);
}

TEST (WaveGenProcessor, IncrementsFollowTheRateTheSectionWasPreparedFor)
{
    PreparedLfo s;
    // Another processor of the process runs at another rate; this section's samples are 44.1 kHz.
    s.lfo.getSharedData()->sampleRate = 48000.0;
    s.lfo.nextValue (1);
    EXPECT_NEAR (s.lfo.oscillator.increment.load(), twoPi / 44100.0, 1e-9);

    // Prepared again at another rate, the section works out its increments again before it is
    // next read, even though the tempo stayed the same.
    s.lfo.prepareToPlay (88200.0, 512);
    s.lfo.nextValue (1);
    EXPECT_NEAR (s.lfo.oscillator.increment.load(), twoPi / 88200.0, 1e-9);
}

// Read through nextValue (as the auto-filter does), the rate follows everything it depends on,
// not only the tempo: the metre, a switch of "Freq" between Hz and measures that leaves its number
// as it was, and a host that reports a tempo of 0 (counted as 120) from the start.
TEST (WaveGenProcessor, NextValueFollowsTheMetreTheUnitsAndATempoOfZero)
{
    {
        PreparedLfo s;
        s.setMeasures (1.0f);
        s.setTransport (120.0, 4);
        s.lfo.nextValue (64);
        EXPECT_NEAR (s.hz(), 0.5, 1e-4);
        s.setTransport (120.0, 3);
        s.lfo.nextValue (64);
        EXPECT_NEAR (s.hz(), 2.0 / 3.0, 1e-4);
    }
    {
        PreparedLfo s;
        s.setTransport (120.0, 4);
        s.lfo.freq->setRealValue (1.0f);
        s.lfo.nextValue (64);
        EXPECT_NEAR (s.hz(), 1.0, 1e-4);
        // 1 Hz becomes 1 measure: the number stays, the rate halves.
        s.lfo.freq->setBeatQuantisation (3);
        ASSERT_NEAR (s.lfo.freq->getRealValue(), 1.0f, 1e-5f);
        s.lfo.nextValue (64);
        EXPECT_NEAR (s.hz(), 0.5, 1e-4);
        s.lfo.freq->setBeatQuantisation (0);
        s.lfo.nextValue (64);
        EXPECT_NEAR (s.hz(), 1.0, 1e-4);
    }
    {
        // Nothing delivered: the rate comes from the first read alone.
        PreparedLfo s;
        s.setTransport (0.0, 4);
        s.lfo.nextValue (64);
        EXPECT_GT (s.hz(), 0.0);
        const auto atFirstRate = s.lfo.oscillator.increment.load();
        s.lfo.prepareToPlay (88200.0, 512);
        s.lfo.nextValue (64);
        EXPECT_NEAR (s.lfo.oscillator.increment.load(), atFirstRate / 2.0f, 1e-9);
    }
}

TEST (WaveGenProcessor, ParameterChangesReachTheOscillatorWithoutDirtyingThePreset)
{
    PreparedLfo s;
    auto& osc = s.lfo.oscillator;
    s.lfo.updateRate();
    const float base = osc.increment.load();
    s.lfo.setPresetDirty (false);

    struct Case
    {
        MidiParam* param;
        float value;
        std::function<void()> check;
    };
    const Case cases[] = {
        { s.lfo.warp, 50.0f, [&] { EXPECT_FLOAT_EQ (osc.skew.load(), 0.5f); } },
        { s.lfo.warp, -100.0f, [&] { EXPECT_FLOAT_EQ (osc.skew.load(), -1.0f); } },
        { s.lfo.phase, 90.0f, [&] { EXPECT_FLOAT_EQ (osc.getPhaseOffsetTarget(), (float) pi / 2.0f); } },
        { s.lfo.toneDepth, 32.0f, [&] { EXPECT_FLOAT_EQ (osc.blepOvertoneDepth.load(), 32.0f); } },
        { s.lfo.tone, 12.0f, [&]
          {
              EXPECT_TRUE (osc.hardSync.load());
              EXPECT_NEAR (osc.getSemitoneOffset(), 12.0f, 1e-4f);
              EXPECT_NEAR (osc.increment.load(), 2.0f * base, base * 1e-5f);
              EXPECT_NEAR (osc.masterIncrement.load(), base, base * 1e-5f);
          } },
        // Both oscillators go up an octave at the next rate update; the tone offset stays.
        { s.lfo.pitchOffset, 12.0f, [&]
          {
              EXPECT_NEAR (osc.masterPitchOffset.load(), 2.0f, 1e-5f);
              EXPECT_NEAR (osc.getSemitoneOffset(), 12.0f, 1e-4f);
              s.lfo.updateRate();
              EXPECT_NEAR (osc.increment.load(), 4.0f * base, base * 1e-4f);
              EXPECT_NEAR (osc.masterIncrement.load(), 2.0f * base, base * 1e-5f);
          } },
        { s.lfo.freq, 2.0f, [&] { EXPECT_NEAR (osc.masterIncrement.load(), 4.0f * base, base * 1e-4f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.param->getName (100) + " " + juce::String (c.value));
        c.param->setRealValue (c.value);
        deliver();
        c.check();
    }
    EXPECT_FALSE (s.lfo.isPresetDirty());
}

TEST (WaveGenProcessor, TransportStartMovesATempoTiedOscillatorToItsPlaceInTheBar)
{
    struct Case
    {
        const char* what;
        float measures;   // 0: the rate stays in Hz
        double ppq;
        int numerator;
        double bpm;
        bool playing;
        int samples;      // how far the oscillator moves
    };
    const Case cases[] = {
        { "half a bar at 0.5 Hz is capped", 1.0f, 6.0, 4, 120.0, true, 15000 },
        { "an eighth of the bar", 1.0f, 0.5, 4, 120.0, true, 11025 },
        { "on the bar line", 1.0f, 4.0, 4, 120.0, true, 0 },
        { "two and a half cycles in", 0.25f, 2.5, 4, 120.0, true, 11025 },
        { "half a cycle in", 0.25f, 0.5, 4, 120.0, true, 11025 },
        { "three-four bar", 1.0f, 0.6, 3, 120.0, true, 13230 },
        { "tempo 0 counts from the bar line", 1.0f, 6.0, 4, 0.0, true, 0 },
        { "not playing", 1.0f, 0.5, 4, 120.0, false, 0 },
        { "free rate", 0.0f, 0.5, 4, 120.0, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PreparedLfo s;
        s.setTransport (120.0, c.numerator);
        if (c.measures > 0.0f)
            s.setMeasures (c.measures);
        s.lfo.updateRate();
        s.lfo.oscillator.phase = 0.0;

        juce::AudioPlayHead::PositionInfo position;
        position.setBpm (c.bpm);
        position.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, 4 });
        position.setPpqPosition (c.ppq);
        position.setIsPlaying (c.playing);
        s.lfo.syncToTransport (position);

        const double inc = s.lfo.oscillator.increment.load();
        EXPECT_LE (angleDistance (s.lfo.oscillator.phase, c.samples * inc), 1.01 * inc);
    }
}

TEST (WaveGenProcessor, StartingTheSharedTransportSyncsTheRenderedOscillator)
{
    PreparedLfo s;
    s.setMeasures (0.25f); // 2 Hz
    s.setTransport (120.0, 4, 0.5, true);
    s.lfo.oscillator.phase = 0.0;

    s.process (512);
    const double inc = s.lfo.oscillator.increment.load();
    EXPECT_LE (angleDistance (s.lfo.oscillator.phase, pi + 512 * inc), 2 * inc);

    // While it plays the oscillator runs free.
    s.process (512);
    EXPECT_LE (angleDistance (s.lfo.oscillator.phase, pi + 1024 * inc), 2 * inc);

    // Stopped and started again on a bar line: forward to the next cycle start, never back.
    s.setTransport (120.0, 4, 4.0, false);
    s.process (512);
    s.setTransport (120.0, 4, 4.0, true);
    s.process (512);
    EXPECT_LE (angleDistance (s.lfo.oscillator.phase, 512 * inc), 2 * inc);
}

TEST (WaveGenProcessor, RenderedOneHertzSineCrossesZeroEveryHalfSecond)
{
    PreparedLfo s;
    constexpr int block = 512;
    std::vector<float> left, right;
    for (int done = 0; done < 3 * 44100; done += block)
    {
        const auto out = s.process (block);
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
    EXPECT_NEAR (peak, std::pow (10.0f, -3.0f / 20.0f), 0.01f); // centre pan, full Amp; input gone
}

TEST (WaveGenProcessor, AmpRampsFromBlockToBlock)
{
    PreparedLfo s;
    constexpr int n = 256;
    s.lfo.amp->setRealValue (50.0f);
    s.lfo.nextValue (0); // works out the rate

    // The same oscillator rendered on its own, without the section's gain.
    WaveGenerator reference;
    reference.prepare (44100.0f);
    reference.bandLimitMode.store (WaveGenerator::bandLimited);
    reference.setWaveType (WaveGenerator::sine);
    reference.setBaseIncrement (s.lfo.oscillator.masterIncrement.load());

    struct Step
    {
        std::function<void()> change;
        float from, to;
    };
    const Step steps[] = {
        { [] {}, 0.0f, 0.5f },
        { [&] { s.lfo.amp->setRealValue (25.0f); }, 0.5f, 0.25f },
        { [] {}, 0.25f, 0.25f },
        { [&]
          {
              s.lfo.amp->setUnits ("dB");
              s.lfo.amp->setRangeLimits (-120.0f, 0.0f);
              s.lfo.amp->setRealValue (-6.0206f);
          }, 0.25f, 0.5f },
        { [&] { s.lfo.amp->setRealValue (-110.0f); }, 0.5f, 0.0f },
    };

    for (const auto& step : steps)
    {
        step.change();
        const auto out = s.process (n);
        juce::AudioBuffer<float> raw (2, n);
        raw.clear();
        reference.render (raw, n);
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR (out.getSample (0, k), raw.getSample (0, k) * (step.from + (step.to - step.from) * k / n), 1e-5f)
                << step.from << " -> " << step.to << " at " << k;
    }
}

TEST (WaveGenProcessor, StateTravelsBetweenSections)
{
    PreparedLfo a;
    a.lfo.oscillator.setWaveType (WaveGenerator::risingSaw);
    a.lfo.freq->setRealValue (3.0f);
    a.lfo.amp->setRealValue (40.0f);
    a.lfo.warp->setRealValue (50.0f);
    a.lfo.phase->setRealValue (90.0f);
    a.lfo.tone->setRealValue (12.0f);
    a.lfo.toneDepth->setRealValue (32.0f);
    a.lfo.pitchOffset->setRealValue (5.0f);
    deliver();

    const auto saved = a.lfo.buildStateTree (true);
    const auto child = saved.getChildWithName ("WaveGenProcessor");
    ASSERT_TRUE (child.isValid());
    EXPECT_EQ ((int) child["waveType"], WaveGenerator::risingSaw);
    EXPECT_NEAR ((double) child["skew"], 0.5, 1e-6);

    PreparedLfo b;
    const auto block = plovix::test::stateOf (a.lfo);
    b.lfo.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_TRUE (plovix::test::waitUntilIdle (b.lfo));
    deliver();

    for (int i = 0; i < a.lfo.getNumParams(); ++i)
        EXPECT_FLOAT_EQ (b.lfo.getParam (i)->getRealValue(), a.lfo.getParam (i)->getRealValue()) << i;
    EXPECT_EQ (b.lfo.oscillator.getWaveType(), WaveGenerator::risingSaw);
    EXPECT_NEAR (b.lfo.oscillator.getSemitoneOffset(), 12.0f, 1e-4f);
    EXPECT_FLOAT_EQ (b.lfo.oscillator.getPhaseOffsetTarget(), (float) pi / 2.0f);
    const auto restored = b.lfo.buildStateTree (true).getChildWithName ("WaveGenProcessor");
    ASSERT_EQ (restored.getNumProperties(), child.getNumProperties());
    for (int i = 0; i < child.getNumProperties(); ++i)
    {
        const auto key = child.getPropertyName (i);
        EXPECT_NEAR ((double) restored[key], (double) child[key], 1e-4) << key.toString();
    }
}

TEST (WaveGenProcessor, StateWithoutTheOscillatorChildResetsItAndAddsTheChild)
{
    WaveGenProcessor lfo;
    lfo.oscillator.setWaveType (WaveGenerator::square);
    lfo.oscillator.setSemitoneOffset (7.0f);
    lfo.oscillator.blepOvertoneDepth.store (100.0f);

    juce::ValueTree tree ("LFO");
    lfo.afterLoadHook (tree);

    EXPECT_EQ (lfo.oscillator.getWaveType(), WaveGenerator::sine);
    EXPECT_NEAR (lfo.oscillator.getSemitoneOffset(), 0.0f, 1e-5f);
    EXPECT_EQ (lfo.oscillator.blepOvertoneDepth.load(), 64.0f);
    EXPECT_TRUE (tree.getChildWithName ("WaveGenProcessor").isValid());
}

TEST (WaveGenProcessor, AudioThreadWorkAllocatesNothing)
{
    if (! plovix::test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    PreparedLfo s;
    s.setMeasures (0.25f);
    s.lfo.oscillator.setWaveType (WaveGenerator::square); // band-limiting corrections on every edge
    s.lfo.tone->setRealValue (12.0f);                       // hard sync
    deliver();

    std::size_t allocations = 0;
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        FakePlayHead host;
        auto run = [&] (int i)
        {
            // Host automation, a tempo change and a transport restart now and then.
            s.lfo.warp->setValue ((float) (i % 7) / 7.0f);
            host.bpm = 100.0 + i % 3 * 20.0;
            host.playing = i % 5 != 0;
            host.ppqPosition = i * 0.37;
            s.lfo.getPlaybackContext()->getTransport().copyFrom (&host);

            const int n = i % 3 == 0 ? 512 : 100 + i % 400; // shorter and longer than the render runs
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);
            s.lfo.processBlock (view, midi);
            s.lfo.nextValue (n);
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
