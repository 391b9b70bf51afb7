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

    // The parameter as it stands now.
    static ValueDisplay of (const MidiParam&);
};

// The value as text, the same on the slider's label and in the host: note fractions ("1/4 ",
// "1/8 trip", "1/4 dot") for tempo-synced values, note names for pitch parameters, "k" and "s" for
// thousands, whole numbers above 10, one decimal above 1 and two below; the units follow after a
// space (a trailing space when there are none).
juce::String formatParameterValue (const ValueDisplay&);

// The value in units of a text: a plain number, optionally followed by the parameter's units, or
// anything formatParameterValue writes ("1.5 kHz", "2 s", "1/8 trip", "Db4", "2.5:1"). Nothing for
// anything else, so a half-typed "-" or "1-2" changes nothing.
std::optional<float> parseParameterText (const juce::String& text, const ValueDisplay&);
