#include "parameters/ParameterAutomators.h"

#include "parameters/MidiParam.h"
#include "parameters/ParameterAutomator.h"

ParameterAutomators::~ParameterAutomators()
{
    for (auto& slot : slots)
        if (slot->automator != nullptr)
            slot->param->attachAutomator (nullptr);
}

void ParameterAutomators::add (MidiParam& param)
{
    if (slotFor (param) != nullptr)
        return;

    auto slot = std::make_unique<Slot>();
    slot->param = &param;
    slots.push_back (std::move (slot));
}

ParameterAutomators::Slot* ParameterAutomators::slotFor (const MidiParam& param) const noexcept
{
    // A registered parameter's host index is its slot as a rule: no search on the audio thread.
    const auto index = param.getParameterIndex();
    if (juce::isPositiveAndBelow (index, (int) slots.size()) && slots[(size_t) index]->param == &param)
        return slots[(size_t) index].get();

    for (auto& slot : slots)
        if (slot->param == &param)
            return slot.get();

    return nullptr;
}

ParameterAutomator* ParameterAutomators::getOrCreate (const MidiParam& param)
{
    auto* slot = slotFor (param);
    jassert (slot != nullptr); // a parameter of another instance, or one never added

    if (slot == nullptr)
        return nullptr;

    const juce::ScopedLock l (creationLock);

    if (slot->automator == nullptr)
    {
        // Fully built before the audio thread or the parameter can find it.
        slot->automator = std::make_unique<ParameterAutomator> (slot->param);
        slot->live.store (slot->automator.get());
        slot->param->attachAutomator (slot->automator.get());
    }

    return slot->automator.get();
}

ParameterAutomator* ParameterAutomators::find (const MidiParam& param) const noexcept
{
    auto* slot = slotFor (param);
    return slot != nullptr ? slot->live.load() : nullptr;
}

void ParameterAutomators::process (const MidiParam& param, int numSamples, juce::AudioPlayHead* hostPlayHead) noexcept
{
    if (auto* a = find (param); a != nullptr && a->isEnabled())
        a->process (numSamples, hostPlayHead);
}
