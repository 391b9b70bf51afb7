#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/FrameTestProcessor.h"
#include "parameters/ParameterNotifier.h"
#include "ui_kit/DisplayWindow.h"

#include <thread>

using namespace plovix::test;

// A footswitch learnt on "Enabled" switches the effect, and is still learnt after a restart.
TEST (BuiltInParameterLearn, EnabledLearnsAFootswitchThatOutlivesTheInstance)
{
    juce::MidiBuffer footswitch;
    footswitch.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);

    auto press = [&footswitch] (InternalPlugin& p)
    {
        std::thread audio ([&] { p.processMidiAndAutomation (64, footswitch); });
        audio.join();
        ParameterNotifier::deliverNow();
    };

    {
        FrameTestProcessor p;
        p.isMainProcessor = true;
        p.beginSettingsLoad();
        ASSERT_TRUE (waitUntilIdle (p));

        p.enabled.setRealValue (0.0f);
        p.enabled.startLearning();
        press (p);
        ASSERT_TRUE (p.enabled.hasMappings());
        EXPECT_EQ (p.enabled.getRealValue(), 0.0f); // the learnt press itself is not applied

        press (p);
        EXPECT_EQ (p.enabled.getRealValue(), 1.0f);
        press (p);
        EXPECT_EQ (p.enabled.getRealValue(), 0.0f);

        p.live.startLearning();
        footswitch.clear();
        footswitch.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
        press (p);
        press (p);
        EXPECT_TRUE (pumpMessagesUntil ([&p] { return p.live.getRealValue() == 1.0f; }));
        p.setLive (false);
    }

    FrameTestProcessor again;
    again.isMainProcessor = true;
    again.beginSettingsLoad();
    ASSERT_TRUE (waitUntilIdle (again));
    EXPECT_TRUE (again.enabled.hasMappings());
    EXPECT_TRUE (again.live.hasMappings());

    footswitch.clear();
    footswitch.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    const auto before = again.enabled.getRealValue();
    press (again);
    EXPECT_NE (again.enabled.getRealValue(), before);

    while (! DisplayWindow::getOpenWindows().isEmpty())
        delete DisplayWindow::getOpenWindows().getFirst();
}
