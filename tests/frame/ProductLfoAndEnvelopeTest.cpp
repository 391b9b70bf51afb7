// What the product makes of the LFO's and the envelope's controls every block: the LFO's rate from
// "LFO Freq" in Hz, measures or notes at the host's tempo and metre, the envelope times in
// measures at that tempo, and the sustain level from its units. Each is checked where the product
// asks it (getLfoRateHz) and in what the block handed the sections.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/PreparedProduct.h"
#include "support/TestHelpers.h"

#include <functional>

namespace
{
using P = PlovixProcessor;

// The prepared product, with what its last block handed the sections.
struct Product : plovix::test::PreparedProduct
{
    double lastRateHz() const { return p.getLastFilterControls().lfo.rateHz; }
    const ADSR_Generator::Controls& lastEnvelope() const { return p.getLastFollowerControls().envelope; }
};

// "LFO Freq" in measures, as the control's beat menu sets it.
void useMeasures (MidiParam& freq, float measures)
{
    freq.getValueObject()->setBeatQuantisation (3);
    freq.setRealValue (measures);
}

// "LFO Freq" on a scale of notes, as a pitch range puts it.
void useNotes (MidiParam& freq, juce::NormalisableRange<float> range, float value)
{
    freq.getValueObject()->setRangeSet (ParameterValueObject::pitchSet, range);
    freq.getValueObject()->setPitchScale (0xfff);
    freq.setRealValue (value);
}

// A time control given a range of measures and set to a number of them.
void useMeasuresForTime (MidiParam& time, float measures)
{
    time.getValueObject()->setRangeSet (ParameterValueObject::beatSet, { 0.0f, 4.0f });
    time.setUnits ("meas");
    time.setRealValue (measures);
}
} // namespace

TEST (ProductLfo, RateFromLfoFreqInHzMeasuresAndNotesAtTheHostsTempoAndMetre)
{
    struct Case
    {
        const char* what;
        std::function<void (MidiParam&)> set;
        double bpm;
        int beatsPerBar;
        double hz;
    };
    const Case cases[] = {
        { "3 Hz", [] (MidiParam& f) { f.setRealValue (3.0f); }, 120.0, 4, 3.0 },
        { "Hz whatever the tempo", [] (MidiParam& f) { f.setRealValue (0.4f); }, 75.0, 3, 0.4 },
        { "1 measure of 4/4 at 120", [] (MidiParam& f) { useMeasures (f, 1.0f); }, 120.0, 4, 0.5 },
        { "a quarter measure", [] (MidiParam& f) { useMeasures (f, 0.25f); }, 120.0, 4, 2.0 },
        { "1/64 measure, the shortest", [] (MidiParam& f) { useMeasures (f, 1.0f / 64.0f); }, 120.0, 4, 32.0 },
        { "2 measures, the longest", [] (MidiParam& f) { useMeasures (f, 2.0f); }, 120.0, 4, 0.25 },
        { "tempo 0 counts as 120", [] (MidiParam& f) { useMeasures (f, 1.0f); }, 0.0, 4, 0.5 },
        { "half a measure of 6/8 at 90", [] (MidiParam& f) { useMeasures (f, 0.5f); }, 90.0, 6, 0.5 },
        { "the middle of the beat range is half a measure",
          [] (MidiParam& f) {
              f.getValueObject()->setBeatQuantisation (3);
              f.setNormalisedValue (0.5f, true, 0.0);
          },
          120.0, 4, 1.0 },
        { "9 semitones above middle C", [] (MidiParam& f) { useNotes (f, { -24.0f, 24.0f }, 9.0f); }, 120.0, 4, 440.0 },
        { "note 69", [] (MidiParam& f) { useNotes (f, { 40.0f, 100.0f }, 69.0f); }, 120.0, 4, 440.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Product t;
        c.set (t.param (P::lfoFreqIndex));
        t.setTransport (c.bpm, c.beatsPerBar);
        t.block();
        const auto tolerance = 1.0e-3 * c.hz;
        EXPECT_NEAR (t.p.getLfoRateHz (c.bpm, c.beatsPerBar), c.hz, tolerance);
        EXPECT_NEAR (t.lastRateHz(), c.hz, tolerance);
    }

    // The beat range runs 1/64 … 2 measures.
    Product t;
    auto& freq = t.param (P::lfoFreqIndex);
    freq.getValueObject()->setBeatQuantisation (3);
    EXPECT_EQ (freq.getUnits(), "meas");
    EXPECT_FLOAT_EQ (freq.getFullRange().start, 1.0f / 64.0f);
    EXPECT_FLOAT_EQ (freq.getFullRange().end, 2.0f);
    EXPECT_NEAR (freq.getFullRange().convertFrom0to1 (0.5f), 0.5f, 1.0e-4f);
}

// Each change reaches the block that follows it, also when "LFO Freq" keeps its number: a new
// tempo, a new metre, and a switch between Hz and measures.
TEST (ProductLfo, RateFollowsTheTempoTheMetreAndTheUnitsInTheNextBlock)
{
    struct Step
    {
        const char* what;
        std::function<void (Product&)> change;
        double hz;
    };
    const Step steps[] = {
        { "1 measure of 4/4 at 120", [] (Product& t) { useMeasures (t.param (P::lfoFreqIndex), 1.0f); }, 0.5 },
        { "tempo 60", [] (Product& t) { t.setTransport (60.0, 4); }, 0.25 },
        { "3/4", [] (Product& t) { t.setTransport (60.0, 3); }, 1.0 / 3.0 },
        { "Hz, the number kept", [] (Product& t) { t.param (P::lfoFreqIndex).getValueObject()->setBeatQuantisation (0); }, 1.0 },
        { "tempo 90 leaves Hz alone", [] (Product& t) { t.setTransport (90.0, 3); }, 1.0 },
        { "measures again", [] (Product& t) { t.param (P::lfoFreqIndex).getValueObject()->setBeatQuantisation (3); }, 0.5 },
        { "a new number of measures", [] (Product& t) { t.param (P::lfoFreqIndex).setRealValue (0.25f); }, 2.0 },
    };

    Product t;
    t.setTransport (120.0, 4);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change (t);
        t.block();
        EXPECT_NEAR (t.lastRateHz(), step.hz, 1.0e-4);
        EXPECT_NEAR (t.p.getLfoRateHz (t.playHead.bpm, t.playHead.numerator), step.hz, 1.0e-4);
    }
}

// A shape chosen through the product, as the panels choose it, is what the LFO plays from the next
// block: a square's swing puts the cutoff a whole LFO amount off "Freq", a sine's rarely does.
TEST (ProductLfo, AShapeSetThroughTheProductPlaysFromTheNextBlock)
{
    Product t;
    t.param (P::lfoFreqIndex).setRealValue (3.0f);
    const auto cutoffAtAFullSwing = [&t]
    {
        const auto& c = t.p.getLastFilterControls();
        for (const double lfo : { -1.0, 1.0 })
            if (t.p.getLastCutoff() == AutoFilterProcessor::cutoffHz (AutoFilterEngine::cutoffControl (lfo, c.lfoAmount, c.freqNormalised, c.externalModulation)))
                return true;
        return false;
    };

    for (int i = 0; i < 4; ++i)
        t.block();
    ASSERT_FALSE (cutoffAtAFullSwing());

    t.p.setLfoWave (WaveGenerator::square);
    EXPECT_EQ (t.p.getLfoWave(), WaveGenerator::square);
    t.block();
    EXPECT_EQ (t.p.getLastFilterControls().lfo.wave, WaveGenerator::square);
    EXPECT_TRUE (cutoffAtAFullSwing());
}

// A state whose "LFO Freq" holds units the rate cannot read comes back at half a measure.
TEST (ProductLfo, UnreadableUnitsAreRepairedToHalfAMeasureAfterAStateLoad)
{
    Product source;
    source.param (P::lfoFreqIndex).setRealValue (4.0f);
    auto tree = source.p.getLoadSave().buildStateTree (true);
    auto lfoFreq = tree.getChildWithName ("AutoFilter").getChildWithName ("LFO").getChildWithName ("Freq");
    ASSERT_TRUE (lfoFreq.isValid());
    lfoFreq.setProperty ("units", "bogus", nullptr);

    Product t;
    t.p.getLoadSave().loadStateTree (tree, true);
    auto& freq = t.param (P::lfoFreqIndex);
    EXPECT_EQ (freq.getUnits(), "meas");
    EXPECT_NEAR (freq.getRealValue(), 0.5f, 1.0e-3f);
    t.setTransport (120.0, 4);
    t.block();
    EXPECT_NEAR (t.lastRateHz(), 1.0, 1.0e-3);
    EXPECT_NEAR (t.p.getLfoRateHz (90.0, 6), 0.5, 1.0e-3);
}

// Attack, decay and release in measures are converted at the tempo and metre of every block; a
// time in units that are no time keeps the time it had.
TEST (ProductEnvelope, TimesInMeasuresFollowTheTempoEveryBlock)
{
    struct Case
    {
        double bpm;
        int beatsPerBar;
        double attackMs, decayMs, releaseMs; // a quarter, half and whole measure
    };
    const Case cases[] = {
        { 120.0, 4, 500.0, 1000.0, 2000.0 },
        { 0.0, 4, 500.0, 1000.0, 2000.0 }, // tempo 0 counts as 120
        { 60.0, 4, 1000.0, 2000.0, 4000.0 },
        { 90.0, 6, 1000.0, 2000.0, 4000.0 },
        { 240.0, 3, 187.5, 375.0, 750.0 },
    };

    Product t;
    t.param (P::modeIndex).setRealValue (1.0f);
    useMeasuresForTime (t.param (P::attackIndex), 0.25f);
    useMeasuresForTime (t.param (P::decayIndex), 0.5f);
    useMeasuresForTime (t.param (P::releaseIndex), 1.0f);

    // One product through every tempo: each block converts at its own.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " BPM, " + juce::String (c.beatsPerBar) + " beats");
        t.setTransport (c.bpm, c.beatsPerBar);
        t.block();
        EXPECT_NEAR (t.lastEnvelope().attackMs, c.attackMs, 1.0e-3 * c.attackMs);
        EXPECT_NEAR (t.lastEnvelope().decayMs, c.decayMs, 1.0e-3 * c.decayMs);
        EXPECT_NEAR (t.lastEnvelope().releaseMs, c.releaseMs, 1.0e-3 * c.releaseMs);
        EXPECT_NEAR (t.p.getEnvelopeView().getReleaseTime(), c.releaseMs, 1.0e-3 * c.releaseMs);
    }

    // Back in milliseconds, then in units that are no time: the number is kept, not read.
    auto& decay = t.param (P::decayIndex);
    decay.setUnits ("ms");
    decay.setRealValue (120.0f);
    t.block();
    EXPECT_NEAR (t.lastEnvelope().decayMs, 120.0, 1.0e-3);
    decay.setUnits ("Hz");
    decay.setRealValue (40.0f);
    t.setTransport (60.0, 4);
    t.block();
    EXPECT_NEAR (t.lastEnvelope().decayMs, 120.0, 1.0e-3);
    EXPECT_NEAR (t.p.getEnvelopeView().getDecayTime(), 120.0, 1.0e-3);
}

// Sustain in % is a share, in dB a gain (silence at -100 dB and below); a switch of units that
// keeps the number is read anew.
TEST (ProductEnvelope, SustainLevelFromItsUnits)
{
    struct Step
    {
        const char* units;
        float value;
        double level;
    };
    const Step steps[] = {
        { "%", 30.0f, 0.3 },   { "%", 100.0f, 1.0 },  { "%", 0.0f, 0.0 },
        { "dB", 0.0f, 1.0 },   { "dB", -6.0f, 0.501187 }, { "dB", -40.0f, 0.01 },
        { "dB", -100.0f, 0.0 }, { "%", -100.0f, 0.0 }, { "%", 50.0f, 0.5 },
    };

    Product t;
    t.param (P::modeIndex).setRealValue (1.0f);
    auto& sustain = t.param (P::sustainIndex);
    // One range that holds both scales' numbers.
    sustain.getValueObject()->setRangeLimits (-100.0f, 100.0f);
    sustain.setRange (-100.0f, 100.0f);

    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.value) + " " + s.units);
        sustain.setUnits (s.units);
        sustain.setRealValue (s.value);
        t.block();
        EXPECT_NEAR (t.lastEnvelope().sustainLevel, s.level, 1.0e-5);
        EXPECT_NEAR (t.p.getEnvelopeView().getSustainLevel(), s.level, 1.0e-5);
    }
}
