// A downloaded content pack, installed with the limits of content packs into a folder of its own.
// Nothing may land outside the allowed folders, whatever the archive holds. An input that is no
// zip is read as entry names, one a line, and installed as a zip of those names, so that mutated
// names ("//", "/./", "~", "User" in other letters, deep folders) reach the path rules instead of
// breaking the directory's lengths.

#include <JuceHeader.h>

#include "platform/InputGate.h"
#include "presets/PackArchive.h"
#include "presets/ZipDirectory.h"

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

namespace
{
juce::File target;

// A stored zip with one short entry per line of the input (at most 64), names as given.
juce::MemoryBlock zipOfNames (const std::uint8_t* data, size_t size)
{
    std::vector<std::pair<size_t, size_t>> names;
    for (size_t start = 0, i = 0; i <= size && names.size() < 64; ++i)
    {
        if (i == size || data[i] == '\n')
        {
            if (i > start && i - start < 65535)
                names.emplace_back (start, i - start);
            start = i + 1;
        }
    }

    juce::MemoryOutputStream out;
    std::vector<juce::uint32> offsets;
    const char content[] = "RIFF";
    for (const auto& [from, length] : names)
    {
        const bool utf8 = InputGate::isStrictUtf8 (data + from, length);
        offsets.push_back ((juce::uint32) out.getPosition());
        out.writeInt (0x04034b50);
        out.writeShort (10);
        out.writeShort ((short) (utf8 ? 1 << 11 : 0));
        out.writeShort (0);
        out.writeInt (0);
        out.writeInt (0);
        out.writeInt (4);
        out.writeInt (4);
        out.writeShort ((short) length);
        out.writeShort (0);
        out.write (data + from, length);
        out.write (content, 4);
    }
    const auto directoryStart = (juce::uint32) out.getPosition();
    for (size_t k = 0; k < names.size(); ++k)
    {
        const auto [from, length] = names[k];
        const bool utf8 = InputGate::isStrictUtf8 (data + from, length);
        out.writeInt (0x02014b50);
        out.writeShort (0x031e);
        out.writeShort (10);
        out.writeShort ((short) (utf8 ? 1 << 11 : 0));
        out.writeShort (0);
        out.writeInt (0);
        out.writeInt (0);
        out.writeInt (4);
        out.writeInt (4);
        out.writeShort ((short) length);
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort (0);
        out.writeInt ((int) (0x81a4u << 16));
        out.writeInt ((int) offsets[k]);
        out.write (data + from, length);
    }
    const auto directorySize = (juce::uint32) out.getPosition() - directoryStart;
    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort ((short) names.size());
    out.writeShort ((short) names.size());
    out.writeInt ((int) directorySize);
    out.writeInt ((int) directoryStart);
    out.writeShort (0);
    return out.getMemoryBlock();
}

bool isAllowed (const juce::String& path)
{
    for (auto* folder : { "Presets", "Presets/Plovix", "Samples", "Downloads", "Settings", "Settings/installedContent",
                          "Settings/contentInstall.lock" })
        if (path == folder)
            return true;
    return path.startsWith ("Samples/") || path.startsWith ("Downloads/")
           || (path.startsWith ("Presets/Plovix/") && ! path.startsWithIgnoreCase ("Presets/Plovix/User/")
               && ! path.equalsIgnoreCase ("Presets/Plovix/User"));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    target = juce::File::createTempFile ("plovix-fuzz-pack");
    target.createDirectory();
    return 0;
}

namespace
{
void installAndCheck (const void* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    if (PackArchive::install (in, target, PackArchive::contentPackLimits ("Plovix")) != PackArchive::Outcome::installed)
    {
        if (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 1)
            std::abort(); // a refused or failed install leaves nothing but its bookkeeping
        return;
    }

    for (const auto& entry : juce::RangedDirectoryIterator (target, true, "*", juce::File::findFilesAndDirectories))
        if (! isAllowed (entry.getFile().getRelativePathFrom (target)))
            std::abort();

    target.deleteRecursively();
    target.createDirectory();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    juce::Array<ZipDirectory::Entry> entries;
    bool isZip = false;
    {
        juce::MemoryInputStream in (data, size, false);
        isZip = ZipDirectory::read (in, entries);
    }

    if (isZip)
    {
        installAndCheck (data, size);
        return 0;
    }

    const auto zip = zipOfNames (data, size);
    installAndCheck (zip.getData(), zip.getSize());
    return 0;
}
