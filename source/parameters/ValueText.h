#pragma once

#include <JuceHeader.h>

#include <optional>

class MidiParam;

// What decides how a parameter's value reads as text.
struct ValueDisplay
{
    float value = 0.0f;             // in the parameter's units
    juce::String units;
    int beatQuantisation = 0;       // "QIndex"
    juce::NormalisableRange<float> fullRange { 0.0f, 1.0f };
    juce::String displayFormat;     // ":1" shows the value as a ratio
    juce::StringArray stateNames;   // a switch's off and on names (off at the range's start)

    // The parameter as it stands now.
    static ValueDisplay of (const MidiParam&);
};

// The value as text, the same on the slider's label and in the host: a switch's state name, note
// fractions ("1/4", "1/8 trip", "1/4 dot") for tempo-synced values, note names for pitch
// parameters, "k" and "s" for thousands, whole numbers from 10 on, one decimal from 1 on and two
// below (each to the nearest); the units, if any, follow after a space. Read back by
// parseParameterText, a text gives a value that is written as the same text.
juce::String formatParameterValue (const ValueDisplay&);

// The value in units of a text: a plain number, optionally followed by the parameter's units, or
// anything formatParameterValue writes ("1.5 kHz", "2 s", "1/8 trip", "Db4", "2.5:1", a switch's
// state name). Nothing for anything else, so a half-typed "-" or "1-2" changes nothing.
std::optional<float> parseParameterText (const juce::String& text, const ValueDisplay&);
