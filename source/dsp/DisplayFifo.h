#pragma once

#include <JuceHeader.h>

#include <atomic>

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

        total.store (capacity, std::memory_order_relaxed);
        readIndex.store (0, std::memory_order_relaxed);
        writeIndex.store (0, std::memory_order_release);
        buffer.ensureStorageAllocated (capacity);
        juce::FloatVectorOperations::clear (buffer.getRawDataPointer(), juce::jmin (buffer.size(), capacity));
        while (buffer.size() < capacity)
            buffer.add (0.0f);
    }

    int getCapacity() const noexcept    { return total.load (std::memory_order_relaxed); }
    // The most a setSize can ask for without allocating. Producer side.
    int getStorageSize() const noexcept { return buffer.size(); }
    int getNumReady() const noexcept    { return distance (readIndex.load (std::memory_order_acquire), writeIndex.load (std::memory_order_acquire)); }
    // How many values a write could store now; only ever grows until the producer writes.
    int getFreeSpace() const noexcept   { return getCapacity() - 1 - getNumReady(); }

    // Producer: stores as many values as fit. Never allocates. A full FIFO costs a look at the
    // positions and nothing more.
    void write (const float* values, int numValues) noexcept
    {
        const int size = getCapacity();
        const int w = writeIndex.load (std::memory_order_relaxed);
        const int n = juce::jmin (numValues, size - 1 - distance (readIndex.load (std::memory_order_acquire), w));
        if (n <= 0)
            return;

        const int first = juce::jmin (n, size - w);
        copy (buffer.getRawDataPointer() + w, values, first);
        copy (buffer.getRawDataPointer(), values + first, n - first);
        // Release: the consumer that sees the new position sees the values before it.
        writeIndex.store ((w + n) % size, std::memory_order_release);
    }

    void write (float value) noexcept    { write (&value, 1); }

    // Held by each display that shows the values, for as long as it does: a producer may leave
    // values nobody can see uncomputed. Any thread.
    class Viewer
    {
    public:
        explicit Viewer (DisplayFifo& shown) noexcept : fifo (shown) { fifo.viewers.fetch_add (1); }
        ~Viewer() { fifo.viewers.fetch_sub (1); }

    private:
        DisplayFifo& fifo;
        JUCE_DECLARE_NON_COPYABLE (Viewer)
    };
    bool isViewed() const noexcept { return viewers.load (std::memory_order_relaxed) > 0; }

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
        for (int ready = getNumReady(); ready > size; ready = getNumReady())
            discard (ready - size);

        // The producer may also add values after the last discard: never take more than fit.
        offset = juce::jmin (offset, size);
        const int ready = juce::jmin (getNumReady(), size);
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

    // Values from position `from` up to position `to`, round the ring.
    int distance (int from, int to) const noexcept
    {
        const int d = to - from;
        return d >= 0 ? d : d + getCapacity();
    }

    void discard (int n) noexcept
    {
        readIndex.store ((readIndex.load (std::memory_order_relaxed) + n) % getCapacity(), std::memory_order_release);
    }

    int readOldest (float* destination, int numValues) noexcept
    {
        const int size = getCapacity();
        const int r = readIndex.load (std::memory_order_relaxed);
        const int n = juce::jmin (juce::jmax (0, numValues), distance (r, writeIndex.load (std::memory_order_acquire)));
        if (n <= 0)
            return 0;

        const int first = juce::jmin (n, size - r);
        copy (destination, buffer.getRawDataPointer() + r, first);
        copy (destination + first, buffer.getRawDataPointer(), n - first);
        // Release: the producer reuses these slots only after the values were taken.
        readIndex.store ((r + n) % size, std::memory_order_release);
        return n;
    }

    // Each side moves only its own position, with a plain release store: no full barrier per
    // block on the audio thread.
    std::atomic<int> total { 512 }, readIndex { 0 }, writeIndex { 0 };
    std::atomic<int> viewers { 0 };
    juce::Array<float> buffer;
    juce::SpinLock resizeLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayFifo)
};
