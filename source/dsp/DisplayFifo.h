#pragma once

#include <JuceHeader.h>

// Carries float values from the audio thread (the single producer) to a display (the single
// consumer). No lock between the two: each side moves only its own position of the index manager.
// A FIFO of capacity C holds at most C - 1 values; values that do not fit are dropped.
class DisplayFifo
{
public:
    DisplayFifo() { setSize (512); }

    // Empties the FIFO and sets its capacity. The slots never shrink, so a smaller capacity keeps
    // the storage. Called while the producer is being prepared; a consumer that reads meanwhile
    // gets nothing rather than a half-resized buffer.
    void setSize (int capacity)
    {
        capacity = juce::jmax (1, capacity);
        const juce::SpinLock::ScopedLockType resizing (resizeLock);

        fifo.setTotalSize (capacity);
        buffer.ensureStorageAllocated (capacity);
        juce::FloatVectorOperations::clear (buffer.getRawDataPointer(), juce::jmin (buffer.size(), capacity));
        while (buffer.size() < capacity)
            buffer.add (0.0f);
    }

    int getCapacity() const noexcept    { return fifo.getTotalSize(); }
    int getNumReady() const noexcept    { return fifo.getNumReady(); }
    // How many values a write could store now; only ever grows until the producer writes.
    int getFreeSpace() const noexcept   { return fifo.getFreeSpace(); }

    // Producer: stores as many values as fit. Never allocates.
    void write (const float* values, int numValues) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToWrite (numValues, start1, size1, start2, size2);
        copy (buffer.getRawDataPointer() + start1, values, size1);
        copy (buffer.getRawDataPointer() + start2, values + size1, size2);
        fifo.finishedWrite (size1 + size2);
    }

    void write (float value) noexcept    { write (&value, 1); }

    // Consumer: takes up to numValues of the oldest values; returns how many it took.
    int read (float* destination, int numValues) noexcept
    {
        const juce::SpinLock::ScopedTryLockType notResizing (resizeLock);
        if (! notResizing.isLocked())
            return 0;

        return readOldest (destination, numValues);
    }

    // Consumer with its own circular array of the latest values: the newest values ready go into
    // `destination` from `offset` on, wrapping to index 0; older ones that would not fit are
    // discarded. Returns how many were written; the caller moves its index on by that many.
    int readLatest (juce::Array<float>& destination, int offset) noexcept
    {
        const int size = destination.size();
        if (offset < 0 || size <= 0)
            return 0;

        const juce::SpinLock::ScopedTryLockType notResizing (resizeLock);
        if (! notResizing.isLocked())
            return 0;

        // The producer may add values while we discard, so the count is taken again each time.
        for (int ready = fifo.getNumReady(); ready > size; ready = fifo.getNumReady())
            fifo.finishedRead (ready - size);

        // The producer may also add values after the last discard: never take more than fit.
        offset = juce::jmin (offset, size);
        const int ready = juce::jmin (fifo.getNumReady(), size);
        auto* dest = destination.getRawDataPointer();

        if (offset + ready < size)
            return readOldest (dest + offset, ready);

        const int firstRun = readOldest (dest + offset, size - offset);
        return firstRun + readOldest (dest, ready - firstRun);
    }

private:
    static void copy (float* dest, const float* source, int n) noexcept
    {
        if (n > 0)
            juce::FloatVectorOperations::copy (dest, source, n);
    }

    int readOldest (float* destination, int numValues) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (juce::jmax (0, numValues), start1, size1, start2, size2);
        copy (destination, buffer.getRawDataPointer() + start1, size1);
        copy (destination + size1, buffer.getRawDataPointer() + start2, size2);
        fifo.finishedRead (size1 + size2);
        return size1 + size2;
    }

    juce::AbstractFifo fifo { 512 };
    juce::Array<float> buffer;
    juce::SpinLock resizeLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayFifo)
};
