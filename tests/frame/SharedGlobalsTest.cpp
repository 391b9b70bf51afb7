/*
 * Pins what the shared globals give: the mel frequency conversions, the support folders, the
 * extension lists and the identifier helper, mostly against stored figures. The folder tests lean
 * on the process environment: XDG_CONFIG_HOME must lie below the test home, and the test that
 * changes it puts the old value back for those that follow.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/SharedGlobals.h"
#include "support/TestHelpers.h"

#include <cstdlib>

TEST (SharedGlobals, MelConversionsKeepTheirStoredValues)
{
    // The two directions are not inverses. The figures fit mel = 2595 * log10 (1 + hz / 700),
    // where normalising divides by mel (20000) but going back starts from mel (20). So 20 Hz gives
    // 31.75 / 3816.9 = 0.008318, which returns as 31.75 + 0.008318 * 3785.2 = 63.2 mel, or 40.4
    // Hz.
    struct Case { float hz, normalised, backToHz; };
    const Case cases[] = {
        { 20.0f, 0.008318f, 40.4f },
        { 440.0f, 0.144001f, 467.8f },
        { 1000.0f, 0.261988f, 1036.0f },
        { 8000.0f, 0.744063f, 8060.0f },
        { 20000.0f, 1.0f, 20000.0f },
    };
    for (const auto& c : cases)
    {
        const auto x = convertSpectrumNormalized_Mel (20.0f, 20000.0f, c.hz);
        EXPECT_NEAR (x, c.normalised, 2.0e-6f) << c.hz;
        EXPECT_NEAR (convertSpectrumFullRange_Mel (20.0f, 20000.0f, x), c.backToHz, c.backToHz * 1.0e-3f) << c.hz;
    }
}

TEST (SharedGlobals, MelFullRangeFromProportion)
{
    struct Case { float x, hz; };
    const Case cases[] = { { 0.0f, 20.0f }, { 0.25f, 967.0f }, { 0.5f, 3160.0f }, { 0.75f, 8240.0f }, { 1.0f, 20000.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (convertSpectrumFullRange_Mel (0.0f, 1.0f, c.x), c.hz, c.hz * 2.0e-3f) << c.x;
    // The loop allows 0.04 Hz at this end; here it is held to 0.001 Hz.
    EXPECT_NEAR (convertSpectrumFullRange_Mel (0.0f, 1.0f, 0.0f), 20.0f, 1.0e-3f);
}

TEST (SharedGlobals, MelConversionsIgnoreTheRangeArgumentsAndRangeUsesThem)
{
    for (auto hz : { 20.0f, 1000.0f, 15000.0f })
    {
        EXPECT_EQ (convertSpectrumNormalized_Mel (0.0f, 1.0f, hz), convertSpectrumNormalized_Mel (-5.0f, 99.0f, hz));
        EXPECT_EQ (melSpectrumRange.convertTo0to1 (hz), convertSpectrumNormalized_Mel (20.0f, 20000.0f, hz));
    }
    for (auto x : { 0.0f, 0.3f, 1.0f })
    {
        EXPECT_EQ (convertSpectrumFullRange_Mel (0.0f, 1.0f, x), convertSpectrumFullRange_Mel (3.0f, 7.0f, x));
        EXPECT_EQ (melSpectrumRange.convertFrom0to1 (x), convertSpectrumFullRange_Mel (20.0f, 20000.0f, x));
    }
    EXPECT_EQ (melSpectrumRange.start, 20.0f);
    EXPECT_EQ (melSpectrumRange.end, 20000.0f);
}

TEST (SharedGlobals, FoldersSitBelowTheConfigHomeAndAreNotCreated)
{
    const juce::File configHome (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    // An unset variable gives an empty path, which is below nothing, so the test stops before it
    // looks at a user's real folders.
    ASSERT_TRUE (configHome.isAChildOf (plovix::test::testHome()));

    const auto support = configHome.getChildFile ("Application Support/Quillmoor Software");
    EXPECT_EQ (userSupportFolder, support);
    // Needs a home in which nothing has been written: the settings-file test, for one, creates
    // "Midi Maps" and with it this folder.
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
    // Restored at the end, which is reached even after a failure because the checks between are
    // EXPECTs and do not return.
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto elsewhere = plovix::test::testHome().getChildFile ("elsewhere");

    ::setenv ("XDG_CONFIG_HOME", elsewhere.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (getApplicationDataFolder(), elsewhere);

    for (const char* unusable : { "relative/path", "" })
    {
        ::setenv ("XDG_CONFIG_HOME", unusable, 1);
        EXPECT_EQ (getApplicationDataFolder(), juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
    }
    ::setenv ("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
}

TEST (SharedGlobals, SettingsFolderKeepsItsLevelsOnAnEmptyBase)
{
    const auto settings = makeUserSupportFolder (juce::File()).getChildFile ("Settings");
    EXPECT_TRUE (settings.getFullPathName().endsWith ("Application Support/Quillmoor Software/Settings"))
        << settings.getFullPathName();
}

TEST (SharedGlobals, ExtensionListsKeepOrderAndCase)
{
    EXPECT_EQ (audioFileExtensions, juce::StringArray ({ ".wav", ".aif", ".aiff", ".flac", ".mp3" }));
    EXPECT_EQ (imageFileExtensions, juce::StringArray ({ ".jpg", ".jpeg", ".png" }));
    // The second argument is ignoreCase, so callers have to lower the case of an extension
    // themselves before such a lookup.
    EXPECT_FALSE (audioFileExtensions.contains (".WAV", false));
}

TEST (SharedGlobals, MakeIdentifierKeepsOnlyIdentifierCharacters)
{
    const std::pair<const char*, const char*> cases[] = {
        { "QM Plovix", "QMPlovix" }, { "Freq Mod (Hz)", "FreqModHz" }, { "a_b-9.z", "a_b9z" },
        { "", "" }, { " !?", "" }, { "\xc3\xa9t\xc3\xa9", "t" },
    };
    // The accented input is UTF-8, which the plain String constructor does not take; the expected
    // texts are ASCII.
    for (const auto& [in, out] : cases)
        EXPECT_EQ (makeIdentifier (juce::String::fromUTF8 (in)), juce::String (out)) << in;
    EXPECT_EQ (getProductName(), "Plovix");
}
