/*
 * Checks how a ParameterValueObject stores values, tells its listeners, and changes range, units
 * and default as the beat mode or pitch scale changes. Tests of notification attach a Recorder,
 * which logs its number on each call, so the log's length counts the calls and its contents give
 * their order. The tables run on one object from top to bottom, so a row starts from the state the
 * row before it left.
 */
#include "parameters/ParameterValueObject.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
// Records the order in which listeners are told; may remove a listener when told.
struct Recorder : ParameterValueObject::Listener
{
    Recorder (std::vector<int>& record, int number) : log (record), id (number) {}

    void parameterValueChanged (ParameterValueObject* s) override
    {
        log.push_back (id);
        // Removal comes after the log entry, so a recorder that removes itself still appears in
        // the pass in which it leaves.
        if (removeOnCall != nullptr)
            s->removeListener (removeOnCall);
    }

    // A reference, so recorders given the same vector write one common sequence; the vector must
    // outlive them.
    std::vector<int>& log;
    int id;
    // Not owned. May be the recorder itself or another listener; null removes nobody.
    Listener* removeOnCall = nullptr;
};

ParameterValueObject::Ptr makeStore (float min, float max)
{
    ParameterValueObject::Ptr s (new ParameterValueObject());
    s->setRangeLimits (min, max);
    return s;
}
} // namespace

TEST (ParameterValueObject, NewStoreHoldsTheDocumentedDefaults)
{
    ParameterValueObject s;
    EXPECT_EQ (s.getValue(), 0.0f);
    EXPECT_EQ (s.getActiveSet(), 0);
    EXPECT_EQ (s.getFullRange().start, 0.0f);
    EXPECT_EQ (s.getFullRange().end, 1.0f);
    EXPECT_EQ (s.getCurrentRange().end, 1.0f);
    EXPECT_TRUE (s.getUnitsText().isEmpty());
    EXPECT_EQ (s.getBeatQuantisation(), 0);
    EXPECT_EQ (s.getPitchScaleMask(), 1);
    EXPECT_TRUE (s.isEnabled());
    EXPECT_TRUE ((bool) s.getEnabled().getValue());
    EXPECT_FALSE (s.isChanging());
    EXPECT_FALSE (s.hasBeatSet());
    EXPECT_FALSE (s.hasPitchSet());
}

TEST (ParameterValueObject, TinyAndNonNumberValuesAreStoredAsZeroAndRepeatsTellNobody)
{
    std::vector<int> log;
    Recorder r (log, 1);
    ParameterValueObject s;
    s.addListener (&r);

    // told is the running total of calls since the start, not the calls made by this row: 5.0e-9
    // replaces 0.5 with 0, which is the second change.
    struct Case { float in; float stored; size_t told; };
    const Case cases[] = {
        { 0.5f, 0.5f, 1 },
        { 5.0e-9f, 0.0f, 2 },
        { 0.5f, 0.5f, 3 },
        { -1.0e-8f, 0.0f, 4 },
        { 0.0f, 0.0f, 4 },                                      // unchanged: nobody told
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, 4 },   // stores 0, which it holds already
        { 2.0e-8f, 2.0e-8f, 5 },
    };

    for (const auto& c : cases)
    {
        s.setValue (c.in);
        // An exact comparison also shows that no NaN was stored, since a NaN equals nothing, not
        // even itself.
        EXPECT_EQ (s.getValue(), c.stored) << c.in;
        EXPECT_EQ (log.size(), c.told) << c.in;
    }

    s.removeListener (&r);
}

TEST (ParameterValueObject, ListenersAreToldNewestFirstAndMayRemoveThemselves)
{
    std::vector<int> log;
    Recorder a (log, 1), b (log, 2), c (log, 3);
    ParameterValueObject s;
    s.addListener (&a);
    s.addListener (&b);
    s.addListener (&b); // added once only
    s.addListener (nullptr);
    s.addListener (&c);

    // Each pass sets a value different from the one held, because a repeat would tell nobody and
    // leave the log empty.
    s.setValue (1.0f);
    EXPECT_EQ (log, (std::vector<int> { 3, 2, 1 }));

    // b leaves while it is told; a is still told.
    log.clear();
    b.removeOnCall = &b;
    s.setValue (0.5f);
    EXPECT_EQ (log, (std::vector<int> { 3, 2, 1 }));

    log.clear();
    s.setValue (0.25f);
    EXPECT_EQ (log, (std::vector<int> { 3, 1 }));

    // c removes a, which has not been told yet in this pass: a is skipped.
    log.clear();
    c.removeOnCall = &a;
    s.setValue (0.75f);
    EXPECT_EQ (log, (std::vector<int> { 3 }));

    // b has removed itself and c has removed a, so c is the last one registered.
    s.removeListener (&c);
}

TEST (ParameterValueObject, BeatModeSixSwitchesOnIntegerRoundingOnly)
{
    auto s = makeStore (0.0f, 10.0f);
    s->setValue (3.7f);
    // Mode 6 acts as a switch and is not kept as a mode: the beat mode reads 0 afterwards, and the
    // 3.7 already held is not rounded to 4.
    s->setBeatQuantisation (6);
    EXPECT_TRUE (s->isIntegerRounding());
    EXPECT_EQ (s->getBeatQuantisation(), 0);
    EXPECT_EQ (s->getActiveSet(), 0);
    EXPECT_EQ (s->getValue(), 3.7f);

    // Choosing mode 0 does not turn the rounding off again.
    s->setBeatQuantisation (0);
    EXPECT_TRUE (s->isIntegerRounding());
}

TEST (ParameterValueObject, ModesSwitchSetsUnitsAndEachOther)
{
    // One call, followed by the beat mode, scale mask, active set and units expected after it.
    struct Step
    {
        const char* action;
        int arg;
        int beat;
        int mask;
        int active;
        const char* units;
    };

    auto s = makeStore (0.0f, 100.0f);
    s->setUnitsText ("Hz");
    s->setRangeSet (ParameterValueObject::beatSet, { 0.25f, 4.0f });
    s->setRangeSet (ParameterValueObject::pitchSet, { -12.0f, 12.0f });

    // Mask 1 is the state without a scale. Choosing it, or beat mode 0, makes set 0 active and
    // brings back the "Hz" given above, so the object has to keep its own units while "meas" or
    // "semis" is shown.
    const Step steps[] = {
        { "beat", 5, 5, 1, 1, "meas" },
        { "beat", 0, 0, 1, 0, "Hz" },
        { "pitch", 2741, 0, 2741, 2, "semis" },
        { "beat", 3, 3, 1, 1, "meas" },    // a beat mode turns the scale off
        { "pitch", 2741, 0, 2741, 2, "semis" }, // a scale clears the beat mode
        { "beat", 0, 0, 2741, 0, "Hz" },   // back to none: the scale stays in place
        { "pitch", 1, 0, 1, 0, "Hz" },
    };

    for (const auto& step : steps)
    {
        if (juce::String (step.action) == "beat")
            s->setBeatQuantisation (step.arg);
        else
            s->setPitchScale (step.arg);

        const auto where = juce::String (step.action) + " " + juce::String (step.arg);
        EXPECT_EQ (s->getBeatQuantisation(), step.beat) << where;
        EXPECT_EQ (s->getPitchScaleMask(), step.mask) << where;
        EXPECT_EQ (s->getActiveSet(), step.active) << where;
        EXPECT_EQ (s->getUnitsText(), juce::String (step.units)) << where;
    }

    // With mode 0 but a scale left in place, quantise still snaps to it.
    s->setBeatQuantisation (0);
    // The table ended with mask 1, so the scale is set again. That makes set 2 active, and the
    // mode 0 that follows returns to set 0 without clearing the mask.
    s->setPitchScale (2741);
    s->setBeatQuantisation (0);
    // Mask 2741 has bits 0, 2, 4, 5, 7, 9 and 11 set. Step 1 is missing, so 1.7 goes to 2.
    EXPECT_EQ (s->quantise (1.7f), 2.0f);
}

TEST (ParameterValueObject, ModeChangeClampsTheValueIntoTheNewRangeAndTellsOnce)
{
    std::vector<int> log;
    Recorder r (log, 1);
    auto s = makeStore (0.0f, 100.0f);
    s->setRangeSet (ParameterValueObject::beatSet, { 0.25f, 4.0f });
    s->setValue (50.0f);
    // Added after the 50 is stored, so the log counts only what the mode changes cause.
    s->addListener (&r);

    // The beat set ends at 4, so the 50 held is pulled down to 4, and that change is what the
    // listener hears of.
    s->setBeatQuantisation (3);
    EXPECT_EQ (s->getValue(), 4.0f);
    EXPECT_EQ (log.size(), 1u);

    s->setBeatQuantisation (4); // already inside: nobody told
    EXPECT_EQ (log.size(), 1u);

    s->removeListener (&r);
}

TEST (ParameterValueObject, DefaultFollowsTheQuantisationFieldsNotTheActiveSet)
{
    auto s = makeStore (0.0f, 10.0f);
    // Set while no mode is active, so it becomes the unquantised default. The 0.7 set under beat
    // mode 5 is kept separately and does not overwrite it.
    s->setDefault (0.3f);
    s->setRangeSet (ParameterValueObject::beatSet, { 0.25f, 4.0f });
    s->setBeatQuantisation (5);
    s->setDefault (0.7f);
    EXPECT_FLOAT_EQ (s->getDefault(), 0.7f);

    s->setBeatQuantisation (0);
    EXPECT_FLOAT_EQ (s->getDefault(), 0.3f);

    // Active set 1 with no beat mode: still the unquantised default.
    s->modifyShape ([] (ParameterValueObject::Shape& shape) { shape.activeSet = ParameterValueObject::beatSet; });
    EXPECT_EQ (s->getActiveSet(), 1);
    EXPECT_FLOAT_EQ (s->getDefault(), 0.3f);
}

TEST (ParameterValueObject, RangeSetsInstallWithoutTouchingTheActiveSetOrUnits)
{
    auto s = makeStore (0.0f, 10.0f);
    s->setUnitsText ("dB");
    // Index 3 names neither the beat nor the pitch set; the call must leave the range in use at 0
    // to 10.
    s->setRangeSet (3, { 5.0f, 6.0f });
    EXPECT_EQ (s->getFullRange().end, 10.0f);

    s->setRangeSet (ParameterValueObject::pitchSet, { -24.0f, 24.0f });
    EXPECT_TRUE (s->hasPitchSet());
    EXPECT_TRUE (s->isBaseKeyOffered());
    EXPECT_EQ (s->getActiveSet(), 0);
    EXPECT_EQ (s->getUnitsText(), juce::String ("dB"));

    // Choosing a scale is what brings the range installed above, and the units that go with it,
    // into use.
    s->setPitchScale (4095);
    EXPECT_EQ (s->getFullRange().start, -24.0f);
    EXPECT_EQ (s->getUnitsText(), juce::String ("semis"));
}
