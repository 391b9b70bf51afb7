/*
 * Tests the CPU meter and the overlay that reports loading and downloads, with their periodic
 * updates called by hand so that no result depends on real timers. The meter reads its load from a
 * function the test supplies, and each step carries the shown value on to the next. The overlay
 * takes its state from the processor at each timerCallback, which sets its visibility, text and
 * dots. The download test also needs the message queue to run, because its progress comes from a
 * real transfer.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/CPU_Monitor.h"
#include "editor/EditorTestSupport.h"
#include "editor/NotificationScreen.h"
#include "online/OnlineTestSupport.h"
#include "ui_kit/ThemeColourId.h"

#include <cmath>

using plovix::test::EditorTestProcessor;

// The rows form one sequence, each starting from the value shown before it. The last starts from
// 1.0 and takes the load as -1: 0.95 x 1 - 0.05 = 0.9, where a load of 0 would give 0.95.
TEST (CPU_Monitor, RisesAtOnceAndFallsByFivePercentOfTheGapPerTick)
{
    EditorTestProcessor p;
    CPU_Monitor meter (&p);
    float load = 0.0f;
    meter.setLoadSource ([&load] { return load; });

    struct Row { float load, shown; };
    const Row rows[] = {
        { 1.0f, 1.0f },
        { 0.3f, 0.965f },      // 0.95 x 1 + 0.05 x 0.3
        { 0.3f, 0.93175f },
        { 0.8f, 0.93175f * 0.95f + 0.04f },
        { 2.0f, 1.0f },        // shown as 100 %
        { -1.0f, 0.9f },       // limited below too
    };
    for (const auto& row : rows)
    {
        load = row.load;
        meter.step();
        EXPECT_NEAR (meter.getShownLoad(), row.shown, 1.0e-6f) << row.load;
    }
}

// The first argument is the shown load, the second the raw one. Above half, the raw load sets the
// blend: 0.75 lies half-way from 0.5 to 1 and gives 0.5, and 2.0 stops at full red.
TEST (CPU_Monitor, BarTurnsFromGreenToRedAboveHalfLoad)
{
    const juce::Colour green (0xff008000), red (0xffff0000);
    EXPECT_EQ (CPU_Monitor::barColour (0.5f, 0.9f), green);  // shown load at most half
    EXPECT_EQ (CPU_Monitor::barColour (0.9f, 0.3f), green);  // raw load below half: no blend
    EXPECT_EQ (CPU_Monitor::barColour (0.9f, 2.0f), red);
    EXPECT_EQ (CPU_Monitor::barColour (0.9f, 0.75f), green.interpolatedWith (red, 0.5f));
}

TEST (CPU_Monitor, ALoadThatIsNoNumberLeavesOnlyTheBackground)
{
    EditorTestProcessor p;
    CPU_Monitor meter (&p);
    float load = 0.0f;
    meter.setLoadSource ([&load] { return load; });
    meter.setSize (50, 18);
    // A valid step comes first, so there is a bar that the NaN step has to remove.
    load = 0.7f;
    meter.step();
    load = std::numeric_limits<float>::quiet_NaN();
    meter.step();

    const auto image = plovix::test::snapshot (meter);
    const auto background = meter.findColour (backgroundVariantColourId);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), background) << x << "," << y;
    // The NaN does not enter the shown value, which would otherwise stay NaN in every later blend.
    EXPECT_EQ (meter.getShownLoad(), 0.7f);
}

//==============================================================================
namespace
{
// The overlay over a surface-sized parent.
struct Overlay
{
    explicit Overlay (InternalPlugin* p) : screen (p)
    {
        parent.setSize (508, 354);
        // addChildComponent leaves the screen hidden, so only its own timer callback can show it.
        parent.addChildComponent (screen);
    }
    juce::Component parent;
    NotificationScreen screen;
};
} // namespace

TEST (NotificationScreen, WithoutAProcessorItStaysHiddenAndDrawsNothing)
{
    Overlay o (nullptr);
    EXPECT_EQ (o.screen.getBounds(), juce::Rectangle<int> (0, 0, 508, 354));
    o.screen.timerCallback();
    EXPECT_FALSE (o.screen.isVisible());
    EXPECT_TRUE (plovix::test::isBlank (plovix::test::snapshot (o.screen)));
}

TEST (NotificationScreen, ShowsWhileLoadingWithCyclingDotsAndHidesAfterwards)
{
    EditorTestProcessor p;
    Overlay o (&p);
    EXPECT_FALSE (o.screen.isVisible());

    p.loadingNow = true;
    // The count runs through four states and wraps from 3 to 0.
    for (int expectedDots : { 1, 2, 3, 0, 1 })
    {
        o.screen.timerCallback();
        EXPECT_TRUE (o.screen.isVisible());
        EXPECT_EQ (o.screen.getDots(), expectedDots);
    }
    EXPECT_EQ (o.screen.getText(), " Loading ");
    bool clicks = true, childClicks = true;
    o.screen.getInterceptsMouseClicks (clicks, childClicks);
    // The overlay lets clicks through to what lies below it.
    EXPECT_FALSE (clicks || childClicks);

    p.loadingNow = false;
    // Two ticks while hidden: the dots stay at 1, so they advance only while there is something to
    // show.
    o.screen.timerCallback();
    o.screen.timerCallback();
    EXPECT_FALSE (o.screen.isVisible());
    EXPECT_EQ (o.screen.getDots(), 1);
    EXPECT_EQ (o.screen.getText(), "");
}

TEST (NotificationScreen, TheBoxIsHalfTheOverlayUpTo210By90)
{
    // Half of 300 x 150 is 150 x 75, centred at y = 37.5, which becomes 38. Half of 600 x 400
    // exceeds both limits, so 210 x 90 is centred instead.
    EXPECT_EQ (NotificationScreen::boxFor (300, 150), juce::Rectangle<int> (75, 38, 150, 75));
    EXPECT_EQ (NotificationScreen::boxFor (600, 400), juce::Rectangle<int> (195, 155, 210, 90));
}

class NotificationDownload : public plovix::test::OnlineTest
{
};

// A download that has received half its bytes: "Downloading" over a bar 67 px long, coloured
// half-way from the text colour to the accent.
TEST_F (NotificationDownload, ShowsTheProgressOfARunningDownload)
{
    plovix::test::TestWebServer::Reply half;
    half.body.setSize (131072, true);
    // The server stops after 65536 of 131072 bytes, which keeps the progress at 50 % for as long
    // as the test needs.
    half.bytesBeforeHold = 65536;
    server.setReply ("media/clip.wav", half);

    EditorTestProcessor p;
    Overlay o (&p);
    // Watching an instance that has not gone online builds no web client.
    o.screen.timerCallback();
    EXPECT_EQ (p.getOnlineSession().getClientIfBuilt(), nullptr);
    EXPECT_FALSE (o.screen.getStatus().downloading);
    p.getOnlineSession().getClient().downloadToLocalFile (juce::URL (server.getBaseAddress() + "media/clip.wav"));
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] {
        o.screen.timerCallback();
        return o.screen.getStatus().downloading && o.screen.getStatus().progressPercent == 50;
    }, 20000)) << o.screen.getStatus().downloading << " " << o.screen.getStatus().progressPercent << " " << server.getNumRequests();
    EXPECT_TRUE (o.screen.isVisible());
    EXPECT_EQ (o.screen.getText(), " Downloading ");

    const auto image = plovix::test::snapshot (o.screen);
    const auto barColour = o.screen.findColour (foregroundColourId).interpolatedWith (o.screen.findColour (accentColourId), 0.5f);
    // The bar starts at x = 196. Offsets 1 and 66 lie inside its 67 pixels and offset 68 lies
    // beyond them.
    const auto left = 508 / 2 - 58, y = 354 / 2 + 10;
    EXPECT_EQ (image.getPixelAt (left + 1, y), barColour);
    EXPECT_EQ (image.getPixelAt (left + 66, y), barColour);
    EXPECT_NE (image.getPixelAt (left + 68, y), barColour);

    // The rest of the body now arrives, the download ends and the overlay hides itself.
    server.releaseHeld();
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] {
        o.screen.timerCallback();
        return ! o.screen.isVisible();
    }, 20000));
}
