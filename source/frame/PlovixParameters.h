#pragma once

#include <JuceHeader.h>

#include <array>
#include <cstdint>

class MidiParam;

// The product's twenty host parameters, in host order: each row is the whole definition of one
// parameter. The host identities, order, names and ranges are what saved sessions and automation
// lanes know, so they never change.
struct HostParameterSpec
{
    enum Flags : std::uint32_t
    {
        none = 0,
        melScale = 1,        // the full range converts on the mel scale (the cutoff)
        beatSet = 2,         // a rate that may also be tied to the tempo, in measures
        integerRounding = 4, // whole values only
        toggle = 8,          // learnt MIDI flips it between 0 and 1
        offStateTinted = 16  // its button tints its face while off
    };

    const char* hostId;      // the host's identity of the parameter
    const char* stateId;     // its node in saved states
    const char* name;        // what the host and the panels show
    const char* units;
    float start, end;        // the full range; the current range starts as the same
    float skew;              // the full range's exponent, 1 for none
    float centre;            // or the value the control's middle sits at (NaN: none)
    float defaultProportion; // a straight share of the full range, as the store keeps defaults
    float initialValue;      // in units
    std::uint32_t flags;
    juce::uint32 colour;     // of its controls; 0: the look's own
};

namespace PlovixParameters
{
constexpr int count = 20;
extern const std::array<HostParameterSpec, count> specs;

// A new parameter made from its row, with its value store set up; the caller registers it.
MidiParam* create (const HostParameterSpec& spec);
} // namespace PlovixParameters
