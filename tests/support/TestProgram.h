#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace plovix::test
{

// The main of a test program: `beforeJuce` runs before JUCE starts.
inline int runTestProgram (int argc, char** argv, void (*beforeJuce)())
{
    ::testing::InitGoogleTest (&argc, argv);

    // Tests must never see the real user folder: they only run under the temporary-home wrapper.
    const bool listingOnly = ::testing::GTEST_FLAG (list_tests);
    if (! listingOnly && std::getenv ("PLOVIX_TEST_HOME") == nullptr)
    {
        std::fprintf (stderr, "Run the tests through ctest (or tests/support/with-temp-home.sh).\n");
        return 2;
    }

    // A write to a peer that went away fails with an error that is reported, instead of ending
    // the process without a word.
    std::signal (SIGPIPE, SIG_IGN);
    if (beforeJuce != nullptr)
        beforeJuce();
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}

} // namespace plovix::test
