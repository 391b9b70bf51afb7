#include "online/OnlineTestSupport.h"
#include "presets/LibraryTestSupport.h"

#include <functional>

using plovix::test::pumpMessagesUntil;

namespace
{
class LibraryRequestsTest : public plovix::test::OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        plovix::test::clearLibraryFolders();
    }

    // A library that has read its catalogs, scanned, and sent its pack-list request.
    std::unique_ptr<LibraryManager> makeLibrary()
    {
        auto library = std::make_unique<LibraryManager> (account());
        plovix::test::settleLibrary (*library);
        EXPECT_TRUE (waitForRequests ("presets/list_packs/", 1));
        server.clearRequests();
        return library;
    }

    // Waits for that many requests to the path in all. Requests go out in the order they were
    // made, so the arrival of a later one also shows that nothing else was asked before it.
    bool waitForRequests (const juce::String& path, int count)
    {
        return pumpMessagesUntil ([&] { return server.getNumRequests (path) >= count; }, 10000);
    }
};
} // namespace

TEST_F (LibraryRequestsTest, TheLibraryAsksForTheProductsPackListWhenBuilt)
{
    LibraryManager library { account() };
    ASSERT_TRUE (waitForRequests ("presets/list_packs/", 1));
    const auto request = server.getRequests ("presets/list_packs/").front();
    EXPECT_EQ (request.fieldNames(), juce::StringArray { "product" });
    EXPECT_EQ (request.field ("product"), "Plovix");
    plovix::test::settleLibrary (library);
}

TEST_F (LibraryRequestsTest, AnUnknownClipIsAskedForOnce)
{
    auto libraryOwner = makeLibrary();
    auto& library = *libraryOwner;
    library.samples.appendChild (juce::ValueTree ("Sample", { { "UID", 12 } }), nullptr);

    library.getClip (31);
    library.getClip (31);
    library.getClip (12);
    library.isClipOwned (31);
    library.getClip (32);

    ASSERT_TRUE (waitForRequests ("audioclip/get_audio_info/", 2));
    const auto requests = server.getRequests ("audioclip/get_audio_info/");
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].field ("id"), "31");
    EXPECT_EQ (requests[1].field ("id"), "32");
    EXPECT_EQ (requests[0].fieldNames(), juce::StringArray { "id" }); // not asking for ownership, signed out
}

TEST_F (LibraryRequestsTest, PackInformationPathsDependOnTheProduct)
{
    auto libraryOwner = makeLibrary();
    auto& library = *libraryOwner;
    library.addPack ("Corvantis", juce::ValueTree ("pack", { { "id", 9 }, { "name", "Known" } }));

    struct Case
    {
        const char* what;
        std::function<juce::ValueTree()> ask;
        const char* path;
        std::vector<std::pair<const char*, const char*>> fields; // in order
    };
    const Case cases[] {
        { "by name", [&] { return library.requestPackInfoByName ("Corvantis", "Dub Kit"); },
          "pack/get_pack_info/", { { "name", "Dub Kit" } } },
        { "by id", [&] { return library.requestPackInfoById ("Corvantis", 4); },
          "pack/get_pack_info/", { { "id", "4" } } },
        { "by name, other letter case", [&] { return library.requestPackInfoByName ("corvantis", "Dub Kit"); },
          "presets/get_pack/", { { "product_name", "corvantis" }, { "pack_name", "Dub Kit" } } },
        { "by name, other product", [&] { return library.requestPackInfoByName ("Plovix", "Core"); },
          "presets/get_pack/", { { "product_name", "Plovix" }, { "pack_name", "Core" } } },
        { "by id, other product", [&] { return library.requestPackInfoById ("Plovix", 4); },
          "presets/get_pack/", { { "pack_id", "4" } } },
    };

    for (const auto& c : cases)
    {
        server.clearRequests();
        // A pack the catalog holds is answered at once and asks for nothing.
        EXPECT_EQ (library.requestPackInfoByName ("Corvantis", "Known")["id"], juce::var (9));
        EXPECT_EQ (library.requestPackInfoById ("Corvantis", 9)["name"], juce::var ("Known"));

        EXPECT_FALSE (c.ask().isValid()) << c.what;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests() >= 1; }, 10000)) << c.what;

        const auto requests = server.getRequests();
        ASSERT_EQ (requests.size(), 1u) << c.what;
        EXPECT_EQ (requests[0].path, juce::String (c.path)) << c.what;
        juce::StringArray names;
        for (const auto& [name, value] : c.fields)
        {
            names.add (name);
            EXPECT_EQ (requests[0].field (name), juce::String (value)) << c.what;
        }
        EXPECT_EQ (requests[0].fieldNames(), names) << c.what;
    }
}

TEST_F (LibraryRequestsTest, FillAudioInfoTakesStoredPathsWithDoubledBackslashes)
{
    const auto audio = plovix::test::scanRoot().getChildFile ("odd\\name.wav");
    ASSERT_TRUE (plovix::test::writeWav (audio, 0.25));
    LibraryManager library { account() };
    plovix::test::settleLibrary (library);

    juce::ValueTree entry ("clip", { { "path", audio.getFullPathName().replace ("\\", "\\\\") } });
    library.fillAudioInfo (entry);
    EXPECT_EQ ((double) entry["length"], 0.25);
}
