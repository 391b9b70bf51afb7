#pragma once

#include <JuceHeader.h>

#include "editor/ImageBox.h"
#include "editor/UserInfoBox.h"
#include "ui_kit/ColourShiftingComponent.h"

// The browser's details pane: the focused result's title, its tags as chips and its comments,
// with its author below; a welcome text while nothing is focused. A pack view (title, thumbnail,
// pack name and artist) is there too, but nothing selects it yet. Message thread.
class PropertiesBox : public ColourShiftingComponent
{
public:
    PropertiesBox (juce::ValueTree item, SharedProcessData& services, OnlineSession& online);

    enum class DisplayMode
    {
        preset,
        pack
    };

    // Shows the item and asks for its author's record (only ids above 0 reach the service). The
    // picture boxes are shown only in the pack view, the thumbnail from the item's "thumb_link".
    void setItem (juce::ValueTree newItem);

    struct Chip
    {
        juce::String text;
        juce::Rectangle<int> area; // where the text goes; the chip's fill is one pixel above it
    };
    // The tags split at blanks, a quoted group kept as one tag.
    static juce::StringArray tagTokens (const juce::String& tags);
    // Chips centred in one row when they fit in a box that wide, else wrapped from the left.
    static std::vector<Chip> layoutChips (const juce::StringArray& tokens, const juce::Font& font, int width);

    static const juce::String welcomeText;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::ValueTree item;
    UserInfoBox authorBox;
    DisplayMode displayMode = DisplayMode::preset;
    ImageBox thumbnailBox, packImageBox;

private:
    void drawPropertiesBackground (juce::Graphics&);
    void drawPresetDetails (juce::Graphics&);
    void drawPackDetails (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesBox)
};
