#pragma once

#include <JuceHeader.h>

// Text colours that stay readable on whatever ground the theme gives them. Contrast is the ratio
// of relative luminances used by accessibility guidelines (1 … 21); 4.5 is what normal text needs.
// Where something translucent is laid over text and ground later (the surface's glow darkens or
// pales the panel's edges), pass it as `over`: the contrast that counts is the one left after it.
namespace ReadableColours
{
inline constexpr float minimumTextContrast = 4.5f;
// What the helpers aim at unless told otherwise: the minimum with a little room for the 8-bit
// rounding of the drawn colours and the gradients most grounds have.
inline constexpr float targetTextContrast = 4.7f;

float relativeLuminance (juce::Colour);
float contrastRatio (juce::Colour a, juce::Colour b);

// The contrast of text over a ground, each with `over` laid on top.
float contrastUnder (juce::Colour text, juce::Colour ground, juce::Colour over = {});

// The text colour itself when it stands out enough from the ground (its alpha laid over the
// ground), else the nearest colour of the same hue, moved towards white or black, whichever
// reaches the contrast; opaque in that case.
juce::Colour readableOn (juce::Colour ground, juce::Colour text, float minimum = targetTextContrast, juce::Colour over = {});

// The other way round, where the text's colour is the theme's and the ground is a fill of the
// control's own: the ground itself when the text stands out enough on it, else the ground moved
// towards black (under light text) or white (under dark text) as far as the contrast needs.
juce::Colour groundUnder (juce::Colour text, juce::Colour ground, float minimum = targetTextContrast, juce::Colour over = {});
} // namespace ReadableColours
