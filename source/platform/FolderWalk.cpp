/*
 * Lists folders and walks them depth first, in two builds of the same three functions: one on
 * opendir and stat, one on JUCE's iterator and std::filesystem. forEachFile notes the root in a
 * set of folders already entered, then walk lists a folder, hands files to visit and calls itself
 * for folders. That set is shared by the whole recursion, so a folder reached by a second route is
 * not entered again. A false from visit travels back up through every level and ends the walk.
 */
#include "platform/FolderWalk.h"

#include "platform/StrictUtf8.h"

#if JUCE_WINDOWS
 #include <filesystem>
 #include <set>
#else
 #include <dirent.h>
 #include <set>
 #include <sys/stat.h>
 #include <utility>
#endif

namespace
{
#if ! JUCE_WINDOWS
using FolderId = std::pair<dev_t, ino_t>;

// Lists one folder: files go to visit, folders (through links too) to folders with their identity.
bool listFolder (const std::string& path, const std::function<bool (const std::string&, const char*, bool, const struct stat&)>& each)
{
    DIR* dir = ::opendir (path.c_str());
    // A folder that cannot be opened counts as empty: true lets the walk go on with its
    // neighbours.
    if (dir == nullptr)
        return true;

    bool goOn = true;
    while (goOn)
    {
        const auto* entry = ::readdir (dir);
        if (entry == nullptr)
            break;

        const char* name = entry->d_name;
        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
            continue;
        if (! isStrictUtf8 (name, std::strlen (name)))
            continue;

        const auto full = path + "/" + name;
        // Stays zeroed for a plain file, so a callback may read it only when isFolder is true.
        struct stat info {};
        // A plain file needs no further look, which matters in folders of thousands of files.
        if (entry->d_type == DT_REG)
        {
            goOn = each (full, name, false, info);
            continue;
        }
        // stat follows links: a link is what it leads to, and a broken one is nothing.
        if (::stat (full.c_str(), &info) != 0)
            continue;
        // Whatever is neither folder nor regular file, such as a socket or a device, is passed
        // over.
        if (S_ISDIR (info.st_mode))
            goOn = each (full, name, true, info);
        else if (S_ISREG (info.st_mode))
            goOn = each (full, name, false, info);
    }
    ::closedir (dir);
    return goOn;
}

juce::File fileOf (const std::string& path)
{
    // The path is the walk's own: the root's full path and checked names, nothing to tidy.
    return juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (path.c_str(), (int) path.size()));
}

juce::int64 stampOf (const struct stat& info)
{
    // Widened before the multiplication, so the product is 64 bits whatever the width of tv_sec: 5
    // s and 20 ns give 5000000020.
    return (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec;
}

using FolderVisitor = std::function<void (const juce::File&, juce::int64)>;

// depth is the level of the folder at path, the root being 1. The parent's listing stays open
// during the recursion, so up to maxDepth directory handles are open at once.
bool walk (const std::string& path, int depth, bool recursive, std::set<FolderId>& seen,
           const std::function<bool (const juce::File&)>& visit, const FolderVisitor& visitFolder)
{
    return listFolder (path, [&] (const std::string& full, const char*, bool isFolder, const struct stat& info)
    {
        if (! isFolder)
            return visit (fileOf (full));

        // The insert comes last on purpose: a folder turned away for its depth is not marked as
        // seen and can still be entered by a shorter route. Returning true skips the folder
        // without ending the walk.
        if (! recursive || depth >= FolderWalk::maxDepth || ! seen.insert ({ info.st_dev, info.st_ino }).second)
            return true;
        // Stamped before it is listed: a change during the listing shows as a later stamp.
        if (visitFolder)
            visitFolder (fileOf (full), stampOf (info));
        return walk (full, depth + 1, recursive, seen, visit, visitFolder);
    });
}
#endif
} // namespace

namespace FolderWalk
{
#if ! JUCE_WINDOWS
bool forEachFile (const juce::File& folder, bool recursive, const std::function<bool (const juce::File&)>& visit,
                  const FolderVisitor& visitFolder)
{
    const std::string root (folder.getFullPathName().toRawUTF8());
    struct stat info {};
    // True means that visit did not ask to stop, not that there was a folder to walk.
    if (root.empty() || ::stat (root.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return true;

    if (visitFolder)
        visitFolder (folder, stampOf (info));
    // The root goes in first, so a link from below back to it is not followed.
    std::set<FolderId> seen { { info.st_dev, info.st_ino } };
    return walk (root, 1, recursive, seen, visit, visitFolder);
}

juce::int64 changeStamp (const juce::File& folder)
{
    struct stat info {};
    return ::stat (folder.getFullPathName().toRawUTF8(), &info) == 0 ? stampOf (info) : 0;
}

juce::Array<juce::File> subFolders (const juce::File& folder)
{
    juce::Array<juce::File> folders;
    listFolder (folder.getFullPathName().toStdString(), [&folders] (const std::string& full, const char*, bool isFolder, const struct stat&)
    {
        if (isFolder)
            folders.add (juce::File (juce::String::fromUTF8 (full.c_str(), (int) full.size())));
        return true;
    });
    return folders;
}
#else
namespace
{
juce::String realPathOf (const juce::File& folder)
{
    std::error_code error;
    // With an error code canonical reports failure instead of throwing; the path as given then
    // serves as the key.
    const auto real = std::filesystem::canonical (std::filesystem::path (folder.getFullPathName().toWideCharPointer()), error);
    return error ? folder.getFullPathName() : juce::String (real.wstring().c_str());
}

using FolderVisitor = std::function<void (const juce::File&, juce::int64)>;

bool walk (const juce::File& folder, int depth, bool recursive, std::set<juce::String>& seen,
           const std::function<bool (const juce::File&)>& visit, const FolderVisitor& visitFolder)
{
    // The iterator is told not to recurse, because depth and seen must be checked before a folder
    // is entered.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        if (! entry.isDirectory())
        {
            if (! visit (file))
                return false;
            continue;
        }
        // As in the other build, depth is tested before the insert, so a folder that is too deep
        // leaves no mark in seen.
        if (recursive && depth < FolderWalk::maxDepth && seen.insert (realPathOf (file)).second)
        {
            if (visitFolder)
                visitFolder (file, FolderWalk::changeStamp (file));
            if (! walk (file, depth + 1, recursive, seen, visit, visitFolder))
                return false;
        }
    }
    return true;
}
} // namespace

bool forEachFile (const juce::File& folder, bool recursive, const std::function<bool (const juce::File&)>& visit,
                  const FolderVisitor& visitFolder)
{
    if (! folder.isDirectory())
        return true;
    if (visitFolder)
        visitFolder (folder, changeStamp (folder));
    std::set<juce::String> seen { realPathOf (folder) };
    return walk (folder, 1, recursive, seen, visit, visitFolder);
}

juce::int64 changeStamp (const juce::File& folder)
{
    // Counted in milliseconds here and in nanoseconds in the other build, so stamps from the two
    // cannot be compared.
    return folder.getLastModificationTime().toMilliseconds();
}

juce::Array<juce::File> subFolders (const juce::File& folder)
{
    juce::Array<juce::File> folders;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
        folders.add (entry.getFile());
    return folders;
}
#endif
} // namespace FolderWalk
