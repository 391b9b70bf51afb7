/*
 * Checks a queue of floats in fixed slots, first on one thread and then with a writer and a reader
 * running at once. Most cases queue a ramp of consecutive whole numbers, so a lost, repeated or
 * reordered value shows up as a mismatch against the expected ramp. Values leave either through a
 * plain read, oldest first, or through a read that copies the newest ones into a circular display
 * array. Sizes and starting positions are picked so that copies run over the end of the slots or
 * of the display.
 */
#include "dsp/DisplayFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Queues the values one by one. Count may exceed the free space: the surplus at the end of the
// ramp is dropped, which several tests rely on.
void writeRamp (DisplayFifo& fifo, int first, int count)
{
    for (int i = 0; i < count; ++i)
        fifo.write ((float) (first + i));
}

// Asks for up to atMost values, then trims the vector to the number read returned, so comparing
// with a ramp checks the count as well as the contents.
std::vector<float> readAll (DisplayFifo& fifo, int atMost)
{
    std::vector<float> values ((size_t) atMost);
    values.resize ((size_t) fifo.read (values.data(), atMost));
    return values;
}

std::vector<float> ramp (int first, int count)
{
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back ((float) (first + i));
    return values;
}
} // namespace

TEST (DisplayFifo, NewFifoHoldsOneLessThanItsCapacityAndDropsTheRest)
{
    DisplayFifo fifo;
    EXPECT_EQ (fifo.getCapacity(), 512);

    // Values 0 to 510 fill the 511 usable places, so the last one, 511, is lost.
    writeRamp (fifo, 0, 512);
    EXPECT_EQ (fifo.getNumReady(), 511);
    EXPECT_EQ (readAll (fifo, 1000), ramp (0, 511));
}

TEST (DisplayFifo, ReadAfterWrapReturnsOnlyWhatIsReadyInOrder)
{
    DisplayFifo fifo;
    fifo.setSize (16);

    writeRamp (fifo, 0, 12);
    // Leaves 10 and 11 queued, so the next read must join values from before and after the wrap: 2
    // + 9 = 11 values, 10 to 20.
    EXPECT_EQ (readAll (fifo, 10), ramp (0, 10));

    writeRamp (fifo, 12, 9); // runs past the end of the slots
    EXPECT_EQ (readAll (fifo, 100), ramp (10, 11));
    EXPECT_EQ (fifo.getNumReady(), 0);
    EXPECT_TRUE (readAll (fifo, 5).empty());
}

TEST (DisplayFifo, BatchWritesWrapPastTheEndAndKeepOnlyWhatFits)
{
    DisplayFifo fifo;
    fifo.setSize (8);

    const auto values = ramp (0, 20);
    fifo.write (values.data(), 5);
    EXPECT_EQ (readAll (fifo, 5), ramp (0, 5));

    // Starts at slot 5 of 8: three values before the end, three after it.
    fifo.write (values.data() + 5, 6);
    EXPECT_EQ (fifo.getFreeSpace(), 1);
    // Only one more fits; the rest of the batch is dropped.
    fifo.write (values.data() + 11, 9);
    EXPECT_EQ (fifo.getFreeSpace(), 0);
    EXPECT_EQ (readAll (fifo, 100), ramp (5, 7));

    // A full FIFO takes nothing and keeps its place.
    fifo.write (values.data(), 7);
    fifo.write (values.data(), 3);
    EXPECT_EQ (readAll (fifo, 100), ramp (0, 7));
}

TEST (DisplayFifo, ReadLatestDiscardsOldestWhenMoreAreReadyThanTheDisplayHolds)
{
    DisplayFifo fifo;
    fifo.setSize (1024);
    writeRamp (fifo, 0, 700);

    juce::Array<float> display;
    display.insertMultiple (0, -1.0f, 512);

    // 700 are ready but the display takes 512, so the oldest 700 - 512 = 188 are skipped and the
    // copy starts at value 188. The skipped ones are consumed too, leaving nothing ready.
    EXPECT_EQ (fifo.readLatest (display, 0), 512);
    EXPECT_EQ (std::vector<float> (display.begin(), display.end()), ramp (188, 512));
    EXPECT_EQ (fifo.getNumReady(), 0);
}

TEST (DisplayFifo, ReadLatestWrapsAroundTheDisplayArray)
{
    DisplayFifo fifo;
    writeRamp (fifo, 100, 20);

    juce::Array<float> display;
    display.insertMultiple (0, -1.0f, 512);

    // From index 500, 12 values reach the end of the 512 and the other 8 continue at index 0. The
    // neighbours at 8 and 499 must keep their -1 filler.
    EXPECT_EQ (fifo.readLatest (display, 500), 20);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (display[500 + i], (float) (100 + i));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (display[i], (float) (112 + i));
    EXPECT_EQ (display[8], -1.0f);
    EXPECT_EQ (display[499], -1.0f);
}

TEST (DisplayFifo, ReadLatestWithNegativeOffsetChangesNothing)
{
    DisplayFifo fifo;
    writeRamp (fifo, 0, 5);

    juce::Array<float> display;
    display.insertMultiple (0, -1.0f, 8);

    EXPECT_EQ (fifo.readLatest (display, -1), 0);
    EXPECT_EQ (fifo.getNumReady(), 5);
    EXPECT_EQ (display[0], -1.0f);
}

TEST (DisplayFifo, SetSizeEmptiesAndTakesTheNewCapacity)
{
    DisplayFifo fifo;
    fifo.setSize (2048);
    writeRamp (fifo, 0, 1500);

    // Shrinking with 1500 values queued discards them all; the ramp that follows then fits only
    // 63.
    fifo.setSize (64);
    EXPECT_EQ (fifo.getCapacity(), 64);
    EXPECT_EQ (fifo.getNumReady(), 0);

    writeRamp (fifo, 7, 100);
    EXPECT_EQ (readAll (fifo, 100), ramp (7, 63));
}

// The audio thread writes a counting sequence while a display reads it. The plain reader must see
// every value in order; the latest-values reader sees an increasing subsequence ending at the last.
TEST (DisplayFifoConcurrency, OneProducerAndOneConsumerOnTwoThreads)
{
    constexpr int total = 200000;

    for (bool latest : { false, true })
    {
        SCOPED_TRACE (latest ? "readLatest" : "read");
        DisplayFifo fifo;
        fifo.setSize (256);

        std::thread producer ([&fifo]
        {
            for (int i = 0; i < total;)
            {
                // Only this thread adds values, so the reader can only enlarge the room after it
                // is measured and the write never drops anything. A dropped value would break the
                // plain reader's sequence, and losing the final one would keep the reading loop
                // from ending.
                const int room = fifo.getCapacity() - 1 - fifo.getNumReady();
                const int n = juce::jmin (room, 7, total - i);
                float chunk[7];
                for (int k = 0; k < n; ++k)
                    chunk[k] = (float) (i + k);
                fifo.write (chunk, n);
                i += n;
                if (n == 0)
                    std::this_thread::yield();
            }
        });

        std::vector<float> seen;
        juce::Array<float> display;
        display.insertMultiple (0, 0.0f, 64);
        int displayIndex = 0;
        // One below the first value, so 0 passes both order checks.
        float last = -1.0f;
        bool inOrder = true;

        while (last < (float) (total - 1))
        {
            if (latest)
            {
                const int n = fifo.readLatest (display, displayIndex);
                for (int k = 0; k < n; ++k)
                {
                    const float v = display[(displayIndex + k) % display.size()];
                    // Gaps are allowed here, since up to 255 values can be waiting for a display
                    // of 64.
                    inOrder = inOrder && v > last;
                    last = v;
                }
                displayIndex = (displayIndex + n) % display.size();
            }
            else
            {
                float chunk[32];
                const int n = fifo.read (chunk, 32);
                for (int k = 0; k < n; ++k)
                {
                    inOrder = inOrder && chunk[k] == last + 1.0f;
                    last = chunk[k];
                }
            }
        }

        // Must be reached on every path: destroying a joinable std::thread ends the program, so
        // the loop gathers its verdict in inOrder instead of asserting midway.
        producer.join();
        EXPECT_TRUE (inOrder);
        EXPECT_EQ (last, (float) (total - 1));
    }
}
