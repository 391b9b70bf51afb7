#include "parameters/ParameterModulation.h"

#include "parameters/ParameterActivity.h"

void ParameterModulation::startRampFrom (float current, int rampLength) noexcept
{
    // reset() sets the length of later ramps; the current offset is then put back.
    ramp.reset (rampLength);
    ramp.setCurrentAndTargetValue (current);
}

void ParameterModulation::publish() noexcept
{
    const bool on = modulated.load (std::memory_order_relaxed);
    const bool settled = on && ! endWhenRamped && ! ramp.isSmoothing();
    settledOffset.store (settled ? ramp.getCurrentValue() : std::numeric_limits<float>::quiet_NaN(), std::memory_order_release);
    offset.store (on ? ramp.getCurrentValue() : 0.0f, std::memory_order_relaxed);
}

float ParameterModulation::step (float amount, int rampLength, int numSamples) noexcept
{
    // Most blocks of a settled modulation ask for the target it holds: nothing to aim or move.
    if (float settled = 0.0f; isSettledAt (amount, settled))
        return settled;

    const AudioSpinLock::ScopedTryLockType held (lock);
    if (! held.isLocked())
        return getOffset();

    const auto target = targetFor (amount);

    if (! modulated.load (std::memory_order_relaxed))
    {
        endWhenRamped = false;
        modulated.store (true);
        startRampFrom (target, rampLength);
        ParameterActivity::changed();
    }
    else if (endWhenRamped || ramp.isSmoothing() || ramp.getTargetValue() != target)
    {
        // Restarts from where the last ramp was heading.
        endWhenRamped = false;
        ramp.reset (rampLength);
        ramp.setTargetValue (target);
    }

    ramp.skip (numSamples);
    publish();
    return ramp.getCurrentValue();
}

void ParameterModulation::advance (int numSamples) noexcept
{
    // A modulation that has ended leaves no ramp behind, so there is nothing to do.
    if (! isModulated())
        return;

    const AudioSpinLock::ScopedTryLockType held (lock);
    if (! held.isLocked() || ! isModulated())
        return;

    ramp.skip (numSamples);
    if (endWhenRamped && ! ramp.isSmoothing())
    {
        modulated.store (false);
        ramp.setCurrentAndTargetValue (0.0f);
        ParameterActivity::changed();
    }
    publish();
}

void ParameterModulation::clear (bool keepRamping, int rampLength) noexcept
{
    const AudioSpinLock::ScopedLockType held (lock);

    if (! isModulated())
        return;

    endWhenRamped = true;

    if (keepRamping)
    {
        startRampFrom (ramp.getCurrentValue(), rampLength);
        ramp.setTargetValue (0.0f);
    }
    else
    {
        modulated.store (false);
        ramp.setCurrentAndTargetValue (0.0f);
        ParameterActivity::changed();
    }
    publish();
}
