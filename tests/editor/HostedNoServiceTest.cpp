// The built bundle with no web service configured (as it ships), used with real clicks while a
// host runs it: "Get Updates" and "My Account" each say in one line that there is no service,
// at once instead of waiting or failing, and nothing is sent anywhere.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/HostedScreenSupport.h"
#include "platform/SharedGlobals.h"
#include "support/HostedBundle.h"
#include "support/TestWebServer.h"
#include "support/XWindowTree.h"
#include "ui_kit/UiTestHelpers.h"

#include <set>

using namespace plovix::test;

namespace
{
constexpr int menuRowHeight = 25;

// A page that waited for an answer would show its line only once its request had timed out, and
// the shortest time-out of any request is 3 s; a page drawn at once shows it long before this,
// however busy the machine.
constexpr juce::uint32 soonerThanAnyTimeOutMs = 2500;

juce::Image pictureOf (const XWindowBox& area)
{
    const auto pixels = screenPixels (area);
    juce::Image image (juce::Image::RGB, area.width, area.height, true);
    if (pixels.size() == (size_t) area.width * (size_t) area.height)
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x)
                image.setPixelAt (x, y, juce::Colour (0xff000000 | pixels[(size_t) (y * area.width + x)]));
    return image;
}

// A line of text in the band: its letters' edges give it many colours, an empty page one or two.
bool showsText (const juce::Image& band)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < band.getHeight(); ++y)
        for (int x = 0; x < band.getWidth(); ++x)
            colours.insert (band.getPixelAt (x, y).getARGB());
    return colours.size() > 6;
}
} // namespace

// Run by the next test on an X display of its own.
TEST (HostedNoService, OnTheScreenInAChildProcess)
{
    if (! isChildTest())
        GTEST_SKIP() << "run by BothPagesSayAtOnceThereIsNoServiceAndSendNothing";
    GlobalScaleGuard scaleGuard;

    // A server nothing is told of as a service: the only host named is a content host. Any
    // request reaching it was sent although no service is configured.
    TestWebServer sentinel;
    ASSERT_TRUE (settingsFolder.createDirectory());
    ASSERT_TRUE (settingsFolder.getChildFile ("online.json")
                     .replaceWithText (R"({"contentHosts":["127.0.0.1:)" + juce::String (sentinel.getPort()) + R"("]})"));

    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    FakePlayHead playHead;
    prepareBundle (*plugin, playHead);
    auto editor = showEditorOnScreen (*plugin);
    ASSERT_NE (editor, nullptr);
    const auto before = shownTopLevelWindows();
    const auto scale = (float) editor->getWidth() / (float) Surface::designWidth;
    const Surface surface { *editor };

    // In a plug-in the menu's rows are "My Account", "Change Colors", "Automation", "Get Updates".
    const auto openPage = [&] (int row)
    {
        EXPECT_TRUE (clickUntil (surface.toScreen (495.0f, 13.0f), [&] { return newWindows (before).size() == 1; }, 10000));
        const auto menu = newWindows (before).front();
        const auto rows = menu.height / juce::roundToInt (menuRowHeight * scale);
        const auto y = menu.y + (menu.height - rows * menuRowHeight) / 2 + row * menuRowHeight + menuRowHeight / 2;
        const auto pageShown = [&] {
            const auto shown = newWindows (before);
            return shown.size() == 1 && shown.front().id != menu.id && shown.front().width >= 620;
        };
        EXPECT_TRUE (clickUntil ({ menu.x + menu.width / 2, y }, pageShown));
        return newWindows (before).front();
    };

    for (const auto& [row, name] : { std::pair { 3, "updates" }, std::pair { 0, "account" } })
    {
        SCOPED_TRACE (name);
        const auto cover = openPage (row);
        const auto opened = juce::Time::getMillisecondCounter();

        // The page's line sits in its middle, and the page lies in the middle of the cover.
        const XWindowBox band { 0, cover.x + cover.width / 2 - 100, cover.y + cover.height / 2 - 20, 200, 40 };
        EXPECT_TRUE (pumpMessagesUntil ([&] { return showsText (pictureOf (band)); }, 10000));
        EXPECT_LT (juce::Time::getMillisecondCounter() - opened, soonerThanAnyTimeOutMs);

        // A line, not a wait: nothing moves on the page (the waiting text's dots change every
        // quarter of a second).
        const auto first = pictureOf (band);
        EXPECT_FALSE (pumpMessagesUntil ([&] { return ! samePixels (pictureOf (band), first); }, 600));
        writeGalleryPng (pictureOf (cover), juce::String ("hosted-") + name + "-no-service.png");

        // A click on the cover beside the page closes it.
        EXPECT_TRUE (clickUntil ({ cover.x + 5, cover.y + 5 }, [&] { return newWindows (before).empty(); }));
    }

    EXPECT_EQ (sentinel.getNumRequests(), 0);
    editor.reset();
    plugin->releaseResources();
    plugin.reset();
}

TEST (HostedNoService, BothPagesSayAtOnceThereIsNoServiceAndSendNothing)
{
    const auto output = runChildTest ("HostedNoService.OnTheScreenInAChildProcess", true);
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_FALSE (output.contains ("JUCE Assertion fail")) << output;
}
