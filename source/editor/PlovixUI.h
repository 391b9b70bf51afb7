#pragma once

#include <JuceHeader.h>

#include "platform/ProductIdentity.h"
#include "ui_kit/StyleSheet.h"

class PlovixProcessor;

// The product panel. For now a themed face with the product's name; the section panels and graphs
// join it later. It only paints, so an editor can be opened and closed any number of times.
class PlovixUI : public juce::Component
{
public:
    explicit PlovixUI (PlovixProcessor* p) : processor (p)
    {
        setName (ProductIdentity::shortName());
        setSize (500, 320);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (themeColour (panelBackgroundColourId, juce::Colours::darkslategrey));
        g.setColour (themeColour (foregroundColourId, juce::Colours::white));
        g.setFont (22.0f);
        g.drawText (ProductIdentity::displayName(), getLocalBounds().reduced (12), juce::Justification::centredTop);
    }

    PlovixProcessor* getProcessor() const noexcept { return processor; }

private:
    juce::Colour themeColour (int id, juce::Colour fallback) const
    {
        return isColourSpecified (id) || getLookAndFeel().isColourSpecified (id) ? findColour (id) : fallback;
    }

    PlovixProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlovixUI)
};
