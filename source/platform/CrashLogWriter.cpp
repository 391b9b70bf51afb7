#include "platform/CrashLogWriter.h"

#include "platform/BacktraceFrameLine.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <ucontext.h>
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

// The executable segments of the module this code is linked into, found when the writer is
// installed: only a crash whose stack passes through them is the plug-in's own.
struct CodeRange
{
    std::uintptr_t start = 0, end = 0;
};
constexpr int maxCodeRanges = 8;
CodeRange ownCode[maxCodeRanges];
int numOwnCodeRanges = 0;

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

bool isOwnCode (const void* address) noexcept
{
    const auto a = reinterpret_cast<std::uintptr_t> (address);
    for (int i = 0; i < numOwnCodeRanges; ++i)
        if (a >= ownCode[i].start && a < ownCode[i].end)
            return true;
    return false;
}

int findOwnModule (dl_phdr_info* info, size_t, void* data)
{
    const auto wanted = reinterpret_cast<std::uintptr_t> (data);
    CodeRange ranges[maxCodeRanges];
    int count = 0;
    bool holdsWanted = false;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0)
            continue;
        const CodeRange range { info->dlpi_addr + segment.p_vaddr, info->dlpi_addr + segment.p_vaddr + segment.p_memsz };
        holdsWanted = holdsWanted || (wanted >= range.start && wanted < range.end);
        if (count < maxCodeRanges)
            ranges[count++] = range;
    }
    if (! holdsWanted)
        return 0;

    std::copy (ranges, ranges + count, ownCode);
    numOwnCodeRanges = count;
    return 1;
}

// Where the crash happened, from the state the kernel saved for the handler.
const void* faultAddress (const void* context) noexcept
{
    if (context == nullptr)
        return nullptr;
    const auto& machine = static_cast<const ucontext_t*> (context)->uc_mcontext;
   #if defined(__x86_64__)
    return reinterpret_cast<const void*> (machine.gregs[REG_RIP]);
   #elif defined(__aarch64__)
    return reinterpret_cast<const void*> (machine.pc);
   #else
    (void) machine;
    return nullptr;
   #endif
}

// True when the crashed stack runs through the plug-in's own code. The first frames are this
// handler's own and the kernel's return trampoline; the crashed thread's frames follow them.
bool crashPassesThroughOwnCode (void* const* frames, int numFrames, const void* fault) noexcept
{
    if (numOwnCodeRanges == 0 || isOwnCode (fault))
        return true;

    int first = 0;
    while (first < numFrames && isOwnCode (frames[first]))
        ++first;
    for (int i = first + 1; i < numFrames; ++i)
        if (isOwnCode (frames[i]))
            return true;
    return false;
}

// Writes the log beside the old one and renames it over it, so a failed write never leaves a
// torn log and a crash without any resolvable frame leaves the old log alone. A crash of another
// module of the host (the host itself, another plug-in) writes nothing.
void writeCrashLog (const void* fault) noexcept
{
    void* frames[maxFrames];
    const int numFrames = ::backtrace (frames, maxFrames);
    if (! crashPassesThroughOwnCode (frames, numFrames, fault))
        return;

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
        writeCrashLog (faultAddress (context));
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

    numOwnCodeRanges = 0;
    ::dl_iterate_phdr (findOwnModule, reinterpret_cast<void*> (reinterpret_cast<std::uintptr_t> (&installCrashLogWriter)));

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
