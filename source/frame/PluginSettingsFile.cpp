#include "frame/PluginSettingsFile.h"

#include "platform/FileReplacement.h"
#include "platform/SharedGlobals.h"
#include "platform/StateReader.h"
#include "parameters/MakeIdentifier.h"

juce::File PluginSettingsFile::fileFor (const juce::String& pluginName)
{
    const auto fileName = makeIdentifier (pluginName);
    if (fileName.isEmpty() || midiMapsFolder == juce::File())
        return {};
    return midiMapsFolder.getChildFile (fileName);
}

void PluginSettingsFile::read (const juce::String& pluginName)
{
    name = pluginName;
    auto loaded = StateReader::readTreeFile (fileFor (name));
    tree = loaded.hasType ("settings") ? loaded : juce::ValueTree ("settings");
}

juce::ValueTree PluginSettingsFile::withChangesSince (const juce::ValueTree& onDisk, const juce::ValueTree& asRead,
                                                      const juce::ValueTree& now)
{
    if (! onDisk.hasType (now.getType()))
        return now;

    auto merged = onDisk.createCopy();
    for (int i = 0; i < now.getNumProperties(); ++i)
    {
        const auto property = now.getPropertyName (i);
        if (! asRead.hasProperty (property) || asRead[property] != now[property])
            merged.setProperty (property, now[property], nullptr);
    }
    for (int i = 0; i < asRead.getNumProperties(); ++i)
        if (! now.hasProperty (asRead.getPropertyName (i)))
            merged.removeProperty (asRead.getPropertyName (i), nullptr);
    // The name the file is kept under is this processor's, whatever the file said.
    merged.setProperty ("pluginName", now["pluginName"], nullptr);

    for (const auto& child : now)
    {
        const auto before = asRead.getChildWithName (child.getType());
        if (before.isValid() && before.isEquivalentTo (child))
            continue;
        const auto old = merged.getChildWithName (child.getType());
        const int index = merged.indexOf (old);
        merged.removeChild (old, nullptr);
        merged.addChild (child.createCopy(), index, nullptr);
    }
    for (const auto& child : asRead)
        if (! now.getChildWithName (child.getType()).isValid())
            merged.removeChild (merged.getChildWithName (child.getType()), nullptr);
    return merged;
}

void PluginSettingsFile::write() const
{
    // Only settings that were loaded are written back, so a failed start never wipes the file;
    // nor does an instance that changed nothing since, which could put back what another
    // instance of the product has written meanwhile.
    if (! tree.hasProperty ("pluginName") || name.isEmpty() || tree.isEquivalentTo (asRead))
        return;

    // The file's place comes from the processor's name as it was when the settings were read
    // (the processor's destructor writes once its subclass is gone), never from the file's
    // content; a folder in its place is left alone.
    const auto file = fileFor (name);
    if (file == juce::File() || file.isDirectory())
        return;

    // Another instance of the product may have written its own changes since this one read the
    // file: only what this one changed goes over them.
    const auto toWrite = withChangesSince (StateReader::readTreeFile (file), asRead, tree);

    juce::MemoryBlock data;
    {
        juce::MemoryOutputStream out (data, false);
        toWrite.writeToStream (out);
    }
    replaceFileAtomically (file, data, false);
}
