/*
 * Checks which addresses the online settings accept for the service and for content, and how
 * defaults, a JSON overrides file and set() combine. The settings are one static value shared by
 * the whole process, so a test that calls set() first copies get() and puts that copy back as its
 * last step. The checks are EXPECTs, which do not leave the test on failure, so the restoring line
 * is still reached.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "platform/SharedGlobals.h"
#include "online/OnlineSettings.h"

TEST (OnlineSettings, OnlyHttpsOrLoopbackAddressesAreAccepted)
{
    const std::pair<const char*, bool> cases[] = {
        { "https://api.quillmoor.invalid/", true },
        { "HTTPS://api.quillmoor.invalid/v2/", true },
        { "http://127.0.0.1:8080/", true },
        { "http://127.1.2.3/", true },
        { "http://localhost:9/", true },
        { "http://[::1]:9/", true },
        { "http://api.quillmoor.invalid/", false },
        { "http://127.0.0.1.example.invalid/", false },
        { "http://127.0.0.1@example.invalid/", false },
        { "http://localhost.example.invalid/", false },
        { "ftp://127.0.0.1/", false },
        { "file:///etc/", false },
        { "https:///", false },
        { "presets/get_preset/", false },
        { "", false },
    };
    for (const auto& [address, accepted] : cases)
        EXPECT_EQ (OnlineSettings::isSecureOrLoopback (juce::URL (address)), accepted) << address;
}

TEST (OnlineSettings, DefaultsSendNothingAndTheOverridesFileIsRead)
{
    const OnlineSettings defaults;
    EXPECT_EQ (defaults.apiBaseAddress, "");
    EXPECT_EQ (defaults.webSiteAddress, "");
    EXPECT_EQ (defaults.mediaMarker, "rirav-eridiz");
    EXPECT_EQ (defaults.platformName, "Windows");
    EXPECT_EQ (defaults.updatePlatform, "winPlug");
    EXPECT_EQ (defaults.staffEmails.size(), 5);

    EXPECT_EQ (OnlineSettings::getOverridesFile(), settingsFolder.getChildFile ("online.json"));
    const auto file = juce::File::createTempFile (".json");
    // The list holds a number beside the address: reading keeps the text entry and drops the 3
    // without rejecting the rest of the file.
    file.replaceWithText (R"({"apiBaseAddress":"http://127.0.0.1:5000/","webSiteAddress":"http://site.invalid/",)"
                          R"("staffEmails":["boss@example.com",3],"contentHosts":["cdn.example.invalid"]})");
    const auto read = OnlineSettings::readOverrides (file);
    EXPECT_EQ (read.apiBaseAddress, "http://127.0.0.1:5000/");
    EXPECT_EQ (read.staffEmails, juce::StringArray ("boss@example.com"));
    EXPECT_EQ (read.contentHosts, juce::StringArray ("cdn.example.invalid"));

    // set() refuses what may not be sent to; the rest stays.
    const auto previous = OnlineSettings::get();
    OnlineSettings::set (read);
    EXPECT_EQ (OnlineSettings::get().apiBaseAddress, "http://127.0.0.1:5000/");
    // Each address is judged by itself: the plain http site is not taken over, while the loopback
    // service address from the same object is.
    EXPECT_EQ (OnlineSettings::get().webSiteAddress, "");
    OnlineSettings::set (previous);

    // Text that does not parse gives the defaults, not an empty staff list.
    file.replaceWithText ("not json");
    EXPECT_EQ (OnlineSettings::readOverrides (file).staffEmails, defaults.staffEmails);
    file.deleteFile();
}

TEST (OnlineSettings, ContentComesOnlyFromTheServiceAndTheContentHosts)
{
    const auto previous = OnlineSettings::get();
    auto settings = previous;
    // Only scheme, host and port of this address count for content: "/media/a.wav" is allowed
    // although it lies outside "/api/".
    settings.apiBaseAddress = "http://127.0.0.1:5000/api/";
    settings.contentHosts = { "cdn.example.invalid" };
    OnlineSettings::set (settings);

    const std::pair<const char*, bool> cases[] = {
        { "http://127.0.0.1:5000/media/a.wav", true },
        { "http://127.0.0.1:5001/media/a.wav", false }, // another port is another server
        { "https://cdn.example.invalid/a.wav", true },
        { "https://CDN.example.invalid:443/a.wav", true },
        { "http://cdn.example.invalid/a.wav", false }, // not https
        { "https://cdn.example.invalid.evil.invalid/a.wav", false },
        { "https://x@cdn.example.invalid/a.wav", false },
        { "https://other.invalid/a.wav", false },
        { "file:///tmp/a.wav", false },
        { "", false },
    };
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ (OnlineSettings::isContentAddress (juce::URL (address)), allowed) << address;

    // With no service address and no hosts nothing matches, so the CDN address allowed above is
    // now refused.
    settings.apiBaseAddress = {};
    settings.contentHosts = {};
    OnlineSettings::set (settings);
    EXPECT_FALSE (OnlineSettings::isContentAddress (juce::URL ("https://cdn.example.invalid/a.wav")));
    OnlineSettings::set (previous);
}
