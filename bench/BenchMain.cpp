#include <JuceHeader.h>

#include <benchmark/benchmark.h>


#include <cstdlib>
#include <unistd.h>

void installLenientXErrorHandler();

namespace
{
// The benchmarks write settings files (the hosted one learns a note in the product's settings,
// an open editor stores its size). They go into a private home folder, removed at the end, never
// into the user's own. The settings folders are fixed while static objects are made, before main
// runs, so the program starts itself again with the new home in its environment.
constexpr const char* homeMarker = "PLOVIX_BENCH_TEMPORARY_HOME";
constexpr const char* homePrefix = "plovix-bench-home.";

juce::String temporaryFolder()
{
    const char* tmp = std::getenv ("TMPDIR");
    return tmp != nullptr && *tmp != 0 ? tmp : "/tmp";
}

// Makes the folder and starts the program again in it; returns only on failure.
void restartInTemporaryHome (char** argv)
{
    auto pattern = (temporaryFolder() + "/" + homePrefix + "XXXXXX").toStdString();
    if (mkdtemp (pattern.data()) == nullptr)
        return;

    const juce::File home (pattern);
    home.getChildFile (".config").createDirectory();
    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv (homeMarker, pattern.c_str(), 1);
    // By the name it was started with, so that a tool running it (a profiler) runs it again too.
    execvp (argv[0], argv);
    home.deleteRecursively();
}

// The folder this run was started in, when it is one restartInTemporaryHome made.
juce::File currentTemporaryHome()
{
    const char* marked = std::getenv (homeMarker);
    if (marked == nullptr)
        return {};

    const juce::File home { juce::String (juce::CharPointer_UTF8 (marked)) };
    const bool ours = home.getParentDirectory() == juce::File (temporaryFolder())
                      && home.getFileName().startsWith (homePrefix) && home.isDirectory();
    return ours ? home : juce::File();
}
} // namespace

int main (int argc, char** argv)
{
    const auto home = currentTemporaryHome();
    if (home == juce::File())
    {
        // Started once already: a second start would not find it either.
        if (std::getenv (homeMarker) == nullptr)
            restartInTemporaryHome (argv);
        std::fprintf (stderr, "could not start in a temporary home folder\n");
        return 1;
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        installLenientXErrorHandler();
        ::benchmark::Initialize (&argc, argv);
        if (::benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            ::benchmark::RunSpecifiedBenchmarks();
        ::benchmark::Shutdown();
    }

    home.deleteRecursively();
    return result;
}
