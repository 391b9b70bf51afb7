#include "ui_kit/StyleSheet.h"

namespace
{
// How each theme colour sits relative to the seed: a hue offset, a saturation factor and a level,
// which moves brightness away from the seed's (towards light on a dark seed, towards dark on a
// light one).
struct ColourRole
{
    float hueShift, saturationScale, level;
};

ColourRole roleFor (int id)
{
    switch (id)
    {
        case themeFirstColourId:        return { 0.0f, 1.0f, 0.0f };
        case panelBackgroundColourId:   return { 0.0f, 1.0f, 0.06f };
        case listOutlineColourId:       return { 0.0f, 0.8f, 0.3f };
        case 10003:                     return { 0.0f, 1.0f, 0.12f };  // control background
        case 10004:                     return { 0.02f, 1.2f, 0.25f }; // control fill
        case accentColourId:            return { 0.45f, 1.5f, 0.6f };
        case foregroundColourId:        return { 0.0f, 0.2f, 0.9f };
        case 10007:                     return { 0.0f, 0.2f, 0.6f };   // dimmed text
        case 10008:                     return { 0.05f, 1.3f, 0.4f };  // highlight
        case panelToneColourId:         return { 0.0f, 1.0f, 0.18f };
        case lightThemeTestColourId:    return { 0.0f, 1.0f, 0.0f };
        case backgroundVariantColourId: return { 0.0f, 1.0f, -0.05f };
        default: break;
    }
    // The rest form an even ladder of tones, alternating a little in hue.
    const auto step = (float) (id - themeFirstColourId);
    return { (id % 2 == 0 ? 0.03f : -0.03f), 1.0f, 0.05f + 0.03f * step };
}

juce::Path powerIcon()
{
    juce::Path p;
    p.addCentredArc (0.5f, 0.55f, 0.35f, 0.35f, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.6f, true);
    p.startNewSubPath (0.5f, 0.1f);
    p.lineTo (0.5f, 0.5f);
    return p;
}

juce::Path menuIcon()
{
    juce::Path p;
    for (auto y : { 0.25f, 0.5f, 0.75f })
        p.addRectangle (0.15f, y - 0.04f, 0.7f, 0.08f);
    return p;
}

juce::Path liveIcon()
{
    juce::Path p;
    p.addEllipse (0.3f, 0.3f, 0.4f, 0.4f);
    p.addCentredArc (0.5f, 0.5f, 0.42f, 0.42f, 0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);
    return p;
}

juce::Path plusIcon()
{
    juce::Path p;
    p.addRectangle (0.45f, 0.15f, 0.1f, 0.7f);
    p.addRectangle (0.15f, 0.45f, 0.7f, 0.1f);
    return p;
}
} // namespace

StyleSheet::StyleSheet()
{
    for (auto path : { powerIcon(), menuIcon(), liveIcon() })
    {
        auto* icon = icons.add (new juce::DrawablePath());
        icon->setPath (path);
    }
    auto add = std::make_unique<juce::DrawablePath>();
    add->setPath (plusIcon());
    addIcon = std::move (add);

    setColourScheme (defaultSeedColour(), 1.0f, 0.0f);
}

void StyleSheet::setColourScheme (juce::Colour seed, float saturation, float contrast)
{
    const auto hue = seed.getHue();
    const auto seedSaturation = seed.getSaturation();
    const auto brightness = seed.getBrightness();
    const auto direction = brightness < 0.5f ? 1.0f : -1.0f;
    const auto spread = 0.9f * (1.0f + 0.5f * juce::jlimit (-1.0f, 1.0f, contrast));

    for (int id = themeFirstColourId; id <= themeLastColourId; ++id)
    {
        const auto role = roleFor (id);
        const auto h = hue + role.hueShift;
        const auto s = juce::jlimit (0.0f, 1.0f, seedSaturation * saturation * role.saturationScale);
        const auto b = juce::jlimit (0.0f, 1.0f, brightness + direction * role.level * spread);
        setColour (id, juce::Colour (h - std::floor (h), s, b, seed.getFloatAlpha()));
    }

    setColour (juce::ResizableWindow::backgroundColourId, findColour (themeFirstColourId));
    setColour (juce::Label::textColourId, findColour (foregroundColourId));
    setColour (juce::TextButton::textColourOffId, findColour (foregroundColourId));
    setColour (juce::Slider::thumbColourId, findColour (accentColourId));

    rebuildIcons();
}

void StyleSheet::rebuildIcons()
{
    const auto fill = findColour (foregroundColourId);
    for (auto* icon : icons)
    {
        icon->setFill (fill);
        icon->setStrokeFill (fill);
    }
    if (auto* add = dynamic_cast<juce::DrawablePath*> (addIcon.get()))
        add->setFill (findColour (accentColourId));
}

bool isLightTheme()
{
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (lightThemeTestColourId).getBrightness() >= 0.5f;
}
