#pragma once

#include <JuceHeader.h>

#include "platform/InputGate.h"
#include "platform/ProductIdentity.h"

#include <utility>
#include <vector>

// Where preset files live and how their text looks. Presets are ".fx" files below the product's
// folder of the user presets folder: product / pack / name ".fx", or product / name ".fx" for a
// download not yet filed into its pack. Plain file-system work: no lock, no tree of a processor.
namespace PresetFiles
{
// The one way a preset or pack name from a file, a reply or a tree becomes a file or folder
// name: the name itself when it is already a legal file name (no separator, no character a file
// system refuses, not "." or "..", not beginning with "~", which juce::File takes for a home
// folder, short enough to take ".fx" within 255 bytes), else empty. A name is never altered, so
// two names never share a file.
juce::String fileNameOf (const juce::String& name);

// The processor's folder below the user presets folder; File() for an unusable name.
juce::File productFolder (const juce::String& processorName);

// productFolder / pack / name ".fx", or productFolder / name ".fx" for an empty pack. File()
// when the product folder is File() or a name is unusable.
juce::File presetFile (const juce::File& productFolder, const juce::String& pack, const juce::String& name);

// The ".fx" files (extension in any letter case) in the folder, or below it.
juce::Array<juce::File> findPresetFiles (const juce::File& folder, bool recursive);

// True when both name one file on disk, through a linked folder for instance; false when either
// cannot be looked at.
bool isSameFile (const juce::File& a, const juce::File& b);

// The ".fx" files below the product folder whose name without extension is the name, ignoring
// case as the file systems the product ships on do. Names are compared, never used as patterns.
juce::Array<juce::File> findPresetFilesNamed (const juce::File& productFolder, const juce::String& name);

// Every ".fx" file below a product folder, with each folder walked and its change stamp.
struct FolderScan
{
    juce::Array<juce::File> files;
    // Each file's name without extension, as it is and in lower case.
    juce::StringArray names, keys;
    std::vector<std::pair<juce::File, juce::int64>> folders;
    // When the walk began (milliseconds since 1970): no stamp was read before it.
    juce::int64 startedAt = 0;
};
FolderScan scanPresetFiles (const juce::File& productFolder);

// The same files as findPresetFilesNamed, from what this process knows of the folder: built by one
// walk and kept up to date by its own writes, so a look-up costs no walk of a large library. A name
// it does not know, or a change in the product folder or in a folder holding the name's files, make
// it walk the folder again, so what other processes wrote or removed there is found too (a copy
// another process adds to an unrelated pack folder is found by the next walk). Any thread.
juce::Array<juce::File> indexedFilesNamed (const juce::File& productFolder, const juce::String& name);

// The same files as findPresetFilesNamed, as the disk holds them now, for a save, which removes
// the other copies of its name: from the index, after one look at the stamp of every folder it
// knows. Only folders whose stamp changed, or changed so shortly before it was read that a later
// change could have left it as it was (stamps are as coarse as the system's clock tick), are
// listed again; a folder that appeared or went makes it walk the whole folder. Any thread.
juce::Array<juce::File> currentFilesNamed (const juce::File& productFolder, const juce::String& name);

// Tells the index of a walk just made, of a file written, and of one removed.
void noteWalk (const juce::File& productFolder, const FolderScan& scan);
void noteWritten (const juce::File& productFolder, const juce::File& file);
void noteRemoved (const juce::File& productFolder, const juce::File& file);
// After many files changed at once (a pack installed): every folder is walked again when next asked.
void forgetIndexes();

// Held while a save writes a preset and removes its other copies, by every instance in every
// process of the user.
juce::File saveLockFile();

// The newest of the files: the first whose modification time is later than every earlier one.
juce::File newestOf (const juce::Array<juce::File>& files);

// Levels a preset tree may have: a preset is also kept as an entry of the library's "Presets"
// catalog, two levels below the catalog file's root, and that file must stay readable.
constexpr int maxDepth = InputGate::maxDepth - 2;

// The root element of a preset file, or nullptr for a file that does not pass the input gate.
// Readers that have no use for the "state" (most of a file's bytes) have it left out.
std::unique_ptr<juce::XmlElement> parse (const juce::File& file, bool withState = true);

// The preset tree of a file's root element; invalid when the element holds text or nests deeper
// than maxDepth.
juce::ValueTree treeOf (const juce::XmlElement& root);

// True when a preset record (a file's, a reply's) can be kept as a catalog entry: within the
// depth above and InputGate::maxProperties properties per tree.
bool fitsCatalog (const juce::ValueTree& preset);

// True when a merge may set the property on a tree kept in the catalog or written as a preset:
// one it has already, or a new one while the tree has room for it. The catalog file and the
// preset's text must stay readable, whatever two records merged hold between them.
bool hasRoomFor (const juce::ValueTree& tree, const juce::Identifier& property);

// A preset tree as the file's text: the XML declaration and an empty line, attributes wrapped
// past 60 characters, "\r\n" line ends. Written so that the reader reads back what it holds:
// arrays as their JSON text, names that XML cannot hold, numbers that are not finite and levels
// beyond maxDepth left out; empty (nothing to write) when a tree has more properties than the
// reader takes.
juce::String toText (const juce::ValueTree& preset);

// The version presets are written with, as text and as the number files are compared with.
inline const juce::String currentVersionText { ProductIdentity::storedVersion() };
inline const float currentVersion = ProductIdentity::storedVersionNumber();

// A file's "product_version" as a single-precision number; -1 when it has none.
float versionOf (const juce::ValueTree& preset);

// Older than the running product by more than a tenth: worth asking the service about.
bool isOldVersion (const juce::ValueTree& preset);
} // namespace PresetFiles
