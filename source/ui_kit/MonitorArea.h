#pragma once

#include <JuceHeader.h>

// The user area of the display a component lies on (the one it overlaps most), as
// Component::getParentMonitorArea gives it; where no display exists at all (a headless host, a
// render node, a run without X) the component's own bounds on the screen, so that building,
// laying out and drawing an editor there goes on. Message thread.
juce::Rectangle<int> monitorAreaOf (const juce::Component& c);
