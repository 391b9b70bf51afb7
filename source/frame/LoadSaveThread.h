#pragma once

#include <JuceHeader.h>

#include <atomic>

// A processor's "Plug Load-Save Thread". It runs the jobs asked of it one after the other,
// each while holding the processor's lock, and ends when none is left; a request starts it again.
//
// A job asked for while another runs waits its turn and is never dropped: a state load or preset
// save replaces one of its kind that is still waiting (the newer state or preset is the one that
// counts), and a settings load that is already waiting is not queued twice. Jobs look at a stop flag at fixed
// points; stopping waits for the job to end and never kills the thread, so the processor's lock is
// always released.
class LoadSaveThread : public juce::Thread
{
public:
    // The jobs.
    enum class Mode
    {
        none = -1,
        settingsLoad = 0,
        stateLoad = 2,
        presetSave = 3
    };

    // Which of the jobs load and which save.
    static bool loadsIn (Mode mode) noexcept { return mode == Mode::settingsLoad || mode == Mode::stateLoad; }
    static bool savesIn (Mode mode) noexcept { return mode == Mode::presetSave; }

    // What the jobs run on: the processor.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        // Runs one of the thread's jobs; the lock is held meanwhile.
        virtual void runLoadSaveJob (Mode mode, juce::ValueTree tree, int generation) = 0;
        // Waits up to timeoutMs until no block of the processor is being played.
        virtual void waitForBlockToEnd (int timeoutMs) const = 0;
    };

    // The lock is the one every job holds while it runs.
    LoadSaveThread (Owner& owner, juce::CriticalSection& jobLock);
    ~LoadSaveThread() override;

    // Queues a job and starts the thread when it is idle. Any thread except the audio thread.
    // A state load works on its own copy of the tree; generation tells which install it applies.
    void request (Mode mode, juce::ValueTree tree = {}, int generation = 0);

    // Asks a running state load to end at its next stop point (a newer state has come) and waits
    // up to timeoutMs for the running job to end. Does nothing on the thread itself.
    void finishRunningJob (int timeoutMs);

    // Waits up to timeoutMs until no settings or state load is waiting or running; true when none
    // is. Does nothing on the thread itself.
    bool waitForLoads (int timeoutMs);
    // Whether a settings or state load is waiting or running, without waiting.
    bool hasLoads() const;

    // Ends the thread for good: no job starts after this; waits for the running one (its own or a
    // caller's) however long it takes.
    void stop();

    // Runs a job on the calling thread as the thread would run it: with the processor's lock held
    // (waited for up to timeoutMs) and the job's mode reported, so blocks stay silent meanwhile; a
    // block already playing is let end first (up to timeoutMs). Returns once the job is done. The
    // caller has let a running job of the thread end (finishRunningJob).
    template <class Job>
    void runHere (Mode jobMode, int timeoutMs, Job&& job)
    {
        if (isCurrentThread())
        {
            job();
            return;
        }

        const bool locked = enterProcessorLock (timeoutMs);
        cancelJob = false;
        callerMode.store (jobMode, std::memory_order_release);
        owner.waitForBlockToEnd (timeoutMs);

        job();

        callerMode.store (Mode::none, std::memory_order_release);
        if (locked)
            exitProcessorLock();
        jobEnded.signal();
    }

    // The running job's mode (the thread's, or one a caller runs), or none. Lock-free;
    // the audio thread asks it every block.
    Mode getRunningMode() const noexcept
    {
        const auto caller = callerMode.load (std::memory_order_acquire);
        return caller != Mode::none ? caller : runningMode.load (std::memory_order_acquire);
    }

    // True when the running job has been asked to stop, or the thread to end.
    bool shouldStopJob() const noexcept { return cancelJob.load() || threadShouldExit(); }

    bool isCurrentThread() const noexcept { return getCurrentThreadId() == getThreadId(); }

    // The running (or last) job.
    Mode mode = Mode::none;
    juce::ValueTree tree;

private:
    void run() override;

    Owner& owner;
    juce::CriticalSection& lock;

    struct Job
    {
        Mode mode = Mode::none;
        juce::ValueTree tree;
        int generation = 0;
    };

    bool hasLoadLocked() const;
    bool enterProcessorLock (int timeoutMs);
    void exitProcessorLock();

    juce::CriticalSection queueLock;
    juce::Array<Job> queue;
    bool workerActive = false;
    bool stopped = false;
    std::atomic<Mode> runningMode { Mode::none }, callerMode { Mode::none };
    std::atomic<bool> cancelJob { false };
    juce::WaitableEvent jobEnded;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadSaveThread)
};
