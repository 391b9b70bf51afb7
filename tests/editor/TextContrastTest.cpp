// Every text the editor draws stands out from its ground by at least 4.5 : 1 in the product's dark
// theme and in a light one: the editor with its favourites strip and its theme pop-up, and the
// automation page empty ("Add Automation") and with automated parameters. Texts of disabled
// controls (and of parameters switched off, as Decay and Sustain in track mode) are left out:
// they are dimmed on purpose to show the control is off, and inactive controls are exempt from
// the contrast rule for text.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "editor/AP_Editor.h"
#include "editor/AP_Layout.h"
#include "editor/AutomationControl.h"
#include "editor/AutomationList.h"
#include "editor/ColourShifter.h"
#include "editor/PresetQuickLaunch.h"
#include "plugin/PlovixPlugin.h"
#include "parameters/MidiParam.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/QM_Slider.h"
#include "ui_kit/TextContrast.h"
#include "support/TestServices.h"

using namespace plovix::test;

namespace
{
StyleSheet& sheet() { return dynamic_cast<StyleSheet&> (juce::LookAndFeel::getDefaultLookAndFeel()); }

struct Theme
{
    const char* name;
    juce::Colour seed;
};
const Theme themes[] = { { "dark", productSeed() }, { "light", lightSeed() } };

void useTheme (const Theme& theme, juce::Component& window)
{
    sheet().setColourScheme (theme.seed, 1.0f, 0.0f);
    sheet().applyStandardColours();
    window.sendLookAndFeelChange();
}

struct DarkAfterwards
{
    ~DarkAfterwards() { useTheme (themes[0], dummy); }
    juce::Component dummy;
};

juce::String describe (juce::Component* c)
{
    juce::String path;
    for (; c != nullptr; c = c->getParentComponent())
        path = juce::String (typeid (*c).name()) + (c->getName().isNotEmpty() ? " \"" + c->getName() + "\"" : juce::String()) + (path.isEmpty() ? "" : " > ") + path;
    return path;
}

// Checks every enabled text of the window; returns how many it checked.
int expectReadable (juce::Component& window, const juce::String& what)
{
    int checked = 0;
    for (const auto& text : drawnTexts (window, window.findColour (baseBackgroundColourId)))
    {
        auto* owner = window.getComponentAt (text.area.getCentre());
        if (owner != nullptr && ! owner->isEnabled())
            continue;
        // A control whose parameter is switched off (Decay and Sustain in track mode) is inactive too.
        auto* slider = owner != nullptr ? owner->findParentComponentOfClass<QM_Slider>() : nullptr;
        if (auto* self = dynamic_cast<QM_Slider*> (owner))
            slider = self;
        if (slider != nullptr && ! slider->getParam().isEnabled())
            continue;
        ++checked;
        EXPECT_GE (text.contrast(), 4.5) << what << ": " << text.glyphs << " glyphs at " << text.area.toString() << " in "
                                         << describe (owner) << ", " << text.text.toString() << " on " << text.ground.toString();
    }
    return checked;
}

AP_Editor& asEditor (juce::AudioProcessorEditor& e) { return dynamic_cast<AP_Editor&> (e); }
} // namespace

TEST (TextContrast, TheEditorWithItsFavouritesAndItsThemePopupInBothThemes)
{
    GlobalScaleGuard scale;
    const DarkAfterwards dark;
    PlovixPlugin p { plovix::test::sharedServices() };
    p.setMainProcessor (true);
    p.getBuiltIns().getEnabled().setRealValue (1.0f);
    p.getPresetStepper().markDefaultPresetRequested();
    for (auto [i, name] : { std::pair { 0, "Slow Sweep" }, std::pair { 1, "Bent Decay Sweep" }, std::pair { 2, "Gated Hats" } })
        p.getPresetFavourites().setFavourite (i, name);

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    // On the desktop, so its parts can be found by position and its theme pop-up takes the focus.
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& layout = asEditor (*editor).getLayout();
    layout.getFavouritesButton().triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    // Switched on: switched off, the panel is dimmed on purpose.
    p.getBuiltIns().getEnabled().setRealValue (1.0f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return layout.getDimmingAlpha() == 0; }));
    ASSERT_TRUE (deliverPostedMessages());
    ASSERT_TRUE (layout.getQuickLaunch().isVisible());

    // The surface's glow follows the editor's place on the display: where a host shows it, at
    // the centre, and in the display's corner, where the glow lies heaviest on the far edges.
    const auto display = mainDisplayArea();
    for (auto [theme, where] : { std::pair { themes[0], display.getCentre() - editor->getLocalBounds().getCentre() },
                                 std::pair { themes[1], display.getCentre() - editor->getLocalBounds().getCentre() },
                                 std::pair { themes[0], display.getTopLeft() },
                                 std::pair { themes[1], display.getTopLeft() } })
    {
        SCOPED_TRACE (juce::String (theme.name) + " at " + where.toString());
        editor->setTopLeftPosition (where);
        useTheme (theme, *editor);
        EXPECT_GT (expectReadable (*editor, "editor"), 30);

        // The theme pop-up over it.
        AP_Layout::showMainMenuResult (AP_Layout::coloursItem, &layout);
        juce::Component::SafePointer<ColourShifter> popup;
        for (auto* child : layout.getChildren())
            if (auto* shifter = dynamic_cast<ColourShifter*> (child))
                popup = shifter;
        ASSERT_NE (popup, nullptr);
        EXPECT_GT (expectReadable (*editor, "theme pop-up"), 30);
        delete popup.getComponent();
    }
}

TEST (TextContrast, TheAutomationPageEmptyAndInUseInBothThemes)
{
    GlobalScaleGuard scale;
    const DarkAfterwards dark;
    PlovixPlugin p { plovix::test::sharedServices() };
    p.setMainProcessor (true);
    p.getPresetStepper().markDefaultPresetRequested();
    FakePlayHead playHead;
    prepare (p, playHead, 48000.0, 512);

    auto* control = new AutomationControl();
    control->setProcessor (&p);
    control->drawBackground = false;
    auto* window = new SettingsWindow ("Automation", control);
    const std::unique_ptr<Screen> cover (new Screen (window));

    for (const auto& theme : themes)
    {
        SCOPED_TRACE (theme.name);
        useTheme (theme, *window);
        EXPECT_GE (expectReadable (*window, "empty automation page"), 3); // the title, the slider names, "Add Automation"
    }

    // Two automated parameters, the second selected.
    juce::StringArray names;
    for (int i = 0; i < p.getNumParams(); ++i)
        names.add (AutomationList::rowName (*p.getParam (i)));
    for (auto name : { "Freq", "Res" })
        AutomationList::addMenuFinished (names.indexOf (name) + 1, &control->getList());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return control->getCurrentBaseParam() == p.getParam (names.indexOf ("Res")); }));

    for (const auto& theme : themes)
    {
        SCOPED_TRACE (theme.name);
        useTheme (theme, *window);
        EXPECT_GE (expectReadable (*window, "automation page in use"), 8);
    }
}
