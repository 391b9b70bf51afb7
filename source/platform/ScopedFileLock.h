#pragma once

#include <JuceHeader.h>

// An exclusive lock named by a file, held for the object's life. It excludes other holders in
// this process (other threads, other plug-in instances) and in other processes alike, which a
// juce::CriticalSection or an fcntl lock alone does not. Waits up to the time-out for it.
class ScopedFileLock
{
public:
    ScopedFileLock (const juce::File& lockFile, int timeoutMs);
    ~ScopedFileLock();

    bool isLocked() const { return locked; }
    // True when the lock was not gained because another holder had it until the time-out (rather
    // than because the lock file could not be made or opened).
    bool isHeldElsewhere() const { return heldElsewhere; }

private:
   #if JUCE_WINDOWS
    std::unique_ptr<juce::InterProcessLock> lock;
   #else
    int fd = -1;
   #endif
    bool locked = false;
    bool heldElsewhere = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedFileLock)
};
