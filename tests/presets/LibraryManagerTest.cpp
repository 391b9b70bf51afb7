/*
 * Checks how LibraryManager keeps its catalogs on disk and in memory: what a first start writes,
 * what a restart reads back, which damaged files stay as they were, and how numbers, clips and
 * packs are found. A typical test writes files into libraryFolder, builds a library, lets it go
 * and then compares trees or bytes on disk. The inner braces are therefore part of the tests,
 * since the library must be destroyed before its files are judged. Tests that need the stored
 * catalogs loaded use makeLibrary() or settle(), while two build the library directly to look at
 * the time before the reader is let in.
 */
#include "presets/LibraryTestSupport.h"
#include "support/TestServices.h"

#include "frame/SharedProcessData.h"
#include "platform/WideTree.h"

#include <iterator>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using plovix::test::LibraryTest;
using plovix::test::pumpMessagesUntil;

namespace
{
// Counts change messages. A plain int will do because sendChangeMessage() calls its listeners on
// the message thread, where the test also reads the count while it pumps messages.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Keeps the order of the children, so a test can compare their positions as well as their
// presence.
juce::StringArray childTypes (const juce::ValueTree& tree)
{
    juce::StringArray types;
    for (const auto& child : tree)
        types.add (child.getType().toString());
    return types;
}
} // namespace

TEST_F (LibraryTest, FirstStartMakesItsFoldersAndWritesFiveFiles)
{
    {
        // Built directly and not through makeLibrary(), so that the listener is in place before
        // the library settles and the change message cannot go by unseen.
        LibraryManager library { account() };
        ChangeCounter changes;
        library.addChangeListener (&changes);
        settle (library);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return changes.count > 0; }));

        EXPECT_TRUE (userSupportFolder.getChildFile ("Samples").isDirectory());
        EXPECT_TRUE (userSupportFolder.getChildFile ("Samples/Downloads").isDirectory());
        auto types = childTypes (library.libraryTree);
        // Drops everything from index 4 on, so the comparison covers the four catalogs at the
        // front and says nothing of children after them.
        types.removeRange (4, types.size());
        EXPECT_EQ (types.joinIntoString (","), "Packs,Presets,Samples,Tracks");
        // Comparing two ValueTrees with == asks whether both refer to the same node, not whether
        // their contents match. The samples member must be the node inside libraryTree, or changes
        // to one would not show in the other.
        EXPECT_TRUE (library.libraryTree.getChild (2) == library.samples);
        EXPECT_EQ (library.getNextUid(), 10000);
        EXPECT_TRUE (library.searchResults.hasType ("searchResults"));
        // Counts cannot be negative, so a sum of 0 means that both catalogs are empty.
        EXPECT_EQ (library.samples.getNumChildren() + library.tracks.getNumChildren(), 0);
        // The counter is declared after the library and so is destroyed before it. Without this
        // call the library would be left with a pointer to a dead listener.
        library.removeChangeListener (&changes);
    }

    // Read after the closing brace above, when the library is gone and has done its last writing.
    const auto samples = readCatalogFile ("Samples");
    // isEquivalentTo() compares type, properties and children in depth, so this also proves that
    // no entry and no further property was written. The counter is stored as the next free number,
    // 10000, before a number has been given out.
    EXPECT_TRUE (samples.isEquivalentTo (juce::ValueTree ("Samples", { { "UID", 10000 } })));
    EXPECT_TRUE (readCatalogFile ("Tracks").isEquivalentTo (juce::ValueTree ("Tracks", { { "UID", 10000 } })));
    EXPECT_TRUE (readCatalogFile ("Presets").isEquivalentTo (juce::ValueTree ("Presets")));
    EXPECT_TRUE (readCatalogFile ("Packs").isEquivalentTo (juce::ValueTree ("Packs")));
    // The Settings file holds a lower-case settings tree with an empty PathList in it, unlike the
    // other four, whose root type is the file's own name.
    juce::ValueTree settings ("settings");
    settings.appendChild (juce::ValueTree ("PathList"), nullptr);
    EXPECT_TRUE (readCatalogFile ("Settings").isEquivalentTo (settings));
}

TEST_F (LibraryTest, CatalogsReadBackEquivalentAfterARestart)
{
    const auto sampleFile = scanRoot().getChildFile ("Drums/kick.wav");
    ASSERT_TRUE (plovix::test::writeWav (sampleFile, 0.5));

    juce::StringArray names;
    juce::Array<juce::ValueTree> written;
    {
        auto library = makeLibrary();
        ASSERT_TRUE (library->addSample (sampleFile).isValid());
        // Looking up an unknown clip adds an entry for it, so this line puts a second child into
        // Samples besides the scanned file.
        library->getClip (77);
        library->getCatalogChild ("Plovix").appendChild (juce::ValueTree ("Preset", { { "name", "Warm" }, { "pack", "Basics" } }), nullptr);
        library->addPack ("Plovix", juce::ValueTree ("pack", { { "id", 3 }, { "name", "Basics" }, { "price", 4.5 } }));
    }
    for (const auto& name : LibraryManager::catalogNames)
        written.add (readCatalogFile (name));
    // Kept so that the second run, which changes nothing, can be checked for leaving the same
    // bytes behind.
    const auto firstBytes = fileBytes ("Samples");

    {
        auto library = makeLibrary();
        // written was filled in the order of catalogNames, so the same index belongs to the same
        // catalog in both.
        for (int i = 0; i < LibraryManager::catalogNames.size(); ++i)
            EXPECT_TRUE (library->libraryTree.getChildWithName (LibraryManager::catalogNames[i]).isEquivalentTo (written[i]))
                << LibraryManager::catalogNames[i];
        // The one sample added in the first run took number 10000. The clip was made with its own
        // id, 77, and did not move the counter, so 10001 comes next.
        EXPECT_EQ (library->getNextUid(), 10001);
    }
    EXPECT_EQ (fileBytes ("Samples"), firstBytes);
}

TEST_F (LibraryTest, AProductListTakenBeforeTheReaderStaysTheStoredOne)
{
    // The stored list sits under the product's node, so the reader meets a Plovix node that the
    // call below has already handed out.
    writeCatalogFile ("Presets", juce::ValueTree ("Presets", {}, { juce::ValueTree ("Plovix", {}, { juce::ValueTree ("Preset", { { "name", "Stored" } }) }) }));

    LibraryManager library { account() };
    // Taken while the message thread has not yet let the reader in.
    auto shared = library.getCatalogChild ("Plovix");
    settle (library);
    // The handle taken before the reader ran must show the stored preset. If the reader put a new
    // node in place of the old one, shared would stay empty and lose its parent.
    ASSERT_EQ (shared.getNumChildren(), 1);
    EXPECT_EQ (shared.getChild (0)["name"], juce::var ("Stored"));
    EXPECT_TRUE (shared.getParent() == library.presets);
}

TEST_F (LibraryTest, AFolderThatIsAwayStaysInThePathListMarkedOffline)
{
    const auto kept = scanRoot().getChildFile ("Kept");
    ASSERT_TRUE (kept.createDirectory());
    ASSERT_TRUE (plovix::test::writeWav (kept.getChildFile ("a.wav"), 0.1));
    // An unmounted drive, say.
    const auto away = scanRoot().getChildFile ("Away");

    juce::ValueTree settings ("settings");
    auto pathList = settings.getOrCreateChildWithName ("PathList", nullptr);
    // Four entries go in and two are expected back: the relative path and the empty one are
    // dropped on reading, while the absolute path of the missing folder is kept.
    for (const auto& path : { kept.getFullPathName(), away.getFullPathName(), juce::String ("relative/folder"), juce::String() })
        pathList.appendChild (juce::ValueTree ("pathType", { { "path", path } }), nullptr);
    writeCatalogFile ("Settings", settings);

    // The second round reads the list that the first one wrote, so the missing folder has to
    // survive being saved as well as being loaded.
    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE (start);
        auto library = makeLibrary();
        EXPECT_EQ (library->getLibraryFolders(), (juce::Array<juce::File> { kept, away }));
        EXPECT_FALSE (library->isOffline (kept));
        EXPECT_TRUE (library->isOffline (away));

        // Scanning passes over it.
        library->setLibraryFolders (library->getLibraryFolders());
        settle (*library);
        // Stays 1 in the second round too: a.wav is already in the catalog by then, and scanning
        // its folder again must not add it twice.
        EXPECT_EQ (library->samples.getNumChildren(), 1);
    }

    // The order is kept as well: index 0 is the folder that exists and index 1 the one that is
    // away.
    const auto written = readCatalogFile ("Settings").getChildWithName ("PathList");
    ASSERT_EQ (written.getNumChildren(), 2);
    EXPECT_EQ (written.getChild (1)["path"], juce::var (away.getFullPathName()));

    // Until the user removes it.
    {
        auto library = makeLibrary();
        library->setLibraryFolders ({ kept });
    }
    EXPECT_EQ (readCatalogFile ("Settings").getChildWithName ("PathList").getNumChildren(), 1);
}

TEST_F (LibraryTest, DamagedCatalogFilesSurviveAStartAndStop)
{
    // Builds the bytes of a proper catalog first. With the last three cut off below, the stream
    // still begins like a Samples tree and only its end shows the damage.
    juce::MemoryOutputStream stored;
    juce::ValueTree ("Samples", { { "UID", 10002 } }, { juce::ValueTree ("Sample", { { "UID", 10001 } }) }).writeToStream (stored);

    ASSERT_TRUE (libraryFolder.createDirectory());
    const juce::MemoryBlock truncated (stored.getData(), stored.getDataSize() - 3);
    ASSERT_TRUE (libraryFolder.getChildFile ("Samples").replaceWithData (truncated.getData(), truncated.getSize()));
    ASSERT_TRUE (libraryFolder.getChildFile ("Tracks").replaceWithData ("garbage", 7));

    // The temporary pointer is reset at once, so the library has started, settled and closed by
    // the end of this line, without a new entry being added.
    makeLibrary().reset();

    EXPECT_EQ (fileBytes ("Samples"), truncated);
    EXPECT_EQ (fileBytes ("Tracks"), juce::MemoryBlock ("garbage", 7));
    EXPECT_TRUE (readCatalogFile ("Presets").isValid()); // the readable ones are written as usual
}

TEST_F (LibraryTest, AnUnreadableFolderListIsKeptAsideAndAFreshOneWritten)
{
    const auto kept = scanRoot().getChildFile ("Kept");
    ASSERT_TRUE (kept.createDirectory());
    juce::ValueTree settings ("settings");
    settings.getOrCreateChildWithName ("PathList", nullptr).appendChild (juce::ValueTree ("pathType", { { "path", kept.getFullPathName() } }), nullptr);
    writeCatalogFile ("Settings", settings);
    // The bytes of a readable list, from which the first case is cut. The round that uses them
    // therefore has a real folder to lose.
    const auto whole = fileBytes ("Settings");

    // This stream is complete and has the right root type, so it can be refused only for the value
    // in it.
    juce::MemoryOutputStream withNumber;
    juce::ValueTree ("settings", { { "rating", std::numeric_limits<double>::quiet_NaN() } }).writeToStream (withNumber);
    // Complete and readable too, but its root is userData where settings is expected.
    juce::MemoryOutputStream otherType;
    juce::ValueTree ("userData").writeToStream (otherType);

    struct Case { const char* what; juce::MemoryBlock bytes; };
    const Case cases[] = {
        { "cut short", juce::MemoryBlock (whole.getData(), whole.getSize() - 2) },
        { "a number that is not finite", withNumber.getMemoryBlock() },
        { "a tree of another type", otherType.getMemoryBlock() },
        { "garbage", juce::MemoryBlock ("garbage", 7) },
    };

    const auto settingsFile = libraryFolder.getChildFile ("Settings");
    juce::Array<juce::File> asides;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (settingsFile.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        // Asked for before the library starts, while the name is still free. The next check makes
        // sure that a round is never given the name of an earlier round's file, which would then
        // be overwritten.
        const auto aside = LibraryManager::getUnreadablePathListFile();
        ASSERT_FALSE (aside.exists());
        {
            auto library = makeLibrary();
            // The damaged list is not used in part: even the case that is only two bytes short
            // yields no folders.
            EXPECT_TRUE (library->getLibraryFolders().isEmpty());
        }
        // The damaged list stays for whoever can mend it, and a readable one is in its place.
        juce::MemoryBlock asideBytes;
        ASSERT_TRUE (aside.loadFileAsData (asideBytes));
        EXPECT_EQ (asideBytes, c.bytes);
        EXPECT_TRUE (readCatalogFile ("Settings").hasType ("settings"));
        asides.add (aside);
    }
    // The first file gets the plain name. Later rounds find it taken and get other names, which
    // still match the pattern used below.
    EXPECT_EQ (asides[0], libraryFolder.getChildFile ("Settings.bad"));

    // An empty file (as the first start makes) is no damaged list.
    ASSERT_TRUE (settingsFile.replaceWithData ("", 0));
    makeLibrary().reset();
    // Still one file per case, four in all: the start with the empty Settings file has not added a
    // fifth.
    EXPECT_EQ (libraryFolder.findChildFiles (juce::File::findFiles, false, "Settings*.bad").size(), (int) std::size (cases));
}

TEST_F (LibraryTest, CatalogsWithNumbersThatAreNotFiniteOrTooManyPropertiesAreKept)
{
    // The infinite number sits two levels below the root, so a check of the root's own properties
    // would not find it.
    juce::MemoryOutputStream withNumber;
    juce::ValueTree ("Presets", {}, { juce::ValueTree ("Plovix", {}, { juce::ValueTree ("Preset", { { "name", "Pad" }, { "rating", std::numeric_limits<double>::infinity() } }) }) })
        .writeToStream (withNumber);
    ASSERT_TRUE (libraryFolder.createDirectory());
    ASSERT_TRUE (libraryFolder.getChildFile ("Presets").replaceWithData (withNumber.getData(), withNumber.getDataSize()));
    // Here it is the amount that is refused: 80000 properties on one node.
    const auto wide = plovix::test::streamWithExtraProperties (juce::ValueTree ("Samples", { { "UID", 10002 } }), 80000);
    ASSERT_TRUE (libraryFolder.getChildFile ("Samples").replaceWithData (wide.getData(), wide.getSize()));

    {
        auto library = makeLibrary();
        settle (*library);
        const juce::ScopedLock sl (library->libraryLock);
        // A refused catalog is left out as a whole, so not even the Plovix node around the bad
        // value may appear.
        EXPECT_EQ (library->presets.getNumChildren(), 0);
        EXPECT_FALSE (library->samples.hasProperty ("x0"));
    }

    // No entry was added in this run, so closing the library must leave both files byte for byte
    // as they were.
    EXPECT_EQ (fileBytes ("Presets"), withNumber.getMemoryBlock());
    EXPECT_EQ (fileBytes ("Samples"), wide);
}

TEST_F (LibraryTest, ADamagedCatalogIsReplacedOnlyByNewEntries)
{
    ASSERT_TRUE (libraryFolder.createDirectory());
    ASSERT_TRUE (libraryFolder.getChildFile ("Samples").replaceWithData ("garbage", 7));
    const auto sampleFile = scanRoot().getChildFile ("snare.wav");
    ASSERT_TRUE (plovix::test::writeWav (sampleFile, 0.2));

    {
        auto library = makeLibrary();
        // This call is what sets the test apart from the one where damaged files survive: with a
        // new entry in the catalog there is something to save, and the file is written again.
        library->addSample (sampleFile);
    }
    // Reads as a proper tree with just the new sample, so the seven bytes of garbage are gone.
    EXPECT_EQ (readCatalogFile ("Samples").getNumChildren(), 1);
}

TEST_F (LibraryTest, CatalogsTheReaderDidNotReachAreNotOverwritten)
{
    writeCatalogFile ("Samples", juce::ValueTree ("Samples", { { "UID", 10001 } }, { juce::ValueTree ("Sample", { { "UID", 10000 } }) }));
    const auto before = fileBytes ("Samples");

    // Destroyed at once: the message thread never lets the reader install what it read.
    { LibraryManager library { account() }; }

    EXPECT_EQ (fileBytes ("Samples"), before);
    // Tracks had no file before this start, so writing an empty catalog could not replace stored
    // entries.
    EXPECT_TRUE (readCatalogFile ("Tracks").isValid()); // there was nothing to lose
}

TEST_F (LibraryTest, AFileInPlaceOfTheLibraryFolderIsReplacedByTheFolder)
{
    ASSERT_TRUE (userSupportFolder.createDirectory());
    // Takes the path of the folder with a plain file. No catalog can be stored until that file has
    // made way.
    ASSERT_TRUE (libraryFolder.replaceWithText ("not a folder"));
    makeLibrary().reset();
    EXPECT_TRUE (libraryFolder.isDirectory());
    for (const auto& name : { "Samples", "Tracks", "Presets", "Packs", "Settings" })
        EXPECT_TRUE (libraryFolder.getChildFile (name).existsAsFile()) << name;
}

TEST_F (LibraryTest, ACatalogFileThatCannotBeOpenedIsLeftAlone)
{
    // Root may read a file whatever its mode bits say, so the condition under test could not be
    // set up.
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not stop root";

    writeCatalogFile ("Tracks", juce::ValueTree ("Tracks", { { "UID", 10003 } }));
    const auto tracks = libraryFolder.getChildFile ("Tracks");
    // Mode 0 takes reading and writing from the owner too. It does not stop the file from being
    // replaced, because a rename or delete needs rights on the folder and not on the file, so the
    // library itself has to hold back.
    ASSERT_EQ (::chmod (tracks.getFullPathName().toRawUTF8(), 0), 0);

    makeLibrary().reset();
    EXPECT_TRUE (tracks.existsAsFile());
    ::chmod (tracks.getFullPathName().toRawUTF8(), 0644);
    // Readable again after the mode was set back. The counter of 10003 shows that no fresh
    // catalog, which would start at 10000, was put in its place.
    EXPECT_TRUE (readCatalogFile ("Tracks").isEquivalentTo (juce::ValueTree ("Tracks", { { "UID", 10003 } })));
}

TEST_F (LibraryTest, NumbersContinueAfterTheStoredCounterAndTheLargestInUse)
{
    struct Case
    {
        // A stored counter is the next free number, while an entry's UID is in use, so the result
        // is the largest of both counters and both UIDs plus one. In the second case that is the
        // largest of 10005, 10011, 10005 and 10002, which gives 10011.
        int storedSamplesUid, largestSampleUid, storedTracksUid, largestTrackUid, expected;
    };
    for (const auto& c : { Case { 10005, 10002, 10005, 10001, 10005 },
                           Case { 10005, 10010, 10005, 10001, 10011 },
                           Case { 10000, 10002, 10000, 10020, 10021 },
                           Case { 12000, 10002, 10000, 10003, 12000 } })
    {
        // Called by hand because gtest runs the fixture's SetUp() once per test and not once per
        // case of this loop.
        SetUp();
        writeCatalogFile ("Samples", juce::ValueTree ("Samples", { { "UID", c.storedSamplesUid } }, { juce::ValueTree ("Sample", { { "UID", c.largestSampleUid } }) }));
        writeCatalogFile ("Tracks", juce::ValueTree ("Tracks", { { "UID", c.storedTracksUid } }, { juce::ValueTree ("Track", { { "UID", c.largestTrackUid } }) }));
        auto library = makeLibrary();
        EXPECT_EQ (library->getNextUid(), c.expected) << c.storedSamplesUid << " " << c.largestSampleUid << " " << c.largestTrackUid;
    }
}

TEST_F (LibraryTest, GetClipPrefersIdOverUidAndSamplesOverTracks)
{
    auto library = makeLibrary();
    // The catalog is passed by value, yet the entry lands in the library: a ValueTree is a handle,
    // and its copy refers to the same node.
    const auto add = [] (juce::ValueTree catalog, const juce::String& type, const juce::Identifier& key, const juce::var& value, const juce::String& tag)
    {
        catalog.appendChild (juce::ValueTree (type, { { key, value }, { "tag", tag } }), nullptr);
    };
    // Each pair of entries carries the same number; the first-named one must win.
    add (library->samples, "Sample", "UID", 7, "sample uid 7");
    // Added after the entry with UID 7, so a search that stopped at the first match of either
    // property would return the wrong one.
    add (library->samples, "clip", "id", 7, "sample id 7");
    add (library->tracks, "Track", "id", 8, "track id 8");
    // Number 8 decides between the catalogs: a UID in samples beats an id in tracks, so samples
    // are searched by both properties before tracks are looked at.
    add (library->samples, "Sample", "UID", 8, "sample uid 8");
    add (library->tracks, "Track", "UID", 9, "track uid 9");
    add (library->tracks, "Track", "id", 9, "track id 9");
    // The id is stored as text here and must still be found by the number 10.
    add (library->samples, "Sample", "id", "10", "sample id text 10");

    for (const auto& [id, tag] : std::vector<std::pair<int, juce::String>> { { 7, "sample id 7" }, { 8, "sample uid 8" },
                                                                              { 9, "track id 9" }, { 10, "sample id text 10" } })
        EXPECT_EQ (library->getClip (id)["tag"].toString(), tag) << id;

    // Taken before the lookup of an unknown id. As new clips go to the end, this count is also the
    // index at which the clip must turn up.
    const auto numSamples = library->samples.getNumChildren();
    const auto clip = library->getClip (42);
    EXPECT_TRUE (clip.hasType ("clip"));
    EXPECT_EQ (clip["id"], juce::var (42));
    EXPECT_TRUE (library->samples.getChild (numSamples) == clip);
    // The second lookup returns the node made by the first, so asking again does not add another
    // clip.
    EXPECT_TRUE (library->getClip (42) == clip);
    EXPECT_EQ (library->samples.getNumChildren(), numSamples + 1);
}

TEST_F (LibraryTest, ClipOwnershipIsItsOwnedProperty)
{
    auto library = makeLibrary();
    library->samples.appendChild (juce::ValueTree ("clip", { { "id", 1 }, { "owned", 1 } }), nullptr);
    library->samples.appendChild (juce::ValueTree ("clip", { { "id", 2 } }), nullptr);
    library->samples.appendChild (juce::ValueTree ("clip", { { "id", 3 }, { "owned", 0 } }), nullptr);

    EXPECT_TRUE (library->isClipOwned (1));
    EXPECT_FALSE (library->isClipOwned (2));
    // An owned property of 0 counts the same as a missing one: the value decides, not its
    // presence.
    EXPECT_FALSE (library->isClipOwned (3));
    // Clip 4 is unknown. The question is answered with no, and the lookup behind it leaves a new
    // entry in samples, which the next check finds.
    EXPECT_FALSE (library->isClipOwned (4));
    EXPECT_TRUE (library->samples.getChildWithProperty ("id", 4).isValid());
}

TEST_F (LibraryTest, AddPackRules)
{
    auto library = makeLibrary();
    // Fetches the node anew on each call, so the checks see the catalog's present state and not an
    // old handle.
    const auto packs = [&library] { return library->getPacksChild ("QM Plovix"); };

    library->addPack ("QM Plovix", juce::ValueTree ("pack", { { "id", 1 }, { "price", 2 } }));
    library->addPack ("QM Plovix", juce::ValueTree ("pack", { { "name", "No Id" } }));
    // The first record lacks a name and the second an id. A pack needs both, so neither was added.
    EXPECT_EQ (packs().getNumChildren(), 0);

    library->addPack ("QM Plovix", juce::ValueTree ("pack", { { "id", 1 }, { "name", "Alpha" }, { "price", 2 } }));
    library->addPack ("QM Plovix", juce::ValueTree ("pack", { { "id", 2 }, { "name", "Beta" } }));
    // Same id: updated in place, its properties become exactly the record's.
    library->addPack ("QM Plovix", juce::ValueTree ("pack", { { "id", "1" }, { "name", "Alpha 2" } },
                                                     { juce::ValueTree ("preset") }));
    ASSERT_EQ (packs().getNumChildren(), 2);
    // The id given as the text "1" matched the stored number 1. The old price is gone because the
    // new record has none, and the record's preset child was not taken over.
    EXPECT_TRUE (packs().getChild (0).isEquivalentTo (juce::ValueTree ("pack", { { "id", "1" }, { "name", "Alpha 2" } })));

    // A new id under a known name replaces that entry, at the end.
    library->addPack ("QM Plovix", juce::ValueTree ("pack", { { "id", 5 }, { "name", "Alpha 2" } }));
    ASSERT_EQ (packs().getNumChildren(), 2);
    // Beta has moved from index 1 to 0, because the entry with id 1 was removed and its successor
    // with id 5 appended after it.
    EXPECT_EQ (packs().getChild (0)["name"], juce::var ("Beta"));
    EXPECT_EQ (packs().getChild (1)["id"], juce::var (5));

    EXPECT_TRUE (library->packs.getChildWithName ("QM Plovix") == packs());
}

TEST_F (LibraryTest, CatalogChildrenByProduct)
{
    auto library = makeLibrary();
    const auto presetsChild = library->getCatalogChild ("QM Plovix");
    // Presets use a product name without its space and punctuation as the node type, which is why
    // the name with an exclamation mark leads to the same node below. Packs keep the name as
    // given.
    EXPECT_TRUE (presetsChild.hasType ("QMPlovix"));
    EXPECT_TRUE (library->getCatalogChild ("QM Plovix!") == presetsChild);
    EXPECT_TRUE (library->getCatalogChild ("").hasType ("noname"));
    EXPECT_TRUE (library->getPacksChild ("QM Plovix").hasType ("QM Plovix"));
    EXPECT_TRUE (library->getPacksChild ("").hasType ("noname"));
    // One node for the product and one for the empty name: lookups create what is missing, but the
    // repeated one found its node and added none.
    EXPECT_EQ (library->presets.getNumChildren(), 2);
    EXPECT_EQ (library->packs.getNumChildren(), 2);
}

TEST_F (LibraryTest, PackLookupsFindWhatTheCatalogHolds)
{
    auto library = makeLibrary();
    library->addPack ("Plovix", juce::ValueTree ("pack", { { "id", 12 }, { "name", "Dusty" } }));
    EXPECT_EQ (library->requestPackInfoByName ("Plovix", "Dusty")["id"], juce::var (12));
    EXPECT_EQ (library->requestPackInfoById ("Plovix", 12)["name"], juce::var ("Dusty"));
    // Names are compared with their case, so "dusty" does not find "Dusty".
    EXPECT_FALSE (library->requestPackInfoByName ("Plovix", "dusty").isValid());
    // A lookup stays within its product: id 12 exists, but under Plovix and not under Other.
    EXPECT_FALSE (library->requestPackInfoById ("Other", 12).isValid());
}

// For its tests that run code on several threads at once, which the sanitizer step runs.
using LibraryConcurrency = LibraryTest;

// Two threads may ask for the library at the same time, and both must get the same instance. The
// second round leaves the worker to ask alone while the message thread does nothing but pump
// messages.
TEST_F (LibraryConcurrency, BuiltFromAWorkerWithOrWithoutTheMessageThreadAskingToo)
{
    for (const bool messageThreadAsks : { true, false })
    {
        auto shared = plovix::test::sharedServices();
        // Written by the worker and polled by this thread, so it has to be atomic. It also serves
        // as the sign that the worker's call has returned.
        std::atomic<LibraryManager*> fromWorker { nullptr };
        std::thread worker ([&] { fromWorker = shared->library.getLibraryManager(); });

        LibraryManager* fromMessageThread = messageThreadAsks ? shared->library.getLibraryManager() : nullptr;
        // Messages are pumped before the join. Joining first would block the message thread, and a
        // worker waiting for it would never come back.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return fromWorker.load() != nullptr; }));
        worker.join();
        EXPECT_EQ (fromWorker.load(), shared->library.getLibraryManager());
        if (messageThreadAsks)
        {
            EXPECT_EQ (fromWorker.load(), fromMessageThread);
        }
        settle (*fromWorker.load());
    }
}
