#pragma once

#include <JuceHeader.h>

// What a parameter's controls draw besides its value: a colour of their own and, on a two-state
// control, an icon in place of the name.
struct ParameterLook
{
    struct Icon
    {
        juce::Path path;
        juce::Colour fill, strokeFill;
    };

    // Opaque white stands for none: the controls keep the look-and-feel's colours.
    juce::Colour colour { 0xffffffff };
    // Empty: the control shows the parameter's name.
    Icon icon;

    bool hasOwnColour() const noexcept { return colour != juce::Colour (0xffffffff); }
};

// The look of a parameter by its host ID; the plain look for one that has none of its own. The
// colours and icons of the product's parameters and of the built-in "Enabled" and "Live" live here,
// not with the values. Message thread.
const ParameterLook& parameterLookFor (const juce::String& hostId);
