#include "frame/LoadSaveThread.h"

LoadSaveThread::LoadSaveThread (Owner& o, juce::CriticalSection& jobLock)
    : juce::Thread ("Plug Load-Save Thread"), owner (o), lock (jobLock)
{
}

LoadSaveThread::~LoadSaveThread()
{
    stop();
}

void LoadSaveThread::request (Mode newMode, juce::ValueTree newTree, int generation)
{
    // The thread must not share tree data with the threads that go on using the processor's trees.
    if (newMode == Mode::stateLoad)
        newTree = newTree.createCopy();

    bool mustStart = false;
    {
        const juce::ScopedLock sl (queueLock);
        if (stopped)
            return;

        bool merged = false;
        for (auto& job : queue)
        {
            if (job.mode != newMode)
                continue;
            // The newer state, or the newer preset to save, is the one that counts.
            if (newMode == Mode::stateLoad || newMode == Mode::presetSave)
            {
                job.tree = newTree;
                job.generation = generation;
            }
            merged = true;
            break;
        }

        if (! merged)
            queue.add ({ newMode, newTree, generation });

        if (! workerActive)
        {
            workerActive = true;
            mustStart = true;
        }
    }

    if (mustStart)
    {
        // The previous run has handed back the queue and is returning: let it end before restarting.
        waitForThreadToExit (-1);
        startThread();
    }
}

void LoadSaveThread::run()
{
    for (;;)
    {
        Job job;
        {
            const juce::ScopedLock sl (queueLock);
            if (queue.isEmpty() || threadShouldExit())
            {
                workerActive = false;
                return;
            }

            job = queue.removeAndReturn (0);
            cancelJob = false;
            mode = job.mode;
            tree = job.tree;
            runningMode.store (job.mode, std::memory_order_release);
        }

        {
            const juce::ScopedLock processorLock (lock);
            owner.runLoadSaveJob (job.mode, job.tree, job.generation);
        }

        runningMode.store (Mode::none, std::memory_order_release);
        jobEnded.signal();
    }
}

void LoadSaveThread::finishRunningJob (int timeoutMs)
{
    if (isCurrentThread())
        return;

    if (getRunningMode() == Mode::stateLoad)
        cancelJob = true;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (getRunningMode() != Mode::none && juce::Time::getMillisecondCounter() < end)
        jobEnded.wait (10);
}

bool LoadSaveThread::hasLoadLocked() const
{
    auto isLoad = [] (Mode m) { return m == Mode::stateLoad || m == Mode::settingsLoad; };

    if (isLoad (getRunningMode()))
        return true;
    for (auto& job : queue)
        if (isLoad (job.mode))
            return true;
    return false;
}

bool LoadSaveThread::hasLoads() const
{
    const juce::ScopedLock sl (queueLock);
    return hasLoadLocked();
}

bool LoadSaveThread::waitForLoads (int timeoutMs)
{
    if (isCurrentThread())
        return false;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        {
            const juce::ScopedLock sl (queueLock);
            if (! hasLoadLocked())
                return true;
            if (stopped && getRunningMode() == Mode::none)
                return false;
        }

        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        jobEnded.wait (10);
    }
}

bool LoadSaveThread::enterProcessorLock (int timeoutMs)
{
    // A job that waits for the calling thread (the message thread, say) would never hand it over:
    // after the wait the caller goes on without it, as it goes on after a job it waited for.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! lock.tryEnter())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

void LoadSaveThread::exitProcessorLock()
{
    lock.exit();
}

void LoadSaveThread::stop()
{
    {
        const juce::ScopedLock sl (queueLock);
        stopped = true;
        queue.clearQuick();
    }

    cancelJob = true;
    signalThreadShouldExit();
    waitForThreadToExit (-1);

    // A job another thread runs here (a host's restore) ends at its next stop point.
    while (callerMode.load (std::memory_order_acquire) != Mode::none)
        jobEnded.wait (10);
}
