#pragma once

#include <JuceHeader.h>

// Writes the bytes to a new temporary file beside the target and renames it over the target, so
// the old content survives any failed write. ownerOnly makes the file readable by its owner only.
// Creates missing parent folders. Returns false (target untouched) on any failure.
bool replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes, bool ownerOnly);

inline bool replaceFileAtomically (const juce::File& target, const juce::MemoryBlock& data, bool ownerOnly)
{
    return replaceFileAtomically (target, data.getData(), data.getSize(), ownerOnly);
}

// Creates the file empty, with its parent folders, when nothing of that name exists; readable by
// its owner only. An existing file or folder of that name is left alone.
bool createOwnerOnlyFile (const juce::File& file);
