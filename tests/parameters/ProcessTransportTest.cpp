/*
 * Checks a newly made ProcessTransport: no slot of its MIDI history holds a message, the write
 * count and next index are 0, and sample rate, block size and tempo have their starting values.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "parameters/ProcessTransport.h"

TEST (ProcessTransport, AFreshOneHasItsDefaultsAndNoMidi)
{
    const ProcessTransport transport;

    EXPECT_EQ (RecentMidiHistory::capacity, 20);
    // No message has arrived yet: none is made up.
    for (int slot = 0; slot < RecentMidiHistory::capacity; ++slot)
        EXPECT_FALSE (transport.recentMidiMessages.getMessage (slot).has_value()) << slot;
    EXPECT_EQ (transport.recentMidiMessages.getNumWritten(), 0u);
    EXPECT_EQ (transport.recentMidiMessages.getNextIndex(), 0);
    EXPECT_EQ (transport.sampleRate, 44100.0);
    EXPECT_EQ (transport.blockSize, 512);
    EXPECT_EQ (transport.playHead.getBpm(), 120.0);
}
