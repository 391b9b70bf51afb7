#include "presets/PresetFiles.h"

#include "platform/PathSegments.h"
#include "platform/SharedGlobals.h"
#include "platform/StateReader.h"
#include "online/LocalContentFiles.h"
#include "platform/FolderWalk.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_map>

namespace PresetFiles
{
namespace
{
// File systems take names of at most 255 bytes; a preset's file name has ".fx" after the name.
constexpr size_t maxFileNameBytes = 255;
constexpr size_t extensionBytes = 3;
} // namespace

juce::String fileNameOf (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\") || legalFileName (name) != name
        || name.getNumBytesAsUTF8() + extensionBytes > maxFileNameBytes)
        return {};
    return name;
}

juce::File productFolder (const juce::String& processorName)
{
    const auto folderName = fileNameOf (processorName);
    return folderName.isEmpty() ? juce::File() : userPresetsFolder.getChildFile (folderName);
}

juce::File presetFile (const juce::File& folder, const juce::String& pack, const juce::String& name)
{
    const auto fileName = fileNameOf (name);
    if (folder == juce::File() || fileName.isEmpty())
        return {};

    auto parent = folder;
    if (pack.isNotEmpty())
    {
        const auto packName = fileNameOf (pack);
        if (packName.isEmpty())
            return {};
        parent = folder.getChildFile (packName);
    }

    const auto file = parent.getChildFile (fileName + ".fx");
    return PathSegments::isInside (file, folder) ? file : juce::File();
}

juce::Array<juce::File> findPresetFiles (const juce::File& folder, bool recursive)
{
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;

    // Linked pack folders are followed, but never back into a folder already searched: a link
    // loop would otherwise list each preset dozens of times or never end.
    FolderWalk::forEachFile (folder, recursive, [&files] (const juce::File& file)
    {
        if (file.hasFileExtension (".fx"))
            files.add (file);
        return true;
    });
    return files;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    const auto pathOf = [] (const juce::File& f) {
        return std::filesystem::path (reinterpret_cast<const char8_t*> (f.getFullPathName().toRawUTF8()));
    };
    std::error_code error;
    const bool same = std::filesystem::equivalent (pathOf (a), pathOf (b), error);
    return same && ! error;
}

juce::Array<juce::File> findPresetFilesNamed (const juce::File& folder, const juce::String& name)
{
    juce::Array<juce::File> matches;
    if (name.isEmpty())
        return matches;

    for (const auto& file : findPresetFiles (folder, true))
        if (file.getFileNameWithoutExtension().equalsIgnoreCase (name))
            matches.add (file);
    return matches;
}

namespace
{
// A folder's stamp read this soon after its last change may not show a change made right after
// it: file times move in steps of the system's clock tick. Such a folder is listed again.
constexpr juce::int64 stampStepMs = 100;

// At most this many folders are listed one by one; past that one walk is cheaper.
constexpr size_t maxFoldersListed = 64;

juce::int64 stampMs (juce::int64 stamp)
{
    return stamp / 1000000;
}

// One folder as the index last saw it: its change stamp, when that was read (no later than the
// listing), and the ".fx" files and the folders directly in it (full paths).
struct KnownFolder
{
    juce::int64 stamp = 0, readAt = 0;
    juce::Array<juce::File> files;
    juce::StringArray subFolders;

    // True when the stamp still tells whether the folder changed since it was listed.
    bool isSettled() const { return stampMs (stamp) + stampStepMs < readAt; }
};

// The ".fx" files below one product folder, by lower-case name, and every folder walked.
struct FolderIndex
{
    bool built = false;
    // Which walk the index was built from.
    int walk = 0;
    std::unordered_map<juce::String, juce::Array<juce::File>> byName;
    std::unordered_map<juce::String, KnownFolder> folders;

    void add (const juce::File& file)
    {
        byName[file.getFileNameWithoutExtension().toLowerCase()].addIfNotAlreadyThere (file);
        if (auto known = folders.find (file.getParentDirectory().getFullPathName()); known != folders.end())
            known->second.files.addIfNotAlreadyThere (file);
    }

    void remove (const juce::File& file)
    {
        if (auto named = byName.find (file.getFileNameWithoutExtension().toLowerCase()); named != byName.end())
            named->second.removeFirstMatchingValue (file);
        if (auto known = folders.find (file.getParentDirectory().getFullPathName()); known != folders.end())
            known->second.files.removeFirstMatchingValue (file);
    }

    // A folder changed by this process: its new stamp is taken as read now. A folder the index
    // does not know (a pack folder just made) leaves the index to be built again.
    void restamp (const juce::File& folder)
    {
        const auto found = folders.find (folder.getFullPathName());
        if (found == folders.end())
        {
            built = false;
            return;
        }
        found->second.readAt = juce::Time::currentTimeMillis();
        found->second.stamp = FolderWalk::changeStamp (folder);
    }

    bool unchanged (const juce::File& folder) const
    {
        const auto found = folders.find (folder.getFullPathName());
        return found != folders.end() && found->second.stamp == FolderWalk::changeStamp (folder);
    }
};

struct IndexRegistry
{
    juce::CriticalSection lock;
    std::unordered_map<juce::String, FolderIndex> folders;
    int walks = 0;
};

IndexRegistry& indexRegistry()
{
    static IndexRegistry registry;
    return registry;
}

juce::String keyOf (const juce::File& folder)
{
    return folder.getFullPathName();
}
} // namespace

FolderScan scanPresetFiles (const juce::File& productFolder)
{
    FolderScan scan;
    scan.startedAt = juce::Time::currentTimeMillis();
    FolderWalk::forEachFile (productFolder, true,
                             [&scan] (const juce::File& file)
                             {
                                 if (file.hasFileExtension (".fx"))
                                 {
                                     scan.files.add (file);
                                     const auto name = file.getFileNameWithoutExtension();
                                     scan.names.add (name);
                                     scan.keys.add (name.toLowerCase());
                                 }
                                 return true;
                             },
                             [&scan] (const juce::File& folder, juce::int64 stamp) { scan.folders.emplace_back (folder, stamp); });
    return scan;
}

void noteWalk (const juce::File& productFolder, const FolderScan& scan)
{
    FolderIndex fresh;
    fresh.built = true;
    const auto rootPath = productFolder.getFullPathName();
    for (const auto& [folder, stamp] : scan.folders)
    {
        const auto path = folder.getFullPathName();
        auto& known = fresh.folders[path];
        known.stamp = stamp;
        known.readAt = scan.startedAt;
        if (path != rootPath)
            fresh.folders[folder.getParentDirectory().getFullPathName()].subFolders.add (path);
    }
    for (int i = 0; i < scan.files.size(); ++i)
    {
        const auto& file = scan.files.getReference (i);
        fresh.byName[scan.keys[i]].addIfNotAlreadyThere (file);
        fresh.folders[file.getParentDirectory().getFullPathName()].files.add (file);
    }
    for (auto& [path, known] : fresh.folders)
        known.subFolders.sort (false);

    auto& registry = indexRegistry();
    const juce::ScopedLock sl (registry.lock);
    fresh.walk = ++registry.walks;
    registry.folders[keyOf (productFolder)] = std::move (fresh);
}

void noteWritten (const juce::File& productFolder, const juce::File& file)
{
    auto& registry = indexRegistry();
    const juce::ScopedLock sl (registry.lock);
    if (auto found = registry.folders.find (keyOf (productFolder)); found != registry.folders.end() && found->second.built)
    {
        found->second.add (file);
        found->second.restamp (file.getParentDirectory());
        found->second.restamp (productFolder);
    }
}

void noteRemoved (const juce::File& productFolder, const juce::File& file)
{
    auto& registry = indexRegistry();
    const juce::ScopedLock sl (registry.lock);
    if (auto found = registry.folders.find (keyOf (productFolder)); found != registry.folders.end() && found->second.built)
    {
        found->second.remove (file);
        found->second.restamp (file.getParentDirectory());
    }
}

void forgetIndexes()
{
    auto& registry = indexRegistry();
    const juce::ScopedLock sl (registry.lock);
    registry.folders.clear();
}

namespace
{
juce::Array<juce::File> walkForFilesNamed (const juce::File& productFolder, const juce::String& name)
{
    const auto scan = scanPresetFiles (productFolder);
    noteWalk (productFolder, scan);

    juce::Array<juce::File> matches;
    for (const auto& file : scan.files)
        if (file.getFileNameWithoutExtension().equalsIgnoreCase (name))
            matches.add (file);
    return matches;
}

// One folder listed again: its new stamp, read before the listing, and what is in it now.
struct Relisted
{
    juce::String path;
    KnownFolder now;
};

// Brings the index up to date with the folders that changed, and looks the name up in it. False
// when that takes a walk: a folder appeared or went, too many changed, or a walk replaced the
// index meanwhile.
bool lookUpCurrent (const juce::File& productFolder, const juce::String& name, juce::Array<juce::File>& matches)
{
    auto& registry = indexRegistry();
    std::vector<std::pair<juce::String, KnownFolder>> known;
    int walk = 0;
    {
        const juce::ScopedLock sl (registry.lock);
        const auto found = registry.folders.find (keyOf (productFolder));
        if (found == registry.folders.end() || ! found->second.built)
            return false;
        walk = found->second.walk;
        known.reserve (found->second.folders.size());
        for (const auto& [path, folder] : found->second.folders)
            known.emplace_back (path, KnownFolder { folder.stamp, folder.readAt, {}, folder.subFolders });
    }

    // Looked at outside the lock: a load on the message thread may want the index meanwhile.
    std::vector<Relisted> relisted;
    for (const auto& [path, before] : known)
    {
        const juce::File folder (path);
        KnownFolder now;
        now.readAt = juce::Time::currentTimeMillis();
        now.stamp = FolderWalk::changeStamp (folder);
        if (now.stamp == 0)
            return false;
        if (now.stamp == before.stamp && before.isSettled())
            continue;
        if (relisted.size() == maxFoldersListed)
            return false;

        for (const auto& sub : FolderWalk::subFolders (folder))
            now.subFolders.add (sub.getFullPathName());
        now.subFolders.sort (false);
        if (now.subFolders != before.subFolders)
            return false;
        FolderWalk::forEachFile (folder, false, [&now] (const juce::File& file) {
            if (file.hasFileExtension (".fx"))
                now.files.add (file);
            return true;
        });
        relisted.push_back ({ path, std::move (now) });
    }

    const juce::ScopedLock sl (registry.lock);
    const auto found = registry.folders.find (keyOf (productFolder));
    if (found == registry.folders.end() || ! found->second.built || found->second.walk != walk)
        return false;

    auto& index = found->second;
    for (auto& [path, now] : relisted)
    {
        auto& folder = index.folders[path];
        for (const auto& file : juce::Array<juce::File> (folder.files))
            index.remove (file);
        folder.stamp = now.stamp;
        folder.readAt = now.readAt;
        for (const auto& file : now.files)
            index.add (file);
    }

    if (const auto named = index.byName.find (name.toLowerCase()); named != index.byName.end())
        matches = named->second;
    return true;
}
} // namespace

juce::Array<juce::File> currentFilesNamed (const juce::File& productFolder, const juce::String& name)
{
    if (name.isEmpty() || productFolder == juce::File())
        return {};

    juce::Array<juce::File> matches;
    if (lookUpCurrent (productFolder, name, matches))
        return matches;
    return walkForFilesNamed (productFolder, name);
}

juce::Array<juce::File> indexedFilesNamed (const juce::File& productFolder, const juce::String& name)
{
    if (name.isEmpty() || productFolder == juce::File())
        return {};

    auto& registry = indexRegistry();
    {
        const juce::ScopedLock sl (registry.lock);
        const auto found = registry.folders.find (keyOf (productFolder));
        if (found != registry.folders.end() && found->second.built && found->second.unchanged (productFolder))
        {
            const auto& index = found->second;
            const auto named = index.byName.find (name.toLowerCase());
            if (named != index.byName.end() && ! named->second.isEmpty()
                && std::all_of (named->second.begin(), named->second.end(),
                                [&index] (const juce::File& f) { return index.unchanged (f.getParentDirectory()); }))
                return named->second;
        }
    }

    // Unknown here, or changed on disk behind this process's back: the disk decides.
    return walkForFilesNamed (productFolder, name);
}

juce::File saveLockFile()
{
    return settingsFolder.getChildFile ("presetSave.lock");
}

juce::File newestOf (const juce::Array<juce::File>& files)
{
    juce::File newest;
    juce::Time newestTime;
    for (const auto& file : files)
    {
        const auto time = file.getLastModificationTime();
        if (newest == juce::File() || time > newestTime)
        {
            newest = file;
            newestTime = time;
        }
    }
    return newest;
}

std::unique_ptr<juce::XmlElement> parse (const juce::File& file, bool withState)
{
    // Read as bytes: no text is made from them before they have passed the gate.
    juce::FileInputStream in (file);
    if (! in.openedOk() || in.getTotalLength() > StateReader::maxFileSize)
        return {};
    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data);
    if ((juce::int64) data.getSize() > StateReader::maxFileSize)
        return {};
    return InputGate::parseXml (data.getData(), data.getSize(), withState ? nullptr : "state");
}

juce::ValueTree treeOf (const juce::XmlElement& root)
{
    auto tree = StateReader::treeFromXml (root);
    return fitsCatalog (tree) ? tree : juce::ValueTree();
}

bool fitsCatalog (const juce::ValueTree& preset)
{
    return InputGate::depthOf (preset) <= maxDepth && InputGate::withinPropertyCounts (preset);
}

bool hasRoomFor (const juce::ValueTree& tree, const juce::Identifier& property)
{
    return tree.hasProperty (property) || tree.getNumProperties() < InputGate::maxProperties;
}

namespace
{
// JSON can hold every value a tree's array holds but binary data, which goes as base64 text.
juce::var withBinaryAsText (const juce::var& value)
{
    if (const auto* block = value.getBinaryData())
        return "base64:" + block->toBase64Encoding();

    if (const auto* array = value.getArray())
    {
        juce::Array<juce::var> converted;
        for (const auto& element : *array)
            converted.add (withBinaryAsText (element));
        return converted;
    }
    return value;
}

// The tree as the preset reader reads it back: names that are no XML names and levels below
// maxDepth are left out (the reader would refuse the whole file), and arrays, which XML has no
// form for, are kept as their JSON text.
juce::ValueTree storableCopy (const juce::ValueTree& tree, int level)
{
    if (level > maxDepth || ! InputGate::isReadableXmlName (tree.getType().toString()))
        return {};

    juce::ValueTree copy (tree.getType());
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto key = tree.getPropertyName (i);
        const auto& value = tree.getProperty (key);
        // Binary values are written under "base64:" and their name.
        const auto storedName = value.isBinaryData() ? "base64:" + key.toString() : key.toString();
        if (! InputGate::isReadableXmlName (storedName))
            continue;
        // Checked first: an array is an object to juce::var too. A number that is not finite has
        // no text (JUCE's writer has no defined result for it) and is left out.
        if (value.isDouble() && ! std::isfinite ((double) value))
            continue;
        if (value.isArray())
            copy.setProperty (key, juce::JSON::toString (withBinaryAsText (value), true), nullptr);
        else if (! value.isObject() && ! value.isMethod() && ! value.isUndefined())
            copy.setProperty (key, value, nullptr);
    }

    for (const auto& child : tree)
        if (auto childCopy = storableCopy (child, level + 1); childCopy.isValid())
            copy.appendChild (childCopy, nullptr);
    return copy;
}
} // namespace

juce::String toText (const juce::ValueTree& preset)
{
    const auto storable = storableCopy (preset, 1);
    const auto xml = storable.isValid() && InputGate::withinPropertyCounts (storable) ? storable.createXml() : nullptr;
    return xml != nullptr ? xml->toString() : juce::String();
}

float versionOf (const juce::ValueTree& preset)
{
    return preset.hasProperty ("product_version") ? (float) (double) preset.getProperty ("product_version") : -1.0f;
}

bool isOldVersion (const juce::ValueTree& preset)
{
    return (double) versionOf (preset) + 0.1 < (double) currentVersion;
}
} // namespace PresetFiles
