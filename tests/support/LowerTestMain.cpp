#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

// The lower layers' test program: it opens no window, so it needs no display.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Tests must never see the real user folder: they only run under the temporary-home wrapper.
    const bool listingOnly = ::testing::GTEST_FLAG (list_tests);
    if (! listingOnly && std::getenv ("PLOVIX_TEST_HOME") == nullptr)
    {
        std::fprintf (stderr, "Run the tests through ctest (or tests/support/with-temp-home.sh).\n");
        return 2;
    }

    std::signal (SIGPIPE, SIG_IGN);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
