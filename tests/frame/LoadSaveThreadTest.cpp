/*
 * Checks the order, merging and locking of load and save jobs, with an owner that records jobs
 * instead of doing them. The first test holds the first job at an event while more requests
 * arrive, then lets it go and compares what ran with what was asked. The second runs a job on the
 * calling thread, then stops the thread and checks that a later request is dropped.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/LoadSaveThread.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace plovix::test;

namespace
{
// Notes each job it runs (mode and the tree's "n"); the first job it runs waits for `release`.
struct RecordingOwner : public LoadSaveThread::Owner
{
    void runLoadSaveJob (LoadSaveThread::Mode mode, juce::ValueTree tree, int) override
    {
        {
            // The job is noted before any waiting, and the lock is let go again, so the test
            // thread can read the list while a job is held. A job without a tree is noted as -1.
            const juce::ScopedLock sl (recordLock);
            ran.push_back ({ mode, (int) tree.getProperty ("n", -1) });
        }
        // The exchange lets a single job see true, so later jobs run straight through.
        if (holdFirst.exchange (false))
        {
            started.signal();
            release.wait (patienceMs);
        }
    }

    void waitForBlockToEnd (int) const override {}

    std::vector<std::pair<LoadSaveThread::Mode, int>> jobs() const
    {
        const juce::ScopedLock sl (recordLock);
        return ran;
    }

    juce::CriticalSection recordLock;
    std::vector<std::pair<LoadSaveThread::Mode, int>> ran;
    std::atomic<bool> holdFirst { true };
    juce::WaitableEvent started, release;
};

juce::ValueTree numbered (int n)
{
    juce::ValueTree tree ("Plovix");
    tree.setProperty ("n", n, nullptr);
    return tree;
}
} // namespace

TEST (LoadSaveThread, JobsAskedForWhileTheThreadWorksWaitTheirTurnAndTheNewestStateOrSaveCounts)
{
    RecordingOwner owner;
    juce::CriticalSection jobLock;
    LoadSaveThread thread (owner, jobLock);

    thread.request (LoadSaveThread::Mode::presetSave, numbered (0));
    ASSERT_TRUE (owner.started.wait (patienceMs));
    EXPECT_EQ (thread.getRunningMode(), LoadSaveThread::Mode::presetSave);
    // This thread does not hold the lock, so trying it tells whether the worker does. If it is
    // free after all, it must be given back.
    const bool lockFree = jobLock.tryEnter();
    if (lockFree)
        jobLock.exit();
    EXPECT_FALSE (lockFree) << "a job holds the lock";

    // Six requests come down to three jobs: state 2 replaces state 1, save 4 replaces save 3, and
    // the two settings loads become one.
    thread.request (LoadSaveThread::Mode::stateLoad, numbered (1));
    thread.request (LoadSaveThread::Mode::settingsLoad);
    thread.request (LoadSaveThread::Mode::stateLoad, numbered (2));
    thread.request (LoadSaveThread::Mode::settingsLoad);
    thread.request (LoadSaveThread::Mode::presetSave, numbered (3));
    thread.request (LoadSaveThread::Mode::presetSave, numbered (4));
    EXPECT_TRUE (thread.hasLoads());

    owner.release.signal();
    ASSERT_TRUE (thread.waitForLoads (patienceMs));
    // A job is noted when it starts, so four entries alone would not show that the last one has
    // ended; the running mode must be none as well.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return owner.jobs().size() == 4 && thread.getRunningMode() == LoadSaveThread::Mode::none; }));

    using Mode = LoadSaveThread::Mode;
    const std::vector<std::pair<Mode, int>> expected { { Mode::presetSave, 0 },
                                                       { Mode::stateLoad, 2 },
                                                       { Mode::settingsLoad, -1 },
                                                       { Mode::presetSave, 4 } };
    EXPECT_EQ (owner.jobs(), expected);
    EXPECT_FALSE (thread.hasLoads());
}

TEST (LoadSaveThreadConcurrency, AJobRunHereOnTheCallingThreadIsReportedAndNothingRunsOnceStopped)
{
    RecordingOwner owner;
    owner.holdFirst = false;
    juce::CriticalSection jobLock;
    LoadSaveThread thread (owner, jobLock);

    auto modeSeen = LoadSaveThread::Mode::none;
    bool lockHeld = false;
    thread.runHere (LoadSaveThread::Mode::stateLoad, patienceMs, [&] {
        modeSeen = thread.getRunningMode();
        // Held by this thread: another cannot take it.
        std::thread ([&] {
            // A juce::CriticalSection can be entered again by the thread that holds it, so only a
            // try from another thread shows that it is taken.
            lockHeld = ! jobLock.tryEnter();
            if (! lockHeld)
                jobLock.exit();
        }).join();
    });
    EXPECT_EQ (modeSeen, LoadSaveThread::Mode::stateLoad);
    EXPECT_TRUE (lockHeld);
    EXPECT_EQ (thread.getRunningMode(), LoadSaveThread::Mode::none);
    EXPECT_TRUE (jobLock.tryEnter());
    jobLock.exit();

    thread.stop();
    thread.request (LoadSaveThread::Mode::stateLoad, numbered (5));
    EXPECT_FALSE (thread.isThreadRunning());
    EXPECT_FALSE (thread.hasLoads());
    // Empty for two reasons: the job run here called the lambda and not the owner, and the request
    // after the stop never ran.
    EXPECT_TRUE (owner.jobs().empty());
}
