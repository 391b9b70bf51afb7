#pragma once

#include <JuceHeader.h>

// Base of most panels and controls. A subclass that calls updateColours first in its paint takes
// its own copy of the theme colours from its parent, turned in hue by how far it sits from the
// centre of its display and a little more saturated and darker, so nested panels drift apart in
// colour. Message thread.
class ColourShiftingComponent : public juce::Component
{
public:
    ColourShiftingComponent() = default;

    // Re-derives this component's colours from its parent's current ones. Without a parent it
    // changes nothing.
    void updateColours();

    // The colour turned by (hueOffset + hueShift) × scale, saturation × scale × saturationFactor
    // and brightness × brightnessFactor, each at most 1; alpha is kept.
    juce::Colour shiftColour (juce::Colour colour, float hueOffset, float scale) const;

    void setShiftFactors (float newBaseHueShift, float newSaturationFactor);

    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void childrenChanged() override {}

    float hueShift = 0.01f;          // of the last update
    float saturationFactor = 1.01f;
    float brightnessFactor = 0.95f;
    float baseHueShift = 0.02f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourShiftingComponent)
};
