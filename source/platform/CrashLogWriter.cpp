#include "platform/CrashLogWriter.h"

#include "platform/BacktraceFrameLine.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace plovix::platform
{
namespace
{
constexpr int fatalSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
constexpr int numFatalSignals = (int) (sizeof (fatalSignals) / sizeof (fatalSignals[0]));
constexpr int maxFrames = 128;
constexpr std::size_t pathCapacity = 4096;
constexpr char tempSuffix[] = ".partial";

// Everything the handler touches is prepared here in advance: it must not allocate.
std::mutex installLock;
int installCount = 0;
struct sigaction previousActions[numFatalSignals];
void* ownAltStack = nullptr;

char logPath[pathCapacity];
char tempPath[pathCapacity];
char folderScratch[pathCapacity];
char listingBuffer[32768];
char lineBuffer[sizeof (listingBuffer) + 64];
char discardBuffer[4096];
std::atomic<bool> writing { false };

bool writeAll (int fd, const char* data, std::size_t size) noexcept
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= (std::size_t) written;
    }
    return true;
}

// Reads what the last symbol listing put into the pipe; anything beyond the buffer is dropped.
std::size_t drainPipe (int fd) noexcept
{
    std::size_t length = 0;
    for (;;)
    {
        const bool full = length == sizeof (listingBuffer);
        const auto got = full ? ::read (fd, discardBuffer, sizeof (discardBuffer))
                              : ::read (fd, listingBuffer + length, sizeof (listingBuffer) - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return length;
        if (! full)
            length += (std::size_t) got;
    }
}

void createParentFolders() noexcept
{
    std::memcpy (folderScratch, logPath, sizeof (folderScratch));
    for (char* p = folderScratch + 1; *p != 0; ++p)
    {
        if (*p != '/')
            continue;
        *p = 0;
        ::mkdir (folderScratch, 0777);
        *p = '/';
    }
}

// Writes the log beside the old one and renames it over it, so a failed write never leaves a
// torn log and a crash without any resolvable frame leaves the old log alone.
void writeCrashLog() noexcept
{
    void* frames[maxFrames];
    const int numFrames = ::backtrace (frames, maxFrames);

    int pipeFds[2];
    if (::pipe (pipeFds) != 0)
        return;

    // Non-blocking both ways: an over-long listing is cut short instead of hanging the handler.
    for (auto fd : pipeFds)
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);

    createParentFolders();
    const int logFd = ::open (tempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    bool anyLine = false, ok = logFd >= 0;

    for (int i = 0; ok && i < numFrames; ++i)
    {
        ::backtrace_symbols_fd (frames + i, 1, pipeFds[1]);
        const auto listingLength = drainPipe (pipeFds[0]);
        const auto lineLength = formatBacktraceFrameLine ({ listingBuffer, listingLength }, i,
                                                          lineBuffer, sizeof (lineBuffer));
        if (lineLength == 0)
            continue;

        ok = (! anyLine || writeAll (logFd, "\r\n", 2)) && writeAll (logFd, lineBuffer, lineLength);
        anyLine = true;
    }

    ::close (pipeFds[0]);
    ::close (pipeFds[1]);

    if (logFd < 0)
        return;

    ok = (::close (logFd) == 0) && ok;

    if (! (ok && anyLine && ::rename (tempPath, logPath) == 0))
        ::unlink (tempPath);
}

int indexOfSignal (int signal) noexcept
{
    for (int i = 0; i < numFatalSignals; ++i)
        if (fatalSignals[i] == signal)
            return i;
    return -1;
}

void onFatalSignal (int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;

    // One thread writes; another thread crashing meanwhile waits for the log before it chains
    // on, since the next handler may well end the process.
    if (! writing.exchange (true))
    {
        writeCrashLog();
        writing.store (false);
    }
    else
    {
        for (int i = 0; i < 200 && writing.load(); ++i)
        {
            const timespec pause { 0, 10'000'000 };
            ::nanosleep (&pause, nullptr);
        }
    }

    const int index = indexOfSignal (signal);
    if (index < 0)
        return;

    // Hand the signal on to the handling the process had before, with the original details,
    // so the host's own crash handling still runs.
    const struct sigaction previous = previousActions[index];
    ::sigaction (signal, &previous, nullptr);

    if ((previous.sa_flags & SA_SIGINFO) != 0)
    {
        if (previous.sa_sigaction != nullptr)
            previous.sa_sigaction (signal, info, context);
    }
    else if (previous.sa_handler == SIG_DFL)
    {
        // Still blocked here: delivered with the default action as soon as this handler returns.
        ::raise (signal);
    }
    else if (previous.sa_handler != SIG_IGN)
    {
        previous.sa_handler (signal);
    }

    errno = savedErrno;
}

bool isOurs (const struct sigaction& action) noexcept
{
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == onFatalSignal;
}

// Handlers run on an alternate stack so a stack overflow can still be logged. Only the calling
// thread can be given one; threads without one log on their own stack.
void setUpAltStack()
{
    stack_t current {};
    if (::sigaltstack (nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
        return; // the thread already has one: keep it

    const auto minimum = ::sysconf (_SC_SIGSTKSZ);
    const auto size = (std::size_t) std::max<long> (minimum, 0) + 65536;

    // From the heap, not static storage: a stack left on a thread must outlive an unloaded library.
    void* memory = std::malloc (size);
    if (memory == nullptr)
        return;

    stack_t stack {};
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (::sigaltstack (&stack, nullptr) != 0)
    {
        std::free (memory);
        return;
    }
    ownAltStack = memory;
}

void tearDownAltStack()
{
    if (ownAltStack == nullptr)
        return;

    // Freed only when it is the stack of the calling thread; one still set on another thread
    // is left allocated, since freeing it would leave that thread a dangling stack.
    stack_t current {};
    if (::sigaltstack (nullptr, &current) == 0 && current.ss_sp == ownAltStack
        && (current.ss_flags & SS_ONSTACK) == 0)
    {
        stack_t disable {};
        disable.ss_flags = SS_DISABLE;
        if (::sigaltstack (&disable, nullptr) == 0)
            std::free (ownAltStack);
    }
    ownAltStack = nullptr;
}
} // namespace

bool installCrashLogWriter (const juce::File& logFile)
{
    const std::lock_guard lock (installLock);

    if (installCount > 0)
    {
        ++installCount;
        return true;
    }

    const auto path = logFile.getFullPathName();
    const auto pathBytes = path.getNumBytesAsUTF8();
    if (! juce::File::isAbsolutePath (path) || pathBytes + sizeof (tempSuffix) > pathCapacity)
        return false;

    std::memcpy (logPath, path.toRawUTF8(), pathBytes + 1);
    std::memcpy (tempPath, logPath, pathBytes);
    std::memcpy (tempPath + pathBytes, tempSuffix, sizeof (tempSuffix));

    // The first backtrace loads the unwinder library; that must not happen inside a handler.
    void* frames[4];
    ::backtrace (frames, 4);

    setUpAltStack();

    struct sigaction ours {};
    ours.sa_sigaction = onFatalSignal;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A fault inside the handler ends the process at once instead of re-entering it.
    sigemptyset (&ours.sa_mask);
    for (auto signal : fatalSignals)
        sigaddset (&ours.sa_mask, signal);

    for (int i = 0; i < numFatalSignals; ++i)
    {
        if (::sigaction (fatalSignals[i], &ours, &previousActions[i]) != 0)
        {
            while (--i >= 0)
                ::sigaction (fatalSignals[i], &previousActions[i], nullptr);
            tearDownAltStack();
            return false;
        }
    }

    installCount = 1;
    return true;
}

void removeCrashLogWriter()
{
    const std::lock_guard lock (installLock);

    if (installCount == 0 || --installCount > 0)
        return;

    // A handler installed over ours since is left in place rather than silently dropped.
    for (int i = 0; i < numFatalSignals; ++i)
    {
        struct sigaction current {};
        if (::sigaction (fatalSignals[i], nullptr, &current) == 0 && isOurs (current))
            ::sigaction (fatalSignals[i], &previousActions[i], nullptr);
    }

    tearDownAltStack();
}

} // namespace plovix::platform
