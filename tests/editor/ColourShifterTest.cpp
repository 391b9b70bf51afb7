// The theme pop-up: its sliders start from the seed inside their ranges, every move re-derives the
// default theme and reaches the whole window, and it deletes itself once the focus leaves it or,
// where it never got it, at a press outside it; focus handed to another control of its own window
// comes back to it.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "editor/ColourShifter.h"
#include "support/XWindowTree.h"
#include "ui_kit/ThemeColourId.h"

using namespace plovix::test;

namespace
{
struct LookAndFeelCounter : juce::Component
{
    void lookAndFeelChanged() override { ++changes; }
    int changes = 0;
};
} // namespace

TEST (ColourShifter, SlidersStartFromTheSeedWithinTheirRanges)
{
    installStyleSheet();
    // Hue, saturation and brightness of the seed, the last two clamped into their ranges.
    struct Case
    {
        juce::Colour seed;
        double expectedSaturation, expectedBrightness;
    };
    const Case cases[] = {
        { juce::Colour::fromHSV (0.3f, 0.5f, 0.9f, 1.0f), 0.33, 0.65 },
        { juce::Colour::fromHSV (0.7f, 0.2f, 0.5f, 1.0f), 0.2, 0.5 },
        { juce::Colour::fromHSV (0.7f, 0.0f, 0.01f, 1.0f), 0.0, 0.05 },
    };
    for (const auto& c : cases)
    {
        ColourShifter shifter (c.seed);
        EXPECT_NEAR (shifter.hueSlider.getValue(), c.seed.getHue(), 1e-6) << c.seed.toString();
        EXPECT_NEAR (shifter.saturationSlider.getValue(), c.expectedSaturation, 5e-3) << c.seed.toString();
        EXPECT_NEAR (shifter.brightnessSlider.getValue(), c.expectedBrightness, 5e-3) << c.seed.toString();
    }

    ColourShifter shifter (productSeed());
    EXPECT_EQ (shifter.hueSlider.getRange(), juce::Range<double> (0.0, 1.0));
    EXPECT_EQ (shifter.contrastSlider.getRange(), juce::Range<double> (0.0, 0.25));
    EXPECT_EQ (shifter.saturationSlider.getRange(), juce::Range<double> (0.0, 0.33));
    EXPECT_EQ (shifter.brightnessSlider.getRange(), juce::Range<double> (0.05, 0.65));
    // 0.25 sits at the middle of the brightness travel.
    EXPECT_NEAR (shifter.brightnessSlider.valueToProportionOfLength (0.25), 0.5, 1e-6);

    shifter.setSize (150, 150);
    EXPECT_FALSE (shifter.contrastSlider.isVisible());
    EXPECT_EQ (shifter.hueSlider.getBounds(), juce::Rectangle<int> (4, 4, 142, 47));
    EXPECT_EQ (shifter.brightnessSlider.getBounds(), juce::Rectangle<int> (4, 98, 142, 47));
}

TEST (ColourShifter, EveryMoveRederivesTheDefaultThemeForTheWholeWindow)
{
    auto& sheet = installStyleSheet();
    sheet.setColourScheme (productSeed(), 1.0f, 0.0f);

    juce::Component window;
    window.setSize (400, 300);
    LookAndFeelCounter sibling;
    window.addAndMakeVisible (sibling);
    auto* shifter = new ColourShifter (productSeed());
    window.addAndMakeVisible (shifter);
    const auto openingContrast = (float) shifter->contrastSlider.getValue();
    const auto ids = { baseBackgroundColourId, panelBackgroundColourId, accentColourId, seedColourId, backgroundVariantColourId };

    // Building it changed nothing.
    EXPECT_EQ (sheet.seedColour, productSeed());

    float hue = (float) shifter->hueSlider.getValue();
    for (auto* slider : { &shifter->hueSlider, &shifter->brightnessSlider, &shifter->saturationSlider })
    {
        SCOPED_TRACE (slider == &shifter->hueSlider ? "hue" : slider == &shifter->brightnessSlider ? "brightness" : "saturation");
        std::vector<juce::Colour> before;
        for (int id : ids)
            before.push_back (sheet.findColour (id));
        const int changesBefore = sibling.changes;

        hue = std::fmod (hue + 0.3f, 1.0f);
        if (slider == &shifter->hueSlider)
            slider->setValue (hue, juce::sendNotificationSync);
        else
            slider->setValue (slider->getMinimum() + 0.75 * (slider->getMaximum() - slider->getMinimum()), juce::sendNotificationSync);

        int changed = 0;
        size_t i = 0;
        for (int id : ids)
            changed += sheet.findColour (id) != before[i++] ? 1 : 0;
        // The saturation only tints within its clamp, so it may leave the tones as they were.
        if (slider != &shifter->saturationSlider)
        {
            EXPECT_GE (changed, 3) << slider->getName();
        }
        EXPECT_FLOAT_EQ (sheet.saturation, (float) shifter->saturationSlider.getValue());
        EXPECT_GT (sibling.changes, changesBefore);
        EXPECT_NEAR (sheet.seedColour.getHue(), shifter->currentSeed().getHue(), 1e-3f);
        EXPECT_FLOAT_EQ (sheet.contrast, openingContrast);
    }
    delete shifter;
}

// Run by the next test on an X display of its own: another test's window could take the focus.
TEST (ColourShifter, FocusInAChildProcess)
{
    if (! isChildTest())
        GTEST_SKIP() << "run by DeletesItselfOnceTheFocusLeavesIt";
    installStyleSheet();
    juce::Component content;
    content.setSize (400, 300);
    juce::Component other;
    other.setWantsKeyboardFocus (true);
    other.setBounds (0, 200, 400, 100);
    content.addAndMakeVisible (other);
    DesktopWindow shown (content, { 100, 100, 400, 300 });

    juce::Component::SafePointer<ColourShifter> shifter (new ColourShifter (productSeed()));
    content.addAndMakeVisible (shifter.getComponent());
    shifter->setBounds (125, 0, 150, 150);
    shifter->grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return shifter != nullptr && shifter->hasKeyboardFocus (true); }));

    // Focus on it or inside it keeps it open.
    shifter->checkFocus();
    ASSERT_NE (shifter, nullptr);
    shifter->hueSlider.setWantsKeyboardFocus (true);
    shifter->hueSlider.grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return shifter == nullptr || shifter->hueSlider.hasKeyboardFocus (false); }));
    ASSERT_NE (shifter, nullptr);
    shifter->checkFocus();
    ASSERT_NE (shifter, nullptr);

    // Focus handed to another control of its window without a press, as a closing menu hands
    // it back, returns to it at its next check.
    other.grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return shifter == nullptr || shifter->hasKeyboardFocus (true); }));
    ASSERT_NE (shifter, nullptr);

    // Another window taking the focus closes it once the focus has stayed there for focusLeftMs.
    {
        juce::Component elsewhere;
        elsewhere.setWantsKeyboardFocus (true);
        elsewhere.setSize (200, 200);
        DesktopWindow otherWindow (elsewhere, { 600, 100, 200, 200 });
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            elsewhere.grabKeyboardFocus();
            return shifter == nullptr;
        }));
    }
    EXPECT_EQ (content.getNumChildComponents(), 1);

    // A window that never takes the focus (a host's) leaves the pop-up open until a press
    // outside it, which closes it.
    juce::Component::SafePointer<ColourShifter> unfocused (new ColourShifter (productSeed()));
    content.addAndMakeVisible (unfocused.getComponent());
    unfocused->setBounds (125, 0, 150, 150);
    for (int i = 0; i < 3; ++i)
        unfocused->checkFocus();
    ASSERT_NE (unfocused, nullptr);
    EXPECT_FALSE (unfocused->hasHadFocus());
    // A press on the pop-up itself keeps it.
    ASSERT_TRUE (clickOnScreen (100 + 200, 100 + 75));
    ASSERT_TRUE (deliverPostedMessages());
    ASSERT_NE (unfocused, nullptr);
    ASSERT_TRUE (clickOnScreen (100 + 200, 100 + 250));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return unfocused == nullptr; }));
}

TEST (ColourShifter, DeletesItselfOnceTheFocusLeavesIt)
{
    const auto output = runChildTest ("ColourShifter.FocusInAChildProcess", true);
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_FALSE (output.contains ("JUCE Assertion fail")) << output;
}
