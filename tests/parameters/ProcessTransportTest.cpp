#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "parameters/ProcessTransport.h"

TEST (ProcessTransport, OneInstanceWhileHeldAndAFreshOneWithItsDefaultsAfterwards)
{
    auto first = ProcessTransport::getInstance();
    EXPECT_EQ (ProcessTransport::getInstance(), first);

    EXPECT_EQ (RecentMidiHistory::capacity, 20);
    // No message has arrived yet: none is made up.
    for (int slot = 0; slot < RecentMidiHistory::capacity; ++slot)
        EXPECT_FALSE (first->recentMidiMessages.getMessage (slot).has_value()) << slot;
    EXPECT_EQ (first->recentMidiMessages.getNumWritten(), 0u);
    EXPECT_EQ (first->recentMidiMessages.getNextIndex(), 0);
    EXPECT_EQ (first->sampleRate, 44100.0);
    EXPECT_EQ (first->blockSize, 512);
    EXPECT_EQ (first->playHead.getBpm(), 120.0);

    first->playHead.setBpm (99.0f);
    first->sampleRate = 96000.0;
    std::weak_ptr<ProcessTransport> old = first;
    first.reset();
    EXPECT_TRUE (old.expired());

    const auto next = ProcessTransport::getInstance();
    EXPECT_EQ (next->playHead.getBpm(), 120.0);
    EXPECT_EQ (next->sampleRate, 44100.0);
}
