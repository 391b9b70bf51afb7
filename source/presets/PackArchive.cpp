#include "presets/PackArchive.h"

#include <limits>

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

bool isInAllowedFolder (const juce::String& name, const juce::StringArray& folders)
{
    if (folders.isEmpty())
        return true;

    const auto path = entryPath (name);
    const bool isFolder = path.endsWithChar ('/');
    for (const auto& folder : folders)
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
    for (file = file.getParentDirectory(); file != folder && file.isAChildOf (folder); file = file.getParentDirectory())
        if (file.isSymbolicLink())
            return true;
    return false;
}

// Moves every file and folder of the staging folder to the same place below target.
bool moveStagedEntries (const juce::File& staging, const juce::File& target)
{
    for (const auto& entry : juce::RangedDirectoryIterator (staging, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& staged = entry.getFile();
        const auto destination = target.getChildFile (staged.getRelativePathFrom (staging));
        if (! destination.isAChildOf (target) || hasLinkBetween (target, destination) || destination.isSymbolicLink())
            return false;

        if (entry.isDirectory())
        {
            if (! destination.createDirectory())
                return false;
            continue;
        }

        if (destination.isDirectory() || ! destination.getParentDirectory().createDirectory())
            return false;
        // rename(2) replaces an existing file in one step.
        if (! (destination.exists() ? staged.replaceFileIn (destination) : staged.moveFileTo (destination)))
            return false;
    }
    return true;
}

// Copies the entry into the staging folder, counting against the byte budget: a declared size
// may lie, so what is read counts too.
bool extractEntry (juce::ZipFile& zip, int index, const juce::File& staging, juce::int64& budget)
{
    const auto path = entryPath (zip.getEntry (index)->filename);
    if (path.isEmpty())
        return true; // nothing to write, as the zip reader has it
    const auto file = staging.getChildFile (path);
    if (! file.isAChildOf (staging))
        return false;

    if (path.endsWithChar ('/'))
        return file.createDirectory().wasOk();

    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;
    // A later entry of the same name wins, as it would on disk.
    if (file.exists() && ! file.deleteFile())
        return false;

    juce::FileOutputStream out (file);
    if (out.failedToOpen())
        return false;

    juce::HeapBlock<char> buffer (65536);
    for (;;)
    {
        const auto read = in->read (buffer, 65536);
        if (read <= 0)
            break;
        budget -= read;
        if (budget < 0 || ! out.write (buffer, (size_t) read))
            return false;
    }
    out.flush();
    return out.getStatus().wasOk();
}

bool checkEntries (juce::ZipFile& zip, const PackArchive::Limits& limits)
{
    const auto count = zip.getNumEntries();
    if (count == 0 || (limits.maxEntries > 0 && count > limits.maxEntries))
        return false;

    juce::int64 declared = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (entry->isSymbolicLink || ! isSafeEntryName (entry->filename)
            || ! isInAllowedFolder (entry->filename, limits.allowedFolders))
            return false;
        declared += entry->uncompressedSize;
    }
    return limits.maxTotalBytes <= 0 || declared <= limits.maxTotalBytes;
}
} // namespace

PackArchive::Limits PackArchive::contentPackLimits (const juce::String& productName)
{
    Limits limits;
    // A pack's media sit where downloads of content go, so presets find them as downloaded.
    limits.allowedFolders = { "Presets/" + productName + "/", "Samples/", "Downloads/" };
    limits.maxEntries = 10000;
    limits.maxTotalBytes = (juce::int64) 1 << 30;
    return limits;
}

bool PackArchive::install (const juce::File& archive, const juce::File& target, const Limits& limits)
{
    juce::ZipFile zip (archive);
    if (! checkEntries (zip, limits))
        return false;

    if (! target.createDirectory())
        return false;
    const auto staging = target.getNonexistentChildFile (".unpacking", {}, false);
    if (! staging.createDirectory())
        return false;

    auto budget = limits.maxTotalBytes > 0 ? limits.maxTotalBytes : std::numeric_limits<juce::int64>::max();
    bool ok = true;
    for (int i = 0; ok && i < zip.getNumEntries(); ++i)
        ok = extractEntry (zip, i, staging, budget);

    ok = ok && moveStagedEntries (staging, target);
    staging.deleteRecursively (false);
    return ok;
}
