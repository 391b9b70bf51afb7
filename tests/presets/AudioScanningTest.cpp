/*
 * Writes real audio files to disk, lets the content library scan them or adds them one by one, and
 * checks the catalog trees and entry numbers that result. The usual order is files first, then
 * makeLibrary, setScanFolders and settle, because the scan goes on after setScanFolders returns
 * and its results are complete only once it has ended. Catalogs are compared through maps keyed by
 * path or sets of numbers, so the order in which folders are walked doesn't matter. The later
 * tests leave settle out on purpose, to post messages, edit catalogs or destroy the library while
 * the scan runs.
 */
#include "presets/LibraryTestSupport.h"

#include <atomic>
#include <limits>
#include <map>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using plovix::test::LibraryTest;
using plovix::test::pumpMessagesUntil;
using plovix::test::writeWav;

namespace
{
// The values are handles to the catalog's own nodes, not copies, so a later change to an entry
// shows through the map. Two entries with one path collapse into the last of them.
std::map<juce::String, juce::ValueTree> entriesByPath (const juce::ValueTree& catalog)
{
    std::map<juce::String, juce::ValueTree> entries;
    for (const auto& entry : catalog)
        entries[entry["path"].toString()] = entry;
    return entries;
}

// Copies the numbers out as plain ints. A map taken before a rescan therefore keeps the old
// numbers and can be compared with one taken after it.
std::map<juce::String, int> uidsByPath (const juce::ValueTree& catalog)
{
    std::map<juce::String, int> uids;
    for (const auto& entry : catalog)
        uids[entry["path"].toString()] = (int) entry["UID"];
    return uids;
}

// Spreads the files over folders of a hundred, so number 250 becomes Batch2/hit250.wav. A failed
// ASSERT_TRUE leaves this helper only; the calling test goes on with fewer files.
void makeSmallFiles (const juce::File& folder, int count)
{
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE (writeWav (folder.getChildFile ("Batch" + juce::String (i / 100)).getChildFile ("hit" + juce::String (i) + ".wav"), 0.002));
}

// The sample count passes through float before the division, so the expected value rounds as the
// stored one does. Counts up to 16777216 are exact in a float; 479200 at 8000 Hz gives 59.9.
double storedSeconds (juce::int64 numSamples, double sampleRate)
{
    return (double) (float) numSamples / sampleRate;
}
} // namespace

TEST_F (LibraryTest, ScanningSortsFilesIntoSamplesAndTracks)
{
    const auto root = scanRoot();
    struct Fixture
    {
        const char* path;
        double seconds;
        const char* catalog; // "Samples", "Tracks" or nullptr when skipped
    };
    // Several rows differ from another in letter case alone, such as kick_p.wav and kick_P.wav, so
    // they need a file system that tells case apart. The last two rows sit on either side of the
    // limit: 59.9 seconds is still a sample, exactly 60 is a track.
    const Fixture fixtures[] {
        { "Kit/kick_p.wav", 0.5, nullptr },
        { "Kit/kick_P.wav", 0.5, "Samples" },
        { "Kit/kick_p2.wav", 0.5, "Samples" },
        { "Kit/LOUD.WAV", 0.5, "Samples" },
        { "Kit/.hidden.wav", 0.5, "Samples" },
        { "Kit/snare #1, dry.wav", 0.5, "Samples" },
        { "Ostrevan Synth/direct.wav", 0.5, nullptr },
        { "Ostrevan Synth/Sub/deep.wav", 0.5, "Samples" },
        { "ostrevan synth/other.wav", 0.5, "Samples" },
        { "Long/almost.wav", 59.9, "Samples" },
        { "Long/minute.wav", 60.0, "Tracks" },
    };
    for (const auto& f : fixtures)
        ASSERT_TRUE (writeWav (root.getChildFile (f.path), f.seconds)) << f.path;
    // Has an audio extension but content that can't be read as audio. Neither this file nor the
    // text file is in the table, so only the catalog sizes checked further down show that both
    // were left out.
    ASSERT_TRUE (root.getChildFile ("Kit/broken.wav").replaceWithText ("RIFF but not really"));
    ASSERT_TRUE (root.getChildFile ("Kit/notes.txt").replaceWithText ("text"));

    auto library = makeLibrary();
    library->setScanFolders (root);
    settle (*library);

    const auto samples = entriesByPath (library->samples);
    const auto tracks = entriesByPath (library->tracks);
    for (const auto& f : fixtures)
    {
        const auto path = root.getChildFile (f.path).getFullPathName();
        // Comparing two booleans checks both directions: a listed file must be in its catalog, and
        // a skipped or differently sorted one must be absent from it.
        EXPECT_EQ (samples.count (path) == 1, f.catalog != nullptr && juce::String (f.catalog) == "Samples") << f.path;
        EXPECT_EQ (tracks.count (path) == 1, f.catalog != nullptr && juce::String (f.catalog) == "Tracks") << f.path;
    }
    // Of the eleven rows two are skipped and one is a track, which leaves eight samples.
    EXPECT_EQ (samples.size(), 8u);
    EXPECT_EQ (tracks.size(), 1u);

    const auto almostPath = root.getChildFile ("Long/almost.wav").getFullPathName();
    const auto almost = samples.at (almostPath);
    EXPECT_TRUE (almost.hasType ("Sample"));
    for (const auto* key : { "title", "filename", "name" })
        EXPECT_EQ (almost[key], juce::var ("almost")) << key;
    for (const auto* key : { "path", "source", "originalFile" })
        EXPECT_EQ (almost[key], juce::var (almostPath)) << key;
    EXPECT_EQ (almost["artist"], juce::var ("Long"));
    EXPECT_EQ ((double) almost["length"], storedSeconds (479200, 8000.0));
    EXPECT_EQ ((double) almost["duration"], storedSeconds (479200, 8000.0));
    EXPECT_TRUE (almost["UID"].isInt());

    const auto minutePath = root.getChildFile ("Long/minute.wav").getFullPathName();
    const auto minute = tracks.at (minutePath);
    EXPECT_TRUE (minute.hasType ("Track"));
    for (const auto* key : { "title", "filename", "name" })
        EXPECT_EQ (minute[key], juce::var ("minute")) << key;
    EXPECT_EQ (minute["source"], juce::var (minutePath));
    EXPECT_EQ (minute["artist"], juce::var ("Long"));
    EXPECT_EQ ((double) minute["length"], 60.0);

    // "#" and "," stay in the name only.
    const auto snare = samples.at (root.getChildFile ("Kit/snare #1, dry.wav").getFullPathName());
    EXPECT_EQ (snare["name"], juce::var ("snare #1, dry"));
    EXPECT_EQ (snare["title"], juce::var ("snare 1 dry"));
    EXPECT_EQ (snare["filename"], juce::var ("snare 1 dry"));

    std::set<int> uids;
    for (const auto& catalog : { library->samples, library->tracks })
        for (const auto& entry : catalog)
            uids.insert ((int) entry["UID"]);
    // Samples and tracks draw from one sequence, so the nine entries take 10000 to 10008 without a
    // gap. Which file gets which number depends on the walk and is left open.
    EXPECT_EQ (uids, (std::set<int> { 10000, 10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008 }));
    EXPECT_EQ (library->getNextUid(), 10009);
}

TEST_F (LibraryTest, ScanningAgainAddsNothingAndKeepsEveryNumber)
{
    const auto root = scanRoot();
    for (const auto* path : { "a.wav", "Sub/b.wav", "Sub/Deeper/c.wav" })
        ASSERT_TRUE (writeWav (root.getChildFile (path), 0.1));
    // The low sample rate keeps the file small: 61000 samples are enough to pass the minute and
    // give the test a track beside its three samples.
    ASSERT_TRUE (writeWav (root.getChildFile ("long.wav"), 61.0, 1000.0));

    auto library = makeLibrary();
    library->setScanFolders (root);
    settle (*library);
    const auto samples = uidsByPath (library->samples);
    const auto tracks = uidsByPath (library->tracks);
    ASSERT_EQ (samples.size() + tracks.size(), 4u);

    // Setting the same folder again starts another scan, which must recognise the known paths and
    // must not list the folder twice.
    library->setScanFolders (root);
    settle (*library);
    EXPECT_EQ (uidsByPath (library->samples), samples);
    EXPECT_EQ (uidsByPath (library->tracks), tracks);
    EXPECT_EQ (library->libraryTree.getChildWithName ("directories").getNumChildren(), 2); // Samples/Downloads and root

    // Emptied and rescanned as the library folders: the files keep their numbers as well.
    library->setLibraryFolders ({ root });
    settle (*library);
    EXPECT_EQ (uidsByPath (library->samples), samples);
    EXPECT_EQ (uidsByPath (library->tracks), tracks);
    EXPECT_EQ (library->getLibraryFolders(), juce::Array<juce::File> { root });
    // Four files took 10000 to 10003. Had the rescan numbered them afresh, the counter would have
    // moved beyond 10004.
    EXPECT_EQ (library->getNextUid(), 10004);
}

TEST_F (LibraryTest, RelativeLinkCyclesAndForeignNamesEndTheScan)
{
    // Two folders linking to each other by relative links, a link back to the root, a folder
    // named in Latin-1 and one nested deeper than any walk goes.
    const auto root = scanRoot();
    ASSERT_TRUE (writeWav (root.getChildFile ("Keys/k.wav"), 0.1));
    ASSERT_TRUE (writeWav (root.getChildFile ("Favourites/f.wav"), 0.1));
    // A relative link target is resolved from the folder that holds the link, so this one leads
    // from Keys to its sibling Favourites.
    ASSERT_EQ (::symlink ("../Favourites", root.getChildFile ("Keys/fav0").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("../Keys", root.getChildFile ("Favourites/keys0").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("..", root.getChildFile ("Keys/up").getFullPathName().toRawUTF8()), 0);
    // The single byte E9 is not valid UTF-8, so this path is kept as a std::string and handed to
    // the system calls directly. The audio file is first written under a plain name and then moved
    // in.
    const auto latin1 = root.getFullPathName().toStdString() + "/Caf\xe9 Keys";
    ASSERT_EQ (::mkdir (latin1.c_str(), 0700), 0);
    ASSERT_TRUE (writeWav (root.getChildFile ("latin1.wav"), 0.1));
    ASSERT_EQ (::rename (root.getChildFile ("latin1.wav").getFullPathName().toRawUTF8(), (latin1 + "/a.wav").c_str()), 0);
    auto deep = root.getChildFile ("Deep");
    for (int i = 0; i < 40; ++i)
        deep = deep.getChildFile ("d");
    ASSERT_TRUE (writeWav (deep.getChildFile ("lost.wav"), 0.1));

    auto library = makeLibrary();
    library->setScanFolders (root);
    settle (*library);

    // Each file once, by the path the walk reached it first.
    std::set<juce::String> names;
    for (const auto& entry : library->samples)
        names.insert (entry["name"].toString());
    EXPECT_EQ (names, (std::set<juce::String> { "k", "f" }));
    // The set alone would hide a file listed a second time through a link, since both entries have
    // the same name. The count shows it.
    EXPECT_EQ (library->samples.getNumChildren(), 2);
}

// Starts from a stored catalog whose counter already stands at the largest int, where adding one
// would overflow.
TEST_F (LibraryTest, NumberingNeverPassesTheEndOfTheRange)
{
    juce::ValueTree stored ("Samples");
    stored.setProperty ("UID", std::numeric_limits<int>::max(), nullptr);
    stored.appendChild (juce::ValueTree ("Sample", { { "path", "/gone/a.wav" }, { "UID", std::numeric_limits<int>::max() } }), nullptr);
    stored.appendChild (juce::ValueTree ("Sample", { { "path", "/gone/b.wav" }, { "UID", 1 } }), nullptr);
    // A number stored as a double far outside the int range, which must not upset the search for
    // free numbers.
    stored.appendChild (juce::ValueTree ("Sample", { { "path", "/gone/c.wav" }, { "UID", 1.0e300 } }), nullptr);
    writeCatalogFile ("Samples", stored);
    for (const auto* path : { "x.wav", "y.wav" })
        ASSERT_TRUE (writeWav (scanRoot().getChildFile (path), 0.1));

    auto library = makeLibrary();
    // The counter stays at the limit when the catalog is loaded; it neither wraps round nor starts
    // again.
    EXPECT_EQ (library->getNextUid(), std::numeric_limits<int>::max());
    library->setScanFolders (scanRoot());
    settle (*library);

    // The numbers left free are handed out, each once.
    std::set<int> uids;
    for (const auto& entry : library->samples)
        if (entry["path"].toString().startsWith (scanRoot().getFullPathName()))
            uids.insert ((int) entry["UID"]);
    EXPECT_EQ (uids, (std::set<int> { 2, 3 }));
}

TEST_F (LibraryTest, TheFirstScanCoversBothDownloadFolders)
{
    const auto fromSamples = userSupportFolder.getChildFile ("Samples/Downloads/pack/loop.wav");
    const auto fromDownloads = downloadsFolder.getChildFile ("Media/clip.wav");
    ASSERT_TRUE (writeWav (fromSamples, 0.1));
    ASSERT_TRUE (writeWav (fromDownloads, 0.1));

    // No scan folder is set and no settle follows, so both files must be listed by the time
    // makeLibrary returns.
    auto library = makeLibrary();
    const auto samples = entriesByPath (library->samples);
    EXPECT_EQ (samples.count (fromSamples.getFullPathName()), 1u);
    EXPECT_EQ (samples.count (fromDownloads.getFullPathName()), 1u);
}

TEST_F (LibraryTest, EveryBasicFormatIsReadIncludingMp3)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const auto root = scanRoot();
    ASSERT_TRUE (plovix::test::writeAudioFile (wav, root.getChildFile ("one.wav"), 44100, 44100.0));
    ASSERT_TRUE (plovix::test::writeAudioFile (aiff, root.getChildFile ("one.aif"), 44100, 44100.0));
    ASSERT_TRUE (plovix::test::writeAudioFile (flac, root.getChildFile ("one.flac"), 44100, 44100.0));
    ASSERT_TRUE (plovix::test::writeAudioFile (ogg, root.getChildFile ("one.ogg"), 44100, 44100.0));
    ASSERT_TRUE (plovix::test::writeSilentMp3 (root.getChildFile ("one.mp3"), 40));

    auto library = makeLibrary();
    for (const auto* name : { "one.wav", "one.aif", "one.flac", "one.ogg", "one.mp3" })
    {
        const auto entry = library->addAudioFile (root.getChildFile (name));
        ASSERT_TRUE (entry.hasType ("Sample")) << name;
        // An MP3 frame of this kind holds 1152 samples, so 40 frames last 46080 / 44100, about
        // 1.045 seconds. The tolerance of 0.01 is narrow enough to tell that from the 1.0 of the
        // other formats.
        const auto expected = juce::String (name).endsWith ("mp3") ? 40 * 1152 / 44100.0 : 1.0;
        EXPECT_NEAR ((double) entry["length"], expected, 0.01) << name;
    }
}

TEST_F (LibraryTest, AddingSingleFiles)
{
    const auto root = scanRoot();
    const auto audio = root.getChildFile ("Loops/groove.wav");
    const auto text = root.getChildFile ("Loops/readme.wav");
    ASSERT_TRUE (writeWav (audio, 0.25));
    ASSERT_TRUE (text.replaceWithText ("no audio here"));
    auto library = makeLibrary();

    // The entry handed back is the catalog's own child.
    const auto sample = library->addSample (audio);
    EXPECT_TRUE (sample.getParent() == library->samples);
    // ValueTree's == compares the node and not its content, so this proves that the second call
    // returned the existing entry and not an equal copy.
    EXPECT_TRUE (library->addSample (audio) == sample);
    EXPECT_EQ (library->samples.getNumChildren(), 1);

    // The same quarter-second file may also become a track: the one-minute limit sorts scanned
    // files and doesn't bind an explicit addTrack.
    const auto track = library->addTrack (audio);
    EXPECT_TRUE (track.getParent() == library->tracks);
    EXPECT_EQ (track["title"], juce::var ("groove"));

    // A sample is listed even when no format reads it; a track is not.
    const auto unreadable = library->addSample (text);
    EXPECT_TRUE (unreadable.getParent() == library->samples);
    EXPECT_FALSE (unreadable.hasProperty ("length"));
    EXPECT_FALSE (library->addTrack (text).isValid());

    // An empty File, a path with nothing behind it and a folder: each must give an invalid tree.
    for (const auto& missing : { juce::File(), root.getChildFile ("gone.wav"), root })
    {
        EXPECT_FALSE (library->addSample (missing).isValid());
        EXPECT_FALSE (library->addTrack (missing).isValid());
        EXPECT_FALSE (library->addAudioFile (missing).isValid());
    }
}

TEST_F (LibraryTest, FillAudioInfoAddsOnlyWhatIsMissing)
{
    const auto audio = scanRoot().getChildFile ("Vox/shout.wav");
    ASSERT_TRUE (writeWav (audio, 0.5));
    auto library = makeLibrary();

    juce::ValueTree entry ("clip", { { "path", audio.getFullPathName() }, { "name", "Kept" } });
    library->fillAudioInfo (entry);
    EXPECT_EQ (entry["name"], juce::var ("Kept"));
    EXPECT_EQ (entry["title"], juce::var ("shout"));
    EXPECT_EQ (entry["filename"], juce::var ("shout"));
    EXPECT_EQ (entry["source"], juce::var (audio.getFullPathName()));
    EXPECT_EQ (entry["artist"], juce::var ("Vox"));
    EXPECT_EQ ((double) entry["duration"], 0.5);

    // The relative path names the file written above as seen from the scan folder, yet it is not
    // resolved against it. In all three cases the entry keeps its path as its only property.
    for (const auto* path : { "", "Vox/shout.wav", "/no/such/file.wav" })
    {
        juce::ValueTree other ("clip", { { "path", path } });
        library->fillAudioInfo (other);
        EXPECT_EQ (other.getNumProperties(), 1) << path;
    }
}

// For its tests that run code on several threads at once, which the sanitizer step runs.
using LibraryConcurrency = LibraryTest;

TEST_F (LibraryConcurrency, TheMessageThreadStaysResponsiveDuringALongScan)
{
    makeSmallFiles (scanRoot(), 2000);
    auto library = makeLibrary();
    library->setScanFolders (scanRoot());
    // Waiting for the first entries makes sure that the scan is under way before a message is
    // timed against it.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return library->samples.getNumChildren() >= 20; }, 30000));

    // Several messages one after another, each posted while the scan runs. The scan holds the
    // message thread for one entry at a time, so a message waits for an entry or two, not for
    // the scan: counted in entries, which no load on the machine changes.
    int probes = 0;
    while (library->isScanning() && probes < 5)
    {
        const auto entriesWhenPosted = library->samples.getNumChildren();
        // Minus one means not delivered yet, as zero would be a possible count. The posted lambda
        // refers to these locals, so the loop waits for it before they go out of scope.
        int entriesWhenDelivered = -1;
        bool scanningWhenDelivered = false;
        juce::MessageManager::callAsync ([&] {
            scanningWhenDelivered = library->isScanning();
            entriesWhenDelivered = library->samples.getNumChildren();
        });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return entriesWhenDelivered >= 0; }, 30000));
        // Once the scan has ended, the number of entries no longer says how long the message
        // waited, so this probe is not counted.
        if (! scanningWhenDelivered)
            break;
        // A message posted at 120 entries must arrive by 125.
        EXPECT_LE (entriesWhenDelivered - entriesWhenPosted, 5) << "probe " << probes;
        ++probes;
    }
    EXPECT_GT (probes, 0) << "the scan ended before a message could be posted during it";

    settle (*library);
    EXPECT_EQ (library->samples.getNumChildren(), 2000);
}

TEST_F (LibraryConcurrency, CatalogEditsFromOtherThreadsDuringAScan)
{
    makeSmallFiles (scanRoot(), 300);
    // These files lie outside the scan folder, so their 50 entries come from the worker and are
    // not found by the scan as well.
    const auto extra = plovix::test::testHome().getChildFile ("extra");
    makeSmallFiles (extra, 50);

    auto library = makeLibrary();
    library->setScanFolders (scanRoot());

    std::atomic<bool> workerDone { false };
    std::thread worker ([&] {
        for (const auto& item : juce::RangedDirectoryIterator (extra, true, "*.wav"))
        {
            library->addSample (item.getFile());
            library->getClip (5000);
            library->getCatalogChild ("Plovix");
        }
        workerDone = true;
    });

    // At least seven rounds, so that every pack id from 0 to 6 is added. After that the loop goes
    // on until both the worker and the scan are done, adding the same seven packs again and again.
    for (int i = 0; i < 7 || ! workerDone || library->isScanning(); ++i)
    {
        library->getClip (6000 + i % 10);
        library->addPack ("Plovix", juce::ValueTree ("pack", { { "id", i % 7 }, { "name", "P" + juce::String (i % 7) } }));
        library->getCatalogChild ("Plovix").setProperty ("touched", i, nullptr);
        library->isClipOwned (5000);
        // The scan needs the message thread for its entries. Without this call, or with a join
        // placed before the loop, it could not move on.
        plovix::test::deliverPostedMessages();
    }
    worker.join();

    std::set<juce::String> paths;
    std::set<int> uids;
    int numSamples = 0;
    for (const auto& entry : library->samples)
    {
        // The samples catalog can also hold entries of other types, which would spoil the count of
        // audio files.
        if (! entry.hasType ("Sample"))
            continue;
        ++numSamples;
        paths.insert (entry["path"].toString());
        uids.insert ((int) entry["UID"]);
    }
    // 300 scanned and 50 added by the worker. Equal counts of entries, paths and numbers mean that
    // no file was lost or listed twice and no number was given out twice.
    EXPECT_EQ (numSamples, 350);
    EXPECT_EQ (paths.size(), 350u);
    EXPECT_EQ (uids.size(), 350u);
    EXPECT_EQ (library->getPacksChild ("Plovix").getNumChildren(), 7);
}

TEST_F (LibraryTest, DestroyingTheLibraryStopsItsScanBeforeWriting)
{
    makeSmallFiles (scanRoot(), 2000);
    {
        auto library = makeLibrary();
        library->setScanFolders (scanRoot());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return library->samples.getNumChildren() >= 50; }, 30000));
    }

    const auto stored = readCatalogFile ("Samples");
    std::set<int> uids;
    for (const auto& entry : stored)
        uids.insert ((int) entry["UID"]);
    EXPECT_GE (stored.getNumChildren(), 50);
    EXPECT_EQ ((int) uids.size(), stored.getNumChildren());
    // The stored counter must match the stored entries: with 63 entries it is 10063. An entry
    // added between writing the one and the other would break this.
    EXPECT_EQ ((int) stored["UID"], 10000 + stored.getNumChildren());
}
