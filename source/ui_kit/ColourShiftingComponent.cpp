/*
 * Gives a component its own shifted copy of its parent's palette. updateColours stores a hue shift
 * taken from the distance to the display's centre, then sends each listed colour through
 * shiftColour and sets the result on the component, where its children find it in turn. The source
 * is the parent's colour and not the component's own, so repeated updates do not add up.
 */
#include "ui_kit/ColourShiftingComponent.h"

#include "ui_kit/MonitorArea.h"
#include "ui_kit/ThemeColourId.h"

#include <cmath>

void ColourShiftingComponent::updateColours()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    const auto screen = getScreenPosition();
    const auto cx = (float) (screen.x + getWidth() / 2);
    const auto cy = (float) (screen.y + getHeight() / 2);
    const auto area = monitorAreaOf (*this);
    const auto ax = (float) (area.getX() + area.getWidth() / 2);
    const auto ay = (float) (area.getY() + area.getHeight() / 2);
    const auto distance = std::hypot (cx - ax, cy - ay);

    // On a 1920-wide area, 960 pixels from the centre with a base of 0.02 gives 0.075 + 0.02 =
    // 0.095.
    hueShift = (float) ((double) distance * 0.15 / (double) juce::jmax (1, area.getWidth()) + (double) baseHueShift);

    static constexpr int copiedIds[] = {
        foregroundColourId, panelBackgroundColourId, panelToneColourId, baseBackgroundColourId, listOutlineColourId,
        accentColourId, accentVariantColourId, paleAccentColourId,
        juce::ComboBox::outlineColourId, juce::ComboBox::textColourId,
        juce::ListBox::backgroundColourId, juce::ListBox::outlineColourId, juce::ListBox::textColourId
    };

    // Only the parent's own value or its look-and-feel's counts, never a grandparent's.
    for (auto id : copiedIds)
    {
        const auto source = parent->isColourSpecified (id) ? parent->findColour (id)
                                                           : parent->getLookAndFeel().findColour (id);
        setColour (id, shiftColour (source, 0.0f, 1.0f));
    }
}

juce::Colour ColourShiftingComponent::shiftColour (juce::Colour colour, float hueOffset, float scale) const
{
    return colour.withRotatedHue ((hueOffset + hueShift) * scale)
                 .withMultipliedSaturation (scale * saturationFactor)
                 .withMultipliedBrightness (brightnessFactor);
}

void ColourShiftingComponent::setShiftFactors (float newBaseHueShift, float newSaturationFactor)
{
    // The base hue shift takes effect with the next updateColours, the saturation factor already
    // in the next shiftColour.
    baseHueShift = newBaseHueShift;
    saturationFactor = newSaturationFactor;
}
