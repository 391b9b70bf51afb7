#pragma once

#include <JuceHeader.h>

#include "ui_kit/ColorShiftingComponent.h"
#include "ui_kit/ThemeColourId.h"

class InternalPlugin;

// The strip of favourite-preset slots that the favourites star shows between the top bar and the
// panel. For now the strip's frame; its slots join it with the preset library's quick slots.
// Message thread.
class PresetQuickLaunch : public ColorShiftingComponent
{
public:
    explicit PresetQuickLaunch (InternalPlugin* p) : processor (p) {}

    void paint (juce::Graphics& g) override
    {
        updateColours();
        const auto area = getLocalBounds().toFloat();
        g.setColour (findColour (panelBackgroundColourId));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (findColour (panelToneColourId));
        g.drawRoundedRectangle (area, 4.0f, 1.0f);
    }

    InternalPlugin* getProcessor() const noexcept { return processor; }

private:
    InternalPlugin* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetQuickLaunch)
};
