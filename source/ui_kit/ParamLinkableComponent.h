#pragma once

#include <JuceHeader.h>

class ObjectWithParamArray;

// What the parameter-bound controls share: the parameter array a control may link its parameter
// within (none unless a panel sets it) and the control's link name.
class ParamLinkableComponent
{
public:
    ObjectWithParamArray* paramOwner = nullptr;
    juce::String linkName { "noname" };
};
