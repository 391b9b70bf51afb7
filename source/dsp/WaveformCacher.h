#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

// A curve read through a table with one point per whole millisecond, filled lazily as it is read.
// The table spans the curve's length as it is now, never the longer ones it had before, so a read
// depends on the curve alone and not on the segments that ran earlier.
//
// The audio thread changes the curve's shape at the start of a block and reads it as the block
// plays, while other threads may read it too (getStageValue), so no lock is taken: each point
// carries the generation it was computed for, and invalidating the table only moves the generation
// on. A point whose generation is not the current one counts as not computed yet and is computed
// again on its next read. The whole table is allocated up front, so reads never allocate.
class WaveformCacher
{
public:
    // Segments last at most 10000 ms: one point per millisecond, both ends included.
    static constexpr int maxPoints = 10001;

    WaveformCacher() : slots (std::make_unique<std::atomic<std::uint64_t>[]> (maxPoints))
    {
        for (int i = 0; i < maxPoints; ++i)
            slots[(size_t) i].store (0, std::memory_order_relaxed);
    }

    virtual ~WaveformCacher() = default;

    // The curve's value at a point index, that is at a time in milliseconds.
    virtual float curve (float index) const = 0;

    // Interpolated curve value at x milliseconds; 1.0 at and beyond the table's last point.
    // Safe on any thread: no lock, no allocation.
    float sample (float x)
    {
        if (! (x >= 0.0f))
            x = 0.0f;

        const auto gen = generation.load (std::memory_order_acquire);
        const auto hi = std::ceil ((double) x);

        if (! (hi + 1.0 < (double) numPoints.load (std::memory_order_acquire)))
            return 1.0f;

        const auto lo = (int) x;
        const auto f = x - (float) lo;
        const auto a = point (lo, gen);
        const auto b = point ((int) hi, gen);
        return a + (b - a) * f;
    }

    // Marks every point as not computed.
    void invalidate() noexcept { generation.fetch_add (1, std::memory_order_acq_rel); }

    // How many points the table holds: one per whole millisecond of the curve, both ends included.
    int getNumPoints() const noexcept { return numPoints.load (std::memory_order_acquire); }

protected:
    // The table spans count points (at most maxPoints) from now on, fewer as well as more.
    void setNumPoints (int count) noexcept { numPoints.store (juce::jlimit (0, maxPoints, count), std::memory_order_release); }

private:
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);

    // A slot packs the generation (high half) with the value's bits (low half).
    float point (int index, std::uint32_t gen)
    {
        const auto packed = slots[(size_t) index].load (std::memory_order_acquire);
        if ((std::uint32_t) (packed >> 32) == gen)
            return std::bit_cast<float> ((std::uint32_t) packed);

        const auto value = curve ((float) index);
        slots[(size_t) index].store (((std::uint64_t) gen << 32) | std::bit_cast<std::uint32_t> (value),
                            std::memory_order_release);
        return value;
    }

    std::unique_ptr<std::atomic<std::uint64_t>[]> slots;
    std::atomic<std::uint32_t> generation { 1 }; // slots start at generation 0: not computed
    std::atomic<int> numPoints { 0 };

    JUCE_DECLARE_NON_COPYABLE (WaveformCacher)
};
