#pragma once

#include <JuceHeader.h>

#include "parameters/AudioSpinLock.h"

#include <atomic>
#include <limits>
#include <optional>

// The additive modulation of one parameter's normalised value: a depth and a linear ramp of the
// offset that moves once per block. It knows nothing of the value store: the owner adds the offset
// to the unmodulated position (what the store holds) and hands the result to the DSP; the store
// itself is never written.
//
// Threads: the audio thread steps it and only ever tries the lock, so a block that meets another
// thread inside keeps the offset it had; the other threads (a state load's reset) wait for the
// lock. The depth and the published offset are atomics any thread may read.
class ParameterModulation
{
public:
    bool isModulated() const noexcept { return modulated.load(); }

    float getDepth() const noexcept { return depth.load(); }
    // The product sets the same depth block after block: only a new one is stored.
    void setDepth (float newDepth) noexcept
    {
        if (depth.load (std::memory_order_relaxed) != newDepth)
            depth.store (newDepth);
    }

    // The offset as the last block left it (0 while not modulated), for readers on any thread.
    float getOffset() const noexcept { return offset.load (std::memory_order_relaxed); }

    // Audio thread, once per block: heads for amount x depth (an amount below 0.0001 counts as 0)
    // and moves the ramp on by the block. The first call starts the modulation with the offset in
    // place at once; later ones ramp over rampLength samples from where the last ramp was heading.
    // Returns the offset to add now.
    float step (float amount, int rampLength, int numSamples) noexcept;

    // Audio thread: moves a running ramp on by a block the owner does not play; a modulation that
    // was asked to end ends once its ramp is done.
    void advance (int numSamples) noexcept;

    // Ends the modulation. With keepRamping the offset still fades to 0 over rampLength (advance
    // ends it); otherwise it ends at once. Any thread.
    void clear (bool keepRamping, int rampLength) noexcept;

private:
    // amount x depth, an amount below 0.0001 counting as 0.
    float targetFor (float amount) const noexcept
    {
        if ((double) amount < 0.0001)
            amount = 0.0f;

        return amount * depth.load();
    }
    // Whether the ramp is settled for good on amount x depth, read without the lock.
    bool isSettledAt (float amount, float& settled) const noexcept
    {
        settled = settledOffset.load (std::memory_order_acquire);
        return modulated.load (std::memory_order_relaxed) && settled == targetFor (amount);
    }
    // With the lock held, after any change: the offset of a ramp settled for good (modulated,
    // not smoothing, not ending), NaN otherwise; and the offset readers see.
    void publish() noexcept;
    void startRampFrom (float current, int rampLength) noexcept;

    std::atomic<bool> modulated { false };
    std::atomic<float> depth { 0.5f };
    std::atomic<float> offset { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ramp;
    bool endWhenRamped = false;
    // Lets the audio thread pass a settled ramp by without trying the lock.
    std::atomic<float> settledOffset { std::numeric_limits<float>::quiet_NaN() };
    AudioSpinLock lock;
};
