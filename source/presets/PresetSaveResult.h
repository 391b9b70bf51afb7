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
        notWritten,
        // Another instance or another process is saving a preset right now; nothing was written,
        // and the save may be tried again.
        savingElsewhere
    };

    Status status = Status::nothingToSave;
    // The file written, when the preset was saved.
    juce::File file;

    bool wasSaved() const noexcept { return status == Status::saved; }
    explicit operator bool() const noexcept { return wasSaved(); }

    // What to tell the user of a failure; empty where there is nothing to tell.
    juce::String message() const
    {
        switch (status)
        {
            case Status::invalidName: return "Invalid Preset Name";
            case Status::notWritten:  return "Preset Not Saved";
            case Status::savingElsewhere: return "Preset Is Being Saved Elsewhere, Try Again";
            case Status::saved:
            case Status::nothingToSave: break;
        }
        return {};
    }
};
