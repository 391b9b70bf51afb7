#include "presets/LibraryManager.h"

#include "frame/FileReplacement.h"
#include "frame/SharedGlobals.h"

namespace
{
juce::ValueTree readTree (const juce::String& name)
{
    juce::FileInputStream in (libraryFolder.getChildFile (name));
    if (in.openedOk())
        if (auto tree = juce::ValueTree::readFromStream (in); tree.isValid())
            return tree;
    return juce::ValueTree (juce::Identifier (name));
}

void writeTree (const juce::ValueTree& tree, const juce::String& name)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    replaceFileAtomically (libraryFolder.getChildFile (name), stream.getMemoryBlock(), false);
}
} // namespace

LibraryManager::LibraryManager()
{
    for (const auto& name : catalogNames)
        catalogs.add (readTree (name));
    settings = readTree ("Settings");
}

LibraryManager::~LibraryManager()
{
    for (int i = 0; i < catalogNames.size(); ++i)
        writeTree (catalogs[i], catalogNames[i]);
    writeTree (settings, "Settings");
}

juce::ValueTree LibraryManager::getCatalog (const juce::String& name) const
{
    const auto index = catalogNames.indexOf (name);
    return index >= 0 ? catalogs[index] : juce::ValueTree();
}
