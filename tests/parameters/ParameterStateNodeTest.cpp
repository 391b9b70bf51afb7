/*
 * Checks how a parameter writes itself into a tree node of its own name and reads itself back:
 * ranges, quantisation, units, value and a running automator. The tests save one parameter or
 * build a node by hand, load it, and compare the result. Bad input has fixed outcomes: a broken
 * range becomes the full one, a missing value the default, and a value that is not finite leaves
 * the old one. Settings take a second path, with a node inside a node, which also carries the
 * inverted flag and the MIDI map.
 */
#include "parameters/MidiParam.h"
#include "parameters/ParameterLearners.h"
#include "parameters/ParameterAutomator.h"
#include "parameters/ParameterAutomators.h"
#include "parameters/ParameterModulations.h"
#include "parameters/ParameterStateNode.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
std::unique_ptr<MidiParam> makeParam (const juce::String& name, float min, float max)
{
    return std::make_unique<MidiParam> (name, juce::NormalisableRange<float> (min, max));
}

// A parameter with all three range sets installed, as the LFO rates have them.
std::unique_ptr<MidiParam> makeRate()
{
    auto p = makeParam ("Rate", 0.1f, 10.0f);
    p->setUnits ("Hz");
    p->getValueObject()->setRangeSet (ParameterValueObject::beatSet, { 1.0f / 64.0f, 4.0f });
    p->getValueObject()->setRangeSet (ParameterValueObject::pitchSet, { -24.0f, 24.0f });
    return p;
}
} // namespace

TEST (ParameterStateNode, SavedNodeHoldsItsKeysInOrderAndIsReused)
{
    auto p = makeRate();
    p->setRange (0.5f, 8.0f);
    p->setRealValue (2.0f);

    juce::ValueTree parent ("state");
    // The node exists before the first save and holds a property the parameter knows nothing of.
    // Saving has to fill this child, keep the property and add no second child.
    parent.appendChild (juce::ValueTree ("Rate").setProperty ("foreign", 1, nullptr), nullptr);
    p->saveState (parent);
    p->setRealValue (3.0f);
    p->saveState (parent);

    ASSERT_EQ (parent.getNumChildren(), 1);
    const auto node = parent.getChild (0);
    // A ValueTree keeps its properties in the order they were first set. The foreign key therefore
    // leads, and the second save, which only overwrites, leaves the order alone.
    const char* keys[] = { "foreign",
                           "UnQ_Prop_CurrentRange_min", "UnQ_Prop_CurrentRange_max",
                           "Beat_Prop_CurrentRange_min", "Beat_Prop_CurrentRange_max",
                           "Pitch_Prop_CurrentRange_min", "Pitch_Prop_CurrentRange_max",
                           "units", "QIndex", "pitch_QIndex", "value" };
    ASSERT_EQ (node.getNumProperties(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (node.getPropertyName (i).toString(), juce::String (keys[i]));

    EXPECT_DOUBLE_EQ ((double) node["UnQ_Prop_CurrentRange_min"], 0.5);
    EXPECT_DOUBLE_EQ ((double) node["UnQ_Prop_CurrentRange_max"], 8.0);
    EXPECT_DOUBLE_EQ ((double) node["Beat_Prop_CurrentRange_min"], 1.0 / 64.0);
    EXPECT_DOUBLE_EQ ((double) node["Pitch_Prop_CurrentRange_max"], 24.0);
    EXPECT_EQ (node["units"].toString(), "Hz");
    EXPECT_EQ ((int) node["QIndex"], 0);
    EXPECT_EQ ((int) node["pitch_QIndex"], 1);
    EXPECT_NEAR ((double) node["value"], 3.0, 1e-5);
    EXPECT_FALSE (node.getChildWithName ("Automator").isValid());
}

TEST (ParameterStateNode, RoundTripRestoresRangesQuantisationUnitsAndValue)
{
    auto source = makeRate();
    source->setRange (0.5f, 8.0f);
    // From here setCurrentRange reaches the beat set, so the source ends up with two ranges to
    // save: 0.5 to 8 unquantised and 0.125 to 2 in beats.
    source->getValueObject()->setBeatQuantisation (5);
    source->getValueObject()->setCurrentRange (0.125f, 2.0f);
    source->setRealValue (0.5f);
    juce::ValueTree parent ("state");
    source->saveState (parent);

    auto target = makeRate();
    // Disabled beforehand so that the check below shows that loading enables the parameter.
    target->setEnabled (false);
    target->loadState (parent);

    auto* s = target->getValueObject();
    EXPECT_EQ (s->getBeatQuantisation(), 5);
    EXPECT_EQ (target->getUnits(), juce::String ("meas"));
    EXPECT_EQ (s->getCurrentRange().start, 0.125f);
    EXPECT_EQ (s->getCurrentRange().end, 2.0f);
    EXPECT_EQ (target->getRealValue(), 0.5f);
    EXPECT_TRUE (target->isEnabled());

    // Leaving the beat mode brings the unquantised range and its unit back, which shows that the
    // load also filled the set that was not in use.
    s->setBeatQuantisation (0);
    EXPECT_EQ (s->getCurrentRange().start, 0.5f);
    EXPECT_EQ (s->getCurrentRange().end, 8.0f);
    EXPECT_EQ (target->getUnits(), juce::String ("Hz"));
    EXPECT_EQ (target->getParamState().getType().toString(), "Rate");
}

TEST (ParameterStateNode, MissingValueGivesTheDefaultThroughTheSkew)
{
    auto p = makeParam ("Freq", 0.0f, 100.0f);
    p->getValueObject()->setSkew (0.3f);
    p->getValueObject()->setDefault (0.5f);
    p->setRealValue (80.0f);
    ParameterAutomators automators;
    automators.add (*p);
    // Running before the load, to show that a node without an Automator child stops the automator
    // even though loadState is not handed the set.
    automators.getOrCreate (*p)->setEnabled (true);

    juce::ValueTree parent ("state");
    p->loadState (parent); // creates an empty node

    EXPECT_TRUE (parent.getChildWithName ("Freq").isValid());
    EXPECT_FALSE (automators.find (*p)->isEnabled());
    // The default is a share of the real range: 0.5 of 0 to 100 is 50. The skew of 0.3 makes that
    // 0.5 to the power of 0.3 as a normalised value, about 0.812.
    EXPECT_NEAR (p->getValue(), std::pow (0.5f, 0.3f), 1e-6f);
    EXPECT_NEAR (p->getRealValue(), 50.0f, 1e-3f);
}

TEST (ParameterStateNode, StoredQuantisationIsIgnoredForPercentAndMixParameters)
{
    struct Case
    {
        const char* name;
        const char* units;
        int expected;
    };

    // All three store mode 3, and only the first takes it. The second is refused for its unit and
    // the third for its name, whose odd capital shows that the match ignores case.
    const Case cases[] = {
        { "Rate", "Hz", 3 },
        { "Depth", "%", 0 },
        { "Dry mIx", "Hz", 0 },
    };

    for (const auto& c : cases)
    {
        auto p = makeParam (c.name, 0.0f, 100.0f);
        p->setUnits (c.units);
        // With a beat set in place, a mode of 0 after the load can only come from the name or the
        // unit, not from a missing set.
        p->getValueObject()->setRangeSet (ParameterValueObject::beatSet, { 0.25f, 4.0f });

        juce::ValueTree parent ("state");
        auto node = parent.getOrCreateChildWithName (p->getStateNodeType(), nullptr);
        node.setProperty ("QIndex", 3, nullptr).setProperty ("value", 1.0, nullptr);
        p->loadState (parent);
        EXPECT_EQ (p->getValueObject()->getBeatQuantisation(), c.expected) << c.name;
    }

    // Without a beat set the stored mode is not applied; without a pitch set neither is a scale.
    auto plain = makeParam ("Plain", 0.0f, 1.0f);
    juce::ValueTree parent ("state");
    parent.getOrCreateChildWithName ("Plain", nullptr)
        .setProperty ("QIndex", 3, nullptr)
        .setProperty ("pitch_QIndex", 2741, nullptr)
        .setProperty ("units", "meas", nullptr)
        .setProperty ("value", 0.5, nullptr);
    plain->loadState (parent);
    EXPECT_EQ (plain->getValueObject()->getBeatQuantisation(), 0);
    EXPECT_EQ (plain->getValueObject()->getPitchScaleMask(), 1);
    // The stored unit goes with the beat mode: as the mode is not applied, "meas" is not taken
    // over either.
    EXPECT_EQ (plain->getUnits(), juce::String());
}

// A range whose ends are reversed, equal or not finite gives way to the full range. A finite value
// is clamped, so 50 becomes 10 and -3 becomes 0, while one that is not finite is dropped and the 4
// held before stays.
TEST (ParameterStateNode, LoadingRepairsRangesAndKeepsValuesInsideTheFullRange)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* what;
        double unqMin, unqMax, pitchMin, pitchMax, value;
        float currentStart, currentEnd, pitchStart, pitchEnd, stored;
    };

    // Full ranges: unquantised 0..10, pitch -24..24. The parameter holds 4 before loading.
    const Case cases[] = {
        { "in range", 2, 8, -12, 12, 5, 2, 8, -12, 12, 5 },
        { "reversed", 5, 3, 12, -12, 5, 0, 10, -24, 24, 5 },
        { "empty", 3, 3, 0, 0, 5, 0, 10, -24, 24, 5 },
        { "outside the full range", -5, 50, -1e30, 1e30, 50, 0, 10, -24, 24, 10 },
        { "value below", 0, 10, -24, 24, -3, 0, 10, -24, 24, 0 },
        { "not numbers", nan, inf, nan, -inf, nan, 0, 10, -24, 24, 4 },
        { "infinite value", 0, 10, -24, 24, inf, 0, 10, -24, 24, 4 },
    };

    // Each row gets a fresh parameter, so no row can pass on what an earlier one left behind.
    for (const auto& c : cases)
    {
        auto p = makeParam ("Pitch", 0.0f, 10.0f);
        p->getValueObject()->setRangeSet (ParameterValueObject::pitchSet, { -24.0f, 24.0f });
        p->setRealValue (4.0f);

        juce::ValueTree parent ("state");
        parent.getOrCreateChildWithName ("Pitch", nullptr)
            .setProperty ("UnQ_Prop_CurrentRange_min", c.unqMin, nullptr)
            .setProperty ("UnQ_Prop_CurrentRange_max", c.unqMax, nullptr)
            .setProperty ("Pitch_Prop_CurrentRange_min", c.pitchMin, nullptr)
            .setProperty ("Pitch_Prop_CurrentRange_max", c.pitchMax, nullptr)
            .setProperty ("value", c.value, nullptr);
        p->loadState (parent);

        // The shape is read directly because getCurrentRange gives only the set in use, which is
        // the unquantised one here; sets[2] is the pitch set.
        auto shape = p->getValueObject()->readShape();
        EXPECT_EQ (shape->sets[0].currentRange.start, c.currentStart) << c.what;
        EXPECT_EQ (shape->sets[0].currentRange.end, c.currentEnd) << c.what;
        EXPECT_EQ (shape->sets[2].currentRange.start, c.pitchStart) << c.what;
        EXPECT_EQ (shape->sets[2].currentRange.end, c.pitchEnd) << c.what;
        EXPECT_EQ (p->getRealValue(), c.stored) << c.what;
    }
}

TEST (ParameterStateNode, LoadedPitchScaleSnapsQuickly)
{
    auto p = makeParam ("Tune", -24.0f, 24.0f);
    p->getValueObject()->setRangeSet (ParameterValueObject::pitchSet, { -24.0f, 24.0f });

    // 3.0e38 still fits into a float, whose largest value is about 3.4e38. A check for infinity
    // would let these bounds pass, so it is the full range of -24 to 24 that has to bring them
    // down.
    juce::ValueTree parent ("state");
    parent.getOrCreateChildWithName ("Tune", nullptr)
        .setProperty ("Pitch_Prop_CurrentRange_min", -3.0e38, nullptr)
        .setProperty ("Pitch_Prop_CurrentRange_max", 3.0e38, nullptr)
        .setProperty ("pitch_QIndex", 2741, nullptr)
        .setProperty ("value", 1.7, nullptr);
    p->loadState (parent);

    // Timed by this thread's own CPU time: a snap that walked the huge stored range step by step
    // would spend seconds, while a busy machine only makes the wall clock run on.
    const auto started = plovix::test::threadCpuMs();
    p->setValue (0.0f);
    EXPECT_EQ (p->getRealValue(), -24.0f);
    // The range spans 48 semitones, so 0.57 * 48 - 24 = 3.36. Plain rounding would give 3; the 4
    // shows that the loaded scale is at work.
    p->setValue (0.57f); // 3.36 semitones snaps up to 4
    EXPECT_EQ (p->getRealValue(), 4.0f);
    EXPECT_LT (plovix::test::threadCpuMs() - started, 1000.0);
}

TEST (ParameterStateNode, SettingsOnlyParametersKeepRangesQuantisationAndUnits)
{
    auto p = makeRate();
    // Set before the load, because it decides what loadState takes from the node: the value 1.5 is
    // used, while the stored range, mode and unit are passed over.
    p->persistence = ParamPersistence::settingsOnly;
    // Narrower than the full range of 0.1 to 10, so the checks can tell a range that was kept from
    // one that was reset.
    p->setRange (1.0f, 2.0f);

    juce::ValueTree parent ("state");
    parent.getOrCreateChildWithName ("Rate", nullptr)
        .setProperty ("UnQ_Prop_CurrentRange_min", 3.0, nullptr)
        .setProperty ("UnQ_Prop_CurrentRange_max", 9.0, nullptr)
        .setProperty ("QIndex", 3, nullptr)
        .setProperty ("units", "kHz", nullptr)
        .setProperty ("value", 1.5, nullptr);
    p->loadState (parent);

    EXPECT_EQ (p->getCurrentRange().start, 1.0f);
    EXPECT_EQ (p->getCurrentRange().end, 2.0f);
    EXPECT_EQ (p->getValueObject()->getBeatQuantisation(), 0);
    EXPECT_EQ (p->getUnits(), juce::String ("Hz"));
    EXPECT_EQ (p->getRealValue(), 1.5f);
}

TEST (ParameterStateNode, RunningAutomatorSavesItsBaseAndIsRestored)
{
    auto p = makeParam ("Cutoff", 0.0f, 100.0f);
    p->setRealValue (25.0f);
    auto restored = makeParam ("Cutoff", 0.0f, 100.0f);
    ParameterAutomators automators;
    automators.add (*p);
    automators.add (*restored);
    auto* automator = automators.getOrCreate (*p);
    // A new automator starts from the parameter's current value: 25 in 0 to 100 is 0.25.
    EXPECT_EQ (automator->getBaseValue(), 0.25f);
    automator->setEnabled (true);
    p->setValue (0.6f); // the host now moves the base
    EXPECT_EQ (p->getRealValue(), 25.0f);
    EXPECT_FLOAT_EQ (p->getValue(), 0.6f);

    juce::ValueTree parent ("state");
    p->saveState (parent);
    const auto node = parent.getChildWithName ("Cutoff");
    // With an automator running, the value key holds its normalised base, 0.6, and not the real
    // value 60. What the key means thus depends on whether the Automator child is there.
    EXPECT_FLOAT_EQ ((float) (double) node["value"], 0.6f);
    ASSERT_TRUE (node.getChildWithName ("Automator").isValid());

    restored->setRealValue (10.0f);
    // The set is passed along so that the load can create the automator: getOrCreate was called
    // for p only, so restored has none yet.
    restored->loadState (parent, &automators);
    ASSERT_NE (automators.find (*restored), nullptr);
    EXPECT_TRUE (restored->isAutomated());
    EXPECT_FLOAT_EQ (automators.find (*restored)->getBaseValue(), 0.6f);
    // Loading sets the base alone. The played value stays at 10 because nothing has written the
    // automator's target.
    EXPECT_EQ (restored->getRealValue(), 10.0f);

    // A node saved without a running automator drops the child and stops the automator on load.
    automator->setEnabled (false);
    p->saveState (parent);
    EXPECT_FALSE (parent.getChildWithName ("Cutoff").getChildWithName ("Automator").isValid());
    restored->loadState (parent);
    EXPECT_FALSE (restored->isAutomated());
    // The base of 0.6 is gone with the automator: the second save wrote the 25 that the store had
    // held all along, as a real value again.
    EXPECT_FLOAT_EQ (restored->getRealValue(), 25.0f);
}

TEST (ParameterStateNode, SavingStoresTheUnmodulatedValueAndLeavesTheModulationPlaying)
{
    auto p = makeParam ("Freq", 0.0f, 100.0f);
    ParameterModulations mods;
    mods.add (*p);
    p->setRealValue (20.0f);
    mods.setDepth (*p, 1.0f);
    mods.modulate (*p, 0.5f, 10);
    // The first block jumps to its target instead of ramping, so 0.2 + 0.5 * 1.0 puts the played
    // value at 70 while the store holds 20.
    const auto played = mods.getModulatedRealValue (*p);

    juce::ValueTree parent ("state");
    p->saveState (parent);
    EXPECT_NEAR ((double) parent.getChild (0)["value"], 20.0, 1e-4);
    EXPECT_TRUE (mods.isModulated (*p));
    mods.modulate (*p, 0.5f, 10);
    // Compared exactly: had the save ended or restarted the modulation, the same amount would not
    // give the same value again.
    EXPECT_EQ (mods.getModulatedRealValue (*p), played);

    p->loadState (parent);
    EXPECT_NEAR (p->getRealValue(), 20.0f, 1e-4f);
}

TEST (ParameterStateNodeConcurrency, LoadingOnAThreadAskedToStopLeavesTheValue)
{
    auto p = makeParam ("Gain", 0.0f, 10.0f);
    p->setRealValue (3.0f);
    juce::ValueTree parent ("state");
    parent.getOrCreateChildWithName ("Gain", nullptr).setProperty ("value", 7.0, nullptr);

    struct Loader : juce::Thread
    {
        Loader (MidiParam& param, juce::ValueTree tree) : juce::Thread ("loader"), p (param), t (tree) {}
        void run() override
        {
            // The thread asks itself to stop before it loads, so the flag is sure to be up during
            // loadState and the outcome does not hang on timing.
            signalThreadShouldExit();
            p.loadState (t);
        }
        MidiParam& p;
        // A ValueTree is a counted handle, so this copy refers to the same node as the tree in the
        // test.
        juce::ValueTree t;
    } loader (*p, parent);

    loader.startThread();
    EXPECT_TRUE (loader.waitForThreadToExit (plovix::test::patienceMs));
    EXPECT_EQ (p->getRealValue(), 3.0f);
}

TEST (ParameterStateNode, SettingsNodeHoldsInvertedStateAndMap)
{
    auto gain = makeParam ("Gain", 0.0f, 10.0f);
    // This brings the ranges and the value into the settings; the last part of the test shows that
    // they are left out without it.
    gain->persistence = ParamPersistence::sessionAndSettings;
    juce::ValueTree settings ("settings");
    ParameterLearners learners;
    learners.add (*gain);
    // Loaded while the tree is still empty, which ties the map to it: the entry added below then
    // lands in the settings by itself.
    learners.loadMappings (*gain, settings);
    gain->loadSettings (settings);
    learners.find (*gain)->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 7, 64)));
    // Inverted before the value is set, as the flag decides what 0.25 means: (1 - 0.25) * 10 =
    // 7.5.
    gain->setInverted (true);
    gain->setValue (0.25f);
    gain->saveSettings (settings);

    const auto outer = settings.getChildWithName ("Gain");
    const auto inner = outer.getChildWithName ("Gain");
    // The map had already made its nodes when saveSettings ran. One child here and one in the
    // outer node show that the save went into those and made no second pair.
    EXPECT_EQ (settings.getNumChildren(), 1);
    EXPECT_TRUE ((bool) outer["inverted"]);
    EXPECT_EQ (outer.getNumChildren(), 1);
    EXPECT_TRUE (inner.hasProperty ("UnQ_Prop_CurrentRange_min"));
    EXPECT_NEAR ((double) inner["value"], 7.5, 1e-5);
    EXPECT_EQ (inner.getChildWithName ("midiMap").getChild (0)["type"].toString(), "Control");

    auto restored = makeParam ("Gain", 0.0f, 10.0f);
    restored->persistence = ParamPersistence::sessionAndSettings;
    ParameterLearners restoredLearners;
    restoredLearners.add (*restored);
    restoredLearners.loadMappings (*restored, settings);
    restored->loadSettings (settings);
    EXPECT_TRUE (restored->isInverted());
    EXPECT_TRUE (restoredLearners.find (*restored)->hasMappings());
    // The value is stored as a real one, so restoring the flag must not turn it round again, which
    // would give 2.5.
    EXPECT_NEAR (restored->getRealValue(), 7.5f, 1e-5f);

    // Kind 0 keeps only "inverted" and the map in the settings.
    auto plain = makeParam ("Mix", 0.0f, 100.0f);
    juce::ValueTree other ("settings");
    plain->saveSettings (other);
    // No learner set was given this tree, so an inner node could only have come from saveSettings.
    EXPECT_FALSE (other.getChildWithName ("Mix").getChildWithName ("Mix").isValid());
}
