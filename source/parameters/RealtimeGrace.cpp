#include "parameters/RealtimeGrace.h"

#include <JuceHeader.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// Two reader counters indexed by the parity of a global epoch. A writer may move the epoch on
// only when the counter of the parity it moves to has drained, i.e. every reader of the epoch
// before the current one has left. Something retired at epoch r is therefore unreachable once
// the epoch has reached r + 2.
namespace
{
struct Retired
{
    std::uint64_t epoch;
    // The message thread's pass this waits for; 0 for none.
    std::uint64_t messagePass;
    std::function<void()> release;
};

struct GraceState
{
    std::atomic<std::uint64_t> epoch { 0 };
    std::atomic<std::int64_t> readers[2] {};
    // Times the message thread came by collect(): code there reads shapes and ranges without a
    // scope (paints, JUCE's attachments), but never across two messages.
    std::atomic<std::uint64_t> messagePasses { 0 };
    std::atomic<bool> passPosted { false };
    std::mutex writerLock;
    std::vector<Retired> retired;

    ~GraceState()
    {
        for (auto& r : retired)
            r.release();
    }
};

GraceState& state()
{
    static GraceState s;
    return s;
}

// Caller holds writerLock.
bool tryAdvance (GraceState& s)
{
    const auto e = s.epoch.load();

    if (s.readers[(e + 1) & 1].load() != 0)
        return false;

    s.epoch.store (e + 1);
    return true;
}

std::vector<Retired> takeReleasable (GraceState& s)
{
    std::vector<Retired> ready;
    std::lock_guard<std::mutex> lock (s.writerLock);

    if (s.retired.empty())
        return ready;

    tryAdvance (s);
    tryAdvance (s);

    const auto e = s.epoch.load();

    for (auto it = s.retired.begin(); it != s.retired.end();)
    {
        if (it->epoch + 2 <= e && it->messagePass <= s.messagePasses.load())
        {
            ready.push_back (std::move (*it));
            it = s.retired.erase (it);
        }
        else
        {
            ++it;
        }
    }

    return ready;
}

bool onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// Whether a message thread runs beside the calling thread, and may be reading unscoped.
bool messageThreadElsewhere()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && ! mm->isThisTheMessageThread();
}
} // namespace

namespace RealtimeGrace
{
// Scopes open on this thread. A scope inside another is covered by the outer one, which keeps
// everything retired since it opened alive, so nesting costs no shared counter.
static thread_local int openScopes = 0;

ReadScope::ReadScope() noexcept
{
    if (openScopes++ > 0)
    {
        slot = -1;
        return;
    }

    auto& s = state();

    for (;;)
    {
        const auto e = s.epoch.load();
        slot = (int) (e & 1);
        s.readers[slot].fetch_add (1);

        if (s.epoch.load() == e)
            return;

        s.readers[slot].fetch_sub (1);
    }
}

ReadScope::~ReadScope() noexcept
{
    --openScopes;
    if (slot >= 0)
        state().readers[slot].fetch_sub (1);
}

void retire (std::function<void()> release)
{
    auto& s = state();
    // Replaced on another thread (a load), it may be in the middle of a paint on the message
    // thread: released only once that thread has come by.
    const bool awaitsMessageThread = messageThreadElsewhere();
    {
        std::lock_guard<std::mutex> lock (s.writerLock);
        s.retired.push_back ({ s.epoch.load(), awaitsMessageThread ? s.messagePasses.load() + 1 : 0, std::move (release) });
    }

    if (awaitsMessageThread && ! s.passPosted.exchange (true))
        if (! juce::MessageManager::callAsync ([] { collect(); }))
            s.passPosted.store (false);

    collect();
}

void collect()
{
    if (onMessageThread())
    {
        auto& s = state();
        s.passPosted.store (false);
        s.messagePasses.fetch_add (1);
    }

    // Releases run outside the lock: they may retire further objects.
    for (auto& r : takeReleasable (state()))
        r.release();
}

void waitForReaders()
{
    auto& s = state();
    const auto target = s.epoch.load() + 2;

    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock (s.writerLock);

            while (s.epoch.load() < target && tryAdvance (s))
            {
            }

            if (s.epoch.load() >= target)
                break;
        }

        juce::Thread::yield();
    }

    collect();
}
} // namespace RealtimeGrace
