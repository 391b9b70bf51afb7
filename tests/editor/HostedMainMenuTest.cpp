// The main menu of the product's editor inside the VST3 wrapper, used with real clicks on the
// screen while a host runs the built bundle: four rows (no "Audio & Midi" in a plug-in), and
// "Automation" opens the automation page, which goes when the plug-in goes.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "support/HostedBundle.h"
#include "support/XWindowTree.h"

#include <algorithm>

using namespace plovix::test;

namespace
{
// The shown top-level windows that were not there before.
std::vector<XWindowBox> newWindows (const std::vector<XWindowBox>& before)
{
    std::vector<XWindowBox> result;
    for (const auto& w : shownTopLevelWindows())
        if (std::none_of (before.begin(), before.end(), [&] (const XWindowBox& b) { return b.id == w.id; }))
            result.push_back (w);
    return result;
}

// Clicks until the condition holds, waiting a while after each click: a menu ignores clicks in
// its first moments.
bool clickUntil (int x, int y, const std::function<bool()>& condition, int waitMs = 1000)
{
    for (int attempt = 0; attempt < 30; ++attempt)
    {
        if (! clickOnScreen (x, y))
            return false;
        if (pumpMessagesUntil (condition, waitMs))
            return true;
    }
    return condition();
}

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

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        auto* peer = editor->getPeer();
        return peer != nullptr && countXDescendants ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle()) >= 2;
    }));
    const auto before = shownTopLevelWindows();

    // The menu button at the top right of the 508-unit surface.
    const auto scale = (float) editor->getWidth() / 508.0f;
    const auto button = editor->getScreenPosition() + juce::Point<float> (495.0f * scale, 13.0f * scale).roundToInt();
    ASSERT_TRUE (clickUntil (button.x, button.y, [&] { return newWindows (before).size() == 1; }, 10000));
    const auto menu = newWindows (before).front();
    const auto rows = menu.height / juce::roundToInt (menuRowHeight * scale);
    EXPECT_EQ (rows, 4) << "menu " << menu.width << " x " << menu.height;

    // "Automation", the fourth row, covers the display with its page.
    const auto automationRow = menu.y + (menu.height - rows * menuRowHeight) / 2 + 3 * menuRowHeight + menuRowHeight / 2;
    const auto pageShown = [&] {
        const auto shown = newWindows (before);
        return shown.size() == 1 && shown.front().id != menu.id && shown.front().width >= 620;
    };
    ASSERT_TRUE (clickUntil (menu.x + menu.width / 2, automationRow, pageShown));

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
