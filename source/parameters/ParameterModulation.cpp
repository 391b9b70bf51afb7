#include "parameters/ParameterModulation.h"

#include "parameters/ParameterActivity.h"

void ParameterModulation::setBase (float newBase) noexcept
{
    auto current = base.load();

    while (current != notModulated && current != newBase)
        if (base.compare_exchange_weak (current, newBase))
            break;
}

float ParameterModulation::position() const noexcept
{
    return juce::jlimit (0.0f, 1.0f, base.load() + ramp.getCurrentValue());
}

void ParameterModulation::startRampFrom (float current, int rampLength) noexcept
{
    // reset() sets the length of later ramps; the current offset is then put back.
    ramp.reset (rampLength);
    ramp.setCurrentAndTargetValue (current);
}

void ParameterModulation::publishSettled() noexcept
{
    const bool settled = isModulated() && ! endWhenRamped && ! ramp.isSmoothing();
    settledOffset.store (settled ? ramp.getCurrentValue() : std::numeric_limits<float>::quiet_NaN(), std::memory_order_release);
}

bool ParameterModulation::aimAt (float amount, const std::optional<float>& startBase, int rampLength) noexcept
{
    const auto target = targetFor (amount);

    if (! isModulated())
    {
        // Ended since the caller looked: it starts again with the next block's call.
        if (! startBase.has_value())
            return false;

        endWhenRamped = false;
        base.store (*startBase);
        run.fetch_add (1, std::memory_order_acq_rel);
        startRampFrom (target, rampLength);
        ParameterActivity::changed();
        return true;
    }

    // Settled on this target already: restarting the ramp would land where it is.
    if (! endWhenRamped && ! ramp.isSmoothing() && ramp.getTargetValue() == target)
        return false;

    endWhenRamped = false;
    ramp.reset (rampLength);
    ramp.setTargetValue (target);
    return true;
}

std::optional<float> ParameterModulation::set (float amount, const std::optional<float>& startBase, int rampLength) noexcept
{
    const AudioSpinLock::ScopedTryLockType held (lock);

    if (! held.isLocked())
        return {};

    aimAt (amount, startBase, rampLength);
    publishSettled();

    if (! isModulated())
        return {};

    return position();
}

void ParameterModulation::setAndAdvance (float amount, const std::optional<float>& startBase, int rampLength, int numSamples,
                                         BlockStep& step) noexcept
{
    step = {};

    if (isSettledAt (amount, step.position))
    {
        step.hasPosition = true;
        return;
    }

    const AudioSpinLock::ScopedTryLockType held (lock);

    if (! held.isLocked())
        return;

    step.aimMoved = aimAt (amount, startBase, rampLength);

    // Just aimed, so it does not end here (set clears the end).
    if (isModulated())
    {
        ramp.skip (numSamples);
        step.position = position();
        step.hasPosition = true;
    }
    publishSettled();
}

std::optional<float> ParameterModulation::advance (int numSamples) noexcept
{
    // A modulation that has ended leaves no ramp behind, so there is nothing to do.
    if (! isModulated())
        return {};

    const AudioSpinLock::ScopedTryLockType held (lock);

    if (! held.isLocked() || ! isModulated())
        return {};

    ramp.skip (numSamples);
    const auto result = position();

    if (endWhenRamped && ! ramp.isSmoothing())
    {
        base.store (notModulated);
        run.fetch_add (1, std::memory_order_acq_rel);
        ParameterActivity::changed();
    }
    publishSettled();

    return result;
}

std::optional<float> ParameterModulation::clear (bool keepRamping, int rampLength) noexcept
{
    const AudioSpinLock::ScopedLockType held (lock);

    if (! isModulated())
        return {};

    const auto unmodulated = base.load();
    endWhenRamped = true;
    run.fetch_add (1, std::memory_order_acq_rel);

    if (keepRamping)
    {
        startRampFrom (ramp.getCurrentValue(), rampLength);
        ramp.setTargetValue (0.0f);
    }
    else
    {
        base.store (notModulated);
        ramp.setCurrentAndTargetValue (0.0f);
        ParameterActivity::changed();
    }
    publishSettled();

    return unmodulated;
}
