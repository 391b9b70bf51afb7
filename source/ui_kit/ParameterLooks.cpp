/*
 * Picks a parameter's colour and icon from a small fixed table by its host id, falling back to a
 * default look.
 */
#include "ui_kit/ParameterLooks.h"

#include "ui_kit/IconId.h"
#include "ui_kit/StyleSheet.h"

#include <array>
#include <utility>

namespace
{
ParameterLook::Icon whiteIcon (int id)
{
    return { StyleSheet::createIconPath (id), juce::Colours::white, juce::Colours::white };
}
} // namespace

const ParameterLook& parameterLookFor (const juce::String& hostId)
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference. The ids are compared with case: "Live" gets the plain look.
    static const ParameterLook plain;
    static const std::array<std::pair<const char*, ParameterLook>, 3> looks { {
        { "intPlugEnabled", { juce::Colour (0xffffd700), whiteIcon (IconId::power) } },
        { "live", { juce::Colour (0xffadd8e6), whiteIcon (IconId::live) } },
        { "Mode", { juce::Colour (0xff008000), {} } },
    } };

    for (const auto& [id, look] : looks)
        if (hostId == id)
            return look;
    return plain;
}
