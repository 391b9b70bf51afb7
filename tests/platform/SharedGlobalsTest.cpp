/*
 * Checks where the shared folders lie, which file extensions are listed, and how a name is reduced
 * to an identifier. The folder globals are compared with paths built from XDG_CONFIG_HOME, which
 * has to point below the test home when the tests start. One test changes that variable and puts
 * it back at the end, since the whole process shares it.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "platform/SharedGlobals.h"
#include "support/TestHelpers.h"
#include "parameters/MakeIdentifier.h"

#include <cstdlib>

TEST (SharedGlobals, FoldersSitBelowTheConfigHomeAndAreNotCreated)
{
    const juce::File configHome (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    // Stops here if the environment points anywhere else, before paths in a real config folder are
    // looked at.
    ASSERT_TRUE (configHome.isAChildOf (plovix::test::testHome()));

    const auto support = configHome.getChildFile ("Application Support/Quillmoor Software");
    EXPECT_EQ (userSupportFolder, support);
    // Having the globals must not make a folder on disk.
    EXPECT_FALSE (support.exists());

    const std::pair<juce::File, const char*> folders[] = {
        { downloadsFolder, "Downloads" }, { settingsFolder, "Settings" }, { midiMapsFolder, "Midi Maps" },
        { updatesFolder, "Updates" },     { libraryFolder, "Library" },   { userPresetsFolder, "Presets" },
        { sampleBanksFolder, "SampleBanks" },
    };
    for (const auto& [folder, name] : folders)
        EXPECT_EQ (folder, support.getChildFile (name)) << name;
}

TEST (SharedGlobals, ApplicationDataFolderFollowsConfigHomeElseJuce)
{
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto elsewhere = plovix::test::testHome().getChildFile ("elsewhere");

    ::setenv ("XDG_CONFIG_HOME", elsewhere.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (getApplicationDataFolder(), elsewhere);

    // A relative path and an empty value both count as no setting.
    for (const char* unusable : { "relative/path", "" })
    {
        ::setenv ("XDG_CONFIG_HOME", unusable, 1);
        // Both sides are worked out while the unusable value is set, so they see the same
        // environment.
        EXPECT_EQ (getApplicationDataFolder(), juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
    }
    ::setenv ("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
}

TEST (SharedGlobals, SettingsFolderKeepsItsLevelsOnAnEmptyBase)
{
    // An empty File has no path of its own, yet both levels above "Settings" must still be there.
    const auto settings = makeUserSupportFolder (juce::File()).getChildFile ("Settings");
    EXPECT_TRUE (settings.getFullPathName().endsWith ("Application Support/Quillmoor Software/Settings"))
        << settings.getFullPathName();
}

TEST (SharedGlobals, ExtensionListsKeepOrderAndCase)
{
    EXPECT_EQ (audioFileExtensions, juce::StringArray ({ ".wav", ".aif", ".aiff", ".flac", ".mp3" }));
    EXPECT_EQ (imageFileExtensions, juce::StringArray ({ ".jpg", ".jpeg", ".png" }));
    // The false asks for a comparison that respects case, so callers that want ".WAV" to match
    // have to ignore case themselves.
    EXPECT_FALSE (audioFileExtensions.contains (".WAV", false));
}

TEST (SharedGlobals, MakeIdentifierKeepsOnlyIdentifierCharacters)
{
    // Letters, digits and underscores stay, so "a_b-9.z" becomes "a_b9z". Accented letters are
    // dropped, not replaced: the last input keeps only its "t". A name with nothing usable gives
    // an empty identifier.
    const std::pair<const char*, const char*> cases[] = {
        { "QM Plovix", "QMPlovix" }, { "Freq Mod (Hz)", "FreqModHz" }, { "a_b-9.z", "a_b9z" },
        { "", "" }, { " !?", "" }, { "\xc3\xa9t\xc3\xa9", "t" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (makeIdentifier (juce::String::fromUTF8 (in)), juce::String (out)) << in;
    EXPECT_EQ (getProductName(), "Plovix");
}
