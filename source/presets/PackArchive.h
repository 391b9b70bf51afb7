#pragma once

#include <JuceHeader.h>

// Installs a zip archive of content into a folder, all or nothing: every entry is checked first
// (no links, no absolute or climbing paths, within the limits), the archive is extracted into a
// staging folder inside the target and only then moved in. An archive that fails leaves the
// target as it was, apart from files moved in before a failing move.
class PackArchive
{
public:
    struct Limits
    {
        // Entries must lie below one of these folders ("Samples/"); empty means anywhere.
        juce::StringArray allowedFolders;
        // 0: no limit.
        int maxEntries = 0;
        // Uncompressed bytes of the whole archive, as declared and as actually read; 0: no limit.
        juce::int64 maxTotalBytes = 0;
    };

    // What downloaded content packs may hold: presets of the product and samples, at most
    // 10 000 entries and 1 GB.
    static Limits contentPackLimits (const juce::String& productName);

    // False when the archive is unreadable or empty, breaks a rule, or could not be written.
    static bool install (const juce::File& archive, const juce::File& target, const Limits& limits);
    static bool install (const juce::File& archive, const juce::File& target) { return install (archive, target, Limits()); }
};
