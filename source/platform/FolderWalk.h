#pragma once

#include <JuceHeader.h>

#include <functional>

// Walks a folder and the folders below it, linked ones included. Each real folder is entered once,
// remembered by its device and inode (by its resolved path where the system has no inodes), so
// links that lead back up, relative or absolute, end the walk instead of repeating it for ever;
// and the walk goes at most maxDepth folders down. Entries whose names are not UTF-8 are passed
// over: no text is made of them.
namespace FolderWalk
{
constexpr int maxDepth = 32;

// Calls visit with every file (not folder) in the folder, and below it when recursive, in the
// order the system lists them. visit returns false to end the walk; so does forEachFile then.
// visitFolder, when given, hears of each folder with its changeStamp taken before it was listed.
bool forEachFile (const juce::File& folder, bool recursive, const std::function<bool (const juce::File&)>& visit,
                  const std::function<void (const juce::File&, juce::int64)>& visitFolder = {});

// A number that changes whenever entries are added to, removed from or renamed in the folder (its
// modification time, to the nanosecond where the system keeps it); 0 when it cannot be read.
juce::int64 changeStamp (const juce::File& folder);

// The folders directly in the folder (links to folders included), in the order the system lists them.
juce::Array<juce::File> subFolders (const juce::File& folder);
} // namespace FolderWalk
