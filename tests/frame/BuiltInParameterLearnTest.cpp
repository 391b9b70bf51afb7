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

    auto press = [&footswitch] (InternalPlugin& p)
    {
        std::thread audio ([&] { p.processMidiAndAutomation (64, footswitch); });
        audio.join();
        ParameterNotifier::deliverNow();
    };

    {
        FrameTestProcessor p;
        p.setMainProcessor (true);
        p.beginSettingsLoad();
        ASSERT_TRUE (waitUntilIdle (p));

        p.getEnabledParam().setRealValue (0.0f);
        p.getEnabledParam().getLearner().startLearning();
        press (p);
        ASSERT_TRUE (p.getEnabledParam().getLearner().hasMappings());
        EXPECT_EQ (p.getEnabledParam().getRealValue(), 0.0f); // the learnt press itself is not applied

        press (p);
        EXPECT_EQ (p.getEnabledParam().getRealValue(), 1.0f);
        press (p);
        EXPECT_EQ (p.getEnabledParam().getRealValue(), 0.0f);

        p.getLiveParam().getLearner().startLearning();
        footswitch.clear();
        footswitch.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
        press (p);
        press (p);
        EXPECT_TRUE (pumpMessagesUntil ([&p] { return p.getLiveParam().getRealValue() == 1.0f; }));
        p.setLive (false);
    }

    FrameTestProcessor again;
    again.setMainProcessor (true);
    again.beginSettingsLoad();
    ASSERT_TRUE (waitUntilIdle (again));
    EXPECT_TRUE (again.getEnabledParam().getLearner().hasMappings());
    EXPECT_TRUE (again.getLiveParam().getLearner().hasMappings());

    footswitch.clear();
    footswitch.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    const auto before = again.getEnabledParam().getRealValue();
    press (again);
    EXPECT_NE (again.getEnabledParam().getRealValue(), before);

    while (! DisplayWindow::getOpenWindows().isEmpty())
        delete DisplayWindow::getOpenWindows().getFirst();
}
