#include "platform/ScopedFileLock.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <unistd.h>
#endif

#if JUCE_WINDOWS

ScopedFileLock::ScopedFileLock (const juce::File& lockFile, int timeoutMs)
    : lock (std::make_unique<juce::InterProcessLock> ("plovix_" + juce::String::toHexString (lockFile.getFullPathName().toLowerCase().hashCode64())))
{
    // A named mutex belongs to the thread that took it, so other threads of this process wait too.
    locked = lock->enter (timeoutMs);
    heldElsewhere = ! locked;
}

ScopedFileLock::~ScopedFileLock()
{
    if (locked)
        lock->exit();
}

#else

ScopedFileLock::ScopedFileLock (const juce::File& lockFile, int timeoutMs)
{
    if (! lockFile.getParentDirectory().createDirectory())
        return;

    // flock belongs to this open file, not to the process: another open of the same file, in this
    // process or another, waits for it.
    fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            locked = true;
            return;
        }
        const auto error = errno;
        if (error != EWOULDBLOCK && error != EINTR)
            return;
        if (juce::Time::getMillisecondCounter() >= end)
        {
            heldElsewhere = error == EWOULDBLOCK;
            return;
        }
        juce::Thread::sleep (1);
    }
}

ScopedFileLock::~ScopedFileLock()
{
    if (fd >= 0)
        ::close (fd); // releases the lock
}

#endif
