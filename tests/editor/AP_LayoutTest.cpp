/*
 * Checks the layout that frames a plug-in panel: bar positions, the quick launch strip, dimming,
 * the background, the preset field and the icons' theme. Each test builds a processor, puts a
 * Surface over it, changes state through the layout or processor, and then compares bounds,
 * control state or snapshot pixels. The services' debug flag and the default StyleSheet are shared
 * by the tests, so a change to them lasts beyond the test unless it is undone. Positions are in
 * pixels for a 500 by 320 panel, and the expected numbers follow from its size plus the margins
 * and the bar.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/CPU_Monitor.h"
#include "editor/EditorTestSupport.h"
#include "editor/NotificationScreen.h"
#include "editor/PresetQuickLaunch.h"
#include "support/DisplayCheck.h"
#include "ui_kit/PresetsComboBox.h"
#include "ui_kit/QM_Button.h"
#include "ui_kit/StyleSheet.h"
#include "support/TestServices.h"

using namespace plovix::test;

namespace
{
// An editor around a fresh panel, for one test. The processor is passed by reference and must
// outlive it, so tests declare the processor first.
struct Surface
{
    explicit Surface (InternalPlugin& p) : editor (new CountingPanel(), &p, EditorContext::of (p)) {}

    AP_Layout& layout() { return editor.getLayout(); }
    int x (juce::Component& c) const { return c.getX(); }

    // Declared before the editor, so it is built first and destroyed last: the guard covers the
    // editor's whole life. Swapping the two members would break that.
    GlobalScaleGuard scale;
    AP_Editor editor;
};

// The layout's look at the top-level position given (its "screen" position off the desktop).
juce::Image snapshotAt (AP_Editor& editor, juce::Point<int> position)
{
    // The whole editor moves but just the layout is drawn, so pixel coordinates in the image stay
    // the layout's own, wherever the editor sits.
    editor.setTopLeftPosition (position);
    return snapshot (editor.getLayout());
}
} // namespace

TEST (AP_Layout, AProductSizedPanelGivesTheSurfaceAndTopBar)
{
    EditorTestProcessor p;
    Surface s (p);
    auto& l = s.layout();

    // The width is the 500 pixel panel with 4 on each side. The height is 26 above the panel, 320
    // for it and 8 below: 354.
    EXPECT_EQ (l.getBounds(), juce::Rectangle<int> (0, 0, 508, 354));
    EXPECT_EQ (l.getContent()->getBounds(), juce::Rectangle<int> (4, 26, 500, 320));

    // The bar's controls share y 4 and height 18, so a row holds just x and width. Neighbours in a
    // group touch and groups are 4 apart: live ends at 22 + 18 = 40, so "<" starts at 44. From the
    // right, the menu ends at 486 + 18 = 504, the panel's right edge.
    struct Row { const char* name; juce::Component* control; int x, width; };
    const Row rows[] = {
        { "enabled", &l.getEnabledButton(), 4, 18 },   { "live", &l.getLiveButton(), 22, 18 },
        { "<", &l.getPreviousButton(), 44, 18 },       { "selector", &l.getPresetSelector(), 62, 100 },
        { ">", &l.getNextButton(), 162, 18 },          { "save", &l.getSaveButton(), 184, 18 },
        { "browse", &l.getBrowseButton(), 202, 18 },   { "star", &l.getFavouritesButton(), 220, 18 },
        { "cpu", &l.getCpuMonitor(), 432, 50 },        { "menu", &l.getMenuButton(), 486, 18 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (row.control->getBounds(), juce::Rectangle<int> (row.x, 4, row.width, 18));
        EXPECT_TRUE (row.control->isVisible());
    }

    EXPECT_FALSE (l.getMetronome().isVisible());
    EXPECT_FALSE (l.getQuickLaunch().isVisible());
    EXPECT_FALSE (l.getNotificationScreen().isVisible());
    // The notification screen keeps the full size of the layout even while hidden.
    EXPECT_EQ (l.getNotificationScreen().getBounds(), l.getLocalBounds());
    // With debug mode off the button is not merely hidden, it has no parent at all.
    EXPECT_EQ (l.getDebugButton().getParentComponent(), nullptr);
    EXPECT_EQ (l.getNextButton().getTooltip(), "Next Preset");
    EXPECT_EQ (l.getBrowseButton().getTooltip(), "Browse presets");
}

TEST (AP_Layout, DebugModeShowsItsButtonLeftOfTheMeterOrTheMetronome)
{
    EditorTestProcessor p;
    Surface s (p);
    auto& l = s.layout();
    // Set after the surface is built, so the resized() call that follows has to pick the flag up
    // and add the button.
    plovix::test::sharedServices()->debugEnabled = true;

    l.resized();
    EXPECT_EQ (l.getDebugButton().getParentComponent(), &l);
    // The button ends at 397 + 35 = 432, exactly where the meter begins.
    EXPECT_EQ (l.getDebugButton().getBounds(), juce::Rectangle<int> (397, 4, 35, 18));
    EXPECT_EQ (l.getDebugButton().getButtonText(), "DEBUG");

    // A shown metronome takes the place left of the meter.
    l.getMetronome().setVisible (true);
    l.resized();
    // The metronome ends at 298 + 130 = 428, 4 short of the meter at 432. The debug button then
    // ends where the metronome begins: 263 + 35 = 298.
    EXPECT_EQ (l.getMetronome().getBounds(), juce::Rectangle<int> (298, 4, 130, 18));
    EXPECT_EQ (l.getDebugButton().getX(), 263);

    // The checks above are EXPECTs, which do not leave the test, so this reset is reached even
    // when one of them fails.
    plovix::test::sharedServices()->debugEnabled = false;
}

TEST (AP_Layout, TheStarShowsTheStripAndTheSurfaceGrowsWithIt)
{
    EditorTestProcessor p;
    Surface s (p);
    auto& l = s.layout();
    auto& star = l.getFavouritesButton();

    // The synchronous notification runs the button's handlers before the call returns, so the new
    // bounds can be read at once.
    star.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (l.getQuickLaunch().isVisible());
    EXPECT_EQ (l.getQuickLaunch().getBounds(), juce::Rectangle<int> (4, 25, 500, 35));
    // The strip ends at 25 + 35 = 60 and the panel starts 4 below it. That is 38 lower than its
    // usual 26, and the surface grows by the same 38: 354 + 38 = 392.
    EXPECT_EQ (l.getContent()->getPosition(), juce::Point<int> (4, 64));
    EXPECT_EQ (l.getBounds(), juce::Rectangle<int> (0, 0, 508, 392));
    // The window keeps its width and takes the new aspect ratio.
    EXPECT_EQ (s.editor.getBounds().getWidth(), 508);
    EXPECT_EQ (s.editor.getHeight(), 392);
    // The constrainer must follow the strip, or the next resize by the user would force the window
    // back to the old shape.
    EXPECT_DOUBLE_EQ (s.editor.getConstrainer()->getFixedAspectRatio(), 508.0 / 392.0);

    star.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (l.getQuickLaunch().isVisible());
    EXPECT_EQ (l.getContent()->getPosition(), juce::Point<int> (4, 26));
    EXPECT_EQ (l.getBounds(), juce::Rectangle<int> (0, 0, 508, 354));
    EXPECT_EQ (s.editor.getHeight(), 354);
    EXPECT_DOUBLE_EQ (s.editor.getConstrainer()->getFixedAspectRatio(), 508.0 / 354.0);
}

// Without the two buttons the rest of the left group moves 40 to the left, their two widths of 18
// and the gap of 4: "<" goes from 44 to 4 and the selector from 62 to 22.
TEST (AP_Layout, AnInstrumentHasNoEnabledAndLiveButtons)
{
    InstrumentTestProcessor p;
    Surface s (p);
    auto& l = s.layout();
    EXPECT_EQ (l.getPreviousButton().getX(), 4);
    EXPECT_EQ (l.getPresetSelector().getX(), 22);
    EXPECT_TRUE (l.getEnabledButton().getBounds().isEmpty());
    EXPECT_TRUE (l.getLiveButton().getBounds().isEmpty());
}

// Disabled, the panel is dimmed below the bar, less in Live mode, where pressing plays it.
TEST (AP_Layout, APanelOfADisabledProcessorIsDimmedBelowTheBar)
{
    EditorTestProcessor p;
    Surface s (p);
    auto& l = s.layout();
    // The reference picture has to be taken enabled, since the dimmed ones are measured against
    // it.
    p.getBuiltIns().getEnabled().setRealValue (1.0f);
    const auto lit = snapshot (l);

    struct Row { float enabled, live; int alpha; };
    // The alphas are about 75 % (0xBF is 191 of 255) when disabled and 35 % (0x59 is 89) when
    // disabled in Live mode. An enabled processor has none, whatever Live says.
    for (const auto row : { Row { 1, 0, 0 }, Row { 1, 1, 0 }, Row { 0, 0, 0xBF }, Row { 0, 1, 0x59 } })
    {
        SCOPED_TRACE (juce::String (row.enabled) + " " + juce::String (row.live));
        p.getBuiltIns().getLive().setRealValue (row.live);
        p.getBuiltIns().getEnabled().setRealValue (row.enabled);
        EXPECT_EQ (l.getDimmingAlpha(), row.alpha);
        if (row.alpha == 0)
            continue;

        const auto dimmed = snapshot (l);
        // The columns are near the left edge, in the middle and near the right edge. Row 23 lies
        // between the bar's controls, which end at 22, and the panel, which starts at 26, so
        // neither a button's state nor the dimming may change it. Row 100 is inside the panel.
        for (int x : { 10, 254, 500 })
        {
            EXPECT_EQ (dimmed.getPixelAt (x, 23), lit.getPixelAt (x, 23)) << x;
            EXPECT_LT (dimmed.getPixelAt (x, 100).getBrightness(), lit.getPixelAt (x, 100).getBrightness()) << x;
        }
    }
}

// In Live mode Enabled follows the user's gestures: its button shows it in Live's colour, from the
// moment the editor opens and whenever the mode changes, and keeps its own icon.
TEST (AP_Layout, TheEnabledButtonTakesLivesColourInLiveMode)
{
    EditorTestProcessor p;
    // Live is on before the editor exists, so the first colour check covers the look at opening
    // and not a reaction to a change.
    p.getBuiltIns().setLive (true);
    Surface s (p);
    auto& button = s.layout().getEnabledButton();
    const auto own = parameterLookFor (p.getBuiltIns().getEnabled().getParameterID());
    const auto liveColour = parameterLookFor (p.getBuiltIns().getLive().getParameterID()).colour;
    // Were the two colours equal, the checks below would pass without showing anything, so the
    // test stops here.
    ASSERT_NE (own.colour, liveColour);
    EXPECT_EQ (button.getLook().colour, liveColour);

    // Starting from Live, this order leaves the mode, enters it and leaves it again.
    for (const bool live : { false, true, false })
    {
        SCOPED_TRACE (live ? "live" : "not live");
        p.getBuiltIns().setLive (live);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return button.getLook().colour == (live ? liveColour : own.colour); }));
        EXPECT_EQ (button.getLook().icon.path.toString(), own.icon.path.toString());
    }
}

TEST (AP_Layout, TheBackgroundFollowsTheWindowAcrossItsMonitor)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    EditorTestProcessor p;
    Surface s (p);
    const auto monitor = mainDisplayArea();
    // The offset (254, 177) is half of 508 by 354, which puts the surface's centre on the
    // monitor's centre.
    const auto centred = snapshotAt (s.editor, monitor.getCentre() - juce::Point<int> (254, 177));
    const auto corner = snapshotAt (s.editor, monitor.getTopLeft());
    EXPECT_FALSE (samePixels (centred, corner));

    // Centred on the monitor, the light spot is in the middle of the surface: its centre is
    // brighter than its corners.
    EXPECT_GT (centred.getPixelAt (254, 177).getBrightness(), centred.getPixelAt (8, 350).getBrightness());
    EXPECT_GT (centred.getPixelAt (254, 177).getBrightness(), centred.getPixelAt (500, 30).getBrightness());
}

TEST (AP_Layout, ThePresetFieldShowsTheCurrentPresetMarkedWhenModified)
{
    EditorTestProcessor p;
    Surface s (p);
    auto& field = s.layout().getPresetSelector();
    // The name is written straight into the loaded preset's tree, so each change is followed by
    // rebuildMenu() before the text is read.
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Slow Sweep", nullptr);
    p.getPresetSession().getLoadedPreset().setPresetDirty (false);
    field.rebuildMenu();
    EXPECT_EQ (field.getDisplayText(), "Slow Sweep");
    p.getPresetSession().getLoadedPreset().setPresetDirty (true);
    field.rebuildMenu();
    EXPECT_EQ (field.getDisplayText(), "*Slow Sweep*");

    // No preset loaded yet: the placeholder, never an empty name between marks.
    p.getPresetSession().getLoadedPreset().getMetaTree().removeProperty ("name", nullptr);
    field.rebuildMenu();
    // The preset is still marked as modified here, so this also covers the marks being left out
    // when there is no name.
    EXPECT_EQ (field.getDisplayText(), "");

    // A box built with a null first argument must still construct, and then turns itself off.
    PresetsComboBox none (nullptr, plovix::test::services());
    EXPECT_FALSE (none.isEnabled());
}

// The bar's icons are copies: a theme applied after the surface was built reaches them with the
// look-and-feel change the editor sends.
TEST (AP_Layout, TheBarsIconsTakeTheThemeOfTheLastLookAndFeelChange)
{
    EditorTestProcessor p;
    Surface s (p);
    auto& sheet = dynamic_cast<StyleSheet&> (juce::LookAndFeel::getDefaultLookAndFeel());
    const auto seed = sheet.seedColour;
    // Gives the stroke colour of a drawable. Null, or a drawable that is not a single path, gives
    // the transparent default colour instead of a crash.
    const auto strokeOf = [] (const juce::Drawable* d) {
        auto* path = dynamic_cast<const juce::DrawablePath*> (d);
        return path != nullptr ? path->getStrokeFill().colour : juce::Colour();
    };

    sheet.setColourScheme (lightSeed(), 1.0f, 0.0f);
    sheet.applyStandardColours();
    // New colours in the sheet alone do not reach the bar's copies. The change has to be sent
    // after the sheet is complete, or the buttons would copy the old icons.
    s.editor.sendLookAndFeelChange();
    auto& l = s.layout();
    for (auto [button, icon] : { std::pair { &l.getSaveButton(), (int) IconId::save }, std::pair { &l.getMenuButton(), (int) IconId::menu },
                                 std::pair { &l.getBrowseButton(), (int) IconId::browse } })
    {
        EXPECT_EQ (strokeOf (button->getNormalImage()), strokeOf (sheet.icons[icon])) << button->getName();
    }

    sheet.setColourScheme (seed, 0.0f, 0.0f);
    sheet.applyStandardColours();
}

// The surface's background and glow are kept as images: after a theme, a move across the monitor
// or a new size, the screen shows exactly what drawing them afresh gives, and frames in which
// none of them changed draw no gradient again.
TEST (AP_Layout, TheKeptBackgroundAndGlowFollowEveryChangeAsDrawingThemAfreshDoes)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    EditorTestProcessor p;
    auto& sheet = dynamic_cast<StyleSheet&> (juce::LookAndFeel::getDefaultLookAndFeel());
    const auto seed = sheet.seedColour;
    const auto saturation = sheet.saturation, contrast = sheet.contrast;
    const auto monitor = mainDisplayArea();

    Surface s (p);
    auto& background = s.layout().getBackgroundCache();
    auto& glow = s.layout().getGlowCache();
    // Fills both caches at a known position, so that the identical snapshot below has no reason to
    // redraw.
    snapshotAt (s.editor, monitor.getTopLeft());
    const auto redraws = background.getNumRedraws(), glowRedraws = glow.getNumRedraws();
    snapshot (s.layout());
    EXPECT_EQ (background.getNumRedraws(), redraws);
    EXPECT_EQ (glow.getNumRedraws(), glowRedraws);

    struct Step { const char* what; std::function<void()> change; };
    // The steps add up: "moved" runs in the light theme, and "larger" in the light theme at the
    // centre. The new size is 1.5 times the old one, 508 to 762 and 354 to 531, which keeps the
    // aspect ratio.
    const Step steps[] = {
        { "light theme", [&] { sheet.setColourScheme (lightSeed(), 1.0f, 0.0f); sheet.applyStandardColours(); s.editor.sendLookAndFeelChange(); } },
        { "moved", [&] { s.editor.setTopLeftPosition (monitor.getCentre() - juce::Point<int> (254, 177)); } },
        { "larger", [&] { s.editor.setSize (762, 531); } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // The two counts are summed, so one redraw of each cache raises the total by 2.
        const auto before = background.getNumRedraws() + glow.getNumRedraws();
        step.change();
        const auto shown = snapshot (s.editor);
        EXPECT_EQ (background.getNumRedraws() + glow.getNumRedraws(), before + 2);

        // Emptying the caches forces the next snapshot to draw afresh. It has to come after the
        // picture and the count were taken, or there would be no kept image to compare.
        background.clear();
        glow.clear();
        EXPECT_TRUE (samePixels (shown, snapshot (s.editor)));
    }

    sheet.setColourScheme (seed, saturation, contrast);
    sheet.applyStandardColours();
}
