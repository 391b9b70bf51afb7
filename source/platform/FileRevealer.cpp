#include "platform/FileRevealer.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <string>
 #include <sys/syscall.h>
 #include <sys/wait.h>
 #include <unistd.h>
 #include <vector>
#endif

namespace
{
juce::CriticalSection revealerLock;
std::function<bool (const juce::File&)> customRevealer;

#if JUCE_LINUX || JUCE_BSD
// Resolved before forking: between fork and exec only async-signal-safe calls are allowed.
// Relative PATH entries are skipped, so the current folder never supplies the program.
juce::File findProgram (const juce::String& name)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");
    for (const auto& folder : juce::StringArray::fromTokens (path, ":", ""))
    {
        if (! juce::File::isAbsolutePath (folder))
            continue;
        const auto candidate = juce::File (folder).getChildFile (name);
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}

void writeErrorAndExit (int fd)
{
    const int error = errno;
    [[maybe_unused]] const auto written = ::write (fd, &error, sizeof (error));
    ::_exit (127);
}

// Starts the program with exactly these arguments in a grandchild of its own session, so the host
// never has to reap it and it outlives the host if need be. True once the program was executed.
bool startDetached (const juce::File& program, const juce::StringArray& arguments)
{
    std::vector<std::string> texts { program.getFullPathName().toStdString() };
    for (const auto& argument : arguments)
        texts.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    const auto maxFd = (int) juce::jlimit (256L, 65536L, ::sysconf (_SC_OPEN_MAX));

    // The write end closes on a successful exec; a failure writes errno into it first.
    int status[2];
    if (::pipe2 (status, O_CLOEXEC) != 0)
        return false;

    const auto child = ::fork();
    if (child < 0)
    {
        ::close (status[0]);
        ::close (status[1]);
        return false;
    }

    if (child == 0)
    {
        ::close (status[0]);
        ::setsid();
        const auto grandchild = ::fork();
        if (grandchild < 0)
            writeErrorAndExit (status[1]);
        if (grandchild > 0)
            ::_exit (0);

        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);
        ::signal (SIGPIPE, SIG_DFL);
        ::signal (SIGCHLD, SIG_DFL);

        const auto devNull = ::open ("/dev/null", O_RDWR);
        if (devNull >= 0)
            ::dup2 (devNull, STDIN_FILENO);

        // The host's files (audio devices, sockets, sessions) stay with the host.
       #ifdef SYS_close_range
        if (::syscall (SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
       #endif
            for (int fd = 3; fd < maxFd; ++fd)
                if (fd != status[1])
                    ::fcntl (fd, F_SETFD, FD_CLOEXEC);

        ::execv (argv[0], argv.data());
        writeErrorAndExit (status[1]);
    }

    ::close (status[1]);
    while (::waitpid (child, nullptr, 0) < 0 && errno == EINTR) {}

    int error = 0;
    ssize_t got;
    while ((got = ::read (status[0], &error, sizeof (error))) < 0 && errno == EINTR) {}
    ::close (status[0]);
    return got == 0;
}
#endif

bool showFolder (const juce::File& file)
{
    // Opening the file itself could run it (an installer has a program association).
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    if (! folder.isDirectory())
        return false;

   #if JUCE_LINUX || JUCE_BSD
    const auto program = findProgram ("xdg-open");
    return program != juce::File() && startDetached (program, { folder.getFullPathName() });
   #else
    folder.startAsProcess();
    return true;
   #endif
}
} // namespace

bool plovix::platform::revealInFileManager (const juce::File& file)
{
    if (file == juce::File())
        return false;

    std::function<bool (const juce::File&)> revealer;
    {
        const juce::ScopedLock sl (revealerLock);
        revealer = customRevealer;
    }
    return revealer ? revealer (file) : showFolder (file);
}

void plovix::platform::setFileRevealer (std::function<bool (const juce::File&)> revealer)
{
    const juce::ScopedLock sl (revealerLock);
    customRevealer = std::move (revealer);
}
