/*
 * Round-trips window sizes through one settings tree and checks which node each identifier's size
 * lands in.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/SharedProcessData.h"
#include "ui_kit/WindowSizes.h"
#include "support/TestServices.h"

TEST (WindowSizes, WindowSizesAreKeptPerIdentifier)
{
    auto shared = plovix::test::sharedServices();
    EXPECT_EQ (restoreWindowSize (shared->account.userData, "Never Saved"), juce::Rectangle<int>());
    // The restore above, with nothing saved, must still leave a node, named without the space.
    EXPECT_TRUE (shared->account.userData.getChildWithName ("NeverSaved").isValid());

    saveWindowSize (shared->account.userData, "Theme Editor!", { 10, 20, 640, 480 });
    // Both spellings reduce to "ThemeEditor", so they share one entry; the position 10, 20 comes
    // back as 0, 0.
    EXPECT_EQ (restoreWindowSize (shared->account.userData, "Theme-Editor"), juce::Rectangle<int> (0, 0, 640, 480));
    EXPECT_EQ (shared->account.userData.getChildWithName ("ThemeEditor")["width"], juce::var (640));

    // The product's editor lands in the product settings.
    saveWindowSize (shared->account.userData, "Plovix", { 0, 0, 500, 320 });
    EXPECT_EQ ((int) shared->getProductSettings()["height"], 320);
    EXPECT_EQ (shared->getProductSettings().getType().toString(), "Plovix");
}
