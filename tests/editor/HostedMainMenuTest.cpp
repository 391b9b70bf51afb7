// The main menu of the product's editor inside the VST3 wrapper, used with real clicks on the
// screen while a host runs the built bundle: four rows (no "Audio & Midi" in a plug-in), and
// "Automation" opens the automation page, which goes when the plug-in goes.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/HostedScreenSupport.h"
#include "support/HostedBundle.h"
#include "support/XWindowTree.h"

#include <algorithm>

using namespace plovix::test;

namespace
{
constexpr int menuRowHeight = 25; // the icon rows' height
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

TEST (HostedMainMenu, InAPlugInTheMenuHasFourRowsAndOpensTheAutomationPage)
{
    const auto output = runChildTest ("HostedMainMenu.OnTheScreenInAChildProcess", true);
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_FALSE (output.contains ("JUCE Assertion fail")) << output;
}
