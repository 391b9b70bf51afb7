/*
 * Checks how long the shared data lives and what it starts with. Callers get shared pointers to
 * one object, which goes away with the last of them; the next request builds a new one that reads
 * the saved user data back. The tests therefore depend on when pointers are dropped, and on
 * nothing else holding the object.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/MySharedData.h"
#include "online/AutoUpdater.h"
#include "presets/LibraryManager.h"
#include "support/TestHelpers.h"
#include "ui_kit/StyleSheet.h"

#include <thread>

namespace
{
// Lets instances of this test save the "user" file although the process is young.
struct SavingAllowed
{
    // The limit is static and applies to the whole process, so the destructor has to put it back
    // for later tests.
    SavingAllowed() { MySharedData::minimumProcessAgeForSaveMs = 0; }
    ~SavingAllowed() { MySharedData::minimumProcessAgeForSaveMs = 10000; }
};
} // namespace

TEST (MySharedData, OneInstanceWhileHeldAndAFreshOneAfterwards)
{
    // Declared before the pointers, so it is destroyed after them and saving stays allowed until
    // the last one is gone.
    SavingAllowed saving;
    auto first = MySharedData::getInstance();
    auto second = MySharedData::getInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);

    first->userData.setProperty ("name", "Ann", nullptr);
    first->debugEnabled = true;
    // A weak pointer watches the object without keeping it alive.
    std::weak_ptr<MySharedData> old = first;
    first.reset();
    EXPECT_FALSE (old.expired());
    second.reset();
    EXPECT_TRUE (old.expired());

    // The next one reads the "user" file the last one wrote.
    auto next = MySharedData::getInstance();
    EXPECT_EQ (next->getUserName(), "Ann");
    // Set to true on the old instance but false here: unlike the user name, this flag does not
    // carry over.
    EXPECT_FALSE (next->debugEnabled);
}

TEST (MySharedData, FreshInstanceDefaults)
{
    auto shared = MySharedData::getInstance();
    EXPECT_EQ (shared->recentMidiMessages.size(), 20);
    for (const auto& message : shared->recentMidiMessages)
    {
        // An assertion, because the byte reads below would run past a shorter message.
        ASSERT_EQ (message.getRawDataSize(), 3);
        EXPECT_EQ (message.getRawData()[0], 0x90);
        EXPECT_EQ (message.getRawData()[1], 0x01);
        EXPECT_EQ (message.getRawData()[2], 0x7f);
        EXPECT_EQ (message.getTimeStamp(), 0.0);
    }
    EXPECT_EQ (shared->recentMidiIndex, 0);
    EXPECT_EQ (shared->sampleRate, 44100.0);
    EXPECT_EQ (shared->blockSize, 512);
    EXPECT_EQ (shared->playHead.getBpm(), 120.0);
    EXPECT_EQ (shared->directory, juce::File::getSpecialLocation (juce::File::userDesktopDirectory));
    EXPECT_FALSE (shared->debugEnabled);

    ASSERT_NE (shared->autoUpdater, nullptr);
    EXPECT_EQ (shared->autoUpdater->getThreadName(), "AutoUpdater Thread");
    EXPECT_FALSE (shared->autoUpdater->isThreadRunning());
    EXPECT_EQ (shared->libraryManager, nullptr);

    EXPECT_NE (dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST (MySharedData, ConcurrentRequestsShareOneInstanceWithoutHanging)
{
    // Built off the message thread while the message thread asks as well: nothing may wait for
    // the other, and the look-and-feel arrives through the message loop.
    std::vector<std::shared_ptr<MySharedData>> got (8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back ([&got, i] { got[i] = MySharedData::getInstance(); });

    auto onMessageThread = MySharedData::getInstance();
    for (auto& t : threads)
        t.join();

    for (const auto& instance : got)
        EXPECT_EQ (instance, onMessageThread);
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([]
    {
        return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
    }));
}
