/*
 * Lists a zip archive's entries from its central directory and opens their data. The read method
 * finds the end record from the back of the archive, loads the directory it points to into memory,
 * and checks each record together with its local header before adding an Entry. One failed check
 * refuses the whole archive. createStream later relies on the offset, sizes and method that read
 * put into the Entry and does not look at the headers again.
 */
#include "presets/ZipDirectory.h"

#include "platform/InputGate.h"

namespace
{
// Signatures have the value read32 gives for the bytes on disk: "P", "K", 5, 6 reads as
// 0x06054b50.
constexpr juce::uint32 endSignature = 0x06054b50;
constexpr juce::uint32 entrySignature = 0x02014b50;
constexpr juce::uint32 localSignature = 0x04034b50;
// Sizes of the fixed parts only. Names, extra fields and comments follow them with lengths of
// their own.
constexpr size_t endSize = 22;
constexpr size_t entrySize = 46;
constexpr size_t localSize = 30;
// The end record may be followed by a comment of up to 65535 bytes.
constexpr juce::int64 maxEndSearch = (juce::int64) endSize + 65535;
// A directory larger than this is no content pack.
constexpr juce::int64 maxDirectorySize = 64 * 1024 * 1024;
constexpr juce::uint16 utf8Flag = 1 << 11;
constexpr juce::uint16 encryptedFlag = 1;
constexpr juce::uint16 unicodePathField = 0x7075;

// Built byte by byte, least significant first, so neither alignment nor the host's byte order
// matters: 0x34 0x12 gives 0x1234.
juce::uint16 read16 (const juce::uint8* p) { return (juce::uint16) (p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more would
// otherwise be shifted into the sign bit of an int.
juce::uint32 read32 (const juce::uint8* p) { return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24); }

// A short read counts as failure, so on true the block holds exactly the requested bytes.
bool readAt (juce::InputStream& in, juce::int64 position, juce::MemoryBlock& block, size_t size)
{
    block.setSize (size);
    return in.setPosition (position) && in.read (block.getData(), (int) size) == (int) size;
}

juce::uint32 crc32Of (const juce::uint8* data, size_t size)
{
    juce::uint32 crc = 0xffffffff;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The UTF-8 name of the Unicode path field, when the entry has one that belongs to its raw name.
bool unicodePathOf (const juce::uint8* extra, size_t extraSize, const juce::uint8* rawName, size_t rawSize, juce::String& name)
{
    size_t pos = 0;
    // Each field is a 2-byte id, a 2-byte size and then its data, so a field of size 9 moves pos
    // on by 13. One that runs past the end stops the search.
    while (pos + 4 <= extraSize)
    {
        const auto id = read16 (extra + pos);
        const size_t size = read16 (extra + pos + 2);
        if (pos + 4 + size > extraSize)
            return false;
        const auto* field = extra + pos + 4;
        // The data starts with a version byte and the 4-byte CRC of the raw name, hence the
        // minimum of 5. A field whose CRC no longer matches the raw name is passed over.
        if (id == unicodePathField && size >= 5 && field[0] == 1 && read32 (field + 1) == crc32Of (rawName, rawSize))
        {
            bool ok = false;
            name = InputGate::textFromUtf8 (field + 5, size - 5, ok);
            return ok;
        }
        pos += 4 + size;
    }
    return false;
}

// Bytes below 0x80 come through the code page conversion unchanged, control characters included,
// so read applies this test to names from all three decodings.
bool hasControlCharacters (const juce::String& name)
{
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return true;
    return false;
}
} // namespace

juce::String ZipDirectory::fromCodePage437 (const void* data, size_t size)
{
    static constexpr juce::juce_wchar upper[128] = {
        0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7, 0x00ea, 0x00eb, 0x00e8, 0x00ef, 0x00ee, 0x00ec, 0x00c4, 0x00c5,
        0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9, 0x00ff, 0x00d6, 0x00dc, 0x00a2, 0x00a3, 0x00a5, 0x20a7, 0x0192,
        0x00e1, 0x00ed, 0x00f3, 0x00fa, 0x00f1, 0x00d1, 0x00aa, 0x00ba, 0x00bf, 0x2310, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb,
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510,
        0x2514, 0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f, 0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256c, 0x2567,
        0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c, 0x2588, 0x2584, 0x258c, 0x2590, 0x2580,
        0x03b1, 0x00df, 0x0393, 0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4, 0x03a6, 0x0398, 0x03a9, 0x03b4, 0x221e, 0x03c6, 0x03b5, 0x2229,
        0x2261, 0x00b1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00f7, 0x2248, 0x00b0, 0x2219, 0x00b7, 0x221a, 0x207f, 0x00b2, 0x25a0, 0x00a0,
    };

    juce::String text;
    // No character in the table needs more than three bytes in UTF-8.
    text.preallocateBytes (size * 3);
    const auto* bytes = static_cast<const juce::uint8*> (data);
    // The table covers only the upper half: byte 0x82 takes upper[2], which is 0x00e9.
    for (size_t i = 0; i < size; ++i)
        text += bytes[i] < 0x80 ? (juce::juce_wchar) bytes[i] : upper[bytes[i] - 0x80];
    return text;
}

std::unique_ptr<juce::InputStream> ZipDirectory::createStream (juce::InputStream& archive, const Entry& entry)
{
    // The view covers just the entry's stored bytes. It does not own the archive stream, which
    // stays with the caller.
    auto stored = std::make_unique<juce::SubregionStream> (&archive, entry.dataOffset, entry.compressedSize, false);
    if (! entry.isDeflated)
        return stored;
    // The decompressor takes ownership of the view. Zip data is raw deflate without a zlib header,
    // which is what deflateFormat selects.
    return std::make_unique<juce::GZIPDecompressorInputStream> (stored.release(), true, juce::GZIPDecompressorInputStream::deflateFormat,
                                                                entry.uncompressedSize);
}

// The array is cleared first, but entries read before a refusal stay in it, so use it only when
// the result is true.
bool ZipDirectory::read (juce::InputStream& in, juce::Array<Entry>& entries)
{
    entries.clear();
    const auto total = in.getTotalLength();
    if (total < (juce::int64) endSize)
        return false;

    // The end record: the last one whose comment reaches exactly to the end of the archive.
    const auto tailSize = (size_t) juce::jmin (total, maxEndSearch);
    juce::MemoryBlock tail;
    // A 1,000,000-byte archive has its last 65557 bytes read, a smaller one than that is read
    // whole.
    if (! readAt (in, total - (juce::int64) tailSize, tail, tailSize))
        return false;
    const auto* t = static_cast<const juce::uint8*> (tail.getData());

    const juce::uint8* end = nullptr;
    // Starts at the last place where a 22-byte record fits. The index is signed so that the loop
    // can end below zero.
    for (auto i = (juce::int64) tailSize - (juce::int64) endSize; i >= 0; --i)
    {
        // With a 10-byte comment the record must start 32 bytes before the end. A signature that
        // merely occurs inside a comment is passed over unless its length field fits as well.
        if (read32 (t + i) == endSignature && (size_t) i + endSize + read16 (t + i + 20) == tailSize)
        {
            end = t + i;
            break;
        }
    }
    if (end == nullptr)
        return false;

    const auto count = read16 (end + 10);
    const auto directorySize = (juce::int64) read32 (end + 12);
    const auto directoryStart = (juce::int64) read32 (end + 16);
    // Turns the place in the tail into one in the archive: of 100000 bytes the tail starts at
    // 34443, so a record at 65535 in it lies at 99978.
    const auto endPosition = total - (juce::int64) tailSize + (end - t);
    // The directory must end exactly where the end record begins, which also keeps it inside the
    // archive. The size limit is applied before the memory is allocated, and the sum is 64-bit so
    // it cannot wrap.
    if (read16 (end + 4) != 0 || read16 (end + 6) != 0 || read16 (end + 8) != count || count == 0xffff
        || directorySize > maxDirectorySize || directoryStart + directorySize != endPosition)
        return false;

    juce::MemoryBlock directory;
    if (! readAt (in, directoryStart, directory, (size_t) directorySize))
        return false;
    const auto* d = static_cast<const juce::uint8*> (directory.getData());

    size_t pos = 0;
    for (int i = 0; i < count; ++i)
    {
        // The fixed 46 bytes must fit before a field of the record is read.
        if (pos + entrySize > (size_t) directorySize || read32 (d + pos) != entrySignature)
            return false;

        const auto* header = d + pos;
        const auto flags = read16 (header + 8);
        const auto method = read16 (header + 10);
        const auto compressed = read32 (header + 20);
        const auto uncompressed = read32 (header + 24);
        const size_t nameSize = read16 (header + 28);
        const size_t extraSize = read16 (header + 30);
        const size_t commentSize = read16 (header + 32);
        const auto localOffset = read32 (header + 42);
        const auto attributes = read32 (header + 38);

        // The variable parts must fit too, as the name and extra field are read in place below. A
        // value of 0xffffffff says the real one is in a zip64 field.
        if (pos + entrySize + nameSize + extraSize + commentSize > (size_t) directorySize || nameSize == 0
            || (flags & encryptedFlag) != 0 || (method != 0 && method != 8)
            || compressed == 0xffffffff || uncompressed == 0xffffffff || localOffset == 0xffffffff)
            return false;

        // The entry's data must lie before the directory.
        juce::MemoryBlock local;
        if ((juce::int64) localOffset + (juce::int64) localSize > directoryStart || ! readAt (in, localOffset, local, localSize))
            return false;
        const auto* l = static_cast<const juce::uint8*> (local.getData());
        // The local header's own name and extra lengths count here, because they may differ from
        // the directory's. The compressed size comes from the directory, since a local header may
        // leave it zero.
        if (read32 (l) != localSignature
            || (juce::int64) localOffset + (juce::int64) localSize + read16 (l + 26) + read16 (l + 28) + compressed > directoryStart)
            return false;

        const auto* rawName = header + entrySize;
        Entry entry;
        bool decoded = false;
        // A flagged name that is not valid UTF-8 refuses the archive and does not fall back to the
        // code page.
        if ((flags & utf8Flag) != 0)
            entry.name = InputGate::textFromUtf8 (rawName, nameSize, decoded);
        else if (unicodePathOf (rawName + nameSize, extraSize, rawName, nameSize, entry.name))
            decoded = true;
        else
        {
            entry.name = fromCodePage437 (rawName, nameSize);
            decoded = true;
        }
        if (! decoded || entry.name.isEmpty() || hasControlCharacters (entry.name))
            return false;

        entry.compressedSize = compressed;
        entry.uncompressedSize = uncompressed;
        // The upper 16 bits can hold a Unix mode whose top four bits are the file type: 0xa1ff0000
        // gives 0xa, a symbolic link.
        entry.isLink = ((attributes >> 28) & 0xf) == 0xa;
        entry.isDeflated = method == 8;
        // A header at 100 with an 8-byte name and no extra field puts the data at 138.
        entry.dataOffset = (juce::int64) localOffset + (juce::int64) localSize + read16 (l + 26) + read16 (l + 28);
        entries.add (entry);
        pos += entrySize + nameSize + extraSize + commentSize;
    }
    // Bytes left over mean that the count and the directory disagree.
    return pos == (size_t) directorySize;
}
