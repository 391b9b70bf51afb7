// Audio scanning of the content library: the scanner thread and the catalogue entries it makes.
#include "presets/AudioScanner.h"
#include "presets/LibraryManager.h"

#include "platform/SharedGlobals.h"
#include "online/LocalContentFiles.h"
#include "platform/FolderWalk.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <set>

//==============================================================================
AudioScanner::AudioScanner (LibraryManager* owner, juce::StringArray folderPaths)
    : juce::Thread ("Audio Scanner"), folders (std::move (folderPaths)), library (owner)
{
}

AudioScanner::~AudioScanner()
{
    stop();
}

// Blocks with no time limit until run has returned. The scanner thread must not call this itself,
// as it would wait for its own end.
void AudioScanner::stop()
{
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

// The folders are walked one after another on this thread, and a stop request seen between files
// ends the whole scan, not just the folder in hand.
void AudioScanner::run()
{
    // Entries made before the stored catalogs arrive would be replaced by them.
    while (! library->catalogsRead.wait (20))
        if (threadShouldExit())
            return;

    // Extensions match in any letter case, as they do where file names ignore it.
    auto patterns = juce::StringArray::fromTokens (library->formatManager.getWildcardForAllFormats(), ";", "");
    // A format list written as "*.wav; *.aif" leaves a space before the second pattern, which
    // would then match no file name.
    patterns.trim();
    patterns.removeEmptyStrings();

    for (const auto& path : folders)
    {
        // The path is tested as text first because juce::File expects an absolute path. A folder
        // that is missing now is passed over and the rest are still scanned.
        if (! juce::File::isAbsolutePath (path) || ! juce::File (path).isDirectory())
            continue;

        // The callback returns true to go on and false to end the walk. A false result of the walk
        // itself also ends the scan below.
        const bool finished = FolderWalk::forEachFile (juce::File (path), true, [this, &patterns] (const juce::File& file)
        {
            if (threadShouldExit())
                return false;

            // Only the file's direct parent is compared, so this test does not cover files in
            // folders nested deeper under the skipped one.
            if (file.getParentDirectory().getFileName() == LibraryManager::skippedFolderName)
                return true;

            // The name alone decides here, so only files with a matching extension are opened.
            // addAudioFile still drops those that turn out to be unreadable.
            const auto name = file.getFileName();
            if (std::any_of (patterns.begin(), patterns.end(), [&name] (const auto& p) { return name.matchesWildcard (p, true); }))
                library->addAudioFile (file);
            return true;
        });
        if (! finished)
            return;
    }
}

//==============================================================================
void LibraryManager::setScanFolders (const juce::File& folder)
{
    // The list holds the folders recorded earlier as well as this one, so adding a folder scans
    // them all again. The downloads folder joins this scan without being recorded.
    auto paths = recordScanFolder (folder);
    if (downloadsFolder.exists())
        paths.add (downloadsFolder.getFullPathName());
    startScan (paths);
}

juce::StringArray LibraryManager::recordScanFolder (const juce::File& folder)
{
    juce::StringArray paths;
    const CatalogEdit edit (*this);
    if (! edit.wasGained())
        return paths;

    auto dirs = libraryTree.getOrCreateChildWithName ("directories", nullptr);
    const auto path = folder.getFullPathName();
    // Looked up by path, so choosing the same folder twice leaves one "dir" entry.
    if (! dirs.getChildWithProperty ("path", path).isValid())
        dirs.appendChild (juce::ValueTree ("dir", { { "path", path } }), nullptr);

    for (const auto& dir : dirs)
    {
        // A recorded folder that does not exist at the moment stays in the tree and is only left
        // out of this scan.
        const auto recorded = dir["path"].toString();
        if (juce::File::isAbsolutePath (recorded) && juce::File (recorded).exists())
            paths.add (recorded);
    }
    return paths;
}

// Replaces the library's folders: the numbers of the present entries are put aside by path, both
// catalogs are emptied, and a new scan fills them again from the given folders.
void LibraryManager::setLibraryFolders (const juce::Array<juce::File>& folders)
{
    juce::StringArray paths;
    {
        const CatalogEdit edit (*this);
        if (! edit.wasGained())
            return;

        libraryFolders = folders;

        // Files found again keep their numbers.
        for (const auto& catalog : { samples, tracks })
            for (const auto& entry : catalog)
                if (entry.hasProperty ("path") && entry.hasProperty ("UID"))
                    retiredUids[entry["path"].toString()] = (int) entry["UID"];
        // The numbers must have been copied out before this. Only the children go, so the catalog
        // trees themselves stay the same objects.
        samples.removeAllChildren (nullptr);
        tracks.removeAllChildren (nullptr);

        auto dirs = libraryTree.getOrCreateChildWithName ("directories", nullptr);
        for (const auto& folder : folders)
        {
            const auto path = folder.getFullPathName();
            // A folder given twice is scanned once.
            paths.addIfNotAlreadyThere (path);
            if (! dirs.getChildWithProperty ("path", path).isValid())
                dirs.appendChild (juce::ValueTree ("dir", { { "path", path } }), nullptr);
        }
    }
    // Runs after the edit has closed, because startScan waits for the old scanner thread, which
    // may be asking for an edit of its own in storeEntry.
    startScan (paths);
}

// Only one scan runs at a time. The lock is held from stopping the old scanner to starting the new
// one, so two callers cannot interleave and leave two threads running.
void LibraryManager::startScan (const juce::StringArray& folders)
{
    auto next = std::make_unique<AudioScanner> (this, folders);
    const juce::ScopedLock sl (scannerLock);
    stopScanner();
    // Destroys the old scanner, whose thread has already ended in stopScanner.
    scanner = std::move (next);
    scanner->startThread();
}

void LibraryManager::stopScanner()
{
    // startScan already holds this lock when it calls here, which works because
    // juce::CriticalSection can be entered again by the same thread.
    const juce::ScopedLock sl (scannerLock);
    if (scanner != nullptr)
        scanner->stop();
}

// Also true while the scanner is still waiting for the catalogs to be read. A call from another
// thread can block here while an old scan is being stopped.
bool LibraryManager::isScanning() const
{
    const juce::ScopedLock sl (scannerLock);
    return scanner != nullptr && scanner->isThreadRunning();
}

//==============================================================================
LibraryManager::AudioFileInfo LibraryManager::readAudioInfo (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    // The caller owns the reader that the format manager creates, and gets null when no registered
    // format can open the file.
    const std::unique_ptr<juce::AudioFormatReader> audio (formatManager.createReaderFor (file));
    // Written as a negated comparison so that a rate that is not a number is refused along with
    // zero and negative ones; the callers divide by it. A length of zero is accepted.
    if (audio == nullptr || ! (audio->sampleRate > 0.0) || audio->lengthInSamples < 0)
        return {};
    return { true, audio->lengthInSamples, audio->sampleRate };
}

juce::ValueTree LibraryManager::addAudioFile (const juce::File& file)
{
    if (file.getFileNameWithoutExtension().endsWith (previewSuffix))
        return {};

    const auto info = readAudioInfo (file);
    if (! info.readable)
        return {};

    // The cast drops the fraction: at 48000 Hz, 143999 samples count as 2 seconds and 144000 as 3.
    // A file of exactly trackSeconds is therefore a track.
    const auto seconds = (juce::int64) ((double) info.lengthInSamples / info.sampleRate);
    return seconds < trackSeconds ? storeSample (file, info) : storeTrack (file, info);
}

// Stores the file as a sample whatever its length. One that cannot be read is stored too, with its
// names and paths but no length, whereas addTrack refuses it.
juce::ValueTree LibraryManager::addSample (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return {};
    return storeSample (file, readAudioInfo (file));
}

juce::ValueTree LibraryManager::addTrack (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    const auto info = readAudioInfo (file);
    if (! info.readable)
        return {};
    return storeTrack (file, info);
}

void LibraryManager::fillAudioInfo (juce::ValueTree& entry)
{
    juce::String path;
    {
        const juce::ScopedLock sl (libraryLock);
        path = normalisePath (entry["path"].toString());
    }
    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);
    // The file is opened between the two locked steps, so slow disk access does not hold up others
    // who need the library.
    const auto info = readAudioInfo (file);
    if (! info.readable)
        return;

    const CatalogEdit edit (*this);
    if (edit.wasGained())
        applyAudioInfo (entry, file, info);
}

// The full path identifies an entry: a known file has its entry updated in place, and a new one is
// appended only when it is described and numbered. Returns an invalid tree when the edit is not
// gained.
juce::ValueTree LibraryManager::storeEntry (juce::ValueTree catalog, const juce::Identifier& type, const juce::File& file,
                                           const std::function<void (juce::ValueTree&)>& describe)
{
    const CatalogEdit edit (*this);
    if (! edit.wasGained())
        return {};

    auto entry = catalog.getChildWithProperty ("path", file.getFullPathName());
    const bool isNew = ! entry.isValid();
    if (isNew)
        entry = juce::ValueTree (type);

    // Must come before numberEntry, which looks up a retired number by the "path" that describe
    // sets.
    describe (entry);
    numberEntry (entry);
    if (isNew)
        catalog.appendChild (entry, nullptr);
    return entry;
}

juce::ValueTree LibraryManager::storeSample (const juce::File& file, const AudioFileInfo& info)
{
    // Held until the change message is sent: the listener list is changed on the message thread.
    const CatalogEdit edit (*this);
    // These values replace what a known entry held. applyAudioInfo then adds only what is still
    // missing, such as the name and the length.
    auto entry = storeEntry (samples, "Sample", file, [&file, &info] (juce::ValueTree& sample)
    {
        const auto path = file.getFullPathName();
        const auto legalName = juce::File::createLegalFileName (file.getFileNameWithoutExtension());
        sample.setProperty ("title", legalName, nullptr);
        sample.setProperty ("filename", legalName, nullptr);
        sample.setProperty ("path", path, nullptr);
        sample.setProperty ("source", path, nullptr);
        sample.setProperty ("originalFile", path, nullptr);
        sample.setProperty ("artist", file.getParentDirectory().getFileName(), nullptr);
        applyAudioInfo (sample, file, info);
    });
    if (entry.isValid())
        sendChangeMessage();
    return entry;
}

juce::ValueTree LibraryManager::storeTrack (const juce::File& file, const AudioFileInfo& info)
{
    return storeEntry (tracks, "Track", file, [&file, &info] (juce::ValueTree& track)
    {
        const auto path = file.getFullPathName();
        track.setProperty ("path", path, nullptr);
        track.setProperty ("originalFile", path, nullptr);
        applyAudioInfo (track, file, info);
        // Set after applyAudioInfo and without a check, so the parent folder's name replaces a
        // stored artist, while a stored title is kept.
        track.setProperty ("artist", file.getParentDirectory().getFileName(), nullptr);
    });
}

void LibraryManager::applyAudioInfo (juce::ValueTree& entry, const juce::File& file, const AudioFileInfo& info)
{
    // Reached with unreadable info through addSample; the entry then stays without a length.
    if (! info.readable)
        return;

    const auto setIfMissing = [&entry] (const juce::Identifier& name, const juce::var& value)
    {
        if (! entry.hasProperty (name))
            entry.setProperty (name, value, nullptr);
    };

    const auto base = file.getFileNameWithoutExtension();
    // The sample count passes through float, which holds whole numbers exactly only up to
    // 16777216, so the seconds of longer files are slightly rounded.
    const auto seconds = (double) (float) info.lengthInSamples / info.sampleRate;
    setIfMissing ("filename", base);
    setIfMissing ("name", base);
    setIfMissing ("title", base);
    setIfMissing ("source", file.getFullPathName());
    setIfMissing ("length", seconds);
    setIfMissing ("duration", seconds);
    setIfMissing ("artist", file.getParentDirectory().getFileName());
}

void LibraryManager::numberEntry (juce::ValueTree& entry)
{
    // A file the catalog knows keeps its number.
    if (entry.hasProperty ("UID"))
        return;

    // The file was in the catalog before setLibraryFolders emptied it. Its number is handed back
    // once and then forgotten here, as the entry now holds it.
    if (const auto retired = retiredUids.find (entry["path"].toString()); retired != retiredUids.end())
    {
        entry.setProperty ("UID", retired->second, nullptr);
        retiredUids.erase (retired);
        return;
    }

    if (nextUid <= 0)
        nextUid = 1;
    // At the end of the number range the counter stays there and numbers left free are handed out.
    if (nextUid == std::numeric_limits<int>::max())
    {
        entry.setProperty ("UID", freeUid(), nullptr);
        return;
    }
    // With the counter at 7 the entry gets 7 and the counter becomes 8. The test above keeps this
    // increment from overflowing.
    entry.setProperty ("UID", nextUid++, nullptr);
}

// Finds the smallest number from 1 up that neither a catalog entry nor a retired path holds.
int LibraryManager::freeUid() const
{
    std::set<juce::int64> used;
    for (const auto& catalog : { samples, tracks })
        for (const auto& entry : catalog)
            if (entry.hasProperty ("UID"))
                used.insert (uidOf (entry["UID"]));
    // Retired numbers count as taken, since their files may still be found again.
    for (const auto& retired : retiredUids)
        used.insert (retired.second);

    // The set is sorted, so one pass finds the first gap: with 1, 2 and 4 in use the candidate
    // moves to 2, then 3, and 4 ends the loop. Stored numbers below 1 are passed over.
    juce::int64 candidate = 1;
    for (const auto uid : used)
    {
        if (uid > candidate)
            break;
        if (uid == candidate)
            ++candidate;
    }
    // The candidate is 64 bits wide because it can step one past the largest int when that number
    // is in use.
    return (int) juce::jmin (candidate, (juce::int64) std::numeric_limits<int>::max());
}
