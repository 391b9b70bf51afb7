#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "presets/PackInstallThread.h"

#include <atomic>
#include <vector>

TEST (PackInstallThreadConcurrency, JobsRunInTurnOffTheThreadThatAddsThem)
{
    PackInstallThread installs ("Test Installs");
    EXPECT_TRUE (installs.waitUntilIdle (0));

    const auto caller = juce::Thread::getCurrentThreadId();
    juce::CriticalSection lock;
    std::vector<int> order;
    std::atomic<bool> onCaller { false };
    for (int i = 0; i < 5; ++i)
        installs.add ([&, i] (const std::function<bool()>& shouldStop)
        {
            onCaller = onCaller || juce::Thread::getCurrentThreadId() == caller;
            EXPECT_FALSE (shouldStop());
            const juce::ScopedLock sl (lock);
            order.push_back (i);
        });

    ASSERT_TRUE (installs.waitUntilIdle (60000));
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_FALSE (onCaller);
}

// The owner going away tells the running job to stop and runs the waiting ones told to stop at
// once; it does not wait for the running one to finish its work.
TEST (PackInstallThreadConcurrency, GoingAwayStopsTheRunningJobAndTellsTheWaitingOnes)
{
    juce::WaitableEvent started;
    std::atomic<bool> runningSawStop { false };
    std::atomic<int> waitingRan { 0 }, waitingSawStop { 0 };
    {
        PackInstallThread installs ("Test Installs");
        installs.add ([&] (const std::function<bool()>& shouldStop)
        {
            started.signal();
            // Work that would go on for ever, but asks between its steps.
            while (! shouldStop())
                juce::Thread::yield();
            runningSawStop = true;
        });
        for (int i = 0; i < 3; ++i)
            installs.add ([&] (const std::function<bool()>& shouldStop)
            {
                ++waitingRan;
                waitingSawStop += shouldStop() ? 1 : 0;
            });
        ASSERT_TRUE (started.wait (60000));
        EXPECT_FALSE (installs.waitUntilIdle (0));
    }
    EXPECT_TRUE (runningSawStop);
    EXPECT_EQ (waitingRan, 3);
    EXPECT_EQ (waitingSawStop, 3);
}
