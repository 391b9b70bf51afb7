/*
 * Builds the base path for the user's folders and derives the display name.
 */
#include "frame/SharedGlobals.h"

juce::File getApplicationDataFolder()
{
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    if (juce::File::isAbsolutePath (configHome))
        return juce::File (configHome);
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File makeUserSupportFolder (const juce::File& applicationDataFolder)
{
    // Only the path is put together here; no folder is created.
    return applicationDataFolder.getChildFile ("Application Support").getChildFile ("Quillmoor Software");
}

juce::String getProductName()
{
    const juce::String name (JucePlugin_Name);
    // The match is case-sensitive: "QM Plovix" gives "Plovix", "qm Plovix" stays whole.
    return name.startsWith ("QM ") ? name.substring (3) : name;
}
