#pragma once

#include <JuceHeader.h>

// What a preset save came to. A save that wrote nothing says why, in words a user can be shown;
// the caller decides whether and how to show them.
struct PresetSaveResult
{
    enum class Status
    {
        saved,
        // Nothing to write: no name, no state, or a load that did not end in time.
        nothingToSave,
        // The name cannot be a file name.
        invalidName,
        // The file could not be written; the old one is as it was.
        notWritten
    };

    Status status = Status::nothingToSave;

    bool wasSaved() const noexcept { return status == Status::saved; }
    explicit operator bool() const noexcept { return wasSaved(); }

    // What to tell the user of a failure; empty where there is nothing to tell.
    juce::String message() const
    {
        switch (status)
        {
            case Status::invalidName: return "Invalid Preset Name";
            case Status::notWritten:  return "Preset Not Saved";
            case Status::saved:
            case Status::nothingToSave: break;
        }
        return {};
    }
};
