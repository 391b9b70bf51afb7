#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "plugin/EditorRegistration.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

void installLenientXErrorHandler();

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

    // A write to a peer that went away fails with an error that is reported, instead of ending
    // the process without a word.
    std::signal (SIGPIPE, SIG_IGN);
    installLenientXErrorHandler();
    juce::ScopedJuceInitialiser_GUI juce;
    plovix::registerEditorFactory();
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
