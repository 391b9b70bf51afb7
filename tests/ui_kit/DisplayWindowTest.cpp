/*
 * Drives the message pop-ups from outside: a test posts a text with showMessage, finds the window
 * by that text and runs the message loop until a condition holds. The tests share the process's
 * list of open windows, so a test that compares the whole list or its size needs the pop-ups of
 * earlier tests to be gone. The concurrency tests post from other threads, and the last of them
 * starts itself again in a child process that has no display.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "support/DisplayCheck.h"
#include "support/TestHelpers.h"
#include "ui_kit/DisplayWindow.h"
#include "ui_kit/UiTestHelpers.h"

#include <cstdlib>
#include <thread>

using plovix::test::openTexts;
using plovix::test::openWindowWith;

TEST (DisplayWindow, SizedByItsTextShrinksAboutItsCentreAndDeletesItself)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    plovix::test::installStyleSheet();
    const auto centre = plovix::test::mainDisplayArea().getCentre();

    struct Case { juce::String text; int width; };
    // The two widths differ by 300 for 20 characters, which is 15 pixels a character on top of the
    // 80 an empty text gets: 80 + 20 * 15 = 380.
    for (const auto& c : { Case { "", 80 }, Case { "Twenty characters!!!", 380 } })
    {
        showMessage (c.text);
        auto* window = openWindowWith (c.text);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getBounds().getWidth(), c.width);
        EXPECT_EQ (window->getHeight(), 60);
        EXPECT_LE (window->getBounds().getCentre().getDistanceFrom (centre), 1);
        EXPECT_FALSE (window->isOnDesktop()) << "the first tick puts it there";

        // The window deletes itself, so the raw pointer may dangle after any pumping. The waits
        // below test this safe pointer first and touch the window only while it is set.
        juce::Component::SafePointer<juce::Component> alive (window);
        ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return alive == nullptr || window->isOnDesktop(); }));
        ASSERT_NE (alive, nullptr);
        const auto start = window->getBounds();
        // Half the size about the same centre, in whole pixels. For the 380 by 60 window the
        // target is 190 by 30, moved in by 95 and 15; for the 80 wide one it is 40 by 30, moved in
        // by 20 and 15.
        const juce::Rectangle<int> half (start.getX() + (start.getWidth() / 2) / 2, start.getY() + (start.getHeight() / 2) / 2,
                                         start.getWidth() / 2, start.getHeight() / 2);
        EXPECT_EQ (window->getAnimationTarget(), half);
        EXPECT_EQ (half.getHeight(), 30);

        EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return alive == nullptr; })) << c.text;
    }
}

TEST (DisplayWindow, TwoMessagesGiveTwoIndependentPopUps)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    plovix::test::installStyleSheet();
    showMessage ("Network Error");
    showMessage ("Invalid Email");
    ASSERT_EQ (openTexts(), juce::StringArray ("Network Error", "Invalid Email"));
    EXPECT_EQ (openWindowWith ("Network Error")->getBounds().getCentre(),
               openWindowWith ("Invalid Email")->getBounds().getCentre());

    delete openWindowWith ("Network Error");
    EXPECT_EQ (openTexts(), juce::StringArray ("Invalid Email"));
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([] { return openTexts().isEmpty(); }));
}

TEST (DisplayWindow, ColoursDarkenAsTheTicksPass)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    plovix::test::installStyleSheet();
    showMessage ("Preset Saved");
    auto* window = openWindowWith ("Preset Saved");
    juce::Component::SafePointer<juce::Component> alive (window);

    // The point is worked out from the current size at each call, because the window shrinks
    // between the two samples.
    const auto background = [&] { return plovix::test::snapshot (*window).getPixelAt (window->getWidth() / 3, window->getHeight() / 3); };
    const auto fresh = background();
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return alive == nullptr || window->getElapsedTicks() >= 16.0f; }));
    ASSERT_NE (alive, nullptr);
    // Without this check a background that was black from the start would pass the next one.
    EXPECT_GT (fresh.getBrightness(), 0.05f);
    EXPECT_EQ (background().getBrightness(), 0.0f) << "past the colour fade the background is black";
    delete window;
}

TEST (DisplayWindowConcurrency, OtherThreadsQueueTheirTextsWithoutWaiting)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    plovix::test::installStyleSheet();
    DisplayWindow::startMessagePump();

    // The message thread is not pumping while these run: a blocking call would never return.
    const juce::String texts[] = { " Waiting for Midi ", "Mapped Keys: Note C3", "Invalid Email" };
    std::vector<std::thread> threads;
    // Each thread gets its own copy of the text. All are joined before any pumping, so the windows
    // can only come from what was queued.
    for (const auto& text : texts)
        threads.emplace_back ([text] { showMessage (text); });
    for (auto& t : threads)
        t.join();

    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([] { return openTexts().size() == 3; }));
    for (const auto& text : texts)
        EXPECT_TRUE (openTexts().contains (text)) << text;
}

TEST (DisplayWindowConcurrency, FirstTextFromAnotherThreadStartsThePump)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    plovix::test::installStyleSheet();
    std::thread ([] { showMessage ("early"); }).join();
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([] { return openTexts().contains ("early"); }));
}

// Without a display a window cannot be placed: the text goes to the log instead. The checks run
// in a second process of this program started with no display.
TEST (DisplayWindowConcurrency, WithoutADisplayTheMessageGoesToTheLog)
{
    const char* const name = "DisplayWindowConcurrency.WithoutADisplayTheMessageGoesToTheLog";

    if (std::getenv ("PLOVIX_WITHOUT_DISPLAY") == nullptr)
    {
        juce::ChildProcess child;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        ASSERT_TRUE (child.start (juce::StringArray { "env", "-u", "DISPLAY", "PLOVIX_WITHOUT_DISPLAY=1", self,
                                                      juce::String ("--gtest_filter=") + name }));
        const auto output = child.readAllProcessOutput();
        // The exit code alone proves little, since a filter that matches no test also ends with 0.
        // The count in the output shows that the name above still fits this test.
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        return;
    }

    ASSERT_EQ (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);

    struct Log : juce::Logger
    {
        void logMessage (const juce::String& message) override { lines.add (message); }
        juce::StringArray lines;
    } log;
    juce::Logger::setCurrentLogger (&log);

    showMessage ("Preset Not Saved");
    std::thread ([] { showMessage ("Purchase Failed!"); }).join(); // queued for the message thread
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return log.lines.size() == 2; }));
    // The logger is a local object and JUCE keeps just a pointer to it, so it is taken out before
    // the scope ends.
    juce::Logger::setCurrentLogger (nullptr);

    EXPECT_TRUE (DisplayWindow::getOpenWindows().isEmpty());
    EXPECT_TRUE (log.lines.joinIntoString ("\n").contains ("Preset Not Saved")) << log.lines.joinIntoString ("\n");
    EXPECT_TRUE (log.lines.joinIntoString ("\n").contains ("Purchase Failed!")) << log.lines.joinIntoString ("\n");
}
