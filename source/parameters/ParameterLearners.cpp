#include "parameters/ParameterLearners.h"

#include "parameters/MidiParam.h"

ParameterLearners::Slot::Slot (MidiParam& p) : param (p)
{
    learner.setIdentifier (param.getIdentifier().toString());
}

void ParameterLearners::Slot::applyMidiValue (float value, double time)
{
    param.applyMidiValue (value, time, learner.hasEntryAtMax());
}

void ParameterLearners::Slot::learnerChanged() noexcept
{
    param.postChangeMessage();
}

ParameterLearners::~ParameterLearners()
{
    // No learnt message may still be on its way to a parameter once the set is gone.
    for (auto& slot : slots)
        slot->learner.stopPendingWork();
}

void ParameterLearners::add (MidiParam& param)
{
    if (slotFor (param) == nullptr)
        slots.push_back (std::make_unique<Slot> (param));
}

ParameterLearners::Slot* ParameterLearners::slotFor (const MidiParam& param) const noexcept
{
    // A registered parameter's host index is its slot as a rule: no search on the audio thread.
    const auto index = param.getParameterIndex();
    if (juce::isPositiveAndBelow (index, (int) slots.size()) && &slots[(size_t) index]->param == &param)
        return slots[(size_t) index].get();

    for (auto& slot : slots)
        if (&slot->param == &param)
            return slot.get();

    return nullptr;
}

MidiLearner* ParameterLearners::find (const MidiParam& param) const noexcept
{
    auto* slot = slotFor (param);
    return slot != nullptr ? &slot->learner : nullptr;
}

void ParameterLearners::processMidi (const MidiParam& param, const juce::MidiBuffer& midi)
{
    if (auto* slot = slotFor (param))
        slot->learner.processMidi (midi, {}, param.getValue());
}

void ParameterLearners::loadMappings (const MidiParam& param, juce::ValueTree settings)
{
    if (auto* slot = slotFor (param))
    {
        // The parameter may have been named after it joined the set: its map is under that name.
        slot->learner.setIdentifier (param.getIdentifier().toString());
        slot->learner.loadMappings (settings.getOrCreateChildWithName (param.getStateNodeType(), nullptr));
    }
}
