#pragma once

#include <JuceHeader.h>

// Files embedded at build time (typefaces, icon drawings), looked up by their original file name.
struct EmbeddedResource
{
    const void* data = nullptr;
    int size = 0;

    bool exists() const noexcept { return data != nullptr && size > 0; }
};

EmbeddedResource getEmbeddedResource (const juce::String& originalFileName);
