/*
 * Checks what the library does with replies from the online service: pack lists and pack
 * information fill the packs catalog, purchases mark clips as owned, and finished downloads are
 * installed or refused as a whole. deliver() takes the place of the network by putting replies
 * into the adaptor's cache and announcing them, and finishDownloads() does so for archives and
 * then waits for the install thread. The archives come from rawZip(), whose directory can be made
 * to disagree with the data. Results are read from the catalogs, from the disk and from told,
 * which collects the notices meant for the user.
 */
#include "online/OnlineTestSupport.h"
#include "presets/LibraryTestSupport.h"
#include "presets/NoticeLog.h"
#include "platform/ScopedFileLock.h"
#include "support/TestServices.h"

using namespace plovix::test;

namespace
{
// One file of a test archive. The defaults describe an honest entry, and the last three fields
// change only what the central directory says about it.
struct ZipEntry
{
    juce::String name;
    juce::String data;
    // The upper 16 bits carry the Unix file mode: 0xA1ED0000 is octal mode 120755, a symbolic
    // link, whose data is then the path it points to.
    juce::uint32 externalAttributes = 0;
    // 64 bits wide so that -1 can mean "not set" while sizes from 2 GB up, such as 0x80000000,
    // still fit.
    juce::int64 declaredSize = -1; // -1: the data's own size
    int centralCopies = 1;         // directory records pointing at this one entry
};

// Writes a stored (uncompressed) zip byte by byte, so that the directory can say what a hostile
// archive says: links, sizes and entry counts of its own.
juce::MemoryBlock rawZip (const std::vector<ZipEntry>& entries)
{
    juce::MemoryOutputStream out;
    // Where each entry's local header begins. The directory records written later have to point
    // back to these positions.
    std::vector<juce::int64> offsets;
    for (const auto& e : entries)
    {
        offsets.push_back (out.getPosition());
        // The length in UTF-8 bytes and not in characters, as that is the form in which the stream
        // operator writes the string below, without a terminator.
        const auto size = (int) e.data.getNumBytesAsUTF8();
        // Signature of a local file header. writeInt() and writeShort() write little-endian, which
        // is the byte order of the zip format.
        out.writeInt (0x04034b50);
        out.writeShort (20);
        out.writeShort (0);
        out.writeShort (0); // stored
        out.writeInt (0);   // time and date
        // Left at 0 whatever the data is, so even the good archives can be read only by code that
        // does not compare checksums.
        out.writeInt (0);   // checksum
        // Packed and unpacked size are the same for stored data. The local header states the true
        // size even if declaredSize is set, so the false size appears in the directory alone.
        out.writeInt (size);
        out.writeInt (size);
        out.writeShort ((short) e.name.getNumBytesAsUTF8());
        out.writeShort (0);
        out << e.name << e.data;
    }

    const auto directoryStart = out.getPosition();
    // Counts directory records and not entries, as one entry may be listed many times.
    int records = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        const auto size = (int) e.data.getNumBytesAsUTF8();
        // The copies share one local header and its data, so 10001 records need the file's
        // contents only once.
        for (int copy = 0; copy < e.centralCopies; ++copy, ++records)
        {
            out.writeInt (0x02014b50);
            // The high byte names the system that made the archive. 3 stands for Unix and tells a
            // reader to take the upper half of the attributes as a file mode, without which a link
            // would look like a plain file.
            out.writeShort (e.externalAttributes != 0 ? 0x0314 : 0x0014);
            out.writeShort (20);
            out.writeShort (0);
            out.writeShort (0);
            out.writeInt (0);
            out.writeInt (0);
            out.writeInt (size);
            // Passing through uint32 keeps the bit pattern: 0x80000000 does not fit a positive
            // int, but its four bytes reach the file unchanged and read there as 2147483648.
            out.writeInt ((int) (juce::uint32) (e.declaredSize >= 0 ? e.declaredSize : size));
            out.writeShort ((short) e.name.getNumBytesAsUTF8());
            out.writeShort (0);
            out.writeShort (0);
            out.writeShort (0);
            out.writeShort (0);
            out.writeInt ((int) e.externalAttributes);
            out.writeInt ((int) offsets[i]);
            out << e.name;
        }
    }
    // Measured from the stream before the end record is written, since that record states both the
    // size and the start of the directory.
    const auto directorySize = out.getPosition() - directoryStart;

    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    // The format has 16 bits for the number of records. The largest count used here, 10001, fits.
    out.writeShort ((short) records);
    out.writeShort ((short) records);
    out.writeInt ((int) directorySize);
    out.writeInt ((int) directoryStart);
    out.writeShort (0);
    return out.getMemoryBlock();
}

juce::File writeArchive (const juce::String& name, const juce::MemoryBlock& data)
{
    const auto file = downloadsFolder.getChildFile (name);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns a file.
    EXPECT_TRUE (file.getParentDirectory().createDirectory());
    EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    return file;
}

// Adds to the online fixture the shared services, empty content folders and a log of notices, and
// offers the helpers that feed replies to a library.
class LibraryRepliesTest : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        // Its style sheet draws the messages.
        shared = plovix::test::sharedServices();
        // Several tests check that a folder does not exist or is empty, so nothing from an earlier
        // test may be left in these places.
        clearLibraryFolders();
        for (const auto& folder : { userPresetsFolder, updatesFolder, outside() })
            folder.deleteRecursively();
        closeMessages();
    }

    void TearDown() override
    {
        // The messages are drawn with the style sheet of the shared services, so they have to be
        // closed before shared is released.
        closeMessages();
        shared.reset();
        OnlineTest::TearDown();
    }

    // What the library tells the user; the editor shows it.
    NoticeLog told { LibraryManager::getNotices() };

    // The target of the absolute path, of one climbing path and of the link in the hostile
    // archives. A file found here means that an install left its own folders.
    static juce::File outside() { return testHome().getChildFile ("outside"); }

    std::unique_ptr<LibraryManager> makeLibrary()
    {
        auto library = std::make_unique<LibraryManager> (account());
        settleLibrary (*library);
        // A new library asks for the pack list by itself. Waiting for that request and then for an
        // idle adaptor keeps its reply from arriving in the middle of a test.
        EXPECT_TRUE (server.waitForRequests ("presets/list_packs/", 1));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! library->adaptor.isWorking(); }, 10000));
        return library;
    }

    // Caches the replies in order (the last is the newest) and lets the library handle them.
    static void deliver (LibraryManager& library, const std::vector<std::pair<juce::URL, juce::String>>& replies)
    {
        for (const auto& [url, text] : replies)
            library.adaptor.storeReply (url, text);
        // Sent once after all replies are stored, so the library finds them together and their
        // order in the cache decides which is handled first.
        library.adaptor.sendChangeMessage();
        EXPECT_TRUE (deliverPostedMessages());
    }

    // The downloads' replies are handled, and the archives installed on the library's own thread.
    static void finishDownloads (LibraryManager& library, const juce::Array<juce::File>& files)
    {
        std::vector<std::pair<juce::URL, juce::String>> replies;
        // A finished download looks like this in the cache: the file's own URL as the key and its
        // full path as the text.
        for (const auto& file : files)
            replies.emplace_back (juce::URL (file), file.getFullPathName());
        deliver (library, replies);
        // Comes after deliver(), which returns once the replies are handled and the installs are
        // handed to the other thread, not when they are done.
        EXPECT_TRUE (library.waitForPackInstalls (60000));
        // What the install tells the user comes through the message thread.
        EXPECT_TRUE (deliverPostedMessages());
    }

    // Counts whole, case-sensitive matches, so that a test can tell one notice from two where
    // contains() could not.
    static int count (const juce::StringArray& texts, const juce::String& text)
    {
        int n = 0;
        for (const auto& t : texts)
            n += t == text ? 1 : 0;
        return n;
    }

    std::shared_ptr<SharedProcessData> shared;
};
} // namespace

TEST_F (LibraryRepliesTest, PackListsAndPackInformationFillThePacksCatalog)
{
    // Four packs are sent and three expected, as the last has no id and is not catalogued.
    server.setJson ("presets/list_packs/", R"({"packs": [{"id": 1, "name": "Keys"}, {"id": 2, "name": "Bass"},
                                                        {"id": 3, "name": "Pads"}, {"name": "No id"}]})");
    auto library = makeLibrary();
    // The reply comes through the server and the message thread, so the catalog fills some time
    // after makeLibrary() has made its request.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return library->getPacksChild ("Plovix").getNumChildren() == 3; }, 10000));

    const auto plovix = library->getPacksChild ("Plovix");
    for (int i = 0; i < 3; ++i)
    {
        // Index and id run in step, 0 to 1 up to 2 to 3, which shows that the packs keep the order
        // of the list.
        EXPECT_EQ ((int) plovix.getChild (i)["id"], i + 1);
        EXPECT_TRUE (plovix.getChild (i).hasType ("pack"));
    }

    // Without a product the list goes nowhere; pack information belongs to its own product.
    deliver (*library, { { API_Adaptor::getApiAddress ("presets/list_packs/"), R"({"packs": [{"id": 4, "name": "Lost"}]})" },
                         { API_Adaptor::getApiAddress ("pack/get_pack_info/").withParameter ("id", "9"),
                           R"({"id": 9, "pack_name": "Strings", "price": 5})" } });
    // Still three: the pack with id 4 came with a list request that named no product, so it was
    // not put under Plovix.
    EXPECT_EQ (library->getPacksChild ("Plovix").getNumChildren(), 3);
    const auto info = library->getPacksChild (LibraryManager::packInfoProduct).getChildWithProperty ("id", 9);
    // The reply calls it pack_name, but the catalog stores it as name, the property by which packs
    // are looked up.
    EXPECT_EQ (info["name"].toString(), "Strings");
    EXPECT_EQ ((int) info["price"], 5);
}

TEST_F (LibraryRepliesTest, AClipPurchaseMarksItsClipOwnedCataloguedOrNot)
{
    auto library = makeLibrary();
    // Forgets the requests made at the start, so that the waiting below counts only what the
    // purchase sets off.
    server.clearRequests();

    deliver (*library, { { API_Adaptor::getApiAddress ("clips/purchase"), R"({"balance": 10, "clip_id": 4242})" } });
    // Searched directly and not with getClip(), which would add the missing clip and make the
    // check pass by itself.
    const auto clip = library->samples.getChildWithProperty ("id", 4242);
    ASSERT_TRUE (clip.isValid());
    EXPECT_EQ ((int) clip["owned"], 1);
    // The reply brings only an id, so the library asks the service for the details of a clip it
    // did not know.
    ASSERT_TRUE (server.waitForRequests ("audioclip/get_audio_info/", 1));
    EXPECT_EQ (server.getRequests ("audioclip/get_audio_info/").front().field ("id"), "4242");

    // A refused purchase leaves its clip as it was.
    deliver (*library, { { API_Adaptor::getApiAddress ("clips/purchase"), R"({"error_message": "No credit", "clip_id": 77})" } });
    // Not even an entry without the owned mark may appear: a reply with an error message is
    // dropped before its clip is looked up.
    EXPECT_FALSE (library->samples.getChildWithProperty ("id", 77).isValid());
    // Lets the request sent for clip 4242 come to its end before the library is destroyed.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! library->adaptor.isWorking(); }, 10000));
}

TEST_F (LibraryRepliesTest, FinishedArchivesAreInstalledNewestFirstAndOthersLeftAlone)
{
    auto library = makeLibrary();

    // Has a folder entry with no data and files for three places, so one archive covers samples,
    // presets and downloaded media.
    const auto older = writeArchive ("older.zip", rawZip ({ { "Samples/kick.txt", "older" }, { "Presets/", "" },
                                                            { "Presets/Plovix/Keys/Pad.fx", "<Preset/>" },
                                                            { "Downloads/media/pad.wav", "RIFF" } }));
    const auto newer = writeArchive ("newer.zip", rawZip ({ { "Samples/kick.txt", "newer" } }));
    const auto upper = writeArchive ("pack.ZIP", rawZip ({ { "Samples/upper.txt", "u" } }));

    // The last in the list is the newest. Newest first means that newer.zip is installed before
    // older.zip, so both write kick.txt and the text of the older one remains.
    finishDownloads (*library, { older, newer, upper });

    // The older one went in last, over the newer one's file.
    EXPECT_EQ (userSupportFolder.getChildFile ("Samples/kick.txt").loadFileAsString(), "older");
    EXPECT_TRUE (userSupportFolder.getChildFile ("Presets/Plovix/Keys/Pad.fx").existsAsFile());
    // A pack exported with its media brings them where presets look for downloaded media.
    EXPECT_EQ (userSupportFolder.getChildFile ("Downloads/media/pad.wav").loadFileAsString(), "RIFF");
    // One notice for each installed pack. The third archive adds none.
    EXPECT_EQ (count (told.texts, "New Presets Installed"), 2);
    EXPECT_FALSE (older.exists());
    EXPECT_FALSE (newer.exists());

    // Its extension is in capitals and does not count as .zip, so the file is neither unpacked nor
    // deleted and its reply stays in the cache.
    EXPECT_TRUE (upper.existsAsFile());
    EXPECT_FALSE (userSupportFolder.getChildFile ("Samples/upper.txt").exists());
    EXPECT_EQ (library->adaptor.getCachedReply (juce::URL (upper)).text, upper.getFullPathName()); // until the purge
}

TEST_F (LibraryRepliesTest, ContentIsDownloadedOnlyFromTheServiceAndInstalled)
{
    auto library = makeLibrary();
    server.setFile ("content/strings.zip", rawZip ({ { "Samples/Strings/a.txt", "a" } }));
    server.clearRequests();

    // The first address has the right host but the wrong scheme and the second the wrong host.
    // Neither may lead to a request, which the count of 1 below confirms for the server at hand.
    library->downloadContent (juce::URL ("ftp://127.0.0.1/content/strings.zip"));
    library->downloadContent (juce::URL ("https://elsewhere.invalid/content/strings.zip"));
    library->downloadContent (juce::URL (server.getBaseAddress() + "content/strings.zip"));

    // Waits for the file and then for the notice, because the install runs on another thread and
    // its notice arrives later through the message thread.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return userSupportFolder.getChildFile ("Samples/Strings/a.txt").existsAsFile(); }, 10000));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return told.texts.contains ("New Presets Installed"); }, 10000));
    EXPECT_EQ (server.getNumRequests(), 1);
    // An archive is deleted once its contents are in place.
    EXPECT_TRUE (downloadsFolder.findChildFiles (juce::File::findFiles, true, "*.zip").isEmpty());

    // A refused archive leaves nothing behind that would stop the same content coming again.
    told.texts.clear();
    // Settings is not a folder that a pack may write to, so this archive is refused.
    server.setFile ("content/keys.zip", rawZip ({ { "Settings/user", "x" } }));
    library->downloadContent (juce::URL (server.getBaseAddress() + "content/keys.zip"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return told.texts.contains ("Install Failed"); }, 10000));
    told.texts.clear();
    server.setFile ("content/keys.zip", rawZip ({ { "Samples/Keys/a.txt", "k" } }));
    library->downloadContent (juce::URL (server.getBaseAddress() + "content/keys.zip"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return told.texts.contains ("New Presets Installed"); }, 10000));
    // One request for strings.zip and two for keys.zip. A third request means that the refused
    // archive's reply was not served again from the cache.
    EXPECT_EQ (server.getNumRequests(), 3);
    EXPECT_TRUE (userSupportFolder.getChildFile ("Samples/Keys/a.txt").existsAsFile());
}

TEST_F (LibraryRepliesTest, HostileArchivesInstallNothingAndAreDeleted)
{
    auto library = makeLibrary();
    // A full path inside the outside folder, used as an entry name. Unpacked as it stands, it
    // would ignore the target folder altogether.
    const auto absolute = outside().getChildFile ("absolute.txt").getFullPathName();

    struct Case { const char* what; juce::MemoryBlock data; };
    // All but the last start with a harmless Samples/good.txt. If it turned up on disk, the
    // archive would have been installed up to its bad entry instead of being refused as a whole.
    const Case cases[] = {
        { "climbing", rawZip ({ { "Samples/good.txt", "g" }, { "../escape.txt", "x" } }) },
        { "climbing inside", rawZip ({ { "Samples/good.txt", "g" }, { "Samples/../../outside/escape.txt", "x" } }) },
        { "absolute", rawZip ({ { "Samples/good.txt", "g" }, { absolute, "x" } }) },
        { "link", rawZip ({ { "Samples/good.txt", "g" }, { "Samples/link", outside().getFullPathName(), 0xA1ED0000 } }) },
        { "updates", rawZip ({ { "Samples/good.txt", "g" }, { "Updates/x.sh", "#!/bin/sh" } }) },
        { "settings", rawZip ({ { "Samples/good.txt", "g" }, { "Settings/user", "x" } }) },
        { "another product", rawZip ({ { "Samples/good.txt", "g" }, { "Presets/Other/a.fx", "x" } }) },
        { "2 GB declared", rawZip ({ { "Samples/good.txt", "g" }, { "Samples/big.wav", "small", 0, 0x80000000LL } }) },
        { "too many entries", rawZip ({ { "Samples/good.txt", "g", 0, -1, 10001 } }) },
        { "not a zip", juce::MemoryBlock ("plain text", 10) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The folder has to exist, so that a file written through the link or a climbing path
        // would arrive and be counted, and not fail for want of a folder.
        ASSERT_TRUE (outside().createDirectory());
        const auto archive = writeArchive ("hostile.zip", c.data);

        finishDownloads (*library, { archive });

        // Comparing the whole list proves that the user is told once, and that no success is
        // reported beside the failure.
        EXPECT_EQ (told.texts, juce::StringArray ("Install Failed"));
        EXPECT_FALSE (archive.exists());
        EXPECT_FALSE (userSupportFolder.getChildFile ("Samples/good.txt").exists());
        EXPECT_FALSE (updatesFolder.exists());
        // Only the contents are checked, because the library may have a user file of its own
        // there.
        EXPECT_NE (settingsFolder.getChildFile ("user").loadFileAsString(), "x");
        EXPECT_FALSE (userPresetsFolder.exists());
        EXPECT_EQ (outside().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_FALSE (testHome().getChildFile ("escape.txt").exists());
        EXPECT_TRUE (userSupportFolder.findChildFiles (juce::File::findDirectories, false, ".unpacking*").isEmpty());
        // With the reply gone from the cache, the same content can be fetched again.
        EXPECT_TRUE (library->adaptor.getCachedReply (juce::URL (archive)).text.isEmpty());

        // The checks above let the loop go on after a failure, so an archive that was wrongly kept
        // is removed before the next case.
        archive.deleteFile();
        told.texts.clear();
    }
}

// Packs whose paths only look allowed, or that nest far deeper than any pack: each is refused as a
// whole on the library's own thread (deep ones before a folder is looked at), the user is told, and
// the user's own presets stay as they were.
TEST_F (LibraryRepliesTest, PacksWithDeepNamesLikeHomeFoldersOrTheUsersFolderAreRefused)
{
    auto library = makeLibrary();
    // Lies at the place that several of the archives below aim for with a file of the same name.
    const auto mine = userPresetsFolder.getChildFile ("Plovix/User/Mine.fx");
    ASSERT_TRUE (mine.getParentDirectory().createDirectory());
    ASSERT_TRUE (mine.replaceWithText ("mine"));

    // For example, deep (2) gives Samples/d/d/x.wav.
    const auto deep = [] (int levels) { return "Samples/" + juce::String::repeatedString ("d/", levels) + "x.wav"; };
    struct Case { const char* what; juce::MemoryBlock data; };
    // The doubled slash and the dot both resolve to Presets/Plovix/User, though a comparison of
    // the plain text would miss it, and USER is the same folder on a disk that ignores case. The
    // names with a tilde matter because juce::File takes a path that begins with one as absolute.
    const Case cases[] = {
        { "500 folders deep", rawZip ({ { "Samples/good.txt", "g" }, { deep (500), "RIFF" } }) },
        { "1000 folders deep", rawZip ({ { "Samples/good.txt", "g" }, { deep (1000), "RIFF" } }) },
        { "a doubled slash before User", rawZip ({ { "Samples/good.txt", "g" }, { "Presets/Plovix//User/Mine.fx", "evil" } }) },
        { "a dot before User", rawZip ({ { "Samples/good.txt", "g" }, { "Presets/Plovix/./User/Mine.fx", "evil" } }) },
        { "User as a file", rawZip ({ { "Samples/good.txt", "g" }, { "Presets/Plovix/User", "in the way" } }) },
        { "User in capitals", rawZip ({ { "Samples/good.txt", "g" }, { "Presets/Plovix/USER/Mine.fx", "evil" } }) },
        { "a preset named like a home folder",
          rawZip ({ { "Samples/good.txt", "g" }, { "Presets/Plovix/Keys/~" + juce::String::repeatedString ("a", 200) + ".fx", "<Preset/>" } }) },
        { "a folder named like a home folder", rawZip ({ { "Samples/good.txt", "g" }, { "Samples/~root/x.wav", "RIFF" } }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto archive = writeArchive ("hostile.zip", c.data);

        finishDownloads (*library, { archive });

        EXPECT_EQ (told.texts, juce::StringArray ("Install Failed"));
        EXPECT_FALSE (archive.exists());
        EXPECT_FALSE (userSupportFolder.getChildFile ("Samples/good.txt").exists());
        // The first folder of the deep paths. Its absence shows that no part of the long chain was
        // made.
        EXPECT_FALSE (userSupportFolder.getChildFile ("Samples/d").exists());
        EXPECT_EQ (mine.loadFileAsString(), "mine");
        // The one child is User itself, so neither a Keys folder nor a second USER beside it was
        // created.
        EXPECT_EQ (userPresetsFolder.getChildFile ("Plovix").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_TRUE (userSupportFolder.findChildFiles (juce::File::findDirectories, false, ".unpacking*").isEmpty());
        told.texts.clear();
    }
}

using LibraryRepliesConcurrency = LibraryRepliesTest;

// The install runs on the library's own thread: while another install holds the content folders,
// the message thread goes on; the pack goes in once they are free. A library closed while its
// install waits stops it: nothing is installed and the archive is gone.
TEST_F (LibraryRepliesConcurrency, DownloadedPacksAreInstalledOffTheMessageThreadAndStopWithTheLibrary)
{
    auto library = makeLibrary();
    const auto kick = userSupportFolder.getChildFile ("Samples/kick.wav");
    // The lock that an install takes before it touches the content folders. Holding it here makes
    // an install wait for as long as the test needs.
    const auto lockFile = settingsFolder.getChildFile ("contentInstall.lock");

    {
        const ScopedFileLock otherInstall (lockFile, 0);
        ASSERT_TRUE (otherInstall.isLocked());
        const auto archive = writeArchive ("first.zip", rawZip ({ { "Samples/kick.wav", "RIFF" } }));
        deliver (*library, { { juce::URL (archive), archive.getFullPathName() } });
        // A timeout of 0 only asks for the state: the install has been handed over but cannot
        // finish while the lock is held.
        EXPECT_FALSE (library->waitForPackInstalls (0));
        // Returning at all shows that the message thread is not held up by the waiting install.
        EXPECT_TRUE (deliverPostedMessages());
        EXPECT_FALSE (kick.exists());
        EXPECT_TRUE (told.texts.isEmpty());
    }
    // The lock went with the end of the block above, so the waiting install can now go through.
    ASSERT_TRUE (library->waitForPackInstalls (60000));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return told.texts.contains ("New Presets Installed"); }, 10000));
    EXPECT_TRUE (kick.existsAsFile());

    told.texts.clear();
    const auto snare = userSupportFolder.getChildFile ("Samples/snare.wav");
    const auto archive = writeArchive ("second.zip", rawZip ({ { "Samples/snare.wav", "RIFF" } }));
    {
        const ScopedFileLock otherInstall (lockFile, 0);
        ASSERT_TRUE (otherInstall.isLocked());
        deliver (*library, { { juce::URL (archive), archive.getFullPathName() } });
        // Done while the lock is still held. The library must call off the waiting install and
        // return, for if it waited for the lock this line would never end.
        library.reset();
    }
    // Delivers what may still be queued, so that a notice posted just before the library closed
    // would show up in told.
    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_FALSE (snare.exists());
    EXPECT_FALSE (archive.exists());
    EXPECT_TRUE (told.texts.isEmpty());
    EXPECT_TRUE (userSupportFolder.findChildFiles (juce::File::findDirectories, false, ".unpacking*").isEmpty());
}
