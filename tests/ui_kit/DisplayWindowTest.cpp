#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "support/TestHelpers.h"
#include "ui_kit/DisplayWindow.h"

#include <thread>

namespace
{
juce::StringArray openTexts()
{
    juce::StringArray texts;
    for (auto* window : DisplayWindow::getOpenWindows())
        texts.add (window->getText());
    return texts;
}
} // namespace

TEST (DisplayWindow, ShowsOnTheMessageThreadAndDeletesItself)
{
    showMessage ("Network Error");
    EXPECT_EQ (openTexts(), juce::StringArray ("Network Error"));

    new DisplayWindow ("short", 10, 10);
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([] { return ! openTexts().contains ("short"); }, 2000));
    EXPECT_TRUE (openTexts().contains ("Network Error"));
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([] { return openTexts().isEmpty(); }, 5000));
}

TEST (DisplayWindow, OtherThreadsQueueTheirTextsWithoutWaiting)
{
    DisplayWindow::startMessagePump();

    // The message thread is not pumping while these run: a blocking call would never return.
    const juce::String texts[] = { " Waiting for Midi ", "Mapped Keys: Note C3", "Invalid Email" };
    std::vector<std::thread> threads;
    for (const auto& text : texts)
        threads.emplace_back ([text] { showMessage (text); });
    for (auto& t : threads)
        t.join();

    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([] { return openTexts().size() == 3; }));
    for (const auto& text : texts)
        EXPECT_TRUE (openTexts().contains (text)) << text;
}

TEST (DisplayWindow, FirstTextFromAnotherThreadStartsThePump)
{
    std::thread ([] { showMessage ("early"); }).join();
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([] { return openTexts().contains ("early"); }));
}
