#pragma once

#include <JuceHeader.h>

#include "ui_kit/ColourShiftingComponent.h"
#include "ui_kit/ThemeColourId.h"

#include <vector>

namespace plovix::test
{
// A panel of the kit: theme background, captions, and children that shift their colours from it.
class GalleryPanel : public ColourShiftingComponent
{
public:
    struct Caption
    {
        juce::String text;
        juce::Rectangle<int> area;
        juce::Justification justification = juce::Justification::centred;
    };

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (baseBackgroundColourId));
        g.setColour (findColour (foregroundColourId).withMultipliedAlpha (0.75f));
        g.setFont (13.0f);
        for (const auto& c : captions)
            g.drawFittedText (c.text, c.area, c.justification, 2);
    }

    std::vector<Caption> captions;
};
} // namespace plovix::test
