#pragma once

#include <JuceHeader.h>

// The message manager's lock for the calling thread, waited for at most a given time. A host may
// call in on a thread of its own while the message thread cannot answer (it waits for that very
// thread, or its loop does not run), and an unbounded wait would then hang the host. The wait also
// ends when the calling thread is a juce::Thread told to stop. On the message thread, or on a thread
// that holds the lock already, nothing is taken and nothing waits.
class BoundedMessageLock : private juce::Thread::Listener
{
public:
    explicit BoundedMessageLock (int timeoutMs);
    ~BoundedMessageLock() override;

    BoundedMessageLock (const BoundedMessageLock&) = delete;
    BoundedMessageLock& operator= (const BoundedMessageLock&) = delete;

private:
    void exitSignalSent() override { lock.abort(); }

    juce::MessageManager::Lock lock;
    bool owned = false;
};
