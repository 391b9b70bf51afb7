#include "presets/PackArchive.h"

#include "platform/FileReplacement.h"
#include "platform/PathSegments.h"
#include "platform/StateReader.h"
#include "platform/ScopedFileLock.h"
#include "online/LocalContentFiles.h"
#include "presets/PresetFiles.h"
#include "presets/ZipDirectory.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace
{
constexpr int lockTurnMs = 100;
constexpr int lockWaitMs = 60000;

// An entry's path as checked segments. Backslashes separate as slashes do, a trailing separator
// marks a folder; an empty, ".", ".." or "~"-led segment, a drive, or a path deeper or longer than
// the limits refuses the entry. So "a//b" and "a/./b" are refused rather than read as "a/b" after
// the folder rules were applied to what they say.
struct EntryPath
{
    juce::StringArray segments;
    bool isFolder = false;

    juce::String joined() const { return segments.joinIntoString ("/"); }
};

bool parseEntryPath (const juce::String& name, const PackArchive::Limits& limits, EntryPath& entry)
{
    auto path = name.replaceCharacter ('\\', '/');
    entry.isFolder = path.endsWithChar ('/');
    if (entry.isFolder)
        path = path.dropLastCharacters (1);

    if (limits.maxPathBytes > 0 && path.getNumBytesAsUTF8() > (size_t) limits.maxPathBytes)
        return false;
    if (path.length() >= 2 && path[1] == ':')
        return false;
    if (! PathSegments::split (path, entry.segments))
        return false;
    return limits.maxDepth <= 0 || entry.segments.size() <= limits.maxDepth;
}

// True when the path begins with the folder's segments. Each segment is compared as the file
// system that drops trailing dots and blanks would name it, ignoring case, so that no spelling of
// a refused folder reaches it.
bool beginsWithFolder (const EntryPath& entry, const juce::StringArray& folder)
{
    if (folder.isEmpty() || entry.segments.size() < folder.size())
        return false;
    for (int i = 0; i < folder.size(); ++i)
        if (! legalFileName (entry.segments[i]).equalsIgnoreCase (folder[i]))
            return false;
    return true;
}

bool isInAllowedFolder (const EntryPath& entry, const PackArchive::Limits& limits)
{
    for (const auto& refused : limits.refusedFolders)
    {
        // A refused folder's name is refused for a file too: a file there would stand in its way.
        juce::StringArray folder;
        if (PathSegments::split (refused.trimCharactersAtEnd ("/"), folder) && beginsWithFolder (entry, folder))
            return false;
    }

    if (limits.allowedFolders.isEmpty())
        return true;

    const auto path = entry.joined() + (entry.isFolder ? "/" : "");
    for (const auto& folder : limits.allowedFolders)
    {
        if (path.startsWith (folder) && path.length() > folder.length())
            return true;
        // The folders leading to an allowed one ("Presets/" for "Presets/Plovix/").
        if (entry.isFolder && folder.startsWith (path))
            return true;
    }
    return false;
}

// What a destination is on disk, looked at without following a link at its end.
struct DiskState
{
    bool exists = false, isLink = false, isFolder = false, onStagingDisk = true;
};

class DiskLook
{
public:
    explicit DiskLook (const juce::File& staging)
    {
       #if ! JUCE_WINDOWS
        struct stat info {};
        haveDevice = ::stat (staging.getFullPathName().toRawUTF8(), &info) == 0;
        stagingDevice = info.st_dev;
       #else
        juce::ignoreUnused (staging);
       #endif
    }

    // Moves are renames, never copies: a destination on another disk (a folder mounted there)
    // would turn one into a copy that cannot be undone.
    DiskState at (const juce::File& file) const
    {
        DiskState state;
       #if JUCE_WINDOWS
        state.isLink = file.isSymbolicLink();
        state.exists = state.isLink || file.exists();
        state.isFolder = ! state.isLink && file.isDirectory();
       #else
        struct stat info {};
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return state;
        state.exists = true;
        state.isLink = S_ISLNK (info.st_mode);
        state.isFolder = S_ISDIR (info.st_mode);
        state.onStagingDisk = haveDevice && info.st_dev == stagingDevice;
       #endif
        return state;
    }

private:
   #if ! JUCE_WINDOWS
    bool haveDevice = false;
    dev_t stagingDevice {};
   #endif
};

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
    EntryPath path;
};

// The archive's entries, checked against the rules; empty when refused.
std::vector<PlannedEntry> checkEntries (const juce::Array<ZipDirectory::Entry>& entries, const PackArchive::Limits& limits)
{
    std::vector<PlannedEntry> planned;
    if (entries.isEmpty() || (limits.maxEntries > 0 && entries.size() > limits.maxEntries))
        return {};

    juce::int64 declared = 0;
    for (int i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries.getReference (i);
        PlannedEntry plannedEntry { i, {} };
        if (entry.isLink || ! parseEntryPath (entry.name, limits, plannedEntry.path) || ! isInAllowedFolder (plannedEntry.path, limits))
            return {};
        declared += entry.uncompressedSize;
        planned.push_back (std::move (plannedEntry));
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
    const auto file = PathSegments::join (staging, entry.path.segments);
    if (! PathSegments::isInside (file, staging))
        return false;

    if (entry.path.isFolder)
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

    enum class Plan
    {
        ready,
        refused,
        stopped
    };

    // Every destination checked before anything moves.
    Plan plan (const std::vector<PlannedEntry>& entries, const std::function<bool()>& shouldStop)
    {
        // Path -> is a folder; a later entry of a path wins. Every path's folders are in it too.
        std::map<juce::String, bool> seen;
        for (const auto& entry : entries)
        {
            auto path = entry.path.joined();
            seen[path] = entry.path.isFolder;
            for (auto slash = path.lastIndexOfChar ('/'); slash > 0; slash = path.lastIndexOfChar ('/'))
            {
                path = path.substring (0, slash);
                // Already there: so are the folders above it.
                if (! seen.emplace (path, true).second)
                    break;
            }
        }

        // A folder sorts before everything in it, and each path is looked at once: by the time a
        // destination comes, every folder on its way below the target has been checked (no link,
        // on the staging folder's disk), so the destination alone is left to look at.
        const DiskLook disk (staging);
        for (const auto& [path, isFolder] : seen)
        {
            if (shouldStop && shouldStop())
                return Plan::stopped;

            juce::StringArray segments;
            const auto destination = PathSegments::split (path, segments) ? PathSegments::join (target, segments) : juce::File();
            if (! PathSegments::isInside (destination, target))
                return Plan::refused;

            const auto state = disk.at (destination);
            if (state.isLink || (state.exists && ! state.onStagingDisk))
                return Plan::refused;

            if (isFolder)
            {
                if (state.exists && ! state.isFolder)
                    return Plan::refused;
                if (! state.exists)
                    foldersToMake.add (destination);
                continue;
            }

            if (state.isFolder)
                return Plan::refused;
            if (state.exists)
            {
                // Another file of that name is the user's own: it stays, and so does the pack's copy.
                if (! record.mayReplace (path, destination))
                    continue;
                filesToReplace.add (destination);
            }
            moves.add ({ PathSegments::join (staging, segments), destination, path });
        }
        return Plan::ready;
    }

    // False when a step fails or shouldStop ends it: undo then puts everything back.
    bool run (const std::function<bool()>& shouldStop)
    {
        int movesMade = 0;
        for (const auto& folder : foldersToMake)
        {
            if (shouldStop && shouldStop())
                return false;
            if (folder.isDirectory())
                continue;
            if (! folder.createDirectory())
                return false;
            madeFolders.add (folder);
        }

        for (const auto& move : moves)
        {
            if (shouldStop && shouldStop())
                return false;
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
    // As deep as the library's folder walks go; far longer than any pack's own names.
    limits.maxDepth = 32;
    limits.maxPathBytes = 1024;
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
    if (limits.shouldStop && limits.shouldStop())
        return Outcome::stopped;

    juce::Array<ZipDirectory::Entry> entries;
    if (! ZipDirectory::read (archive, entries))
        return Outcome::unreadable;

    const auto planned = checkEntries (entries, limits);
    if (planned.empty())
        return Outcome::refused;

    if (! target.createDirectory())
        return Outcome::failed;

    // One install at a time, in this process and in others, so the record stays whole. Waited for
    // in short turns, so that a stop is heard while another install holds it.
    std::optional<ScopedFileLock> installing;
    const auto lockFile = target.getChildFile ("Settings").getChildFile ("contentInstall.lock");
    for (int waited = 0;; waited += lockTurnMs)
    {
        installing.emplace (lockFile, lockTurnMs);
        if (installing->isLocked())
            break;
        if (limits.shouldStop && limits.shouldStop())
            return Outcome::stopped;
        if (waited >= lockWaitMs)
            return Outcome::failed;
    }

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
        const auto plan = installation.plan (planned, limits.shouldStop);
        if (plan != Installation::Plan::ready)
        {
            outcome = plan == Installation::Plan::stopped ? Outcome::stopped : Outcome::refused;
        }
        else if (! installation.run (limits.shouldStop))
        {
            installation.undo();
            outcome = (limits.shouldStop && limits.shouldStop()) ? Outcome::stopped : Outcome::failed;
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
