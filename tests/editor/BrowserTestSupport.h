#pragma once

#include <JuceHeader.h>

namespace plovix::test
{
// A mouse event on the component at the position, as JUCE hands it to mouse handlers.
inline juce::MouseEvent mouseEventOn (juce::Component& c, juce::Point<float> position,
                                      juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                      int clicks = 1, juce::Point<float> downAt = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             downAt, now, clicks, position != downAt);
}

// A row of the result table with the properties given as name/value pairs.
inline juce::ValueTree resultRow (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree row ("object");
    for (const auto& [name, value] : properties)
        row.setProperty (name, value, nullptr);
    return row;
}
} // namespace plovix::test
