#include "parameters/AudioSpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (AudioSpinLockConcurrency, TriesFailWhileHeldAndAWaiterGetsInOnceReleased)
{
    AudioSpinLock lock;
    {
        const AudioSpinLock::ScopedTryLockType first (lock);
        ASSERT_TRUE (first.isLocked());
        const AudioSpinLock::ScopedTryLockType second (lock);
        EXPECT_FALSE (second.isLocked());
    }

    // Two threads add under the lock: the waiting side with enter(), the other only with tries,
    // as the audio thread does. No increment may be lost.
    int shared = 0;
    std::atomic<int> tried { 0 };
    constexpr int rounds = 20000;

    std::thread waiter ([&] {
        for (int i = 0; i < rounds; ++i)
        {
            const AudioSpinLock::ScopedLockType held (lock);
            ++shared;
        }
    });

    int taken = 0;
    while (taken < rounds)
    {
        const AudioSpinLock::ScopedTryLockType held (lock);
        tried.fetch_add (1, std::memory_order_relaxed);
        if (held.isLocked())
        {
            ++shared;
            ++taken;
        }
    }
    waiter.join();

    EXPECT_EQ (shared, 2 * rounds);
    EXPECT_GE (tried.load(), rounds);
}
