#pragma once

#include <JuceHeader.h>

// The product's names and version as the build sets them (plugin/ProductIdentity.cmake, handed to
// the code through JUCE's plug-in definitions). Nothing else writes them out. Functions rather
// than globals, so static initialisers elsewhere may use them.
namespace ProductIdentity
{
// "QM Plovix"
inline juce::String displayName() { return JucePlugin_Name; }
// "Quillmoor Software"
inline juce::String maker() { return JucePlugin_Manufacturer; }
// "8.2.8"
inline juce::String version() { return JucePlugin_VersionString; }

inline constexpr int versionMajor = (JucePlugin_VersionCode >> 16) & 0xff;
inline constexpr int versionMinor = (JucePlugin_VersionCode >> 8) & 0xff;
inline constexpr int versionPatch = JucePlugin_VersionCode & 0xff;

// The version as presets, states and the user data store it: "8.28".
inline juce::String storedVersion()
{
    return juce::String (versionMajor) + "." + juce::String (versionMinor) + juce::String (versionPatch);
}

inline float storedVersionNumber() { return storedVersion().getFloatValue(); }

// The version hint of every host parameter's identity: 828.
inline constexpr int parameterVersionHint = versionMajor * 100 + versionMinor * 10 + versionPatch;

// The display name without its leading "QM ": "Plovix".
inline juce::String shortName()
{
    const auto name = displayName();
    return name.startsWith ("QM ") ? name.substring (3) : name;
}
} // namespace ProductIdentity
