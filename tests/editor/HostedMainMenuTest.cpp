// The main menu of the product's editor inside the VST3 wrapper, used with real clicks on the
// screen while a host runs the built bundle: four rows (no "Audio & Midi" in a plug-in),
// "Automation" opens the automation page, which goes when the plug-in goes, and "Change Colors"
// shows the theme pop-up over the panel, where a drag on its "Color" slider turns the theme: in
// a host's window, in a bare window of its own, each with and without a window manager.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/HostedScreenSupport.h"
#include "support/HostedBundle.h"
#include "support/XWindowTree.h"
#include "support/TestServices.h"
#include "plugin/PlovixPlugin.h"

#include <algorithm>

using namespace plovix::test;

namespace
{
constexpr int menuRowHeight = 25; // the icon rows' height

// How many of the six hue sextants a row of screen pixels shows in strong colours: the theme
// pop-up's hue strip shows all, the product's panel none.
int huesShown (const std::vector<std::uint32_t>& row)
{
    bool seen[6] = {};
    for (auto p : row)
    {
        const auto c = juce::Colour (0xff000000 | p);
        if (c.getSaturation() > 0.6f && c.getBrightness() > 0.5f)
            seen[juce::jlimit (0, 5, (int) (c.getHue() * 6.0f))] = true;
    }
    return (int) std::count (std::begin (seen), std::end (seen), true);
}
} // namespace

// Run by the next test on an X display of its own: it counts the screen's new windows.
TEST (HostedMainMenu, OnTheScreenInAChildProcess)
{
    if (! isChildTest())
        GTEST_SKIP() << "run by InAPlugInTheMenuHasFourRowsAndOpensTheAutomationPage";
    GlobalScaleGuard scaleGuard;

    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    FakePlayHead playHead;
    prepareBundle (*plugin, playHead);

    auto editor = showEditorOnScreen (*plugin);
    ASSERT_NE (editor, nullptr);
    const auto before = shownTopLevelWindows();

    // The menu button at the top right of the 508-unit surface.
    const auto scale = (float) editor->getWidth() / (float) Surface::designWidth;
    const Surface surface { *editor };
    ASSERT_TRUE (clickUntil (surface.toScreen (495.0f, 13.0f), [&] { return newWindows (before).size() == 1; }, 10000));
    const auto menu = newWindows (before).front();
    const auto rows = menu.height / juce::roundToInt (menuRowHeight * scale);
    EXPECT_EQ (rows, 4) << "menu " << menu.width << " x " << menu.height;

    // "Automation", the fourth row, covers the display with its page.
    const auto automationRow = menu.y + (menu.height - rows * menuRowHeight) / 2 + 3 * menuRowHeight + menuRowHeight / 2;
    const auto pageShown = [&] {
        const auto shown = newWindows (before);
        return shown.size() == 1 && shown.front().id != menu.id && shown.front().width >= 620;
    };
    ASSERT_TRUE (clickUntil ({ menu.x + menu.width / 2, automationRow }, pageShown));

    // Closed by the host, the plug-in takes its page with it.
    editor.reset();
    plugin->releaseResources();
    plugin.reset();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return newWindows (before).empty(); }));
}

namespace
{
// Where the editor shows: in a host's window (the built bundle's view inside it) or in a bare
// top-level window of its own with the product inside this program, with or without a window
// manager on the display.
struct WindowKind
{
    const char* name;
    bool hosted;
    bool underWindowManager;
};

const WindowKind windowKinds[] = { { "HostWindow", true, false },
                                   { "BareWindow", false, false },
                                   { "HostWindowUnderAWindowManager", true, true },
                                   { "BareWindowUnderAWindowManager", false, true } };

constexpr const char* windowManagerProgram = "openbox";

bool windowManagerInstalled()
{
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (folder.isNotEmpty() && juce::File (folder).getChildFile (windowManagerProgram).existsAsFile())
            return true;
    return false;
}

// A window manager on the test's display while it lives, running once it has said so on the root.
struct WindowManager
{
    WindowManager()
    {
        if (process.start (juce::StringArray { windowManagerProgram, "--sm-disable" }, 0))
            running = pumpMessagesUntil ([] { return windowManagerRuns(); }, 30000);
    }
    ~WindowManager() { process.kill(); }

    juce::ChildProcess process;
    bool running = false;
};

// The top-level window holding the editor has been taken in by the window manager, and the
// editor knows where it now is on the screen.
bool managedOnScreen (juce::Component& editor)
{
    auto* peer = editor.getPeer();
    if (peer == nullptr || ! managedByWindowManager ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle()))
        return false;
    const auto box = largestWindowBelow ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
    return box.width > 0 && juce::Rectangle<int> (box.x, box.y, box.width, box.height).contains (editor.getScreenBounds());
}

// The window holding the editor has the keyboard focus. Under a window manager it comes some
// time after the window is mapped; a menu opened before it closes itself at once, as JUCE's menus
// do when no window of the program has the focus.
bool windowFocused (juce::Component& editor)
{
    auto* peer = editor.getPeer();
    return peer != nullptr && peer->isFocused();
}

// Main menu -> "Change Colors" with real clicks, then the pop-up's pixels on the screen and a
// drag on its "Color" slider that turns the theme, while no parameter moves.
// The pictures are named after the window kind.
void checkThemePopup (juce::Component& editor, const juce::Array<juce::AudioProcessorParameter*>& params, int menuRows,
                      const juce::String& kindName)
{
    ASSERT_EQ (params.size(), 20);
    ASSERT_EQ (editor.getWidth(), Surface::designWidth);
    const Surface surface { editor };
    const auto before = shownTopLevelWindows();

    // The pop-up opens at (179, 0, 150, 150) of the surface; its hue strip runs along the bottom
    // of the "Color" slider (4, 4, 142, 47), 14 units above it.
    const auto stripRow = [&] {
        const auto from = surface.toScreen (179.0f + 14.0f, 39.0f), to = surface.toScreen (179.0f + 146.0f, 39.0f);
        return screenPixels ({ 0, from.x, from.y, to.x - from.x, 1 });
    };
    // An empty stretch of the top bar, away from the pop-up: the theme's own background.
    const auto barPixel = [&] {
        const auto p = surface.toScreen (380.0f, 20.0f);
        const auto pixels = screenPixels ({ 0, p.x, p.y, 1, 1 });
        return pixels.empty() ? 0u : pixels.front();
    };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return barPixel() != 0u; }, 30000));
    EXPECT_LT (huesShown (stripRow()), 2);

    // "Change Colors" is the third row from the bottom: four rows in a plug-in, five ("Audio &
    // Midi" too) where the product runs on its own.
    ASSERT_TRUE (clickUntil (surface.toScreen (495.0f, 13.0f), [&] { return newWindows (before).size() == 1; }, 10000));
    const auto menu = newWindows (before).front();
    const auto rows = menu.height / menuRowHeight;
    ASSERT_EQ (rows, menuRows);
    const auto coloursRow = menu.y + (menu.height - rows * menuRowHeight) / 2 + (rows - 3) * menuRowHeight + menuRowHeight / 2;
    ASSERT_TRUE (clickUntil ({ menu.x + menu.width / 2, coloursRow }, [&] { return newWindows (before).empty(); }));

    // Its pixels reach the screen, and stay there.
    const auto shown = pumpMessagesUntil ([&] { return huesShown (stripRow()) == 6; }, 30000);
    const auto topLeft = surface.toScreen (0.0f, 0.0f), bottomRight = surface.toScreen (508.0f, 354.0f);
    EXPECT_TRUE (writeGalleryPng (screenPicture ({ 0, topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y }),
                                  "theme-popup-" + kindName + ".png"));
    ASSERT_TRUE (shown) << huesShown (stripRow());
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (huesShown (stripRow()), 6);

    // The sliders run from x 4 to 146 of the pop-up, 47 high each from y 4.
    const auto dragAlong = [&] (float y, float fromX, float toX) {
        const auto from = surface.toScreen (179.0f + fromX, y), to = surface.toScreen (179.0f + toX, y);
        movePointerTo (from.x, from.y);
        pressLeftButton (true);
        for (int step = 1; step <= 8; ++step)
            movePointerTo (from.x + (to.x - from.x) * step / 8, from.y);
        pressLeftButton (false);
    };
    std::vector<float> valuesBefore;
    for (auto* p : params)
        valuesBefore.push_back (p->getValue());

    // A first theme has no saturation at all, where no hue shows: "Saturation" up first.
    auto themeBefore = barPixel();
    dragAlong (74.0f, 20.0f, 140.0f);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return barPixel() != themeBefore; }, 30000));
    ASSERT_TRUE (deliverPostedMessages());

    // A drag along the "Color" slider turns the theme; nothing under the pop-up moves.
    themeBefore = barPixel();
    const auto was = juce::Colour (0xff000000 | themeBefore);
    const auto hueStepFromBefore = [&]
    {
        const auto step = std::abs (juce::Colour (0xff000000 | barPixel()).getHue() - was.getHue());
        return std::min (step, 1.0f - step);
    };
    dragAlong (27.0f, 90.0f, 20.0f); // ends far from the slate blue it started at
    // A busy machine may paint the bar between the drag's steps: wait for where the drag ends.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return hueStepFromBefore() > 0.05f; }, 30000))
        << was.toString() << " -> " << juce::Colour (0xff000000 | barPixel()).toString();
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (writeGalleryPng (screenPicture ({ 0, topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y }),
                                  "theme-popup-turned-" + kindName + ".png"));
    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (params[i]->getValue(), valuesBefore[(size_t) i]) << params[i]->getName (32);
    EXPECT_EQ (huesShown (stripRow()), 6) << "the pop-up stays open while it is used";

}

void PrintTo (const WindowKind& kind, std::ostream* out) { *out << kind.name; }

class ThemePopup : public ::testing::TestWithParam<WindowKind>
{
};
} // namespace

// Run by the next test on an X display of its own.
TEST_P (ThemePopup, OnTheScreenInAChildProcess)
{
    if (! isChildTest())
        GTEST_SKIP() << "run by ChangeColorsShowsThePopupWhoseColorSliderTurnsTheTheme";
    GlobalScaleGuard scaleGuard;
    const auto kind = GetParam();

    std::unique_ptr<WindowManager> windowManager;
    if (kind.underWindowManager)
    {
        windowManager = std::make_unique<WindowManager>();
        ASSERT_TRUE (windowManager->running);
    }

    if (kind.hosted)
    {
        auto plugin = loadBundle();
        ASSERT_NE (plugin, nullptr);
        FakePlayHead playHead;
        prepareBundle (*plugin, playHead);

        auto editor = showEditorOnScreen (*plugin);
        ASSERT_NE (editor, nullptr);
        if (windowManager != nullptr)
            ASSERT_TRUE (pumpMessagesUntil ([&] { return managedOnScreen (*editor) && windowFocused (*editor); }, 30000));
        checkThemePopup (*editor, productParameters (*plugin), 4, kind.name);

        editor.reset();
        plugin->releaseResources();
        plugin.reset();
        return;
    }

    // The product as a stand-alone program shows it: its editor is the content of a plain
    // desktop window with the system's title bar.
    PlovixPlugin product { plovix::test::sharedServices() };
    product.setMainProcessor (true);
    FakePlayHead playHead;
    product.setPlayConfigDetails (2, 2, 48000.0, 512);
    product.prepareToPlay (48000.0, 512);
    product.setPlayHead (&playHead);

    std::unique_ptr<juce::AudioProcessorEditor> editor (product.createEditor());
    ASSERT_NE (editor, nullptr);
    {
        juce::DocumentWindow window ("Plovix", juce::Colours::black, 0);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setTopLeftPosition (40, 40);
        window.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            auto* peer = window.getPeer();
            return peer != nullptr && largestWindowBelow ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle()).width > 0;
        }));
        if (windowManager != nullptr)
            ASSERT_TRUE (pumpMessagesUntil ([&] { return managedOnScreen (*editor) && windowFocused (*editor); }, 30000));
        checkThemePopup (*editor, product.getParameters(), 5, kind.name);
        window.clearContentComponent();
    }
    editor.reset();
    product.releaseResources();
}

TEST_P (ThemePopup, ChangeColorsShowsThePopupWhoseColorSliderTurnsTheTheme)
{
    if (GetParam().underWindowManager && ! windowManagerInstalled())
        GTEST_SKIP() << "no window manager here: " << windowManagerProgram << " is not installed (tools/install-deps.sh installs it)";
    const auto output = runChildTest (juce::String ("WindowKinds/ThemePopup.OnTheScreenInAChildProcess/") + GetParam().name, true);
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_FALSE (output.contains ("JUCE Assertion fail")) << output;
}

INSTANTIATE_TEST_SUITE_P (WindowKinds, ThemePopup, ::testing::ValuesIn (windowKinds),
                          [] (const ::testing::TestParamInfo<WindowKind>& info) { return std::string (info.param.name); });

TEST (HostedMainMenu, InAPlugInTheMenuHasFourRowsAndOpensTheAutomationPage)
{
    const auto output = runChildTest ("HostedMainMenu.OnTheScreenInAChildProcess", true);
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_FALSE (output.contains ("JUCE Assertion fail")) << output;
}
