#pragma once

#include <JuceHeader.h>

// A processor's per-plug-in settings file ("Midi Maps" / the processor's name reduced to
// a-z A-Z 0-9 _): its tree, read once, and written back with only what this instance changed
// since, over whatever another instance of the product wrote meanwhile.
class PluginSettingsFile
{
public:
    // The file kept for a processor name; File() for a name that reduces to nothing.
    static juce::File fileFor (const juce::String& pluginName);

    // Reads the file of that name into the tree (a fresh "settings" tree when the file holds
    // none) and keeps the name as the file to write back to.
    void read (const juce::String& pluginName);
    // The tree as it is now counts as what was read: a write with nothing changed since is skipped.
    void markAsRead() { asRead = tree.createCopy(); }
    // What the tree holds is not what the file holds (a read stopped part-way): nothing is
    // written back.
    void forgetFile() { name.clear(); }

    juce::ValueTree& getTree() noexcept { return tree; }
    const juce::ValueTree& getTree() const noexcept { return tree; }

    // Writes the changes since the read into the file, replacing it whole once complete. Nothing
    // is written when no settings were read, nothing changed, or a folder stands in the file's place.
    void write() const;

    // The settings on disk with what changed from asRead to now put in: properties one by one, a
    // parameter's node (a child, one per type) whole. A file that holds no settings gives now.
    static juce::ValueTree withChangesSince (const juce::ValueTree& onDisk, const juce::ValueTree& asRead,
                                             const juce::ValueTree& now);

private:
    juce::ValueTree tree { "settings" }, asRead;
    // The processor's name when the settings were read: the file's name.
    juce::String name;
};
