/*
 * Callers hand jobs through a locked queue to one background thread, which takes them from the
 * front and sleeps when there are none. After construction the idle event changes only under the
 * queue's lock, so it is signalled only while no job is queued or running. Shutdown sets the exit
 * flag that each job's stop check reads, then wakes the thread.
 */
#include "presets/PackInstallThread.h"

#include <deque>

struct PackInstallThread::Worker : public juce::Thread
{
    explicit Worker (const juce::String& name) : juce::Thread (name) {}

    ~Worker() override
    {
        // Only ever deleted once run() has returned.
        jassert (! isThreadRunning());
    }

    void add (Job job)
    {
        {
            const juce::ScopedLock sl (lock);
            jobs.push_back (std::move (job));
            idle.reset();
        }
        if (! isThreadRunning())
            startThread (juce::Thread::Priority::background);
        // A notify that comes before the worker reaches its wait is kept, so the new job is not
        // slept through.
        notify();
    }

    void run() override
    {
        const std::function<bool()> shouldStop = [this] { return threadShouldExit(); };
        while (! threadShouldExit())
        {
            Job job;
            {
                const juce::ScopedLock sl (lock);
                if (! jobs.empty())
                {
                    job = std::move (jobs.front());
                    jobs.pop_front();
                }
            }

            if (job == nullptr)
            {
                wait (-1);
                continue;
            }

            // Run outside the lock, so add never waits for a job to finish.
            job (shouldStop);

            const juce::ScopedLock sl (lock);
            // If B was added while A ran, the queue holds B here and idle stays unset until B is
            // done.
            if (jobs.empty())
                idle.signal();
        }

        // The jobs still waiting are run told to stop: each ends at once, tidying up after itself
        // (a downloaded archive is deleted all the same).
        for (;;)
        {
            Job job;
            {
                const juce::ScopedLock sl (lock);
                if (jobs.empty())
                {
                    idle.signal();
                    return;
                }
                job = std::move (jobs.front());
                jobs.pop_front();
            }
            job (shouldStop);
        }
    }

    juce::CriticalSection lock;
    std::deque<Job> jobs;
    // Manual reset: once signalled, it lets every waiter through until add resets it.
    juce::WaitableEvent idle { true };
};

PackInstallThread::PackInstallThread (const juce::String& threadName) : worker (new Worker (threadName))
{
    worker->idle.signal();
}

PackInstallThread::~PackInstallThread()
{
    worker->signalThreadShouldExit();
    // The exit flag alone would not end the worker's unlimited wait.
    worker->notify();
    if (worker->waitForThreadToExit (stopTimeoutMs))
        delete worker;
    // Otherwise the worker is never freed: it may still run.
}

void PackInstallThread::add (Job job)
{
    worker->add (std::move (job));
}

bool PackInstallThread::waitUntilIdle (int timeoutMs)
{
    return worker->idle.wait (timeoutMs);
}
