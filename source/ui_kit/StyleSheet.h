#pragma once

#include <JuceHeader.h>

// The program's theme colours, derived by StyleSheet::setColourScheme from a seed colour.
enum ThemeColourId
{
    themeFirstColourId = 10000,
    panelBackgroundColourId = 10001,
    listOutlineColourId = 10002,
    accentColourId = 10005,
    foregroundColourId = 10006,
    panelToneColourId = 10020,
    lightThemeTestColourId = 10021,
    backgroundVariantColourId = 10034,
    themeLastColourId = 10034
};

// The program's look-and-feel. One is made JUCE's default; nothing owns it, JUCE deletes it at
// shutdown.
class StyleSheet : public juce::LookAndFeel_V4,
                   public juce::DeletedAtShutdown
{
public:
    StyleSheet();

    using juce::LookAndFeel_V4::setColourScheme;

    // Replaces the whole theme palette from a seed colour, a saturation factor (1 keeps the seed's)
    // and a contrast (0 normal, up to 1 stronger, down to -1 flatter), and recolours the icons.
    // Message thread.
    void setColourScheme (juce::Colour seed, float saturation, float contrast);

    // Icons in a fixed order: 0 power, 1 menu, 2 live.
    juce::OwnedArray<juce::DrawablePath> icons;
    std::unique_ptr<juce::Drawable> addIcon;

    static juce::Colour defaultSeedColour() { return juce::Colour (0xff708090).withBrightness (0.1f); }

private:
    void rebuildIcons();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyleSheet)
};

// True when the default look-and-feel's theme is a light one.
bool isLightTheme();
