#pragma once

#include <JuceHeader.h>

// True while any pointer (mouse or touch) drags with the component under it: a control counts as
// held down then even when its own press flag has not been set by this component.
inline bool isDraggedOnByAnyPointer (const juce::Component& c)
{
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isDragging() && source.getComponentUnderMouse() == &c)
            return true;
    return false;
}
