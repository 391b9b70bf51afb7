// How the slider's label writes a value, and when it shows the value instead of the name.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "parameters/MidiParam.h"
#include "support/DisplayCheck.h"
#include "support/TestHelpers.h"
#include "ui_kit/QM_Slider.h"
#include "ui_kit/UiTestHelpers.h"

TEST (NameAndValueLabel, FormatsValuesByUnitsQuantisationAndMagnitude)
{
    const juce::NormalisableRange<float> unit { 0.0f, 1.0f }, notes { 0.0f, 127.0f }, semis { -24.0f, 24.0f };
    struct Case
    {
        float value;
        const char* units;
        int quantisation;
        juce::NormalisableRange<float> range;
        const char* shown;
    };
    const Case cases[] = {
        { 1500.0f, "Hz", 0, unit, "1.5 kHz" },
        { 2000.0f, "ms", 0, unit, "2 s" },
        { 50.0f, "%", 0, unit, "50 %" },
        { 0.5f, "", 0, unit, "0.50" },
        { 12.7f, "dB", 0, unit, "13 dB" },        // whole, to the nearest, from 10 on
        { -12.7f, "dB", 0, unit, "-13 dB" },
        { 3.25f, "dB", 0, unit, "3.3 dB" },        // halves away from zero
        { -0.126f, "dB", 0, unit, "-0.13 dB" },
        { 0.25f, "meas", 3, unit, "1/4" },         // note fractions lose the units
        { 0.083333f, "meas", 3, unit, "1/8 trip" },
        { 0.375f, "meas", 3, unit, "1/4 dot" },
        { 0.0625f, "meas", 4, unit, "1/16" },
        { -0.25f, "meas", 3, unit, "-1/4" },
        { 2.0f, "meas", 3, unit, "2 meas" },       // a measure or more stays a number
        { -2.0f, "meas", 3, unit, "-2 meas" },
        { 0.25f, "meas", 0, unit, "0.25 meas" },   // unquantised: no fraction
        { 3.4f, "meas", 6, unit, "3 meas" },       // "all ints" rounds first
        { 3.5f, "meas", 6, unit, "4 meas" },
        { 60.0f, "semis", 0, notes, "C4" },
        { 61.0f, "semis", 0, notes, "Db4" },
        { 128.0f, "semis", 0, { 0.0f, 200.0f }, "" },
        { 12.0f, "semis", 0, semis, "12 semis" },
        { 1200.0f, "semis", 0, semis, "1.2 ksemis" },
    };

    for (const auto& c : cases)
    {
        ValueDisplay d;
        d.value = c.value;
        d.units = c.units;
        d.beatQuantisation = c.quantisation;
        d.fullRange = c.range;
        EXPECT_EQ (formatParameterValue (d), c.shown) << c.value << " " << c.units << " q" << c.quantisation;
    }

    ValueDisplay ratio;
    ratio.displayFormat = ":1";
    for (auto [value, shown] : { std::pair { 0.0f, "1:1" }, std::pair { 0.6f, "2.5:1" }, std::pair { 1.0f, "inf:1" } })
    {
        ratio.value = value;
        EXPECT_EQ (formatParameterValue (ratio), shown);
    }
}

TEST (NameAndValueLabel, ShowsEachValueForASecondAfterTheLastChange)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    plovix::test::installStyleSheet();
    MidiParam param ("Drive", juce::NormalisableRange<float> (0.0f, 100.0f));
    param.setUnits ("%");
    QM_Slider slider (&param);
    slider.setSize (120, 20);
    slider.setVisible (true);
    plovix::test::DesktopWindow shown (slider);
    auto& label = *slider.getNameLabel();

    // Every wait is for a state that lasts (the last value the label took, the name back), never
    // for one that a busy machine could let pass unseen.
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return ! label.isShowingValue(); }));
    EXPECT_EQ (label.getText(), "Drive");

    param.setRealValue (30.0f);
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return label.getLastShownValue() == 30.0f; }));
    // The text is the value for as long as its second lasts.
    EXPECT_TRUE (! label.isShowingValue() || label.getText() == "30 %") << label.getText();

    // A second change before the name comes back keeps the value on show a second longer. Timed
    // from before the change: the label's timer can only start later.
    const auto second = juce::Time::getMillisecondCounterHiRes();
    param.setRealValue (40.0f);
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return label.getLastShownValue() == 40.0f; }));
    EXPECT_TRUE (! label.isShowingValue() || label.getText() == "40 %") << label.getText();
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return label.getText() == "Drive"; }));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - second, NameAndValueLabel::valueShowMs - 50.0);

    // While the user types, values and the timer leave the text alone; the name comes back once
    // the editor has closed. (Ticks are called here: the editor would close on any focus change.)
    param.setRealValue (50.0f);
    label.showEditor();
    label.getCurrentTextEditor()->setText ("7", false);
    slider.changeListenerCallback (&param);
    label.timerCallback();
    EXPECT_TRUE (label.isBeingEdited());
    EXPECT_TRUE (label.isShowingValue());
    EXPECT_EQ (label.getText (true), "7");
    label.hideEditor (true);
    label.timerCallback();
    EXPECT_EQ (label.getText(), "Drive");
    EXPECT_FALSE (label.isShowingValue());
}

TEST (NameAndValueLabel, NarrowLabelsDrawNothingAndTallOnesWriteUpwards)
{
    plovix::test::installStyleSheet();
    MidiParam param ("Gain", juce::NormalisableRange<float> (0.0f, 1.0f));
    QM_Slider slider (&param);
    slider.setVisible (true);
    auto& label = *slider.getNameLabel();
    label.setText ("Gain", juce::dontSendNotification);

    label.setBounds (0, 0, 9, 12);
    EXPECT_TRUE (plovix::test::isBlank (plovix::test::snapshot (label)));

    // A vertical bar's label runs from its bottom up: its ink is taller than it is wide.
    label.setBounds (0, 0, 20, 120);
    const auto image = plovix::test::snapshot (label);
    juce::Rectangle<int> ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 64)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
    EXPECT_GT (ink.getHeight(), 2 * ink.getWidth());
    EXPECT_GT (ink.getCentreY(), 60); // from the bottom
}
