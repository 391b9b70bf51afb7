#pragma once

#include <JuceHeader.h>

// The timer body of the small status views (metronome display, CPU meter, MIDI monitor): they
// redraw themselves whole on every tick.
inline void repaintTimerCallback (juce::Component& component)
{
    component.repaint (component.getLocalBounds());
}
