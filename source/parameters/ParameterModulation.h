#pragma once

#include <JuceHeader.h>

#include "parameters/AudioSpinLock.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>

// The additive modulation of one parameter's normalised value: the unmodulated base (the value the
// host sees meanwhile), a depth and a linear ramp of the offset that moves once per block. It
// knows nothing of the value store: each change hands the position 0 ... 1 the store is to hold
// now to a write its caller passes, and calls none when there is nothing to write.
//
// Threads: the audio thread sets and advances it and only ever tries the lock, so a call that
// meets another thread inside does nothing this block (the caller can tell a settled ramp
// without the lock, from isSettledAt); the other threads (state load and save) wait for the
// lock. The base and the depth are atomics any thread may read.
class ParameterModulation
{
public:
    bool isModulated() const noexcept { return base.load() != notModulated; }
    // -1 while not modulated.
    float getBase() const noexcept { return base.load(); }
    // Moves on whenever a modulation starts or is ended, so the audio thread can tell whether
    // what it stored last was stored by the run still going.
    std::uint32_t getRun() const noexcept { return run.load (std::memory_order_acquire); }
    // Replaces the base while modulated (host writes go here); nothing otherwise.
    void setBase (float newBase) noexcept;

    float getDepth() const noexcept { return depth.load(); }
    // The product sets the same depth block after block: only a new one is stored.
    void setDepth (float newDepth) noexcept
    {
        if (depth.load (std::memory_order_relaxed) != newDepth)
            depth.store (newDepth);
    }

    // Heads for amount x depth (an amount below 0.0001 counts as 0). The first call starts the
    // modulation from startBase() with the offset in place at once (without one it does nothing);
    // later ones ramp over rampLength samples from where the last ramp was heading.
    //
    // Every call here hands the position the store is to hold now to write, with the lock still
    // held, and asks startBase() under it too: a clear, or a value another thread writes through
    // writeLocked, then lands wholly before or after the block's step. Were the position stored
    // after the lock, a state load's reset and value landing in between would be overwritten by
    // the old run's position, and the next run would start from it.
    template <class StartBase, class Write>
    void set (float amount, StartBase&& startBase, int rampLength, Write&& write) noexcept
    {
        const AudioSpinLock::ScopedTryLockType held (lock);
        if (! held.isLocked())
            return;

        aimAt (amount, startBase(), rampLength);
        publishSettled();
        if (isModulated())
            write (position());
    }

    // Moves the ramp on by a block; a modulation that was asked to end ends once the ramp is done.
    template <class Write>
    void advance (int numSamples, Write&& write) noexcept
    {
        // A modulation that has ended leaves no ramp behind, so there is nothing to do.
        if (! isModulated())
            return;

        const AudioSpinLock::ScopedTryLockType held (lock);
        if (! held.isLocked() || ! isModulated())
            return;

        ramp.skip (numSamples);
        const auto result = position();
        endIfRamped();
        publishSettled();
        write (result);
    }

    // A block's set and advance in one go; returns whether the aim changed anything (a settled
    // ramp asked for the target it already holds is left as it is).
    template <class StartBase, class Write>
    bool setAndAdvance (float amount, StartBase&& startBase, int rampLength, int numSamples, Write&& write) noexcept
    {
        const AudioSpinLock::ScopedTryLockType held (lock);
        if (! held.isLocked())
            return false;

        if (float settled = 0.0f; isSettledAt (amount, settled))
        {
            write (settled);
            return false;
        }

        const bool aimMoved = aimAt (amount, startBase(), rampLength);
        // Just aimed, so it does not end here (set clears the end).
        if (isModulated())
            ramp.skip (numSamples);
        publishSettled();
        if (isModulated())
            write (position());
        return aimMoved;
    }

    // For threads other than the audio thread: runs write with the lock held, so that no block
    // step computes a position before the write and stores it after.
    template <class Write>
    void writeLocked (Write&& write) noexcept
    {
        const AudioSpinLock::ScopedLockType held (lock);
        write();
    }

    // Whether the ramp is settled for good on amount x depth, read without the lock; if so, the
    // position it holds the parameter at.
    bool isSettledAt (float amount, float& position) const noexcept
    {
        // Were another thread to change the ramp meanwhile, this block is as if it had come just
        // before the change.
        const auto unmodulated = base.load();
        const auto settled = settledOffset.load (std::memory_order_acquire);
        if (unmodulated == notModulated || settled != targetFor (amount))
            return false;

        position = juce::jlimit (0.0f, 1.0f, unmodulated + settled);
        return true;
    }

    // Ends the modulation and returns the unmodulated base to store. With keepRamping the offset
    // still fades to 0 over rampLength (advance ends it); otherwise it ends at once.
    std::optional<float> clear (bool keepRamping, int rampLength) noexcept;

private:
    static constexpr float notModulated = -1.0f;

    float position() const noexcept;
    // amount x depth, an amount below 0.0001 counting as 0.
    float targetFor (float amount) const noexcept
    {
        if ((double) amount < 0.0001)
            amount = 0.0f;

        return amount * depth.load();
    }
    // With the lock held, after any change: the offset of a ramp settled for good (modulated,
    // not smoothing, not ending), NaN otherwise.
    void publishSettled() noexcept;
    // With the lock held, after a block's move: ends a modulation asked to end once its ramp is done.
    void endIfRamped() noexcept;
    // set's work, with the lock held; whether it moved the aim.
    bool aimAt (float amount, const std::optional<float>& startBase, int rampLength) noexcept;
    void startRampFrom (float current, int rampLength) noexcept;

    std::atomic<float> base { notModulated };
    std::atomic<std::uint32_t> run { 0 };
    std::atomic<float> depth { 0.5f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ramp;
    bool endWhenRamped = false;
    // What publishSettled last found: lets the audio thread's block step pass a settled ramp by
    // without trying the lock, an atomic exchange per parameter and block.
    std::atomic<float> settledOffset { std::numeric_limits<float>::quiet_NaN() };
    AudioSpinLock lock;
};
