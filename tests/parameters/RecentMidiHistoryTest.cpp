/*
 * Checks the ring of recent MIDI messages: which messages it takes, how its slots fill, and what a
 * reader sees while others write. The first test works on one thread. The second starts its
 * writers and a reader together through a latch, joins the writers before it stops the reader, and
 * only then checks the next index and the slots.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "parameters/RecentMidiHistory.h"

#include <latch>
#include <thread>
#include <vector>

TEST (RecentMidiHistory, KeepsShortMessagesWithTheirPositions)
{
    RecentMidiHistory history;
    const juce::uint8 clock[] = { 0xf8 };
    // A program change to 5 on the fourth channel, which JUCE numbers from 1 and so reports as 4.
    const juce::uint8 program[] = { 0xc3, 0x05 };
    const juce::uint8 sysex[] = { 0xf0, 0x01, 0x02, 0xf7 };

    history.add (clock, 1, 7);
    history.add (program, 2, 300);
    history.add (sysex, 4, 9); // would allocate a copy: left out
    history.add (nullptr, 0, 0);

    // The two calls that were turned down use up no slot and are not counted.
    EXPECT_EQ (history.getNextIndex(), 2);
    EXPECT_EQ (history.getNumWritten(), 2u);
    const auto first = history.getMessage (0), second = history.getMessage (1);
    ASSERT_TRUE (first.has_value() && second.has_value());
    EXPECT_EQ (first->getRawDataSize(), 1);
    EXPECT_EQ (first->getRawData()[0], 0xf8);
    EXPECT_EQ (first->getTimeStamp(), 7.0);
    EXPECT_TRUE (second->isProgramChange());
    EXPECT_EQ (second->getProgramChangeNumber(), 5);
    EXPECT_EQ (second->getChannel(), 4);
    EXPECT_EQ (second->getTimeStamp(), 300.0);
    EXPECT_FALSE (history.getMessage (2).has_value()); // nothing reached it yet
}

// Several audio threads write at once while a reader looks: no write is lost and every slot holds
// one whole message of one writer.
TEST (RecentMidiHistoryConcurrency, SeveralWritersOnSeveralThreadsAtOnce)
{
    RecentMidiHistory history;
    constexpr int writers = 4, perWriter = 5000;
    // The extra one is for the reader. A count higher than the number of threads arriving would
    // leave them all waiting for ever.
    std::latch start (writers + 1);
    std::atomic<bool> done { false };

    std::thread reader ([&] {
        start.arrive_and_wait();
        while (! done.load())
            for (int slot = 0; slot < RecentMidiHistory::capacity; ++slot)
            {
                // Empty is a valid answer while the ring is still filling, but a message that is
                // returned must have all three bytes.
                if (const auto m = history.getMessage (slot))
                {
                    EXPECT_EQ (m->getRawDataSize(), 3);
                }
            }
    });

    std::vector<std::thread> threads;
    // w is captured by value, because the loop changes it while the threads already started are
    // running.
    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([&, w] {
            start.arrive_and_wait();
            for (int i = 0; i < perWriter; ++i)
            {
                // Controller number = writer, value = the writer's count modulo 128.
                const juce::uint8 cc[] = { 0xb0, (juce::uint8) w, (juce::uint8) (i % 128) };
                history.add (cc, 3, w);
            }
        });

    for (auto& t : threads)
        t.join();
    done = true;
    reader.join();

    // 4 times 5000 is 20000 writes, exactly 1000 rounds of 20 slots, so the index is back at 0;
    // one lost write would leave it at 19.
    EXPECT_EQ (history.getNextIndex(), (writers * perWriter) % RecentMidiHistory::capacity);
    for (int slot = 0; slot < RecentMidiHistory::capacity; ++slot)
    {
        const auto m = history.getMessage (slot);
        ASSERT_TRUE (m.has_value() && m->isController()) << slot;
        EXPECT_LT (m->getControllerNumber(), writers);
        EXPECT_EQ (m->getTimeStamp(), (double) m->getControllerNumber()); // not torn between writers
    }
}
