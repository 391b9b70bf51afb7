/*
 * Looks up the display for the component's screen bounds and falls back to those bounds.
 */
#include "ui_kit/MonitorArea.h"

juce::Rectangle<int> monitorAreaOf (const juce::Component& c)
{
    const auto bounds = c.getScreenBounds();
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds))
        return display->userArea;
    return bounds;
}
