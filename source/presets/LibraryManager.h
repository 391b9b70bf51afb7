#pragma once

#include <JuceHeader.h>

#include "online/API_Adaptor.h"

// The process's content library: the catalogs of samples, tracks, presets and packs and the list
// of folders to scan, kept as files in libraryFolder. Built by MySharedData::getLibraryManager.
// This form only keeps the catalogs; scanning and the online pack list come with the browser.
class LibraryManager
{
public:
    LibraryManager();
    // Writes the catalog files back.
    ~LibraryManager();

    static inline const juce::StringArray catalogNames { "Samples", "Tracks", "Presets", "Packs" };

    // The catalog of the given name ("Samples", "Tracks", "Presets" or "Packs").
    juce::ValueTree getCatalog (const juce::String& name) const;

    // The folder list, saved as "Settings".
    juce::ValueTree settings { "Settings" };

private:
    juce::Array<juce::ValueTree> catalogs;
    API_Adaptor apiAdaptor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryManager)
};
