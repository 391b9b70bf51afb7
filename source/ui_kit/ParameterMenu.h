#pragma once

#include <JuceHeader.h>

class MidiParam;
class ObjectWithParamArray;

// The parameter-linking menu of the controls: one item per parameter of the array (id 30000 +
// index), ticked where the parameter shares current's value store (current may be null). A
// processor's grouped parameters sit under their headings, each group tinted its own hue.
juce::PopupMenu fillParameterMenu (ObjectWithParamArray& array, MidiParam* current);
