/*
 * Checks that the counter sees allocations by operator new and by JUCE's containers, and that it
 * ignores those of another thread.
 */
#include "support/AllocationCounter.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

// The counter must see both operator new and JUCE's malloc-based containers, on its thread only.
TEST (AllocationCounter, CountsNewAndMallocOfTheCallingThreadOnly)
{
    if (! plovix::test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    const plovix::test::AllocationCounter counter;
    auto p = std::make_unique<int> (1);
    EXPECT_EQ (counter.count(), 1u);

    juce::Array<int> a;
    a.add (1);
    // The empty array holds no storage, so the first add makes the second allocation.
    EXPECT_EQ (counter.count(), 2u);

}

TEST (AllocationCounterConcurrency, IgnoresOtherThreads)
{
    if (! plovix::test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    std::atomic<bool> go { false };
    std::thread other ([&go]
    {
        while (! go.load())
            std::this_thread::yield();

        auto q = std::make_unique<int> (2);
    });

    // Created after the thread, since starting a std::thread allocates on this one. The flag holds
    // the other thread's allocation back until counting has begun.
    const plovix::test::AllocationCounter counter;
    go.store (true);
    other.join();
    EXPECT_EQ (counter.count(), 0u);
}
