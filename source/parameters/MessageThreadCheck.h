#pragma once

#include <JuceHeader.h>

// Whether the calling thread is the message thread, without the lock JUCE's own check takes: the
// audio thread asks this every block and must not wait for a lock the message thread uses.
inline bool isMessageThreadNow() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}
