#pragma once

#include <JuceHeader.h>

#include <atomic>

// A spin lock for state the audio thread only ever tries to take. Unlike juce::SpinLock its
// release is a plain store with release order rather than a full barrier, so a try, take and
// release costs the audio thread one atomic exchange instead of two. Other threads wait with
// enter() as they would on juce::SpinLock.
class AudioSpinLock
{
public:
    AudioSpinLock() = default;

    bool tryEnter() const noexcept
    {
        return ! held.load (std::memory_order_relaxed) && ! held.exchange (true, std::memory_order_acquire);
    }

    void enter() const noexcept
    {
        for (int tries = 0; ! tryEnter(); ++tries)
            if (tries > 40)
                juce::Thread::yield();
    }

    void exit() const noexcept { held.store (false, std::memory_order_release); }

    using ScopedLockType = juce::GenericScopedLock<AudioSpinLock>;
    using ScopedTryLockType = juce::GenericScopedTryLock<AudioSpinLock>;

private:
    mutable std::atomic<bool> held { false };

    JUCE_DECLARE_NON_COPYABLE (AudioSpinLock)
};
