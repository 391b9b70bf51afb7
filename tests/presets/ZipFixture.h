/*
 * Builds zip archives byte by byte, so a test can hold names, flags and directory claims that an
 * ordinary zip writer would not produce. makeRawZip writes each RawZipEntry's local header, name
 * and content in order, then the central directory, then the end record, and writeRawZip puts the
 * result on disk. The extra field, the claimed size and the link mark go into the central
 * directory alone, while the local headers carry the real sizes.
 */
#pragma once

#include <JuceHeader.h>

#include <string>
#include <utility>
#include <vector>

namespace plovix::test
{
// One entry of a zip written byte for byte: the name exactly as given (any encoding), the UTF-8
// flag only when asked for, stored uncompressed.
struct RawZipEntry
{
    RawZipEntry (std::string entryName, std::string entryContent, bool withUtf8Flag = false, std::string extra = {},
                 juce::int64 declared = -1, bool link = false)
        : name (std::move (entryName)), content (std::move (entryContent)), utf8Flag (withUtf8Flag),
          extraField (std::move (extra)), declaredSize (declared), isLink (link)
    {
    }

    std::string name;
    std::string content;
    bool utf8Flag;
    std::string extraField;  // the central directory's extra field, as given
    juce::int64 declaredSize; // the uncompressed size the directory claims; -1: the real one
    bool isLink;
};

// Computes the CRC-32 bit by bit, without a table. Empty data gives 0, since the start value is
// inverted back at the end.
inline juce::uint32 zipCrc32 (const std::string& data)
{
    juce::uint32 crc = 0xffffffff;
    for (const auto c : data)
    {
        // Without the cast a byte above 127 could be sign-extended and disturb the upper bits.
        crc ^= (juce::uint8) c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The extra field that carries an entry's UTF-8 name beside its raw one.
inline std::string unicodePathField (const std::string& rawName, const std::string& utf8Name)
{
    juce::MemoryOutputStream out;
    out.writeShort (0x7075);
    // Counts the version byte and the four CRC bytes beside the name: a 6-byte name gives 11.
    out.writeShort ((short) (5 + utf8Name.size()));
    out.writeByte (1);
    // The CRC of the raw name ties the field to it, so a reader can tell when the raw name was
    // changed afterwards.
    out.writeInt ((int) zipCrc32 (rawName));
    out.write (utf8Name.data(), utf8Name.size());
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

inline juce::MemoryBlock makeRawZip (const std::vector<RawZipEntry>& entries)
{
    juce::MemoryOutputStream out;
    std::vector<juce::uint32> offsets;
    for (const auto& e : entries)
    {
        // Taken before the local header is written, because the directory entry must point at the
        // header's first byte.
        offsets.push_back ((juce::uint32) out.getPosition());
        out.writeInt (0x04034b50);
        out.writeShort (10);
        out.writeShort ((short) (e.utf8Flag ? 1 << 11 : 0));
        out.writeShort (0); // stored
        out.writeShort (0);
        out.writeShort (0);
        out.writeInt ((int) zipCrc32 (e.content));
        out.writeInt ((int) e.content.size());
        out.writeInt ((int) e.content.size());
        out.writeShort ((short) e.name.size());
        out.writeShort (0);
        out.write (e.name.data(), e.name.size());
        out.write (e.content.data(), e.content.size());
    }

    const auto directoryStart = (juce::uint32) out.getPosition();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        out.writeInt (0x02014b50);
        out.writeShort (0x031e);
        out.writeShort (10);
        out.writeShort ((short) (e.utf8Flag ? 1 << 11 : 0));
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort (0);
        out.writeInt ((int) zipCrc32 (e.content));
        out.writeInt ((int) e.content.size());
        // A claimed size of 0 or more replaces the real one here only, so directory and local
        // header can disagree on purpose.
        out.writeInt ((int) (e.declaredSize >= 0 ? (juce::uint32) e.declaredSize : (juce::uint32) e.content.size()));
        out.writeShort ((short) e.name.size());
        out.writeShort ((short) e.extraField.size());
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort (0);
        // The Unix file mode sits in the upper 16 bits and tells a link from a regular file.
        out.writeInt ((int) ((e.isLink ? 0xa1ffu : 0x81a4u) << 16));
        out.writeInt ((int) offsets[i]);
        out.write (e.name.data(), e.name.size());
        out.write (e.extraField.data(), e.extraField.size());
    }
    const auto directorySize = (juce::uint32) out.getPosition() - directoryStart;

    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort ((short) entries.size());
    out.writeShort ((short) entries.size());
    out.writeInt ((int) directorySize);
    out.writeInt ((int) directoryStart);
    out.writeShort (0);
    return out.getMemoryBlock();
}

// Creates the parent folder when needed and replaces an existing file. False when either step
// fails.
inline bool writeRawZip (const juce::File& file, const std::vector<RawZipEntry>& entries)
{
    const auto zip = makeRawZip (entries);
    return file.getParentDirectory().createDirectory() && file.replaceWithData (zip.getData(), zip.getSize());
}
} // namespace plovix::test
