#pragma once

#include <JuceHeader.h>

#include "platform/InputGate.h"

#include <cmath>
#include <cstdlib>

// What every tree the readers accept keeps to, checked by the targets after each accepted input.
namespace FuzzTreeChecks
{
inline bool hasNonFiniteNumber (const juce::var& value)
{
    if (value.isDouble())
        return ! std::isfinite ((double) value);
    if (const auto* array = value.getArray())
        for (const auto& element : *array)
            if (hasNonFiniteNumber (element))
                return true;
    return false;
}

inline bool hasNonFiniteNumber (const juce::ValueTree& tree)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (hasNonFiniteNumber (tree.getProperty (tree.getPropertyName (i))))
            return true;
    for (const auto& child : tree)
        if (hasNonFiniteNumber (child))
            return true;
    return false;
}

// Within the property count the gate allows, and no number that is not finite.
inline void mustKeepTheCounts (const juce::ValueTree& tree)
{
    if (! InputGate::withinPropertyCounts (tree) || hasNonFiniteNumber (tree))
        std::abort();
}

// And within the depth every stored tree keeps to.
inline void mustBeWithinTheGate (const juce::ValueTree& tree)
{
    if (InputGate::depthOf (tree) > InputGate::maxDepth)
        std::abort();
    mustKeepTheCounts (tree);
}
} // namespace FuzzTreeChecks
