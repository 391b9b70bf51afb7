/*
 * Checks that MIDI controllers reach a parameter through the map its learner set holds for it, and
 * that this map lives on in a settings tree. A parameter has to be added to the set before find
 * gives it a map, so the tests add first, then put entries into the map, feed buffers to
 * processMidi and read the real value.
 */
#include "parameters/MidiParam.h"
#include "parameters/ParameterLearners.h"
#include "parameters/ParameterNotifier.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
juce::MidiBuffer controller (int number, int value)
{
    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
    return b;
}
} // namespace

TEST (ParameterLearners, EachParameterPlaysItsOwnMapAndOneOutsideTheSetHasNone)
{
    MidiParam cutoff ("Cutoff", { 0.0f, 100.0f }), res ("Res", { 0.0f, 1.0f }), outside ("Outside", { 0.0f, 1.0f });
    ParameterLearners learners;
    learners.add (cutoff);
    learners.add (res);
    learners.add (cutoff); // added once only

    ASSERT_NE (learners.find (cutoff), nullptr);
    ASSERT_NE (learners.find (res), nullptr);
    EXPECT_NE (learners.find (cutoff), learners.find (res));
    EXPECT_EQ (learners.find (outside), nullptr);

    learners.find (cutoff)->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 20, 0)));
    learners.find (res)->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 21, 0)));

    struct Row { int number; float cutoff, res; };
    // The rows build on each other, since nothing resets the parameters in between: controller 20
    // takes cutoff to 100, 21 then takes res to 1, and 22, which no map holds, leaves both where
    // they were.
    const Row rows[] = { { 20, 100.0f, 0.0f }, { 21, 100.0f, 1.0f }, { 22, 100.0f, 1.0f } };
    for (const auto& row : rows)
    {
        const auto midi = controller (row.number, 127);
        for (auto* p : { &cutoff, &res, &outside })
            learners.processMidi (*p, midi);
        EXPECT_EQ (cutoff.getRealValue(), row.cutoff) << row.number;
        EXPECT_EQ (res.getRealValue(), row.res) << row.number;
        EXPECT_EQ (outside.getRealValue(), 0.0f) << row.number;
    }
}

TEST (ParameterLearners, AMapLivesUnderTheParametersNodeAndNameAndTellsItsListeners)
{
    // Named after it joined the set: its map is under the name it has when the map loads.
    MidiParam param ("none", { 0.0f, 1.0f });
    ParameterLearners learners;
    learners.add (param);
    param.setName ("Drive");

    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++heard; }
        int heard = 0;
    } counter;
    param.addChangeListener (&counter);

    juce::ValueTree settings ("settings");
    learners.loadMappings (param, settings);
    learners.find (param)->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 7, 64)));
    ParameterNotifier::deliverNow();
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return counter.heard > 0; }));
    // The entry was added after loadMappings and nothing was saved since, so the map writes
    // straight through into the tree it was loaded from.
    EXPECT_EQ (settings.getChildWithName ("Drive").getChildWithName ("Drive").getChildWithName ("midiMap").getNumChildren(), 1);

    MidiParam restored ("Drive", { 0.0f, 1.0f });
    ParameterLearners again;
    again.add (restored);
    again.loadMappings (restored, settings);
    ASSERT_TRUE (again.find (restored)->hasMappings());
    again.processMidi (restored, controller (7, 127));
    EXPECT_EQ (restored.getRealValue(), 1.0f);
    // counter is declared after param and so is destroyed first; still registered, it would leave
    // the parameter a dangling pointer.
    param.removeChangeListener (&counter);
}
