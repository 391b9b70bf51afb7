#include "parameters/MidiParam.h"
#include "parameters/ParameterLearners.h"
#include "dsp/MelScale.h"
#include "platform/SharedGlobals.h"
#include "parameters/ParameterAutomator.h"
#include "parameters/ParameterAutomators.h"
#include "parameters/ParameterNotifier.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <memory>
#include <thread>

namespace
{
std::unique_ptr<MidiParam> makeParam (const juce::String& name, float min, float max)
{
    return std::make_unique<MidiParam> (name, juce::NormalisableRange<float> (min, max));
}
} // namespace

TEST (MidiParam, HostWritesAreConvertedClampedQuantisedAndRounded)
{
    struct Case
    {
        const char* what;
        float full[2];
        float current[2];
        bool inverted;
        bool integers;
        float skew;
        float hostIn;
        float stored;
        float hostOut;
        float normalised;
    };

    const Case cases[] = {
        { "plain", { 0, 10 }, { 0, 10 }, false, false, 1.0f, 0.25f, 2.5f, 0.25f, 0.25f },
        { "inverted", { 0, 10 }, { 0, 10 }, true, false, 1.0f, 0.25f, 7.5f, 0.25f, 0.75f },
        { "integer rounding to the nearest", { 0, 10 }, { 0, 10 }, false, true, 1.0f, 0.37f, 4.0f, 0.4f, 0.4f },
        { "integer rounding below the half", { 0, 10 }, { 0, 10 }, false, true, 1.0f, 0.34f, 3.0f, 0.3f, 0.3f },
        { "negative integers to the nearest", { -10, 10 }, { -10, 10 }, false, true, 1.0f, 0.32f, -4.0f, 0.3f, 0.3f },
        { "current range clamps", { 0, 10 }, { 2, 5 }, false, false, 1.0f, 0.9f, 5.0f, 0.5f, 0.5f },
        { "current range clamps below", { 0, 10 }, { 2, 5 }, false, false, 1.0f, 0.1f, 2.0f, 0.2f, 0.2f },
        { "out of range host values", { 0, 10 }, { 0, 10 }, false, false, 1.0f, 1.7f, 10.0f, 1.0f, 1.0f },
        { "skewed", { 0, 100 }, { 0, 100 }, false, false, 0.5f, 0.5f, 25.0f, 0.5f, 0.5f },
    };

    for (const auto& c : cases)
    {
        auto p = makeParam ("P", c.full[0], c.full[1]);
        p->getValueObject()->setSkew (c.skew);
        p->getValueObject()->setCurrentRange (c.current[0], c.current[1]);
        p->setInverted (c.inverted);
        p->getValueObject()->setIntegerRounding (c.integers);

        p->setValue (c.hostIn);
        EXPECT_NEAR (p->getRealValue(), c.stored, 1e-5f) << c.what;
        EXPECT_NEAR (p->getValue(), c.hostOut, 1e-5f) << c.what;
        EXPECT_NEAR (p->getNormalisedValue(), c.normalised, 1e-5f) << c.what;
    }
}

TEST (MidiParam, HostWritingTheValueItReadsChangesNothing)
{
    auto p = makeParam ("Gain", 0.0f, 10.0f);
    p->setValue (0.5f);
    p->getParamState().removeProperty ("value", nullptr);
    int told = 0;

    struct Counter : ParameterValueObject::Listener
    {
        int& n;
        explicit Counter (int& c) : n (c) {}
        void parameterValueChanged (ParameterValueObject*) override { ++n; }
    } counter (told);

    p->getValueObject()->addListener (&counter);
    p->setValue (p->getValue());
    EXPECT_EQ (told, 0);
    EXPECT_FALSE (p->getParamState().hasProperty ("value"));
    p->getValueObject()->removeListener (&counter);
}

TEST (MidiParam, TextInTheParametersUnitsGivesTheHostValue)
{
    auto mix = makeParam ("Mix", 0.0f, 100.0f);
    mix->setUnits ("%");
    auto threshold = makeParam ("Threshold", -100.0f, 0.0f);
    threshold->setUnits ("dB");
    auto freq = makeParam ("Freq", 20.0f, 20000.0f);
    freq->getValueObject()->setSkewForCentre (1000.0f);
    freq->setUnits ("Hz");

    struct Case
    {
        MidiParam* param;
        const char* text;
        float expected;
    };

    const Case cases[] = {
        { mix.get(), "50", 0.5f },
        { mix.get(), "50 %", 0.5f },
        { mix.get(), " 25%", 0.25f },
        { mix.get(), "150", 1.0f },
        { mix.get(), "-5", 0.0f },
        { threshold.get(), "-20", 0.8f },
        { threshold.get(), "-20 dB", 0.8f },
        { freq.get(), "1000 Hz", 0.5f },
        { freq.get(), "1 kHz", 0.5f },
        { freq.get(), "20000", 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.param->getValueForText (c.text), c.expected, 1e-5f) << c.param->getName() << " " << c.text;

    // Text that is no value leaves the value where it is.
    mix->setRealValue (30.0f);
    for (const auto* text : { "", "-", "loud", "1-2", "30 dB" })
        EXPECT_NEAR (mix->getValueForText (text), 0.3f, 1e-6f) << text;

    // The host's text is the slider's: units after the number, thousands with a "k", and no label
    // beside it that would name the units a second time.
    EXPECT_EQ (mix->getText (0.5f, 20), "50 %");
    EXPECT_EQ (mix->getText (0.5f, 3), "50");
    EXPECT_EQ (freq->getText (1.0f, 20), "20 kHz");
    EXPECT_EQ (mix->getCurrentValueAsText(), "30 %");
    EXPECT_EQ (mix->getLabel(), juce::String());
    EXPECT_EQ (mix->getUnits(), "%");

    // Read back, a value's text gives a value of the same text.
    for (float v : { 0.0f, 0.3f, 0.77f, 1.0f })
    {
        const auto text = freq->getText (v, 20);
        EXPECT_EQ (freq->getText (freq->getValueForText (text), 20), text) << v;
    }
}

// On the cutoff's mel scale the conversion to Hz and the one back are not each other's inverse: the
// host value of a value is still the one whose conversion gives it, so a typed value is kept as
// typed and the host's text of it reads the same number.
TEST (MidiParam, TypedCutoffsKeepTheirValueAndTheHostReadsTheSameText)
{
    MidiParam freq ("Freq", melSpectrumRange);
    freq.setUnits ("Hz");
    struct Case
    {
        float typed;
        const char* shown;
    };
    for (const auto& c : { Case { 40.0f, "40 Hz" }, Case { 440.0f, "440 Hz" }, Case { 1000.0f, "1 kHz" },
                           Case { 8000.0f, "8 kHz" }, Case { 8000.1f, "8 kHz" }, Case { 8060.0f, "8.1 kHz" }, Case { 20.0f, "20 Hz" } })
    {
        SCOPED_TRACE (c.typed);
        freq.setRealValue (c.typed);
        EXPECT_EQ (freq.getRealValue(), c.typed);
        EXPECT_NEAR (melSpectrumRange.convertFrom0to1 (freq.getValue()), c.typed, c.typed * 1.0e-5f);
        EXPECT_EQ (freq.getText (freq.getValue(), 20), c.shown);
        EXPECT_EQ (freq.getCurrentValueAsText(), c.shown);

        // The host writes back what it read: nothing moves. Its text gives a value of that text.
        const auto hostValue = freq.getValue();
        freq.setValue (hostValue);
        EXPECT_EQ (freq.getRealValue(), c.typed);
        EXPECT_EQ (freq.getText (freq.getValueForText (c.shown), 20), c.shown);
    }

    // A host value still gives the cutoff it always gave.
    for (float v : { 0.144f, 0.5f, 0.93f, 1.0f, 0.0f })
    {
        freq.setValue (v);
        EXPECT_EQ (freq.getRealValue(), juce::jlimit (20.0f, 20000.0f, melSpectrumRange.convertFrom0to1 (v))) << v;
        EXPECT_NEAR (freq.getValue(), v, 1.0e-6f) << v;
    }
}

TEST (MidiParam, RealValuesLandWhereTheySayAlsoWhenInverted)
{
    auto p = makeParam ("Pan", 0.0f, 10.0f);
    p->setInverted (true);
    p->setRealValue (7.5f);
    EXPECT_NEAR (p->getRealValue(), 7.5f, 1e-5f);
    EXPECT_NEAR (p->getValue(), 0.25f, 1e-5f);
    EXPECT_NEAR (p->getNormalisedValue(), 0.75f, 1e-5f);
}

// A host shows, takes typed values and resets through the parameter's text and default: all read
// as real values, on a curved range and with the parameter inverted alike.
TEST (MidiParam, TheHostsTextTypedValuesAndDefaultAreRealValues)
{
    for (const bool inverted : { false, true })
    {
        for (const float skew : { 1.0f, 0.3f })
        {
            SCOPED_TRACE (juce::String (inverted ? "inverted" : "plain") + ", skew " + juce::String (skew));
            auto p = makeParam ("Time", 0.0f, 10.0f);
            p->getValueObject()->setSkew (skew);
            p->getValueObject()->setDefault (0.5f); // a straight share of the range: 5
            p->setInverted (inverted);

            p->setRealValue (8.0f);
            EXPECT_NEAR (p->getText (p->getValue(), 20).getFloatValue(), 8.0f, 1e-3f);
            p->setValue (p->getValueForText ("3"));
            EXPECT_NEAR (p->getRealValue(), 3.0f, 1e-3f);
            p->setValue (p->getDefaultValue());
            EXPECT_NEAR (p->getRealValue(), 5.0f, 1e-3f);
        }
    }
}

TEST (MidiParam, LearntValuesInToggleAndHoldModes)
{
    auto p = makeParam ("Enabled", 0.0f, 1.0f);
    ParameterLearners learners;
    learners.add (*p);
    learners.find (*p)->addMapping (MidiMapEntry (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    learners.find (*p)->addMapping (MidiMapEntry (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100)));

    auto note = [] (int n, int velocity)
    {
        juce::MidiBuffer b;
        b.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) velocity), 0);
        return b;
    };

    struct Step
    {
        MidiApplyMode mode;
        int note;
        int velocity;
        float expected;
    };

    const Step steps[] = {
        { MidiApplyMode::toggle, 60, 100, 1.0f }, // flips 0 -> 1
        { MidiApplyMode::toggle, 60, 0, 1.0f },   // its note off changes nothing
        { MidiApplyMode::toggle, 60, 64, 0.0f },  // flips 1 -> 0
        { MidiApplyMode::hold, 62, 127, 1.0f },   // note 62 held at full value
        { MidiApplyMode::hold, 60, 0, 1.0f },     // a 0 is ignored while 62 stands at 1
        { MidiApplyMode::hold, 62, 0, 0.0f },     // 62 released: its own 0 is applied
        { MidiApplyMode::hold, 60, 0, 0.0f },
        { MidiApplyMode::plain, 60, 50, 50.0f / 127.0f },
    };

    for (const auto& s : steps)
    {
        p->setMidiApplyMode (s.mode);
        learners.processMidi (*p, note (s.note, s.velocity));
        EXPECT_NEAR (p->getRealValue(), s.expected, 1e-6f) << "mode " << (int) s.mode << " note " << s.note << " velocity " << s.velocity;
    }

    EXPECT_EQ (p->getMidiValue(), 50);
    EXPECT_FALSE (p->isChanging()); // every learnt value is wrapped in a closed gesture
}

TEST (MidiParam, TwinsAndCopiesShareTheStoreButKeepTheirIdentity)
{
    auto original = makeParam ("Filter Cutoff", 20.0f, 2000.0f);
    original->setIdentifier ("cutoffId");
    EXPECT_EQ (original->getIdentifier().toString(), "cutoffId");
    EXPECT_EQ (original->getName(), juce::String ("Filter Cutoff"));
    original->persistence = ParamPersistence::sessionAndSettings;

    MidiParam twin ("Cut", original.get());
    EXPECT_EQ (twin.getValueObject(), original->getValueObject());
    EXPECT_EQ (twin.getIdentifier().toString(), "Cut");
    EXPECT_EQ (twin.getParameterID(), juce::String ("Cut"));
    EXPECT_EQ (twin.getName (5), juce::String ("Filter Cutoff"));
    EXPECT_EQ (twin.persistence, ParamPersistence::sessionAndSettings);
    EXPECT_EQ (twin.getVersionHint(), 828);

    MidiParam nameless ("", original.get());
    EXPECT_EQ (nameless.getIdentifier().toString(), "cutoffId");

    MidiParam copy (original.get());
    EXPECT_EQ (copy.getValueObject(), original->getValueObject());
    EXPECT_EQ (copy.getParameterID(), juce::String ("cutoffId"));
    EXPECT_EQ (copy.getIdentifier().toString(), "FilterCutoff");
    EXPECT_EQ (copy.persistence, ParamPersistence::everywhere);

    twin.setRealValue (440.0f);
    EXPECT_EQ (original->getRealValue(), 440.0f);
    EXPECT_EQ (copy.getRealValue(), 440.0f);

    // Unlinking gives a fresh store and no display name.
    copy.linkTo (nullptr, true);
    EXPECT_NE (copy.getValueObject(), original->getValueObject());
    EXPECT_EQ (copy.getName(), juce::String ("none"));
    EXPECT_EQ (copy.getRealValue(), 0.0f);

    // An identifier is only ever made of usable characters; an unusable one changes nothing.
    copy.setIdentifier ("%%%");
    EXPECT_EQ (copy.getIdentifier().toString(), "FilterCutoff");
}

TEST (MidiParam, SettingTheRangeGrowsTheFullRangeOnlyWhenNeeded)
{
    auto unit = makeParam ("Unit", 0.0f, 1.0f);
    unit->setRealValue (0.5f);
    unit->setRange (2.0f, 20.0f);
    EXPECT_EQ (unit->getFullRange().start, 2.0f);
    EXPECT_EQ (unit->getFullRange().end, 20.0f);
    EXPECT_EQ (unit->getActiveRangeStart(), 2.0f);
    EXPECT_EQ (unit->getActiveRangeEnd(), 20.0f);
    EXPECT_EQ (unit->getRealValue(), 2.0f);

    auto ten = makeParam ("Ten", 0.0f, 10.0f);
    ten->setRealValue (9.0f);
    ten->setRange (2.0f, 5.0f);
    EXPECT_EQ (ten->getFullRange().end, 10.0f);
    EXPECT_EQ (ten->getCurrentRange().end, 5.0f);
    EXPECT_EQ (ten->getRealValue(), 5.0f);

    ten->setRange (-1.0f, 5.0f); // beyond the full range: both grow
    EXPECT_EQ (ten->getFullRange().start, -1.0f);
    EXPECT_EQ (ten->getFullRange().end, 5.0f);
}

TEST (MidiParam, SkewHelpersAndBooleans)
{
    auto p = makeParam ("Freq", 20.0f, 20000.0f);
    p->getValueObject()->setSkewForCentre (1000.0f);
    EXPECT_NEAR (p->getFullRange().convertFrom0to1 (0.5f), 1000.0f, 0.1f);
    EXPECT_NEAR (p->applyRangeSkew (0.25f), std::pow (0.25f, p->getFullRange().skew), 1e-6f);
    EXPECT_NEAR (p->removeRangeSkew (p->applyRangeSkew (0.25f)), 0.25f, 1e-6f);
    EXPECT_EQ (p->applyRangeSkew (0.0f), 0.0f);
    EXPECT_EQ (p->applyRangeSkew (2.0f), 1.0f);

    auto onOff = makeParam ("On", 0.0f, 1.0f);
    EXPECT_FALSE (onOff->isBoolean());
    EXPECT_FALSE (onOff->isDiscrete());
    onOff->getValueObject()->setBeatQuantisation (6);
    EXPECT_TRUE (onOff->isBoolean());
    EXPECT_TRUE (onOff->isDiscrete());
    EXPECT_EQ (onOff->getNumSteps(), 2);
}

// A host value of a whole number, converted to units and back, can come out a hair below it: it
// rounds to the nearest, so every whole value a host writes reads back as written.
TEST (MidiParam, EveryWholeValueAHostWritesReadsBackAsWritten)
{
    auto phase = makeParam ("Phase", -180.0f, 180.0f);
    phase->setUnits (juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")));
    phase->getValueObject()->setIntegerRounding (true);
    ASSERT_EQ (phase->getNumSteps(), 361);

    for (int degrees = -180; degrees <= 180; ++degrees)
    {
        const auto hostValue = (float) (degrees + 180) / 360.0f;
        phase->setValue (hostValue);
        EXPECT_EQ (phase->getRealValue(), (float) degrees);
        EXPECT_EQ (phase->getValue(), hostValue) << degrees;
        EXPECT_EQ (phase->getText (hostValue, 0), juce::String (degrees) + juce::String (juce::CharPointer_UTF8 (" \xc2\xb0")));
        EXPECT_EQ (phase->getValueForText (phase->getText (hostValue, 0)), hostValue) << degrees;
    }

    // In between, to the nearest whole degree (halves away from zero).
    phase->setValue (0.5f + 71.5f / 360.0f);
    EXPECT_EQ (phase->getRealValue(), 72.0f);
    phase->setValue (0.5f - 71.4f / 360.0f);
    EXPECT_EQ (phase->getRealValue(), -71.0f);
}

// A two-state switch: off at the start of its range, on anywhere else, each state with its name.
TEST (MidiParam, ASwitchHasTwoNamedStates)
{
    auto mode = makeParam ("Mode", 0.0f, 1.0f);
    mode->getValueObject()->setStateNames ("Track Mode", "Trigger Mode");

    EXPECT_TRUE (mode->isBoolean());
    EXPECT_TRUE (mode->isDiscrete());
    EXPECT_EQ (mode->getNumSteps(), 2);

    struct Case
    {
        float hostValue;
        const char* text;
        float stored;
    };
    for (const auto& c : { Case { 0.0f, "Track Mode", 0.0f }, Case { 0.37f, "Trigger Mode", 1.0f }, Case { 0.5f, "Trigger Mode", 1.0f },
                           Case { 1.0f, "Trigger Mode", 1.0f }, Case { 0.0001f, "Trigger Mode", 1.0f } })
    {
        SCOPED_TRACE (c.hostValue);
        EXPECT_EQ (mode->getText (c.hostValue, 0), c.text);
        mode->setValue (c.hostValue);
        EXPECT_EQ (mode->getRealValue(), c.stored);
        EXPECT_EQ (mode->getValueForText (c.text), c.stored);
    }

    EXPECT_EQ (mode->getValueForText ("trigger mode"), 1.0f);
    EXPECT_EQ (mode->getValueForText ("0"), 0.0f);
    EXPECT_EQ (mode->getLabel(), juce::String());
}

// Steps reach the host where the values are steps: whole numbers, note values, a scale.
TEST (MidiParam, SteppedValuesReportTheirSteps)
{
    const auto continuous = juce::AudioProcessor::getDefaultNumParameterSteps();
    auto rate = makeParam ("Rate", 0.1f, 10.0f);
    rate->getValueObject()->setRangeSet (ParameterValueObject::beatSet, { 1.0f / 64.0f, 2.0f });
    EXPECT_EQ (rate->getNumSteps(), continuous);
    EXPECT_FALSE (rate->isDiscrete());

    // Straight notes from 1/64 to 2 measures: 1/64, 1/32 … 1, 2.
    rate->getValueObject()->setBeatQuantisation (3);
    EXPECT_EQ (rate->getNumSteps(), 8);
    EXPECT_TRUE (rate->isDiscrete());

    rate->getValueObject()->setBeatQuantisation (0);
    EXPECT_EQ (rate->getNumSteps(), continuous);

    auto tone = makeParam ("Tone", 0.0f, 24.0f);
    tone->getValueObject()->setIntegerRounding (true);
    EXPECT_EQ (tone->getNumSteps(), 25);

    auto semis = makeParam ("Pitch", 0.0f, 12.0f);
    semis->getValueObject()->setRangeSet (ParameterValueObject::pitchSet, { 0.0f, 12.0f });
    semis->getValueObject()->setPitchScale (2741); // C major: 0, 2, 4, 5, 7, 9, 11 and the next 0
    EXPECT_EQ (semis->getNumSteps(), 8);
}

TEST (MidiParam, RunningAutomatorOwnsTheHostValue)
{
    auto p = makeParam ("Depth", 0.0f, 10.0f);
    p->setRealValue (2.0f);
    ParameterAutomators automators;
    automators.add (*p);
    automators.getOrCreate (*p)->setEnabled (true);

    p->setValue (0.7f);
    EXPECT_EQ (p->getRealValue(), 2.0f);
    EXPECT_FLOAT_EQ (p->getValue(), 0.7f);
    EXPECT_FLOAT_EQ (p->getBaseValue(), 0.7f);

    // The automator's writer maps onto the current range, quantised, without touching the base.
    p->getValueObject()->setCurrentRange (2.0f, 4.0f);
    p->setNormalisedInCurrentRange (0.5f);
    EXPECT_EQ (p->getRealValue(), 3.0f);
    p->setNormalisedInCurrentRange (-1.0f);
    EXPECT_EQ (p->getRealValue(), 2.0f);
    EXPECT_FLOAT_EQ (p->getValue(), 0.7f);
}

TEST (MidiParamConcurrency, ChangesPostedOffTheMessageThreadAreToldOncePerDelivery)
{
    struct CountingListener : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };

    MidiParam param ("Cutoff", { 0.0f, 1.0f });
    param.dispatchPendingMessages(); // what making it posted
    CountingListener listener;
    param.addChangeListener (&listener);
    const auto deliver = [&param]
    {
        ParameterNotifier::deliverNow();
        param.dispatchPendingMessages();
    };

    // A modulation re-aimed every block posts every block; the message thread hears of it once.
    std::thread ([&param] { for (int i = 0; i < 100; ++i) param.postChangeMessage(); }).join();
    deliver();
    EXPECT_EQ (listener.count, 1);

    // Once delivered, the next change is told again; with none, nothing is.
    std::thread ([&param] { param.postChangeMessage(); }).join();
    deliver();
    EXPECT_EQ (listener.count, 2);
    deliver();
    EXPECT_EQ (listener.count, 2);
    param.removeChangeListener (&listener);
}
