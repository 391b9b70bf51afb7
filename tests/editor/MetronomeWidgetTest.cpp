/*
 * Checks a small tempo widget that shares one transport with the rest of the program: taps and
 * typed text write the tempo into it, and the field and beat display read it back. The fixture
 * gives the widget a clock the tests move by hand, so intervals and expiry need no real waiting.
 * Timer ticks are likewise called directly. Tempos stay between 20 and 300 BPM whichever way they
 * are entered. The beat display is judged by the pixels it draws for a given position.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/MetronomeWidget.h"
#include "parameters/ProcessTransport.h"
#include "support/TestHelpers.h"
#include "ui_kit/ThemeColourId.h"
#include "ui_kit/UiTestHelpers.h"

namespace
{
struct Metronome : ::testing::Test
{
    Metronome()
    {
        widget.setSize (130, 18);
        // The clock reads `now` at each call, so a test moves time on by adding milliseconds to
        // it.
        widget.setClock ([this] { return now; });
        shared->playHead.setBpm (120.0f);
    }

    double tempo() const { return shared->playHead.getBpm(); }

    // The widget takes its colours from the look-and-feel it is built under.
    StyleSheet& styleSheet = plovix::test::installStyleSheet();
    // Must come before the widget, which is built with a reference to it and has to be destroyed
    // first.
    std::unique_ptr<ProcessTransport> shared = std::make_unique<ProcessTransport>();
    MetronomeWidget widget { *shared };
    double now = 10000.0;
};

// The shared transport set to a position as a host would give it.
void setPosition (CustomPlayHead& head, double ppq, int numerator, double bpm = 120.0)
{
    plovix::test::FakePlayHead host;
    host.ppqPosition = ppq;
    host.numerator = numerator;
    host.bpm = bpm;
    head.copyFrom (&host);
}
} // namespace

TEST_F (Metronome, LaysOutCaptionTapFieldAndDisplay)
{
    // The parts adjoin from x = 25: 25 + 30 = 55, 55 + 40 = 95. Each is centred in the height of
    // 18, as in (18 - 14) / 2 = 2.
    EXPECT_EQ (widget.getTapButton().getBounds(), juce::Rectangle<int> (25, 2, 30, 14));
    EXPECT_EQ (widget.getTempoLabel().getBounds(), juce::Rectangle<int> (55, 3, 40, 12));
    EXPECT_EQ (widget.getDisplay().getBounds(), juce::Rectangle<int> (95, 4, 32, 10));
    EXPECT_EQ (widget.getTempoLabel().getText(), "120");
}

TEST_F (Metronome, TwoTapsSetTheTempoFromTheirInterval)
{
    struct Row { double intervalMs, bpm; };
    // The tempo is 60000 / interval, then limited: 500 ms gives 120, while 100 ms would give 600
    // and is held at 300. An interval of 0 also ends at the upper limit.
    for (const auto row : { Row { 500, 120 }, Row { 250, 240 }, Row { 100, 300 }, Row { 1500, 40 }, Row { 0, 300 } })
    {
        SCOPED_TRACE (row.intervalMs);
        // A tempo that no row expects, so a tap that changed nothing cannot pass.
        shared->playHead.setBpm (99.0f);
        widget.tap();
        EXPECT_TRUE (widget.isTapPending());
        EXPECT_EQ (widget.getTapButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xffffd700));
        now += row.intervalMs;
        widget.tap();
        EXPECT_FALSE (widget.isTapPending());
        EXPECT_EQ (tempo(), row.bpm);
        EXPECT_EQ (widget.getTapButton().findColour (juce::TextButton::buttonColourId), widget.findColour (panelBackgroundColourId));
        now += 5000.0;
    }
}

TEST_F (Metronome, AFirstTapExpiresAfterTwoSeconds)
{
    // Expired by the timer...
    widget.tap();
    now += 2001.0;
    widget.timerCallback();
    EXPECT_FALSE (widget.isTapPending());
    EXPECT_EQ (widget.getTapButton().findColour (juce::TextButton::textColourOffId), widget.findColour (foregroundColourId));

    // ...or, between two ticks, by the next tap, which starts a new interval instead.
    widget.tap();
    now += 2500.0;
    widget.tap();
    // Taken as a pair, 2500 ms would have set 24 BPM, which is within the limits, so an unchanged
    // 120 shows that the old tap was dropped.
    EXPECT_EQ (tempo(), 120.0);
    EXPECT_TRUE (widget.isTapPending());
    now += 600.0;
    widget.tap();
    EXPECT_EQ (tempo(), 100.0);
}

TEST_F (Metronome, TypedTempoIsLimitedAndTextThatIsNoNumberChangesNothing)
{
    struct Row { const char* text; double bpm; };
    // The order matters: the last three rows expect the 128.5 left by the fourth. Text after a
    // number is ignored.
    for (const auto row : { Row { "90", 90 }, Row { "500", 300 }, Row { "5", 20 }, Row { "128.5 bpm", 128.5 },
                            Row { "abc", 128.5 }, Row { "", 128.5 }, Row { "-", 128.5 } })
    {
        SCOPED_TRACE (row.text);
        widget.getTempoLabel().setText (row.text, juce::sendNotificationSync);
        EXPECT_EQ (tempo(), row.bpm);
    }
    // Refused text gives way to the tempo at once.
    EXPECT_EQ (widget.getTempoLabel().getText(), "128");
}

TEST_F (Metronome, TheFieldShowsTheSharedTempoAsAWholeNumber)
{
    // 128.7 shows that the fraction is cut off, since rounding would give 129.
    shared->playHead.setBpm (128.7f);
    widget.timerCallback();
    EXPECT_EQ (widget.getTempoLabel().getText(), "128");
}

TEST_F (Metronome, TheDisplayFillsOneCellPerBeatOfTheBar)
{
    auto& display = widget.getDisplay();
    display.setSize (80, 10);

    // The expected count is the whole part of the position within the bar, plus one: 5.5 in a bar
    // of 4 leaves 1.5, so 2 cells.
    struct Row { double ppq; int numerator; double bpm; int cells; };
    const Row rows[] = {
        { 5.5, 4, 120, 2 }, // the second beat of the second bar
        { 0.0, 4, 120, 1 },
        { 3.9, 4, 120, 4 },
        { 7.0, 8, 120, 8 },
        { 2.0, 4, 0, 0 },   // tempo 0: nothing
        { 2.0, 0, 120, 0 }, // no beats to count: nothing
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.ppq) + " " + juce::String (row.numerator) + "/4 at " + juce::String (row.bpm));
        setPosition (shared->playHead, row.ppq, row.numerator, row.bpm);
        const auto image = plovix::test::snapshot (display);
        int filled = 0;
        // Keeps the divisions below from dividing by zero when the numerator is 0.
        const auto n = juce::jmax (1, row.numerator);
        // Samples the middle of each cell: with 4 beats the cells are 20 wide and x is 10, 30, 50
        // and 70. Any pixel that is not fully transparent counts as filled.
        for (int k = 0; k < n; ++k)
            if (image.getPixelAt (k * 80 / n + 80 / n / 2, 5).getAlpha() != 0)
                ++filled;
        EXPECT_EQ (filled, row.cells);
    }
}
