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

void ParameterModulation::endIfRamped() noexcept
{
    if (endWhenRamped && ! ramp.isSmoothing())
    {
        base.store (notModulated);
        run.fetch_add (1, std::memory_order_acq_rel);
        ParameterActivity::changed();
    }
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
