#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "platform/SharedGlobals.h"
#include "online/API_Adaptor.h"
#include "online/LocalContentFiles.h"
#include "online/OnlineSettings.h"
#include "online/WebConnection.h"

namespace
{
const juce::String base { "https://service.quillmoor.invalid/api/" };

struct ServiceAddress
{
    ServiceAddress()
    {
        auto settings = previous;
        settings.apiBaseAddress = base;
        OnlineSettings::set (settings);
    }
    ~ServiceAddress() { OnlineSettings::set (previous); }

    const OnlineSettings previous = OnlineSettings::get();
};

juce::File fileFor (const juce::String& url)
{
    return API_Adaptor::getLocalFileForUrl (juce::URL (url));
}
} // namespace

TEST (LocalContentFiles, NormalisePathCollapsesDoubledBackslashesAndKeepsPosixPaths)
{
    const std::pair<const char*, const char*> cases[] = {
        { R"(a\\b\\c)", R"(a\b\c)" },
        { R"(a\\\b)", R"(a\\b)" },
       #if JUCE_WINDOWS
        { "/x/y", "C:/x/y" },
        { "//x", "C:/" "/x" },
       #else
        { "/x/y", "/x/y" },
        { "//x", "//x" },
       #endif
        { "plain/path", "plain/path" },
        { "", "" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (normalisePath (in), juce::String (out)) << in;
}

TEST (LocalContentFiles, ContentAddressesMapBelowTheirFolders)
{
    ServiceAddress service;
    const auto presets = base + "presets/download_preset/";

    const std::pair<juce::String, juce::File> cases[] = {
        { "https://media.rirav-eridiz.invalid/clips/abc_p.mp3", downloadsFolder.getChildFile ("API/media.rirav-eridiz.invalid/clips/abc_p.mp3") },
        { "https://cdn.invalid/rirav-eridiz/abc.wav", downloadsFolder.getChildFile ("API/cdn.invalid/rirav-eridiz/abc.wav") },
        { "https://cdn.invalid/Rirav-Eridiz/abc.wav", downloadsFolder.getChildFile ("cdn.invalid/Rirav-Eridiz/abc.wav") },
        { "https://cdn.invalid/packs/My%20Pack.zip?x=1", downloadsFolder.getChildFile ("cdn.invalid/packs/My Pack.zip") },
        { "https://cdn.invalid/images/a+b.png", downloadsFolder.getChildFile ("cdn.invalid/images/a b.png") },
        // Each host, port and all, has a folder of its own: the same path elsewhere is another file.
        { "https://CDN.invalid/images/a.png", downloadsFolder.getChildFile ("cdn.invalid/images/a.png") },
        { "http://127.0.0.1:5000/media/pad.wav", downloadsFolder.getChildFile ("127.0.0.1_5000/media/pad.wav") },
        { "https://evil.invalid/media/pad.wav", downloadsFolder.getChildFile ("evil.invalid/media/pad.wav") },
        { "https://x@cdn.invalid/images/a.png", juce::File() },
        { presets + "?preset_name=Deep%20Sweep&product_name=Plovix", userPresetsFolder.getChildFile ("Plovix/Deep Sweep.fx") },
        { presets + "?preset_name=Kit%201&product_name=SFZ", sampleBanksFolder.getChildFile ("Kit 1") },
        { presets + "?product_name=Plovix", juce::File() },
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ (fileFor (url), expected) << url;
}

TEST (LocalContentFiles, OutsideNamesLandInsideTheirFolderOrNowhere)
{
    ServiceAddress service;
    const auto presets = base + "presets/download_preset/";

    const char* downloads[] = {
        "https://cdn.invalid/a/%2E%2E/%2E%2E/x",
        "https://cdn.invalid/a/../../x",
        "https://cdn.invalid//x/y",
        "https://cdn.invalid/a%5C..%5C..%5Cx",
        "https://cdn.invalid/%2Fetc%2Fpasswd",
        "https://cdn.invalid/C:%5CWindows%5Cx.dll",
        "https://cdn.invalid/...%2F...%2Fx",
        "https://cdn.invalid/",
    };
    for (const auto* url : downloads)
    {
        const auto file = fileFor (url);
        EXPECT_TRUE (file == juce::File() || file.isAChildOf (downloadsFolder)) << url << " -> " << file.getFullPathName();
    }
    EXPECT_EQ (fileFor ("https://cdn.invalid/a/%2E%2E/%2E%2E/x"), juce::File());
    // An empty or "." segment is refused, not dropped: the link names no file of its own.
    EXPECT_EQ (fileFor ("https://cdn.invalid//x/y"), juce::File());
    EXPECT_EQ (fileFor ("https://cdn.invalid/x/./y"), juce::File());
    EXPECT_EQ (fileFor ("https://cdn.invalid/x/y/"), juce::File());
    EXPECT_EQ (fileFor ("https://cdn.invalid/"), juce::File());

    const char* presetNames[] = { "../../../.bashrc", "/etc/passwd", "..\\..\\evil", "a/../../b", "..", "C:\\evil" };
    for (const auto* name : presetNames)
    {
        for (const auto* product : { "Plovix", "SFZ", "../../x" })
        {
            const auto url = juce::URL (presets).withParameter ("preset_name", name).withParameter ("product_name", product);
            const auto file = API_Adaptor::getLocalFileForUrl (url);
            EXPECT_TRUE (file == juce::File() || file.isAChildOf (userPresetsFolder) || file.isAChildOf (sampleBanksFolder))
                << name << " / " << product << " -> " << file.getFullPathName();
        }
    }
}

TEST (LocalContentFiles, APreviewMapsToTheFullVersionOnDisk)
{
    const auto preview = "https://media.rirav-eridiz.invalid/clips/abc_p.mp3";
    const auto mapped = [&] { return API_Adaptor::getLocalFileForUrl (juce::URL (preview)); };
    const auto inFolder = downloadsFolder.getChildFile ("API/media.rirav-eridiz.invalid/clips");
    ASSERT_TRUE (inFolder.createDirectory());

    EXPECT_EQ (mapped(), inFolder.getChildFile ("abc_p.mp3"));

    inFolder.getChildFile ("abc.flac").create();
    EXPECT_EQ (mapped(), inFolder.getChildFile ("abc.flac"));
    inFolder.getChildFile ("abc.aiff").create();
    EXPECT_EQ (mapped(), inFolder.getChildFile ("abc.aiff"));
    inFolder.getChildFile ("abc.wav").createDirectory(); // a folder is no full version
    EXPECT_EQ (mapped(), inFolder.getChildFile ("abc.aiff"));

    // "_p.mp3" alone has an empty base name: the full versions are named by their extension.
    inFolder.getChildFile (".wav").create();
    EXPECT_EQ (API_Adaptor::getLocalFileForUrl (juce::URL ("https://media.rirav-eridiz.invalid/clips/_p.mp3")),
               inFolder.getChildFile (".wav"));
}

// Links whose escapes decode to bytes that are not UTF-8, and names led by "~", which juce::File
// reads as home folders (a relative path, when no such user exists, whose containment test never
// ended): each is refused whole, wherever it comes from (news and profile pictures, pack artwork,
// search rows' media, preset downloads).
TEST (LocalContentFiles, LinksThatDecodeToNoTextOrToHomeFoldersNameNoFile)
{
    ServiceAddress service;
    const auto presets = base + "presets/download_preset/";
    const auto longTilde = "~" + juce::String::repeatedString ("a", 5000);

    const juce::String refused[] = {
        "https://cdn.example.invalid/media/%AF.png",
        "https://cdn.example.invalid/media/%C3.png",
        "https://cdn.example.invalid/media/%C0%AF.png",
        "https://cdn.example.invalid/media/a%00b.png",
        "https://media.rirav-eridiz.invalid/clips/%FF%FE_p.mp3",
        "https://cdn.example.invalid/media/~/x.png",
        "https://cdn.example.invalid/media/~root/x.png",
        "https://cdn.example.invalid/media/%7Eroot/x.png",
        "https://cdn.example.invalid/~",
        "https://cdn.example.invalid/" + longTilde,
        "https://cdn.example.invalid/a/" + longTilde + "/b.png",
        "https://~/x.png",
        "https://~root/.bashrc",
        "https://~root:443/x.png",
        "https://../x.png",
        presets + "?preset_name=%AF&product_name=Plovix",
        presets + "?preset_name=Pad&product_name=%AF",
        presets + "?preset_name=~root&product_name=Plovix",
        presets + "?preset_name=Pad&product_name=~root",
        presets + "?preset_name=" + longTilde + "&product_name=Plovix",
        presets + "?preset_name=a%2Fb&product_name=Plovix",
        presets + "?preset_name=~root&product_name=SFZ",
    };
    for (const auto& url : refused)
    {
        // As the product's callers make links of reply text; one whose escapes do not decode
        // gives no URL at all, as juce::URL would decode its fields into broken text.
        EXPECT_EQ (API_Adaptor::getLocalFileForUrl (urlFromText (url)), juce::File()) << url.substring (0, 120);
        EXPECT_EQ (urlFromText (url).isEmpty(), ! hasDecodableEscapes (url));
        // juce::URL leaves the path's escapes alone: the mapping decodes and checks them itself.
        if (! url.containsChar ('?'))
            EXPECT_EQ (fileFor (url), juce::File()) << url.substring (0, 120);
    }
    EXPECT_FALSE (hasDecodableEscapes ("https://cdn.example.invalid/x.png?name=%AF"));
    EXPECT_FALSE (hasDecodableEscapes ("https://cdn.example.invalid/x.png#%C3"));
    EXPECT_TRUE (urlFromText ("https://cdn.example.invalid/x.png?name=%C3%A9").getParameterValues()[0] == juce::String::fromUTF8 ("\xc3\xa9"));

    // Escaped UTF-8 and a "~" inside a name are names like any other.
    EXPECT_EQ (fileFor ("https://cdn.example.invalid/media/%C3%A9t%C3%A9.png"),
               downloadsFolder.getChildFile ("cdn.example.invalid/media").getChildFile (juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9.png")));
    EXPECT_EQ (fileFor ("https://cdn.example.invalid/media/a~b.png"), downloadsFolder.getChildFile ("cdn.example.invalid/media/a~b.png"));
}
