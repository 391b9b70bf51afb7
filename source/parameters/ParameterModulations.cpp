#include "parameters/ParameterModulations.h"

#include "parameters/MidiParam.h"
#include "parameters/RealtimeGrace.h"

#include <cmath>

void ParameterModulations::add (MidiParam& param)
{
    if (slotFor (param) != nullptr)
        return;

    auto slot = std::make_unique<Slot>();
    slot->param = &param;
    slots.push_back (std::move (slot));
}

ParameterModulations::Slot* ParameterModulations::searchFor (const MidiParam& param) const noexcept
{
    for (auto& slot : slots)
        if (slot->param == &param)
            return slot.get();

    return nullptr;
}

int ParameterModulations::getRampLength (const MidiParam& param) noexcept
{
    return (int) std::floor (param.getPlaybackContext().getSampleRate() * 0.05);
}

void ParameterModulations::modulate (const MidiParam& param, float amount, int numSamples) noexcept
{
    auto* slot = slotFor (param);
    if (slot == nullptr)
        return;

    auto& p = *slot->param;
    const auto offset = slot->modulation.step (amount, getRampLength (p), numSamples);

    // A store replaced meanwhile stays readable: the audio thread holds a read scope per block.
    auto* store = p.getValueObject();
    if (store == nullptr)
        return;

    const auto stored = store->getValue();
    const auto shape = store->getShapeVersion();

    // A settled modulation over a value that holds still asks for the same units block after
    // block: they are worked out again only when the value, its ranges or the offset move.
    const bool automated = p.isAutomated();
    if (store == slot->store && stored == slot->from && shape == slot->shape && offset == slot->offset
        && automated == slot->underAutomator)
        return;

    slot->store = store;
    slot->from = stored;
    slot->shape = shape;
    slot->offset = offset;
    slot->underAutomator = automated;

    // A running automator moves the store around its own base: its value is the one played. With
    // no offset (a depth of 0, an envelope at rest) the stored value itself is.
    if (automated || offset == 0.0f)
    {
        slot->units = stored;
        slot->shownPosition.store (p.getNormalisedValue(), std::memory_order_relaxed);
    }
    else
    {
        const RealtimeGrace::ReadScope scope;
        const auto& full = store->getFullRange();
        const auto position = juce::jlimit (0.0f, 1.0f, ParameterValueObject::toProportion (full, stored) + offset);
        slot->units = ParameterValueObject::storedForm (ParameterValueObject::snap (full, ParameterValueObject::fromProportion (full, position)));
        slot->shownPosition.store (position, std::memory_order_relaxed);
    }

    p.postChangeMessage();
}

void ParameterModulations::advance (int numSamples) noexcept
{
    // Most parameters are not modulated: nothing moves.
    for (auto& slot : slots)
        if (slot->modulation.isModulated())
            slot->modulation.advance (numSamples);
}

float ParameterModulations::getShownNormalisedValue (const MidiParam& param) const noexcept
{
    const auto* slot = slotFor (param);
    return slot != nullptr && slot->modulation.isModulated() ? slot->shownPosition.load (std::memory_order_relaxed)
                                                             : param.getNormalisedValue();
}

bool ParameterModulations::isModulated (const MidiParam& param) const noexcept
{
    const auto* slot = slotFor (param);
    return slot != nullptr && slot->modulation.isModulated();
}

float ParameterModulations::getDepth (const MidiParam& param) const noexcept
{
    const auto* slot = slotFor (param);
    return slot != nullptr ? slot->modulation.getDepth() : 0.0f;
}

void ParameterModulations::clear (const MidiParam& param, bool keepRamping) noexcept
{
    auto* slot = slotFor (param);
    if (slot == nullptr || param.getValueObject() == nullptr || ! slot->modulation.isModulated())
        return;

    slot->modulation.clear (keepRamping, getRampLength (param));
    slot->param->postChangeMessage();
}

void ParameterModulations::reset (const MidiParam& param) noexcept
{
    auto* slot = slotFor (param);
    if (slot == nullptr)
        return;

    clear (param, false);
    slot->modulation.setDepth (0.0f);
    slot->param->postChangeMessage();
}
