/*
 * Holds parameters by position and owns them until they are released; lookups by index go through
 * the same array that grows on demand.
 */
#include "parameters/ObjectWithParamArray.h"

#include "parameters/MidiParam.h"

ObjectWithParamArray::~ObjectWithParamArray()
{
    for (int i = params.size(); --i >= 0;)
        params.remove (i, true);
}

int ObjectWithParamArray::getNumParams() const { return params.size(); }

juce::String ObjectWithParamArray::getArrayName() const { return "gah"; }

ParameterValueObject* ObjectWithParamArray::getValueObject (int index) const
{
    auto* p = getParam (index);
    return p != nullptr ? p->getValueObject() : nullptr;
}

MidiParam* ObjectWithParamArray::getOrCreateParam (int index)
{
    if (index < 0)
        return nullptr;

    // Fills the gap so indices stay contiguous: with 2 parameters, index 4 adds "Parameter2" to
    // "Parameter4".
    while (index >= params.size())
        params.add (new MidiParam ("Parameter" + juce::String (params.size()), juce::NormalisableRange<float> (0.0f, 1.0f)));

    return params.getUnchecked (index);
}

juce::String ObjectWithParamArray::getGroupName (int index) const
{
    juce::String heading;

    // Both ends count and the loop runs on, so with groups 0..9 then 4..5, index 5 takes the
    // second heading.
    for (const auto& g : groups)
        if (g.first <= index && index <= g.last)
            heading = g.heading;

    return heading;
}

MidiParam* ObjectWithParamArray::addParam (MidiParam* param)
{
    return params.add (param);
}

void ObjectWithParamArray::releaseParams()
{
    // False keeps the objects alive; the destructor then finds none to delete.
    params.clear (false);
}
