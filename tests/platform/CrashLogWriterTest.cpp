/*
 * Checks the crash log from end to end by letting child processes die. A death test installs the
 * writer in the child, crashes it in a chosen way and checks how it ended; the parent then reads
 * the file the child left, which is how the result gets across. The test of handler removal runs
 * in the test process itself and so has to put the signal handlers back. The last test passes
 * lines of text straight to the frame formatter.
 */
#include "platform/BacktraceFrameLine.h"
#include "platform/CrashLogWriter.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

namespace
{
using plovix::platform::installCrashLogWriter;
using plovix::platform::removeCrashLogWriter;

constexpr int fatalSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };

// Has to give the same path in parent and child, because the child writes the file and the parent
// reads it.
juce::File crashLog()
{
    // Below folders that do not exist yet: the writer creates them when it writes.
    return plovix::test::testHome().getChildFile ("Application Support/Quillmoor Software/crashLog");
}

std::string readBytes (const juce::File& file)
{
    // Read without converting line endings, which the check for CR LF relies on. A missing file
    // gives an empty string, which expectWellFormedLog rejects.
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString().toStdString();
}

// Checks the log is one resolved frame a line, innermost first, CR LF between lines and
// nothing before the first or after the last.
void expectWellFormedLog (const std::string& log)
{
    // Must stop here on an empty log, since front() and back() are undefined on an empty string.
    ASSERT_FALSE (log.empty());
    EXPECT_NE (log.rfind ("\xEF\xBB\xBF", 0), 0u) << "byte-order mark";
    EXPECT_FALSE (std::isspace ((unsigned char) log.front()));
    EXPECT_FALSE (std::isspace ((unsigned char) log.back()));

    // The module part is optional, so "3: sym + 0x4" passes; the offset must be in lower-case hex.
    static const std::regex frameLine (R"(^(\d+): ([^:\r\n]+: )?[^\s]+ \+ 0x[0-9a-f]+$)");
    int lastFrame = -1;
    std::size_t start = 0;
    for (;;)
    {
        const auto end = log.find ("\r\n", start);
        // The last line has no CR LF after it and runs to the end of the string. A trailing CR LF
        // would produce one more, empty line, which the pattern refuses.
        const auto line = log.substr (start, end == std::string::npos ? std::string::npos : end - start);
        std::smatch match;
        ASSERT_TRUE (std::regex_match (line, match, frameLine)) << "line: " << line;
        const int frame = std::stoi (match[1]);
        // Numbers must rise but may skip, since frames without a symbol get no line. Starting from
        // -1 allows frame 0.
        EXPECT_GT (frame, lastFrame) << line;
        lastFrame = frame;
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
}

// The fault happens inside a C library call, so the log must show that library frame.
int compareByFault (const void*, const void*)
{
    // Volatile at both levels, so the compiler has to load the pointer and read through it instead
    // of drawing conclusions from a known null.
    volatile int* volatile nowhere = nullptr;
    return *nowhere;
}

void faultInsideLibraryCall()
{
    int values[] = { 3, 1, 2 };
    std::qsort (values, 3, sizeof (int), compareByFault);
}

[[gnu::noinline]] void divideByZero()
{
    // Volatile operands keep the division until run time; on x86 an integer division by zero
    // raises SIGFPE.
    volatile int numerator = 7, zero = 0;
    volatile int quotient = numerator / zero;
    (void) quotient;
}

// Recurses through a C library call so the innermost frames of the overflow have symbols.
int compareByRecursing (const void*, const void*)
{
    // Each level takes at least 4 KiB, so a stack of 8 MiB is used up within 2048 levels. Reading
    // the array after the call keeps it in the frame during the recursion.
    volatile char padding[4096];
    padding[0] = 1;
    int values[] = { 2, 1 };
    std::qsort (values, 2, sizeof (int), compareByRecursing);
    return padding[0];
}

void overflowTheStack()
{
    int values[] = { 2, 1 };
    std::qsort (values, 2, sizeof (int), compareByRecursing);
}

class CrashLogWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
       #if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "ThreadSanitizer takes over the crash signals, and a crash there tells nothing of races";
       #endif
        ::testing::GTEST_FLAG (death_test_style) = "threadsafe";
        // Removes "Application Support" with all it holds, so no log from an earlier test can pass
        // for a new one. A death test in "threadsafe" style runs the test again in the child, this
        // function included, so the folders are missing there too.
        crashLog().getParentDirectory().getParentDirectory().deleteRecursively();
    }
};

TEST_F (CrashLogWriterTest, EachCrashReplacesTheLogWithItsBacktraceAndStillEndsTheProcess)
{
    struct Crash
    {
        const char* name;
        void (*crash)();
        int signal;
    };
    // The lambdas capture nothing and so convert to plain function pointers. On x86 the trap is an
    // illegal instruction, hence SIGILL.
    const Crash crashes[] = {
        { "fault in a library call", [] { faultInsideLibraryCall(); }, SIGSEGV },
        { "abort", [] { std::abort(); }, SIGABRT },
        { "division by zero", [] { divideByZero(); }, SIGFPE },
        { "trap", [] { __builtin_trap(); }, SIGILL },
        { "raised bus error", [] { std::raise (SIGBUS); }, SIGBUS },
    };

    for (const auto& c : crashes)
    {
        SCOPED_TRACE (c.name);
        if (crashLog().existsAsFile())
            crashLog().appendText ("\r\nstale line from an earlier crash\n", false, false, "\r\n");

        // The child must die of the original signal, so the writer may not swallow it or exit by
        // itself. Handlers installed here exist only in the child; the parent keeps its own.
        EXPECT_EXIT ({
            installCrashLogWriter (crashLog());
            c.crash();
        }, ::testing::KilledBySignal (c.signal), "");

        const auto log = readBytes (crashLog());
        expectWellFormedLog (log);
        EXPECT_EQ (log.find ("stale"), std::string::npos);
        EXPECT_FALSE (crashLog().getSiblingFile ("crashLog.partial").exists());
    }

    // Back to the first crash to check the frames come from the crashing thread's stack.
    EXPECT_EXIT ({
        installCrashLogWriter (crashLog());
        faultInsideLibraryCall();
    }, ::testing::KilledBySignal (SIGSEGV), "");
    // glibc can do the work of qsort in qsort_r, so either name will do. A line after the first is
    // found by the LF that ends the separator before it.
    EXPECT_TRUE (std::regex_search (readBytes (crashLog()), std::regex (R"((^|\n)\d+: libc\.so\.6: qsort(_r)? \+ 0x)")))
        << readBytes (crashLog());
}

TEST_F (CrashLogWriterTest, StackOverflowIsLoggedFromTheAlternateStack)
{
    // With the thread's stack used up, a handler running on that stack would fault again at once,
    // so this log can only be written from separate memory.
    EXPECT_EXIT ({
        installCrashLogWriter (crashLog());
        overflowTheStack();
    }, ::testing::KilledBySignal (SIGSEGV), "");

    const auto log = readBytes (crashLog());
    expectWellFormedLog (log);
    EXPECT_NE (log.find ("qsort"), std::string::npos);
}

// Another module's thread crashing in that module's code is the host's business; the same thread
// crashing in code of ours, which it was handed, is ours.
TEST_F (CrashLogWriterTest, OnlyCrashesThroughThePlugInsOwnCodeAreLogged)
{
    // RTLD_LOCAL keeps the module's symbols out of the global lookup, so its functions are fetched
    // by name below.
    auto* module = ::dlopen (PLOVIX_TEST_FOREIGN_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << ::dlerror();
    const auto crashThere = reinterpret_cast<void (*)()> (::dlsym (module, "plovix_foreign_crash_on_own_thread"));
    const auto callFromThere = reinterpret_cast<void (*) (void (*)())> (::dlsym (module, "plovix_foreign_call_on_own_thread"));
    ASSERT_TRUE (crashThere != nullptr && callFromThere != nullptr);

    EXPECT_EXIT ({
        installCrashLogWriter (crashLog());
        crashThere();
    }, ::testing::KilledBySignal (SIGSEGV), "");
    // The process still dies of SIGSEGV but leaves no file, and the fixture has removed earlier
    // ones.
    EXPECT_FALSE (crashLog().exists());

    EXPECT_EXIT ({
        installCrashLogWriter (crashLog());
        callFromThere ([] { faultInsideLibraryCall(); });
    }, ::testing::KilledBySignal (SIGSEGV), "");
    expectWellFormedLog (readBytes (crashLog()));
    ::dlclose (module);
}

// Reports through the exit code: 42 if the log exists and the fault is still an access to unmapped
// address 0, otherwise 43. A signal sent again with raise would carry a different si_code and end
// in 43.
void hostCrashHandler (int, siginfo_t* info, void*)
{
    // The host's handler runs after the log is written and sees the original fault.
    const bool logged = access (crashLog().getFullPathName().toRawUTF8(), F_OK) == 0;
    _exit (logged && info->si_code == SEGV_MAPERR && info->si_addr == nullptr ? 42 : 43);
}

TEST_F (CrashLogWriterTest, HandsTheCrashOnToTheHostsHandlerWithTheOriginalFault)
{
    // The host's handler goes in first, so that the writer finds it as the earlier one to pass the
    // crash to. That handler ends the process itself, which is why an exit code is expected here
    // and not a signal.
    EXPECT_EXIT ({
        struct sigaction host {};
        host.sa_sigaction = hostCrashHandler;
        host.sa_flags = SA_SIGINFO;
        sigaction (SIGSEGV, &host, nullptr);
        crashLog().getParentDirectory().createDirectory();

        installCrashLogWriter (crashLog());
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    }, ::testing::ExitedWithCode (42), "");

    expectWellFormedLog (readBytes (crashLog()));
}

void sentinelHandler (int) {}

TEST_F (CrashLogWriterTest, LastRemovalPutsBackTheEarlierHandlers)
{
    // Kept so that the handlers in place before this test can be restored at its end.
    struct sigaction original[std::size (fatalSignals)];
    struct sigaction sentinel {};
    sentinel.sa_handler = sentinelHandler;
    // Serves as a mark: putting back the function but not its flags would fail the comparison
    // below.
    sentinel.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size (fatalSignals); ++i)
        ASSERT_EQ (sigaction (fatalSignals[i], &sentinel, &original[i]), 0);

    const auto expectHandlers = [] (bool sentinelInPlace)
    {
        for (auto signal : fatalSignals)
        {
            // With no new action given, sigaction only reads the current one.
            struct sigaction current {};
            sigaction (signal, nullptr, &current);
            // SA_SIGINFO is tested first because sa_handler and sa_sigaction may share storage,
            // and the flag tells which of them is valid.
            const bool isSentinel = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == sentinelHandler
                                    && (current.sa_flags & SA_RESTART) != 0;
            EXPECT_EQ (isSentinel, sentinelInPlace) << "signal " << signal;
        }
    };

    // An empty file is refused, and the refusal must leave all five handlers untouched.
    EXPECT_FALSE (installCrashLogWriter (juce::File()));
    expectHandlers (true);

    ASSERT_TRUE (installCrashLogWriter (crashLog()));
    expectHandlers (false);
    // Installations are counted. After two of them the first removal leaves the writer's handlers
    // in place, and only the second brings the sentinel back.
    ASSERT_TRUE (installCrashLogWriter (crashLog()));
    removeCrashLogWriter();
    expectHandlers (false);
    removeCrashLogWriter();
    expectHandlers (true);
    removeCrashLogWriter(); // one too many: harmless
    expectHandlers (true);

    for (std::size_t i = 0; i < std::size (fatalSignals); ++i)
        sigaction (fatalSignals[i], &original[i], nullptr);
}

TEST (BacktraceFrameLine, FormatsResolvedFramesAndSkipsTheRest)
{
    struct Case
    {
        const char* listing;
        int frame;
        const char* expected; // empty: no line
    };
    // The module is what follows the last slash, and the symbol sits in the last parentheses, so
    // the "(x86)" in a folder name does no harm. Offsets come out in lower case, 0x1A3 as 0x1a3. A
    // listing without a symbol, with a minus offset, with no digits after 0x or cut off before the
    // closing bracket gives no line.
    const Case cases[] = {
        { "/lib/x86_64-linux-gnu/libc.so.6(qsort_r+0x1A3)[0x7f0012345678]\n", 7, "7: libc.so.6: qsort_r + 0x1a3" },
        { "/opt/Host (x86)/bin/host(_ZN4Host3runEv+0x10) [0x5555]", 12, "12: host: _ZN4Host3runEv + 0x10" },
        { "plain(main+0x0) [0x1]", 0, "0: plain: main + 0x0" },
        { "(sym+0x4) [0x1]", 3, "3: sym + 0x4" },
        { "/usr/lib/libfoo.so(+0x1234)[0x7f00]", 1, "" },
        { "/usr/lib/libfoo.so() [0x7f00]", 1, "" },
        { "[0x7f0012345678]", 1, "" },
        { "/usr/lib/libfoo.so(sym-0x8) [0x7f00]", 1, "" },
        { "/usr/lib/libfoo.so(sym+0x) [0x7f00]", 1, "" },
        { "/usr/lib/libfoo.so(sym+0x12", 1, "" },
        { "", 0, "" },
    };

    for (const auto& c : cases)
    {
        char out[256];
        const auto length = plovix::platform::formatBacktraceFrameLine (c.listing, c.frame, out, sizeof (out));
        // The text is taken by the returned length, so the check does not depend on a terminating
        // zero.
        EXPECT_EQ (std::string (out, length), c.expected) << c.listing;
    }

    char tooSmall[8];
    // The full line, "0: lib: sym + 0x1", needs 17 characters. In a buffer of 8 the result is no
    // line at all, not a shortened one.
    EXPECT_EQ (plovix::platform::formatBacktraceFrameLine ("lib(sym+0x1) [0x1]", 0, tooSmall, sizeof (tooSmall)), 0u);
}

} // namespace
