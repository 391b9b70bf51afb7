#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <functional>

// Installs a zip archive of content into a folder, all or nothing. The archive's directory passes
// ZipDirectory first (names decoded as the archive says); every entry is checked (no links, a
// path of plain segments only: none empty, ".", ".." or led by "~"; inside the allowed folders,
// never in a refused one whatever the letter case, within the limits), extracted into a
// staging folder inside the target, and every destination is checked before the first file is
// moved in: no link on the way, nothing that is a folder where a file goes or the other way
// round, and the same disk as the staging folder. Files of the target that an earlier pack
// installed (and nobody changed since) are replaced, kept aside until the install succeeds and
// put back if it fails; any other existing file is the user's and stays as it is. A failed install
// leaves the target as it was.
class PackArchive
{
public:
    struct Limits
    {
        // Entries must lie below one of these folders ("Samples/"); empty means anywhere.
        juce::StringArray allowedFolders;
        // Entries below one of these folders are refused, whatever the letter case.
        juce::StringArray refusedFolders;
        // 0: no limit.
        int maxEntries = 0;
        // Uncompressed bytes of the whole archive, as declared and as actually read; 0: no limit.
        juce::int64 maxTotalBytes = 0;
        // Segments of an entry's path, its own name included ("Samples/a.wav": 2), and the bytes
        // of its path; 0: no limit.
        int maxDepth = 0;
        int maxPathBytes = 0;
        // Asked between entries, between the destinations checked and the files moved, and while
        // another install holds the target; true ends the install as stopped (nothing installed).
        std::function<bool()> shouldStop;
    };

    // What downloaded content packs may hold: presets of the product in pack folders other than
    // the user's own "User" (neither a folder nor a file of that name), samples and media, at most
    // 10 000 entries and 1 GB, each entry at most 32 segments deep and 1024 bytes long.
    static Limits contentPackLimits (const juce::String& productName);

    enum class Outcome
    {
        installed,
        unreadable, // no zip archive, or one that is not complete
        refused,    // breaks a rule: nothing was written
        failed,     // could not be written: the target is as it was
        stopped
    };

    static Outcome install (const juce::File& archive, const juce::File& target, const Limits& limits);
    static Outcome install (juce::InputStream& archive, const juce::File& target, const Limits& limits);

    // Where the files that packs installed are recorded (with their sizes and times), in the target.
    static juce::File installedFilesRecord (const juce::File& target);

    // Tests make the move with this index, and every one after it, fail; -1: none.
    static inline std::atomic<int> failingMoveForTests { -1 };
};
