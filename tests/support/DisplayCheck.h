#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

// For a test that shows windows, pop-ups or menus, or measures against the screen: where the
// desktop has no display (the test program run without xvfb-run) it skips itself, saying why,
// instead of failing or crashing in the windowing system.
#define PLOVIX_SKIP_WITHOUT_DISPLAY()                                                              \
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)                 \
        GTEST_SKIP() << "needs a display: run it under xvfb-run, as tools/test.sh runs CTest"
