#pragma once

#include <JuceHeader.h>

namespace plovix::test
{
// A chain of "L" trees, the root and levels - 1 below it: for the readers' nesting limits.
inline juce::ValueTree nestedTree (int levels)
{
    juce::ValueTree root ("L");
    auto node = root;
    for (int i = 1; i < levels; ++i)
    {
        juce::ValueTree child ("L");
        node.appendChild (child, nullptr);
        node = child;
    }
    return root;
}
} // namespace plovix::test
