/*
 * Plays a learnt MIDI message into one processor, destroys it, then checks that a second one built
 * from scratch still reacts. The test passes no state between the two, so the mappings have to
 * come back through the settings that both load first.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/FrameTestProcessor.h"
#include "parameters/ParameterNotifier.h"
#include "ui_kit/DisplayWindow.h"

#include <thread>

using namespace plovix::test;

// A footswitch learnt on "Enabled" switches the effect, and is still learnt after a restart.
TEST (BuiltInParameterLearnConcurrency, EnabledLearnsAFootswitchThatOutlivesTheInstance)
{
    juce::MidiBuffer footswitch;
    footswitch.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);

    // The buffer is captured by reference, so refilling it later changes what the next press
    // sends. Joining before the delivery means notifications go out only after the block has
    // ended.
    auto press = [&footswitch] (FrameTestProcessor& p)
    {
        std::thread audio ([&] { p.processMidiAndAutomation (64, footswitch); });
        audio.join();
        ParameterNotifier::deliverNow();
    };

    {
        FrameTestProcessor p;
        p.setMainProcessor (true);
        p.getSettings().beginLoad();
        ASSERT_TRUE (waitUntilIdle (p));

        p.getBuiltIns().getEnabled().setRealValue (0.0f);
        p.getLearners().find (p.getBuiltIns().getEnabled())->startLearning();
        press (p);
        ASSERT_TRUE (p.getLearners().find (p.getBuiltIns().getEnabled())->hasMappings());
        EXPECT_EQ (p.getBuiltIns().getEnabled().getRealValue(), 0.0f); // the learnt press itself is not applied

        // Both presses send the same value, 127, with no release between them, so Enabled goes 0,
        // 1, 0 by toggling rather than by following the controller.
        press (p);
        EXPECT_EQ (p.getBuiltIns().getEnabled().getRealValue(), 1.0f);
        press (p);
        EXPECT_EQ (p.getBuiltIns().getEnabled().getRealValue(), 0.0f);

        p.getLearners().find (p.getBuiltIns().getLive())->startLearning();
        footswitch.clear();
        footswitch.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
        // The first press is learnt, the second switches Live on.
        press (p);
        press (p);
        EXPECT_TRUE (pumpMessagesUntil ([&p] { return p.getBuiltIns().getLive().getRealValue() == 1.0f; }));
        p.getBuiltIns().setLive (false);
    }

    FrameTestProcessor again;
    again.setMainProcessor (true);
    again.getSettings().beginLoad();
    ASSERT_TRUE (waitUntilIdle (again));
    EXPECT_TRUE (again.getLearners().find (again.getBuiltIns().getEnabled())->hasMappings());
    EXPECT_TRUE (again.getLearners().find (again.getBuiltIns().getLive())->hasMappings());

    footswitch.clear();
    footswitch.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    // Only a change is checked, so the test does not depend on the value Enabled starts with.
    const auto before = again.getBuiltIns().getEnabled().getRealValue();
    press (again);
    EXPECT_NE (again.getBuiltIns().getEnabled().getRealValue(), before);

    // Ends only because deleting a window takes it off the open list.
    while (! DisplayWindow::getOpenWindows().isEmpty())
        delete DisplayWindow::getOpenWindows().getFirst();
}
