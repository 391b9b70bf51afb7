#include "presets/PresetFiles.h"

#include "frame/SharedGlobals.h"
#include "frame/StateReader.h"
#include "online/LocalContentFiles.h"

#include <filesystem>

namespace PresetFiles
{
juce::String fileNameOf (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\") || legalFileName (name) != name)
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
    for (const auto& entry : juce::RangedDirectoryIterator (folder, recursive, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::noCycles))
        if (entry.getFile().hasFileExtension (".fx"))
            files.add (entry.getFile());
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
    return StateReader::parseXml (file.loadFileAsString());
}

juce::String toText (const juce::ValueTree& preset)
{
    const auto xml = preset.createXml();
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
