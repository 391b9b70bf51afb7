/*
 * Samples a load figure ten times a second and draws it as a bar that jumps up at once and sinks
 * slowly. Each tick runs step, which updates the raw and the smoothed load, and then asks for a
 * repaint; paint changes neither. A NaN load leaves the smoothed value where it was and blanks the
 * bar until a number comes back.
 */
#include "editor/CPU_Monitor.h"

#include "frame/InternalPlugin.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ReadableColours.h"
#include "ui_kit/RepaintTimer.h"
#include "ui_kit/ThemeColourId.h"

#include <cmath>

CPU_Monitor::CPU_Monitor (InternalPlugin* p)
    : loadSource ([p] { return p != nullptr ? p->getCpuLoad() : 0.0f; })
{
    setInterceptsMouseClicks (false, false);
    // Fills its bounds: nothing behind it is drawn again with each tick.
    setOpaque (true);
    startTimer (100);
}

CPU_Monitor::~CPU_Monitor() = default;

void CPU_Monitor::timerCallback()
{
    step();
    repaintTimerCallback (*this);
}

// Smoothed per tick rather than per paint, so that extra repaints (window moves, host redraws)
// do not speed up the fall.
void CPU_Monitor::step()
{
    lastLoad = loadSource();
    if (std::isnan (lastLoad))
        return;

    // A fall from 0.8 with a load of 0.2 gives 0.76 + 0.01 = 0.77 after one tick.
    const auto smoothed = lastLoad > shownLoad ? (double) lastLoad : 0.95 * (double) shownLoad + 0.05 * (double) lastLoad;
    shownLoad = (float) juce::jlimit (0.0, 1.0, smoothed);
}

juce::Colour CPU_Monitor::barColour (float shown, float load)
{
    const juce::Colour green (0xff008000);
    if (shown <= 0.5f)
        return green;
    // The raw load sets the tint: 0.75 is halfway to red, while a shown 0.6 still sinking over a
    // raw 0.3 is clamped to green.
    return green.interpolatedWith (juce::Colour (0xffff0000), juce::jlimit (0.0f, 1.0f, (load - 0.5f) * 2.0f));
}

void CPU_Monitor::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (findColour (backgroundVariantColourId));

    if (std::isnan (lastLoad))
        return;

    const auto bar = barColour (shownLoad, lastLoad);
    g.setColour (bar.withAlpha (shownLoad));
    g.fillRect (0.0f, 0.0f, w * shownLoad, h);

    auto brightness = 1.0f - shownLoad;
    if (isLightTheme())
        brightness = juce::jmin (1.0f, brightness * 0.3f);
    // The bar is translucent, so the text colour is checked against the blend the eye sees.
    const auto ground = findColour (backgroundVariantColourId).overlaidWith (bar.withAlpha (shownLoad));
    g.setColour (ReadableColours::readableOn (ground, bar.withAlpha (1.0f).withBrightness (brightness)));
    g.drawText (juce::String ((int) (shownLoad * 100.0f)) + "%", getLocalBounds(), juce::Justification::centred, true);

    g.setColour (findColour (panelToneColourId));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}
