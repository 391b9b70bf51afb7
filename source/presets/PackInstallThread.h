#pragma once

#include <JuceHeader.h>

#include <functional>

// Content packs installed on a thread of their own, one job after another, so that a large or
// hostile archive never holds the message thread or the thread that builds the shared data. Each
// job is handed a stop check and must ask it between its steps (PackArchive does, between file
// operations).
class PackInstallThread
{
public:
    using Job = std::function<void (const std::function<bool()>& shouldStop)>;

    explicit PackInstallThread (const juce::String& threadName);

    // Tells the running job to stop, runs the waiting ones told to stop at once (so each can tidy
    // up after itself) and waits at most stopTimeoutMs for the thread. A job that asks its stop check ends within one file operation; a thread still
    // running past that is stuck in the system (a drive that does not answer) and is left to end
    // on its own rather than killed, which could leave the heap's locks held.
    ~PackInstallThread();

    static constexpr int stopTimeoutMs = 10000;

    // Any thread; the thread starts with the first job.
    void add (Job job);

    // True once no job waits or runs (at once when none was ever added).
    bool waitUntilIdle (int timeoutMs);

private:
    struct Worker;
    Worker* worker;

    JUCE_DECLARE_NON_COPYABLE (PackInstallThread)
};
