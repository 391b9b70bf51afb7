/*
 * Checks how zip packs lying in the user support folder are unpacked. The tests write packs, run
 * the unpacking and look at the files left behind. A good pack ends up in the folder and is
 * deleted; a pack with one bad entry leaves none of its files there and is kept. Either way, the
 * temporary ".unpacking" folder must be gone afterwards.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/MySharedData.h"
#include "support/TestHelpers.h"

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
    // The builder takes ownership of each stream and reads it when the zip is written. Level 0
    // stores the bytes uncompressed.
    for (const auto& e : entries)
        builder.addEntry (new juce::MemoryInputStream (e.content.toRawUTF8(), e.content.getNumBytesAsUTF8(), true),
                          0, e.path, juce::Time::getCurrentTime());
    zipFile.getParentDirectory().createDirectory();
    // A juce::FileOutputStream appends to an existing file, so an old zip has to go first.
    zipFile.deleteFile();
    juce::FileOutputStream out (zipFile);
    // A failed assertion leaves only this helper; the calling test is marked as failed but carries
    // on.
    ASSERT_TRUE (builder.writeToStream (out, nullptr));
}

// A place that packs must not write to; several of the escaping entry names below aim at it.
juce::File outside() { return plovix::test::testHome().getChildFile ("outside"); }

bool noStagingLeft()
{
    // Looks directly in the support folder, not below it. Hidden folders are listed too, which
    // matters for a name starting with a dot.
    return userSupportFolder.findChildFiles (juce::File::findDirectories, false, ".unpacking*").isEmpty();
}
} // namespace

TEST (PendingPacks, GoodPackIsExtractedOverExistingFilesAndDeleted)
{
    const auto pack = userSupportFolder.getChildFile ("pack.zip");
    // Three kinds of entry: a file whose folders may not exist yet, a file that replaces an
    // existing one, and a folder of its own, marked by the trailing slash.
    writeZip (pack, { { "Presets/Plovix/Bright.fx", "<Preset/>" }, { "readme.txt", "new" }, { "Empty/", "" } });
    userSupportFolder.getChildFile ("readme.txt").replaceWithText ("old");

    MySharedData::unzipPendingPacks();

    EXPECT_EQ (userSupportFolder.getChildFile ("Presets/Plovix/Bright.fx").loadFileAsString(), "<Preset/>");
    EXPECT_EQ (userSupportFolder.getChildFile ("readme.txt").loadFileAsString(), "new");
    EXPECT_TRUE (userSupportFolder.getChildFile ("Empty").isDirectory());
    EXPECT_FALSE (pack.exists());
    EXPECT_TRUE (noStagingLeft());
}

TEST (PendingPacks, OnlyLowerCaseZipsDirectlyInTheFolderAreTaken)
{
    const auto upper = userSupportFolder.getChildFile ("UPPER.ZIP");
    const auto nested = userSupportFolder.getChildFile ("Downloads/nested.zip");
    // Both packs are well formed, so only the upper-case ending or the subfolder can be the reason
    // they are left alone.
    writeZip (upper, { { "upper.txt", "u" } });
    writeZip (nested, { { "nested.txt", "n" } });

    MySharedData::unzipPendingPacks();

    EXPECT_TRUE (upper.existsAsFile());
    EXPECT_TRUE (nested.existsAsFile());
    EXPECT_FALSE (userSupportFolder.getChildFile ("upper.txt").exists());
    EXPECT_FALSE (userSupportFolder.getChildFile ("nested.txt").exists());
}

TEST (PendingPacks, UnsafeOrFailingPacksWriteNothingAndAreKept)
{
    const auto absolute = outside().getChildFile ("absolute.txt").getFullPathName();
    // Each pack also carries a harmless fine.txt, which would stay behind if entries were written
    // straight into the folder until the bad one. "Presets/../../outside" goes down one level and
    // up two, so a check for a leading ".." would miss it. JUCE treats a path starting with "~" as
    // absolute on macOS and Linux.
    const std::vector<std::pair<const char*, std::vector<Entry>>> cases = {
        { "parent.zip", { { "fine.txt", "f" }, { "../outside/escaped.txt", "x" } } },
        { "deeper.zip", { { "fine.txt", "f" }, { "Presets/../../outside/escaped.txt", "x" } } },
        { "backslash.zip", { { "fine.txt", "f" }, { "..\\outside\\escaped.txt", "x" } } },
        { "absolute.zip", { { "fine.txt", "f" }, { absolute, "x" } } },
        { "home.zip", { { "fine.txt", "f" }, { "~/outside/escaped.txt", "x" } } },
        // The third entry needs "a" as a folder, but the first made it a file.
        { "failing.zip", { { "a", "file" }, { "fine.txt", "f" }, { "a/b.txt", "x" } } },
    };

    for (const auto& [name, entries] : cases)
    {
        // Made before the pack is tried, so an escaping entry would find its folder there and show
        // up in the count below.
        ASSERT_TRUE (outside().createDirectory());
        const auto pack = userSupportFolder.getChildFile (name);
        writeZip (pack, entries);

        MySharedData::unzipPendingPacks();

        EXPECT_TRUE (pack.existsAsFile()) << name;
        EXPECT_FALSE (userSupportFolder.getChildFile ("fine.txt").exists()) << name;
        EXPECT_FALSE (userSupportFolder.getChildFile ("a").exists()) << name;
        EXPECT_EQ (outside().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << name;
        EXPECT_FALSE (plovix::test::testHome().getChildFile ("escaped.txt").exists()) << name;
        EXPECT_TRUE (noStagingLeft()) << name;
        // The pack was kept, so without this it would be tried again in each later round.
        pack.deleteFile();
    }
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
    // addFile stores a symbolic link as a link, which the plain streams of writeZip cannot do.
    builder.addFile (linkOnDisk, 0, "link.txt");
    builder.addEntry (new juce::MemoryInputStream ("f", 1, true), 0, "fine.txt", juce::Time::getCurrentTime());
    const auto linkPack = userSupportFolder.getChildFile ("link.zip");
    // The output stream below does not create missing folders.
    userSupportFolder.createDirectory();
    {
        // The inner scope closes the stream, so the zip is complete on disk before it is unpacked.
        juce::FileOutputStream out (linkPack);
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }

    // A linked folder already inside the user support folder, pointing outside.
    ASSERT_TRUE (outside().createSymbolicLink (userSupportFolder.getChildFile ("Linked"), true));
    const auto throughLinkPack = userSupportFolder.getChildFile ("through.zip");
    // This name has no ".." and looks harmless as text; it leads outside only because "Linked" is
    // a link on disk.
    writeZip (throughLinkPack, { { "Linked/target.txt", "overwritten" } });

    MySharedData::unzipPendingPacks();

    EXPECT_TRUE (linkPack.existsAsFile());
    EXPECT_TRUE (throughLinkPack.existsAsFile());
    EXPECT_FALSE (userSupportFolder.getChildFile ("link.txt").exists());
    EXPECT_FALSE (userSupportFolder.getChildFile ("fine.txt").exists());
    // Had the link been followed, this would read "overwritten".
    EXPECT_EQ (target.loadFileAsString(), "outside");
    EXPECT_TRUE (noStagingLeft());
}

TEST (PendingPacks, NotAZipIsKeptForLater)
{
    const auto partial = userSupportFolder.getChildFile ("downloading.zip");
    userSupportFolder.createDirectory();
    // Starts with a zip entry's signature but has no directory at the end, like a download that is
    // only partly there.
    partial.replaceWithText ("PK\x03\x04 still arriving");

    MySharedData::unzipPendingPacks();
    EXPECT_TRUE (partial.existsAsFile());
}

TEST (PendingPacks, BuildingTheSharedDataUnpacks)
{
    const auto pack = userSupportFolder.getChildFile ("startup.zip");
    writeZip (pack, { { "SampleBanks/kick.wav", "RIFF" } });

    // Unpacking happens while the instance is built, so this works only if no earlier instance is
    // still held.
    auto shared = MySharedData::getInstance();
    EXPECT_TRUE (userSupportFolder.getChildFile ("SampleBanks/kick.wav").existsAsFile());
    EXPECT_FALSE (pack.exists());
}
