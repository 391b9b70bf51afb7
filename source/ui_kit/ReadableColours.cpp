/*
 * Turns colours into luminances and luminances into contrast ratios, then searches for a text or
 * ground colour that meets a minimum. Both searches measure their candidates through
 * contrastUnder, so translucent text and a later overlay count the same way in each. Nothing is
 * kept between calls.
 */
#include "ui_kit/ReadableColours.h"

#include <cmath>

namespace ReadableColours
{
float relativeLuminance (juce::Colour c)
{
    // Undoes the sRGB gamma for one channel. Alpha is ignored, so translucent colours have to be
    // flattened before they get here.
    const auto linear = [] (float v) { return v <= 0.03928f ? v / 12.92f : std::pow ((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * linear (c.getFloatRed()) + 0.7152f * linear (c.getFloatGreen()) + 0.0722f * linear (c.getFloatBlue());
}

float contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    // The 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 = 21.
    return (juce::jmax (la, lb) + 0.05f) / (juce::jmin (la, lb) + 0.05f);
}

float contrastUnder (juce::Colour text, juce::Colour ground, juce::Colour over)
{
    const auto solidGround = ground.withAlpha (1.0f);
    return contrastRatio (solidGround.overlaidWith (text).overlaidWith (over), solidGround.overlaidWith (over));
}

juce::Colour readableOn (juce::Colour ground, juce::Colour text, float minimum, juce::Colour over)
{
    ground = ground.withAlpha (1.0f);
    if (contrastUnder (text, ground, over) >= minimum)
        return text;

    // Towards the end of the scale with more room, in small steps so the hue stays recognisable.
    const auto solid = ground.overlaidWith (text);
    const auto seen = ground.overlaidWith (over);
    const bool lighter = contrastRatio (juce::Colours::white, seen) >= contrastRatio (juce::Colours::black, seen);
    const auto target = lighter ? juce::Colours::white : juce::Colours::black;
    for (int step = 1; step <= 20; ++step)
    {
        const auto candidate = solid.interpolatedWith (target, (float) step / 20.0f);
        if (contrastUnder (candidate, ground, over) >= minimum)
            return candidate;
    }
    // Even the full target can miss: on a ground of luminance 0.18 black gives 0.23 / 0.05 = 4.6,
    // under the default 4.7.
    return target;
}

juce::Colour groundUnder (juce::Colour text, juce::Colour ground, float minimum, juce::Colour over)
{
    if (contrastUnder (text, ground, over) >= minimum)
        return ground;

    const auto solidText = ground.withAlpha (1.0f).overlaidWith (text).overlaidWith (over);
    // Around 0.18 both ends contrast about equally: black gives 4.6, white 1.05 / 0.23 = 4.57.
    const auto target = relativeLuminance (solidText) > 0.18f ? juce::Colours::black : juce::Colours::white;
    for (int step = 1; step <= 20; ++step)
    {
        // The target carries the ground's own alpha, so a translucent fill stays equally
        // translucent.
        const auto candidate = ground.interpolatedWith (target.withAlpha (ground.getFloatAlpha()), (float) step / 20.0f);
        if (contrastUnder (text, candidate, over) >= minimum)
            return candidate;
    }
    return target.withAlpha (ground.getFloatAlpha());
}
} // namespace ReadableColours
