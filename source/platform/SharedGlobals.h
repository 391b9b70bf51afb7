#pragma once

#include <JuceHeader.h>

#include <cmath>

// Process-wide constants: file locations and the file-type filters.
// They are built when the library loads and never change; any thread may read them.

// The user's application-data folder: $XDG_CONFIG_HOME when it names an absolute path, else
// JUCE's application-data folder (~/.config on Linux).
juce::File getApplicationDataFolder();

// "Application Support"/"Quillmoor Software" below the given application-data folder.
juce::File makeUserSupportFolder (const juce::File& applicationDataFolder);

inline const juce::File userSupportFolder = makeUserSupportFolder (getApplicationDataFolder());
inline const juce::File downloadsFolder = userSupportFolder.getChildFile ("Downloads");
inline const juce::File settingsFolder = userSupportFolder.getChildFile ("Settings");
inline const juce::File midiMapsFolder = userSupportFolder.getChildFile ("Midi Maps");
inline const juce::File updatesFolder = userSupportFolder.getChildFile ("Updates");
inline const juce::File libraryFolder = userSupportFolder.getChildFile ("Library");
inline const juce::File userPresetsFolder = userSupportFolder.getChildFile ("Presets");
inline const juce::File sampleBanksFolder = userSupportFolder.getChildFile ("SampleBanks");

inline const juce::StringArray audioFileExtensions { ".wav", ".aif", ".aiff", ".flac", ".mp3" };
inline const juce::StringArray imageFileExtensions { ".jpg", ".jpeg", ".png" };

// True when the file name after the last dot is one of the image extensions.
inline bool isImagePath (const juce::String& path)
{
    const auto dot = path.lastIndexOfChar ('.');
    const auto extension = dot > path.lastIndexOfChar ('\\') ? path.substring (dot) : juce::String();
    return imageFileExtensions.contains (extension, true);
}

// The plug-in's display name without its leading "QM ": "Plovix".
juce::String getProductName();
