#include "frame/BoundedMessageLock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace
{
// When a wait on this thread last ran out: a message thread that did not answer a moment ago is
// not waited for again at once, so a state with several sections costs one wait, not one each.
thread_local std::optional<juce::uint32> lastTimeout;
} // namespace

BoundedMessageLock::BoundedMessageLock (int timeoutMs)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
        return;

    if (mm->currentThreadHasLockedMessageManager())
        return;

    if (lastTimeout && juce::Time::getMillisecondCounter() - *lastTimeout < (juce::uint32) timeoutMs)
        return;

    // The lock's wait only ends when something aborts it: a watchdog does at the time limit.
    std::mutex m;
    std::condition_variable finishedSignal;
    bool finished = false;
    std::atomic<bool> timedOut { false };
    std::thread watchdog;
    try
    {
        watchdog = std::thread ([&] {
            std::unique_lock<std::mutex> l (m);
            if (! finishedSignal.wait_for (l, std::chrono::milliseconds (timeoutMs), [&] { return finished; }))
            {
                timedOut = true;
                lock.abort();
            }
        });
    }
    catch (const std::system_error&)
    {
        // No thread to bound the wait: go on without the lock rather than risk waiting forever.
        return;
    }

    auto* thread = juce::Thread::getCurrentThread();
    if (thread != nullptr)
        thread->addListener (this); // told on the thread that asks this one to exit

    // tryEnter can also return after a spurious abort.
    while (! timedOut && (thread == nullptr || ! thread->threadShouldExit()))
        if (lock.tryEnter())
        {
            owned = true;
            break;
        }

    {
        const std::lock_guard<std::mutex> l (m);
        finished = true;
    }
    finishedSignal.notify_one();
    watchdog.join();

    if (thread != nullptr)
        thread->removeListener (this);

    lastTimeout.reset();
    if (timedOut && ! owned)
        lastTimeout = juce::Time::getMillisecondCounter();
}

BoundedMessageLock::~BoundedMessageLock()
{
    if (owned)
        lock.exit();
}
