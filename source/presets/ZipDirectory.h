#pragma once

#include <JuceHeader.h>

// A zip archive's central directory, read and checked, and the entries' data. juce::ZipFile is not
// used: it makes a juce::String of every raw name as if it were UTF-8, whatever the archive says,
// so a name in the code page of Windows' built-in zip (or in Latin-1) becomes a path whose lead
// byte swallows the "/" after it. Here names are decoded as the entry's flag says: UTF-8 when bit
// 11 is set (strictly: anything else is refused), code page 437 when it is not, unless the entry
// carries the standard Unicode path field with a UTF-8 name for exactly that raw name. Data is
// inflated by JUCE's zlib stream.
struct ZipDirectory
{
    struct Entry
    {
        juce::String name;
        juce::int64 compressedSize = 0;
        juce::int64 uncompressedSize = 0;
        bool isLink = false;
        bool isDeflated = false;
        juce::int64 dataOffset = 0;
    };

    // The entries in the order of the directory (JUCE's entry indices), or false for an archive
    // whose directory is damaged, is not a single-disk zip without zip64 fields, has encrypted
    // entries or methods other than stored and deflated, or a name that cannot be decoded.
    static bool read (juce::InputStream& archive, juce::Array<Entry>& entries);

    // The entry's data as stored (inflated when it is deflated), read from the archive's stream,
    // which must outlive it and serve one entry at a time.
    static std::unique_ptr<juce::InputStream> createStream (juce::InputStream& archive, const Entry& entry);

    // Code page 437 as the zip format defines names without the UTF-8 flag.
    static juce::String fromCodePage437 (const void* data, size_t size);
};
