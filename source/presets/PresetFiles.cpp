#include "presets/PresetFiles.h"

#include "frame/SharedGlobals.h"
#include "frame/StateReader.h"
#include "online/LocalContentFiles.h"
#include "platform/FolderWalk.h"

#include <filesystem>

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
    return file.isAChildOf (folder) ? file : juce::File();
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

std::unique_ptr<juce::XmlElement> parse (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > StateReader::maxFileSize)
        return {};

    // Read as bytes: no text is made from them before they have passed the gate.
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || (juce::int64) data.getSize() > StateReader::maxFileSize)
        return {};
    return StateReader::parseXml (data.getData(), data.getSize());
}

juce::ValueTree treeOf (const juce::XmlElement& root)
{
    auto tree = StateReader::treeFromXml (root);
    return fitsCatalog (tree) ? tree : juce::ValueTree();
}

bool fitsCatalog (const juce::ValueTree& preset)
{
    return InputGate::depthOf (preset) <= maxDepth;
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
    if (level > maxDepth || ! juce::XmlElement::isValidXmlName (tree.getType().toString()))
        return {};

    juce::ValueTree copy (tree.getType());
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto key = tree.getPropertyName (i);
        const auto& value = tree.getProperty (key);
        if (! juce::XmlElement::isValidXmlName (key.toString()))
            continue;
        // Checked first: an array is an object to juce::var too.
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
    const auto xml = storable.isValid() ? storable.createXml() : nullptr;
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
