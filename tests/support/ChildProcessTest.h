#pragma once

#include <JuceHeader.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace plovix::test
{
// Sets an environment variable for a test's duration; a null value removes it meanwhile.
struct ScopedEnvironment
{
    ScopedEnvironment (const char* n, const char* value) : name (n)
    {
        if (const auto* old = std::getenv (n))
            previous = old;
        if (value != nullptr)
            ::setenv (n, value, 1);
        else
            ::unsetenv (n);
    }
    ~ScopedEnvironment()
    {
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }
    const char* name;
    std::optional<std::string> previous;
};

// Runs one test of this binary in a process of its own with PLOVIX_CHILD_CASE set, optionally on an
// X display of its own (where no other test's window or pointer gets in the way). Returns its output;
// the child's test passed when it holds "[  PASSED  ] 1 test".
inline juce::String runChildTest (const juce::String& testName, bool ownDisplay)
{
    ScopedEnvironment child ("PLOVIX_CHILD_CASE", "1");
    // Parallel tests each look for a free display from a number of their own, so two starting
    // at once rarely race for the same one; a display that still could not start is tried again.
    const auto firstDisplay = juce::String (100 + (int) (juce::Time::getHighResolutionTicks() % 800));
    juce::String output;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        juce::StringArray command;
        if (ownDisplay)
            command.addArray ({ "xvfb-run", "-a", "-n", firstDisplay, "-s", "-screen 0 1280x1024x24" });
        command.addArray ({ PLOVIX_TEST_BINARY, "--gtest_filter=" + testName });
        juce::ChildProcess process;
        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return "could not start " + command.joinIntoString (" ");
        output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        if (output.contains ("[==========] Running 1 test"))
            break;
    }
    return output;
}

inline bool isChildTest() { return std::getenv ("PLOVIX_CHILD_CASE") != nullptr; }
} // namespace plovix::test
