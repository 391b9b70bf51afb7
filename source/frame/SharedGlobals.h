#pragma once

#include <JuceHeader.h>

#include "parameters/MakeIdentifier.h"

#include <cmath>

// Process-wide constants: file locations, the mel frequency range and the file-type filters.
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

// Hz -> 0..1 on the mel scale of 20 Hz..20 kHz. The range start is deliberately not subtracted
// (20 Hz maps to 0.008318), and the range arguments are ignored: stored values depend on it.
inline constexpr auto convertSpectrumNormalized_Mel = [] (float /*rangeStart*/, float /*rangeEnd*/, float hz)
{
    return 2595.0f * std::log10 (hz / 700.0f + 1.0f) / 3816.9136f;
};

// 0..1 -> Hz: inverse mel of mel(20) + x * (mel(20000) - mel(20)). Not the exact inverse of the
// conversion above; both are kept as they are so saved settings sound the same.
inline constexpr auto convertSpectrumFullRange_Mel = [] (float /*rangeStart*/, float /*rangeEnd*/, float x)
{
    return (std::pow (10.0f, (x * 3785.165f + 31.748415f) / 2595.0f) - 1.0f) * 700.0f;
};

inline const juce::NormalisableRange<float> melSpectrumRange { 20.0f, 20000.0f,
                                                               convertSpectrumFullRange_Mel,
                                                               convertSpectrumNormalized_Mel };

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
