#pragma once

#include "presets/LibraryManager.h"

#include <optional>

// Held while a processor edits its presets tree or an entry of it. Once the presets tree is the
// library's catalog, the library's readers on other threads rely on the library's lock; the
// message thread takes it after the message-manager lock, as the library's own edits do.
class PresetTreeEdit
{
public:
    explicit PresetTreeEdit (LibraryManager* library)
    {
        if (library != nullptr)
            held.emplace (library->libraryLock);
    }

private:
    std::optional<juce::ScopedLock> held;

    JUCE_DECLARE_NON_COPYABLE (PresetTreeEdit)
};
