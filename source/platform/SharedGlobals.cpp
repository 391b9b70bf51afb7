/*
 * Works out the folders from which the header's constants are built at load time, so nothing here
 * may lean on another file's globals.
 */
#include "platform/SharedGlobals.h"

#include "platform/ProductIdentity.h"

juce::File getApplicationDataFolder()
{
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // Unset reads as empty, which is not absolute.
    if (juce::File::isAbsolutePath (configHome))
        return juce::File (configHome);
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File makeUserSupportFolder (const juce::File& applicationDataFolder)
{
    return applicationDataFolder.getChildFile ("Application Support").getChildFile (ProductIdentity::maker());
}

juce::String getProductName()
{
    return ProductIdentity::shortName();
}
