#pragma once

#include <JuceHeader.h>

class MidiParam;
class ParameterValueObject;

// The ordered parameters of a processor or panel; the index is the host parameter index.
class ObjectWithParamArray
{
public:
    struct ParamGroup
    {
        int first = 0;
        int last = 0;
        juce::String heading;
    };

    ObjectWithParamArray() = default;
    // Deletes the parameters still in the array, the last first.
    virtual ~ObjectWithParamArray();

    virtual int getNumParams() const;
    // Null outside 0 .. count - 1. Inline: the audio thread asks for parameters every block.
    MidiParam* getParam (int index) const noexcept { return juce::isPositiveAndBelow (index, params.size()) ? params.getUnchecked (index) : nullptr; }
    virtual juce::String getArrayName() const;
    virtual ParameterValueObject* getValueObject (int index) const;

    // Appends parameters named "Parameter<n>" (range 0..1) until index exists; null for index < 0.
    MidiParam* getOrCreateParam (int index);
    // The heading of the last group holding index; empty when none does.
    juce::String getGroupName (int index) const;

    // Appends a parameter the array owns until released.
    MidiParam* addParam (MidiParam* param);
    // Empties the array without deleting: for parameters whose ownership went to the host layer.
    void releaseParams();

    juce::Array<ParamGroup> groups;

protected:
    juce::OwnedArray<MidiParam> params;

private:
    JUCE_DECLARE_NON_COPYABLE (ObjectWithParamArray)
};
