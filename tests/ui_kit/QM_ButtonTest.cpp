// The parameter button: presses by mode, the learn menu, what the host hears, and its ink colour.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "parameters/MidiParam.h"
#include "parameters/ParameterLearners.h"
#include "parameters/ParameterNotifier.h"
#include "parameters/ParameterTestProcessor.h"
#include "support/DisplayCheck.h"
#include "support/TestHelpers.h"
#include "ui_kit/QM_Button.h"
#include "ui_kit/UiTestHelpers.h"

namespace
{
using Report = plovix::test::ParameterTestProcessor::Report;

// Keeps the order of the reports but drops their values, so a whole gesture can be compared with a
// short list.
std::vector<Report::Kind> kinds (const std::vector<Report>& reports)
{
    std::vector<Report::Kind> k;
    for (const auto& r : reports)
        k.push_back (r.kind);
    return k;
}
} // namespace

TEST (QM_Button, PressesByModeAndState)
{
    // The button is shown in a real window and a right press opens a popup menu, so a display is
    // needed.
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    using juce::ModifierKeys;
    const ModifierKeys left (ModifierKeys::leftButtonModifier), right (ModifierKeys::rightButtonModifier);
    struct Case
    {
        const char* name;
        MidiApplyMode mode;
        float start;
        ModifierKeys mods;
        bool enabled;
        float afterPress, afterRelease;
        // What the host must hear over the whole press and release, in this order.
        std::vector<Report::Kind> host;
    };
    const auto begin = Report::gestureBegin, value = Report::valueChange, end = Report::gestureEnd;
    // In hold mode the release reports a second value only if the press switched on: from 0 the
    // values are 1 and then 0, while from 1 the press already gives 0 and the release adds
    // nothing. A plain press compares with 0, so 0.3 counts as on and goes to 0.
    const Case cases[] = {
        { "toggle on", MidiApplyMode::plain, 0.0f, left, true, 1.0f, 1.0f, { begin, value, end } },
        { "toggle off from anything but 0", MidiApplyMode::plain, 0.3f, left, true, 0.0f, 0.0f, { begin, value, end } },
        { "hold", MidiApplyMode::hold, 0.0f, left, true, 1.0f, 0.0f, { begin, value, value, end } },
        { "hold while on switches off", MidiApplyMode::hold, 1.0f, left, true, 0.0f, 0.0f, { begin, value, end } },
        { "right press", MidiApplyMode::plain, 0.0f, right, true, 0.0f, 0.0f, {} },
        { "disabled", MidiApplyMode::plain, 0.0f, left, false, 0.0f, 0.0f, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        plovix::test::installStyleSheet();
        plovix::test::ParameterTestProcessor host;
        // The processor takes ownership of the parameter. It is declared before the learners and
        // the button, so it outlives both of them.
        auto* param = new MidiParam ("Live", juce::NormalisableRange<float> (0.0f, 1.0f));
        host.addParameter (param);
        param->setMidiApplyMode (c.mode);
        param->setRealValue (c.start);
        // The set-up above changes the value too. Its reports are delivered and then cleared, so
        // that only those of the press are compared.
        ParameterNotifier::deliverNow();
        host.reports.clear();

        ParameterLearners learners;
        learners.add (*param);
        QM_Button button (param, &learners);
        button.setSize (40, 40);
        plovix::test::DesktopWindow shown (button);
        button.setEnabled (c.enabled);

        button.mouseDown (plovix::test::mouseEvent (button, { 20, 20 }, { 20, 20 }, c.mods));
        EXPECT_FLOAT_EQ (param->getRealValue(), c.afterPress);
        // An open menu is a modal component. The count is taken before the menu is dismissed
        // further down.
        const bool menuShown = juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
        ParameterNotifier::deliverNow(); // as the message thread does while the button is held
        button.mouseUp (plovix::test::mouseEvent (button, { 20, 20 }, { 20, 20 }, {}));
        EXPECT_FLOAT_EQ (param->getRealValue(), c.afterRelease);
        // The release must close the gesture in every case, including those where the press did
        // nothing.
        EXPECT_FALSE (param->isChanging());

        ParameterNotifier::deliverNow();
        EXPECT_EQ (kinds (host.reports), c.host);
        EXPECT_EQ (menuShown, c.mods.isRightButtonDown());
        juce::PopupMenu::dismissAllActiveMenus();
        // Menus close asynchronously. One left open by the right press would be counted as shown
        // in the next case.
        ASSERT_TRUE (plovix::test::pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    }
}

TEST (QM_Button, GlowsWhileLearningOrAutomated)
{
    plovix::test::installStyleSheet();
    MidiParam param ("Enabled", juce::NormalisableRange<float> (0.0f, 1.0f));
    ParameterLearners learners;
    learners.add (param);
    QM_Button button (&param, &learners);
    EXPECT_EQ (button.getComponentEffect(), nullptr);

    learners.find (param)->startLearning();
    // The effect arrives through the message loop, so messages are pumped until the button has it.
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return button.getComponentEffect() != nullptr; }));
    learners.find (param)->clearMappings();
    // The callback is called by hand, so the button reads the cleared state at once without
    // waiting for a message.
    button.changeListenerCallback (&param);
    EXPECT_EQ (button.getComponentEffect(), nullptr);
}

TEST (QM_Button, InkColourFollowsTheParameterTheIconAndTheTheme)
{
    const juce::Colour none (0x00000000), foreground (0xff8080ff), iconFill (0xff20c040), red (0xffff2020),
        dark (0xff301010);
    struct Case
    {
        const char* name;
        juce::Colour param;
        bool hasIcon, light, lit, tinted;
        // Expected results, each on a scale from 0 to 1; a hue may exceed 1 here and is wrapped
        // before the comparison.
        float hue, saturation, brightness;
    };
    // The dark colour shows the sums: 0x30 of 0xff is a brightness of 0.19, raised to 0.75, and
    // its saturation of (48 - 16) / 48 = 0.67 is halved to 0.33. For the tinted red, hue 0 moves
    // to 0.1 and saturation 0.87 is halved to about 0.44.
    const Case cases[] = {
        { "transparent parameter colour takes the icon's", none, true, false, true, false, iconFill.getHue(), 1.0f, 0.75f },
        { "no colour, no icon: foreground, saturation capped, then pale", none, false, false, false, false, foreground.getHue(), 0.125f, 1.0f },
        { "bright colour darkened in a light theme", red, true, true, true, false, red.getHue(), 1.0f, 0.25f },
        { "dark colour raised in a dark theme", dark, true, false, false, false, dark.getHue(), dark.getSaturation() * 0.5f, 0.75f },
        { "off state of a two-mode parameter", red, true, false, false, true, red.getHue() + 0.1f, 0.5f * red.getSaturation(), 0.8f },
    };
    for (const auto& c : cases)
    {
        const auto ink = buttonInkColour (c.param, iconFill, c.hasIcon, foreground, c.light, c.lit, c.tinted);
        // Hue is a circle, so 1.05 would mean 0.05. The tolerances allow for the rounding of
        // colours to 8 bits per channel.
        EXPECT_NEAR (ink.getHue(), std::fmod (c.hue, 1.0f), 0.01f) << c.name;
        EXPECT_NEAR (ink.getSaturation(), c.saturation, 0.02f) << c.name;
        EXPECT_NEAR (ink.getBrightness(), c.brightness, 0.02f) << c.name;
    }
}
