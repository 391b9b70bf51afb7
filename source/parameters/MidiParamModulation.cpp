// A MidiParam's modulation: the envelope's offset on top of the stored value, worked out per block.

#include "parameters/MidiParam.h"

#include <cmath>

int MidiParam::getModulationRampLength() const noexcept
{
    return (int) std::floor (getPlaybackContext().getSampleRate() * 0.05);
}

float MidiParam::getShownNormalisedValue() const noexcept
{
    return isModulated() ? shownPosition.load (std::memory_order_relaxed) : getNormalisedValue();
}

void MidiParam::modulateBlock (float amount, int numSamples) noexcept
{
    const auto offset = modulation.step (amount, getModulationRampLength(), numSamples);

    // A store replaced meanwhile stays readable: the audio thread holds a read scope per block.
    auto* store = liveStore.load();
    if (store == nullptr)
        return;

    const auto stored = store->getValue();
    const auto shape = store->getShapeVersion();

    // A settled modulation over a value that holds still asks for the same units block after
    // block: they are worked out again only when the value, its ranges or the offset move.
    const bool automated = runningAutomator() != nullptr;
    if (store == modulatedStore && stored == modulatedFrom && shape == modulatedShape && offset == modulatedOffset
        && automated == modulatedUnderAutomator)
        return;

    modulatedStore = store;
    modulatedFrom = stored;
    modulatedShape = shape;
    modulatedOffset = offset;
    modulatedUnderAutomator = automated;

    // A running automator moves the store around its own base: its value is the one played. With
    // no offset (a depth of 0, an envelope at rest) the stored value itself is.
    if (automated || offset == 0.0f)
    {
        modulatedUnits = stored;
        shownPosition.store (getNormalisedValue(), std::memory_order_relaxed);
    }
    else
    {
        const RealtimeGrace::ReadScope scope;
        const auto& full = store->getFullRange();
        const auto position = juce::jlimit (0.0f, 1.0f, ParameterValueObject::toProportion (full, stored) + offset);
        modulatedUnits = ParameterValueObject::storedForm (ParameterValueObject::snap (full, ParameterValueObject::fromProportion (full, position)));
        shownPosition.store (position, std::memory_order_relaxed);
    }

    postChangeMessage();
}

void MidiParam::advanceModulation (int numSamples) noexcept
{
    // Most parameters are not modulated: nothing moves.
    if (modulation.isModulated())
        modulation.advance (numSamples);
}

void MidiParam::clearModulation (bool keepRamping) noexcept
{
    if (liveStore.load() == nullptr || ! isModulated())
        return;

    modulation.clear (keepRamping, getModulationRampLength());
    postChangeMessage();
}

void MidiParam::resetModulation() noexcept
{
    clearModulation (false);
    modulation.setDepth (0.0f);
    postChangeMessage();
}
