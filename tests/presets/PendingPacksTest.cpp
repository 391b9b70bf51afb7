#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/SharedProcessData.h"
#include "platform/ScopedFileLock.h"
#include "presets/PresetTestSupport.h"
#include "presets/ZipFixture.h"
#include "support/TestHelpers.h"
#include "support/TestServices.h"

namespace
{
struct Entry
{
    juce::String path;
    juce::String content;
};

// Writes a zip of the given entries, stored under exactly the names given.
void writeZip (const juce::File& zipFile, const std::vector<Entry>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& e : entries)
        builder.addEntry (new juce::MemoryInputStream (e.content.toRawUTF8(), e.content.getNumBytesAsUTF8(), true),
                          0, e.path, juce::Time::getCurrentTime());
    zipFile.getParentDirectory().createDirectory();
    zipFile.deleteFile();
    juce::FileOutputStream out (zipFile);
    ASSERT_TRUE (builder.writeToStream (out, nullptr));
}

juce::File outside() { return plovix::test::testHome().getChildFile ("outside"); }

bool noStagingLeft()
{
    return userSupportFolder.findChildFiles (juce::File::findDirectories, false, ".unpacking*").isEmpty();
}

juce::File failed (const juce::File& pack)
{
    return pack.getSiblingFile (pack.getFileName() + ".failed");
}
} // namespace

TEST (PendingPacks, GoodPackIsInstalledOverItsOwnEarlierFilesAndDeleted)
{
    const auto pack = userSupportFolder.getChildFile ("pack.zip");
    writeZip (pack, { { "Presets/Plovix/Pads/Bright.fx", "<Preset/>" }, { "Samples/kick.wav", "v1" } });
    ContentLibrary::unzipPendingPacks();
    writeZip (pack, { { "Samples/kick.wav", "v2" }, { "Samples/Empty/", "" } });
    ContentLibrary::unzipPendingPacks();

    EXPECT_EQ (userSupportFolder.getChildFile ("Presets/Plovix/Pads/Bright.fx").loadFileAsString(), "<Preset/>");
    EXPECT_EQ (userSupportFolder.getChildFile ("Samples/kick.wav").loadFileAsString(), "v2");
    EXPECT_TRUE (userSupportFolder.getChildFile ("Samples/Empty").isDirectory());
    EXPECT_FALSE (pack.exists());
    EXPECT_FALSE (failed (pack).exists());
    EXPECT_TRUE (noStagingLeft());
}

TEST (PendingPacks, OnlyLowerCaseZipsDirectlyInTheFolderAreTaken)
{
    const auto upper = userSupportFolder.getChildFile ("UPPER.ZIP");
    const auto nested = userSupportFolder.getChildFile ("Downloads/nested.zip");
    writeZip (upper, { { "Samples/upper.wav", "u" } });
    writeZip (nested, { { "Samples/nested.wav", "n" } });

    ContentLibrary::unzipPendingPacks();

    EXPECT_TRUE (upper.existsAsFile());
    EXPECT_TRUE (nested.existsAsFile());
    EXPECT_FALSE (userSupportFolder.getChildFile ("Samples/upper.wav").exists());
    EXPECT_FALSE (userSupportFolder.getChildFile ("Samples/nested.wav").exists());
}

TEST (PendingPacks, RefusedOrFailingPacksWriteNothingAndAreNeverTriedAgain)
{
    const auto absolute = outside().getChildFile ("absolute.txt").getFullPathName();
    const std::vector<std::pair<const char*, std::vector<Entry>>> cases = {
        { "parent.zip", { { "Samples/fine.wav", "f" }, { "../outside/escaped.txt", "x" } } },
        { "deeper.zip", { { "Samples/fine.wav", "f" }, { "Samples/../../outside/escaped.txt", "x" } } },
        { "backslash.zip", { { "Samples/fine.wav", "f" }, { "..\\outside\\escaped.txt", "x" } } },
        { "absolute.zip", { { "Samples/fine.wav", "f" }, { absolute, "x" } } },
        { "home.zip", { { "Samples/fine.wav", "f" }, { "~/outside/escaped.txt", "x" } } },
        { "settings.zip", { { "Samples/fine.wav", "f" }, { "Settings/user", "x" } } },
        { "userpresets.zip", { { "Samples/fine.wav", "f" }, { "Presets/Plovix/User/Mine.fx", "x" } } },
        // The third entry needs "a" as a folder, but the first made it a file.
        { "failing.zip", { { "Samples/a", "file" }, { "Samples/fine.wav", "f" }, { "Samples/a/b.txt", "x" } } },
    };

    for (const auto& [name, entries] : cases)
    {
        ASSERT_TRUE (outside().createDirectory());
        const auto pack = userSupportFolder.getChildFile (name);
        writeZip (pack, entries);

        ContentLibrary::unzipPendingPacks();

        EXPECT_FALSE (pack.exists()) << name;
        EXPECT_TRUE (failed (pack).existsAsFile()) << name;
        EXPECT_FALSE (userSupportFolder.getChildFile ("Samples/fine.wav").exists()) << name;
        EXPECT_FALSE (userSupportFolder.getChildFile ("Samples/a").exists()) << name;
        EXPECT_FALSE (userSupportFolder.getChildFile ("Settings/user").exists()) << name;
        EXPECT_EQ (outside().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << name;
        EXPECT_FALSE (plovix::test::testHome().getChildFile ("escaped.txt").exists()) << name;
        EXPECT_TRUE (noStagingLeft()) << name;

        // The next start leaves it where it is.
        const auto time = failed (pack).getLastModificationTime();
        ContentLibrary::unzipPendingPacks();
        EXPECT_TRUE (failed (pack).existsAsFile()) << name;
        EXPECT_EQ (failed (pack).getLastModificationTime(), time) << name;
        failed (pack).deleteFile();
    }
}

TEST (PendingPacks, APackWithForeignNamesThatBroughtTheHostDownIsNotTriedAtTheNextStart)
{
    // A start that crashed while installing left the pack aside; the next one does not touch it.
    const auto aside = userSupportFolder.getChildFile ("windows.zip.failed");
    ASSERT_TRUE (plovix::test::writeRawZip (aside, { { "Samples/Caf\x82 Keys/a.wav", "w" } }));
    ContentLibrary::unzipPendingPacks();
    EXPECT_TRUE (aside.existsAsFile());
    EXPECT_FALSE (userSupportFolder.getChildFile ("Samples").getChildFile (juce::String::fromUTF8 ("Caf\xc3\xa9 Keys")).exists());

    // The same pack pending installs under the names its code page gives.
    const auto pending = userSupportFolder.getChildFile ("windows.zip");
    ASSERT_TRUE (plovix::test::writeRawZip (pending, { { "Samples/Caf\x82 Keys/a.wav", "w" } }));
    ContentLibrary::unzipPendingPacks();
    EXPECT_EQ (userSupportFolder.getChildFile ("Samples").getChildFile (juce::String::fromUTF8 ("Caf\xc3\xa9 Keys/a.wav")).loadFileAsString(), "w");
    EXPECT_FALSE (pending.exists());
}

TEST (PendingPacks, LinksAreNeverFollowedOrCreated)
{
    ASSERT_TRUE (outside().createDirectory());
    const auto target = outside().getChildFile ("target.txt");
    target.replaceWithText ("outside");

    // A link entry in the pack.
    const auto linkOnDisk = plovix::test::testHome().getChildFile ("link.txt");
    ASSERT_TRUE (target.createSymbolicLink (linkOnDisk, true));
    juce::ZipFile::Builder builder;
    builder.addFile (linkOnDisk, 0, "Samples/link.txt");
    builder.addEntry (new juce::MemoryInputStream ("f", 1, true), 0, "Samples/fine.wav", juce::Time::getCurrentTime());
    const auto linkPack = userSupportFolder.getChildFile ("link.zip");
    userSupportFolder.createDirectory();
    {
        juce::FileOutputStream out (linkPack);
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }

    // A linked folder already inside an allowed folder, pointing outside.
    ASSERT_TRUE (userSupportFolder.getChildFile ("Samples").createDirectory());
    ASSERT_TRUE (outside().createSymbolicLink (userSupportFolder.getChildFile ("Samples/Linked"), true));
    const auto throughLinkPack = userSupportFolder.getChildFile ("through.zip");
    writeZip (throughLinkPack, { { "Samples/Linked/target.txt", "overwritten" } });

    ContentLibrary::unzipPendingPacks();

    EXPECT_TRUE (failed (linkPack).existsAsFile());
    EXPECT_TRUE (failed (throughLinkPack).existsAsFile());
    EXPECT_FALSE (userSupportFolder.getChildFile ("Samples/link.txt").exists());
    EXPECT_FALSE (userSupportFolder.getChildFile ("Samples/fine.wav").exists());
    EXPECT_EQ (target.loadFileAsString(), "outside");
    EXPECT_TRUE (noStagingLeft());
}

TEST (PendingPacks, NotAZipYetIsKeptForLater)
{
    const auto partial = userSupportFolder.getChildFile ("downloading.zip");
    userSupportFolder.createDirectory();
    partial.replaceWithText ("PK\x03\x04 still arriving");

    ContentLibrary::unzipPendingPacks();
    EXPECT_TRUE (partial.existsAsFile());
    EXPECT_FALSE (failed (partial).exists());
}

TEST (PendingPacks, TheSharedDataInstallsThemOffTheThreadThatBuildsIt)
{
    const auto pack = userSupportFolder.getChildFile ("startup.zip");
    writeZip (pack, { { "Samples/kick.wav", "RIFF" } });

    // While another install holds the content folders, building the shared data does not wait for it.
    std::shared_ptr<SharedProcessData> shared;
    {
        const ScopedFileLock otherInstall (settingsFolder.getChildFile ("contentInstall.lock"), 0);
        ASSERT_TRUE (otherInstall.isLocked());
        shared = plovix::test::sharedServices();
        EXPECT_FALSE (shared->library.waitForPendingPacks (0));
        EXPECT_FALSE (userSupportFolder.getChildFile ("Samples/kick.wav").exists());
    }
    ASSERT_TRUE (shared->library.waitForPendingPacks (60000));
    EXPECT_TRUE (userSupportFolder.getChildFile ("Samples/kick.wav").existsAsFile());
    EXPECT_FALSE (pack.exists());
}

// Pending packs that nest far deeper than any pack, name a home folder or reach the user's own
// folder by another spelling are refused before a folder is looked at, kept aside and never tried
// again; a file named like the user's folder never comes in its way, so the user's saves go on.
TEST (PendingPacks, DeepPacksAndPathsThatOnlyLookAllowedAreRefused)
{
    const auto deep = [] (int levels) { return "Samples/" + juce::String::repeatedString ("d/", levels) + "x.wav"; };
    const std::vector<std::pair<const char*, std::vector<plovix::test::RawZipEntry>>> cases = {
        { "deep500.zip", { { "Samples/fine.wav", "f" }, { deep (500).toStdString(), "RIFF" } } },
        { "deep1000.zip", { { "Samples/fine.wav", "f" }, { deep (1000).toStdString(), "RIFF" } } },
        { "doubled.zip", { { "Samples/fine.wav", "f" }, { "Presets/Plovix//User/Mine.fx", "evil" } } },
        { "dot.zip", { { "Samples/fine.wav", "f" }, { "Presets/Plovix/./User/Mine.fx", "evil" } } },
        { "userfile.zip", { { "Samples/fine.wav", "f" }, { "Presets/Plovix/User", "in the way" } } },
        { "userfolder.zip", { { "Samples/fine.wav", "f" }, { "Presets/Plovix/user/", "" } } },
        { "tilde.zip", { { "Samples/fine.wav", "f" }, { "Presets/Plovix/Keys/~" + std::string (200, 'a') + ".fx", "<Preset/>" } } },
    };

    for (const auto& [name, entries] : cases)
    {
        SCOPED_TRACE (name);
        const auto pack = userSupportFolder.getChildFile (name);
        ASSERT_TRUE (plovix::test::writeRawZip (pack, entries));

        ContentLibrary::unzipPendingPacks();

        EXPECT_FALSE (pack.exists());
        EXPECT_TRUE (failed (pack).existsAsFile());
        EXPECT_FALSE (userSupportFolder.getChildFile ("Samples").exists());
        EXPECT_FALSE (userPresetsFolder.exists());
        EXPECT_TRUE (noStagingLeft());
        failed (pack).deleteFile();
    }

    // Nothing stands where the user's presets go: a save makes the folder and writes the file.
    plovix::test::FrameTestProcessor p;
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Mine", nullptr);
    EXPECT_TRUE (p.getPresetSession().savePreset());
    EXPECT_TRUE (userPresetsFolder.getChildFile ("Plovix/User/Mine.fx").existsAsFile());
}

// As deep as the limit goes, a pack installs.
TEST (PendingPacks, APackAsDeepAsTheLimitInstalls)
{
    const auto path = "Samples/" + juce::String::repeatedString ("d/", 30) + "x.wav";
    const auto pack = userSupportFolder.getChildFile ("deep.zip");
    ASSERT_TRUE (plovix::test::writeRawZip (pack, { { path.toStdString(), "RIFF" } }));
    ContentLibrary::unzipPendingPacks();
    EXPECT_FALSE (pack.exists());
    EXPECT_EQ (userSupportFolder.getChildFile (path).loadFileAsString(), "RIFF");
}

// Closing while the install waits for another one, in this process or another, does not wait for
// it: the install stops, and the pack is pending again for the next start.
TEST (PendingPacksConcurrency, ClosingWhileAnotherInstallHoldsTheFoldersStopsAtOnce)
{
    const auto pack = userSupportFolder.getChildFile ("startup.zip");
    writeZip (pack, { { "Samples/kick.wav", "RIFF" } });

    {
        const ScopedFileLock otherInstall (settingsFolder.getChildFile ("contentInstall.lock"), 0);
        ASSERT_TRUE (otherInstall.isLocked());
        UserAccount account;
        ContentLibrary library { account };
        library.startInstallingPendingPacks();
        EXPECT_FALSE (library.waitForPendingPacks (0));
    }

    EXPECT_TRUE (pack.existsAsFile());
    EXPECT_FALSE (failed (pack).exists());
    EXPECT_FALSE (userSupportFolder.getChildFile ("Samples/kick.wav").exists());
    EXPECT_TRUE (noStagingLeft());
}
