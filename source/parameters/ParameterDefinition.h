#pragma once

#include <JuceHeader.h>

#include <cmath>
#include <limits>

// What a table of parameters says of one: its names, range, units and starting point. A MidiParam
// made from it sets up its value store from these and nothing else.
struct ParameterDefinition
{
    juce::String hostId;  // the host's identity of the parameter
    juce::String stateId; // its node in saved states; the host id when empty
    juce::String name;    // what the host and the controls show; the host id when empty
    juce::String units;
    float start = 0.0f, end = 1.0f; // the full range; the current range starts as the same
    float skew = 1.0f;              // the full range's exponent, 1 for none
    float centre = std::numeric_limits<float>::quiet_NaN(); // or the value the middle sits at
    float defaultProportion = 0.0f; // a straight share of the full range, as the store keeps it
    float initialValue = 0.0f;      // in units
    bool integerRounding = false;   // whole values only
    // A full range with conversions of its own (the mel scale), from start to end; the initial
    // value is stored as it is, since its two conversions are not exact inverses.
    const juce::NormalisableRange<float>* convertingRange = nullptr;
    // A rate that may also be tied to the tempo: the range of its beat set, in measures.
    const juce::NormalisableRange<float>* beatRange = nullptr;
};
