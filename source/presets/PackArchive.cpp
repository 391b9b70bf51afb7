#include "presets/PackArchive.h"

#include "platform/FileReplacement.h"
#include "platform/StateReader.h"
#include "platform/ScopedFileLock.h"
#include "presets/PresetFiles.h"
#include "presets/ZipDirectory.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

#include <limits>
#include <map>
#include <vector>

namespace
{
juce::String entryPath (const juce::String& name)
{
    return name.replaceCharacter ('\\', '/');
}

bool isSafeEntryName (const juce::String& name)
{
    const auto path = entryPath (name);
    if (path.startsWithChar ('/') || path.startsWithChar ('~') || (path.length() >= 2 && path[1] == ':'))
        return false;
    for (const auto& part : juce::StringArray::fromTokens (path, "/", ""))
        if (part == "..")
            return false;
    return true;
}

bool isInAllowedFolder (const juce::String& path, const PackArchive::Limits& limits)
{
    for (const auto& refused : limits.refusedFolders)
        if (path.startsWithIgnoreCase (refused))
            return false;

    if (limits.allowedFolders.isEmpty())
        return true;

    const bool isFolder = path.endsWithChar ('/');
    for (const auto& folder : limits.allowedFolders)
    {
        if (path.startsWith (folder) && path.length() > folder.length())
            return true;
        // The folders leading to an allowed one ("Presets/" for "Presets/Plovix/").
        if (isFolder && folder.startsWith (path))
            return true;
    }
    return false;
}

bool hasLinkBetween (const juce::File& folder, juce::File file)
{
    for (; file != folder && file.isAChildOf (folder); file = file.getParentDirectory())
        if (file.isSymbolicLink())
            return true;
    return false;
}

// True when a file moved from one place to the other is renamed, not copied: both on one disk.
bool onSameDisk (const juce::File& staging, juce::File destination)
{
   #if JUCE_WINDOWS
    juce::ignoreUnused (staging, destination);
    return true;
   #else
    while (! destination.exists() && destination.getParentDirectory() != destination)
        destination = destination.getParentDirectory();
    struct stat a {}, b {};
    return ::stat (staging.getFullPathName().toRawUTF8(), &a) == 0
           && ::stat (destination.getFullPathName().toRawUTF8(), &b) == 0 && a.st_dev == b.st_dev;
   #endif
}

// Moves a file by renaming it: never a copy, so a move that cannot be undone never happens.
bool moveFile (const juce::File& from, const juce::File& to, int& movesMade)
{
    const auto failing = PackArchive::failingMoveForTests.load();
    if (failing >= 0 && movesMade >= failing)
        return false;
    ++movesMade;
    return from.moveFileTo (to);
}

// The record of files packs installed: relative path -> size and modification time.
struct InstalledRecord
{
    struct Stamp
    {
        juce::int64 size = 0, modified = 0;
    };
    std::map<juce::String, Stamp> files;

    static Stamp stampOf (const juce::File& file)
    {
        return { file.getSize(), file.getLastModificationTime().toMilliseconds() };
    }

    void read (const juce::File& recordFile)
    {
        for (const auto& entry : StateReader::readTreeFile (recordFile))
            files[entry["path"].toString()] = { (juce::int64) entry["size"], (juce::int64) entry["modified"] };
    }

    bool write (const juce::File& recordFile) const
    {
        juce::ValueTree tree ("installedContent");
        for (const auto& [path, stamp] : files)
            tree.appendChild (juce::ValueTree ("file", { { "path", path }, { "size", stamp.size }, { "modified", stamp.modified } }), nullptr);
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        return replaceFileAtomically (recordFile, stream.getData(), stream.getDataSize(), false);
    }

    // A pack's own file that nobody has changed since.
    bool mayReplace (const juce::String& path, const juce::File& file) const
    {
        const auto found = files.find (path);
        if (found == files.end())
            return false;
        const auto now = stampOf (file);
        return now.size == found->second.size && now.modified == found->second.modified;
    }
};

struct PlannedEntry
{
    int index = 0;
    juce::String path;
    bool isFolder = false;
};

// The archive's entries, checked against the rules; empty with `outcome` set when refused.
std::vector<PlannedEntry> checkEntries (const juce::Array<ZipDirectory::Entry>& entries, const PackArchive::Limits& limits)
{
    std::vector<PlannedEntry> planned;
    if (entries.isEmpty() || (limits.maxEntries > 0 && entries.size() > limits.maxEntries))
        return {};

    juce::int64 declared = 0;
    for (int i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries.getReference (i);
        const auto path = entryPath (entry.name);
        if (entry.isLink || ! isSafeEntryName (entry.name) || ! isInAllowedFolder (path, limits))
            return {};
        declared += entry.uncompressedSize;
        planned.push_back ({ i, path, path.endsWithChar ('/') });
    }
    if (limits.maxTotalBytes > 0 && declared > limits.maxTotalBytes)
        return {};
    return planned;
}

// Copies the entry into the staging folder, counting against the byte budget. An entry that gives
// more than its declared size lies (a bomb made to pass the limits) and is refused: budget is
// then set below zero.
bool extractEntry (juce::InputStream& archive, const ZipDirectory::Entry& zipEntry, const PlannedEntry& entry,
                   const juce::File& staging, juce::int64& budget, const std::function<bool()>& shouldStop)
{
    const auto file = staging.getChildFile (entry.path);
    if (! file.isAChildOf (staging))
        return false;

    if (entry.isFolder)
        return file.createDirectory().wasOk();

    const auto in = ZipDirectory::createStream (archive, zipEntry);
    if (in == nullptr || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;
    // A later entry of the same name wins, as it would on disk.
    if (file.exists() && ! file.deleteFile())
        return false;

    juce::FileOutputStream out (file);
    if (out.failedToOpen())
        return false;

    juce::HeapBlock<char> buffer (65536);
    juce::int64 left = zipEntry.uncompressedSize;
    for (;;)
    {
        const auto read = in->read (buffer, 65536);
        if (read <= 0)
            break;
        budget -= read;
        left -= read;
        if (left < 0)
            budget = -1;
        if (budget < 0 || ! out.write (buffer, (size_t) read) || (shouldStop && shouldStop()))
            return false;
    }
    out.flush();
    return out.getStatus().wasOk();
}

// Moves the staged files into the target, or, when any step fails, puts everything back.
class Installation
{
public:
    Installation (const juce::File& stagingFolder, const juce::File& targetFolder, InstalledRecord& installed)
        : staging (stagingFolder), target (targetFolder), record (installed), replaced (staging.getChildFile (".replaced"))
    {
    }

    // Every destination checked before anything moves: false refuses the install.
    bool plan (const std::vector<PlannedEntry>& entries)
    {
        std::map<juce::String, bool> seen; // path -> is a folder; a later entry of a path wins
        for (const auto& entry : entries)
        {
            auto path = entry.path;
            if (entry.isFolder)
                path = path.dropLastCharacters (1);
            if (path.isEmpty())
                continue;
            seen[path] = entry.isFolder;
            // The folders on the way.
            for (auto slash = path.lastIndexOfChar ('/'); slash > 0; slash = path.lastIndexOfChar ('/'))
            {
                path = path.substring (0, slash);
                seen.emplace (path, true);
            }
        }

        for (const auto& [path, isFolder] : seen)
        {
            const auto destination = target.getChildFile (path);
            if (! destination.isAChildOf (target) || hasLinkBetween (target, destination) || ! onSameDisk (staging, destination))
                return false;

            if (isFolder)
            {
                if (destination.existsAsFile())
                    return false;
                if (! destination.isDirectory())
                    foldersToMake.add (destination);
                continue;
            }

            if (destination.isDirectory())
                return false;
            if (destination.existsAsFile())
            {
                // Another file of that name is the user's own: it stays, and so does the pack's copy.
                if (! record.mayReplace (path, destination))
                    continue;
                filesToReplace.add (destination);
            }
            moves.add ({ staging.getChildFile (path), destination, path });
        }
        return true;
    }

    bool run()
    {
        int movesMade = 0;
        for (const auto& folder : foldersToMake)
        {
            if (folder.isDirectory())
                continue;
            if (! folder.createDirectory())
                return false;
            madeFolders.add (folder);
        }

        for (const auto& move : moves)
        {
            if (filesToReplace.contains (move.destination))
            {
                const auto kept = replaced.getChildFile (move.path);
                if (! kept.getParentDirectory().createDirectory() || ! moveFile (move.destination, kept, movesMade))
                    return false;
                keptAside.add ({ kept, move.destination, move.path });
            }
            if (! moveFile (move.staged, move.destination, movesMade))
                return false;
            movedIn.add (move);
        }
        return true;
    }

    void undo()
    {
        for (int i = movedIn.size(); --i >= 0;)
            movedIn.getReference (i).destination.moveFileTo (movedIn.getReference (i).staged);
        for (int i = keptAside.size(); --i >= 0;)
            keptAside.getReference (i).staged.moveFileTo (keptAside.getReference (i).destination);
        // Deepest first; a folder that holds something now is someone else's and stays.
        for (int i = madeFolders.size(); --i >= 0;)
            if (madeFolders[i].isDirectory() && madeFolders[i].getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
                madeFolders[i].deleteFile();
    }

    void recordInstalledFiles()
    {
        for (const auto& move : movedIn)
            record.files[move.path] = InstalledRecord::stampOf (move.destination);
    }

private:
    struct Move
    {
        juce::File staged, destination;
        juce::String path;
    };

    const juce::File staging, target;
    InstalledRecord& record;
    const juce::File replaced;
    juce::Array<juce::File> foldersToMake, filesToReplace, madeFolders;
    juce::Array<Move> moves, movedIn, keptAside;
};
} // namespace

PackArchive::Limits PackArchive::contentPackLimits (const juce::String& productName)
{
    Limits limits;
    // A pack's media sit where downloads of content go, so presets find them as downloaded.
    limits.allowedFolders = { "Presets/" + productName + "/", "Samples/", "Downloads/" };
    // The user's own presets are never a pack's to write.
    limits.refusedFolders = { "Presets/" + productName + "/User/" };
    limits.maxEntries = 10000;
    limits.maxTotalBytes = (juce::int64) 1 << 30;
    return limits;
}

juce::File PackArchive::installedFilesRecord (const juce::File& target)
{
    return target.getChildFile ("Settings").getChildFile ("installedContent");
}

PackArchive::Outcome PackArchive::install (const juce::File& archive, const juce::File& target, const Limits& limits)
{
    juce::FileInputStream in (archive);
    if (! in.openedOk())
        return Outcome::unreadable;
    return install (in, target, limits);
}

PackArchive::Outcome PackArchive::install (juce::InputStream& archive, const juce::File& target, const Limits& limits)
{
    juce::Array<ZipDirectory::Entry> entries;
    if (! ZipDirectory::read (archive, entries))
        return Outcome::unreadable;

    const auto planned = checkEntries (entries, limits);
    if (planned.empty())
        return Outcome::refused;

    if (! target.createDirectory())
        return Outcome::failed;

    // One install at a time, in this process and in others, so the record stays whole.
    const ScopedFileLock installing (target.getChildFile ("Settings").getChildFile ("contentInstall.lock"), 60000);
    if (! installing.isLocked())
        return Outcome::failed;

    const auto staging = target.getNonexistentChildFile (".unpacking", {}, false);
    if (! staging.createDirectory())
        return Outcome::failed;

    auto outcome = Outcome::installed;
    auto budget = limits.maxTotalBytes > 0 ? limits.maxTotalBytes : std::numeric_limits<juce::int64>::max();
    for (const auto& entry : planned)
    {
        if (limits.shouldStop && limits.shouldStop())
        {
            outcome = Outcome::stopped;
            break;
        }
        if (! extractEntry (archive, entries.getReference (entry.index), entry, staging, budget, limits.shouldStop))
        {
            outcome = budget < 0 ? Outcome::refused
                    : (limits.shouldStop && limits.shouldStop()) ? Outcome::stopped
                                                                 : Outcome::failed;
            break;
        }
    }

    if (outcome == Outcome::installed)
    {
        InstalledRecord record;
        const auto recordFile = installedFilesRecord (target);
        record.read (recordFile);

        Installation installation (staging, target, record);
        if (! installation.plan (planned))
        {
            outcome = Outcome::refused;
        }
        else if (! installation.run())
        {
            installation.undo();
            outcome = Outcome::failed;
        }
        else
        {
            installation.recordInstalledFiles();
            record.write (recordFile);
            // Preset files arrived behind the preset index's back.
            PresetFiles::forgetIndexes();
        }
    }

    staging.deleteRecursively (false);
    return outcome;
}
