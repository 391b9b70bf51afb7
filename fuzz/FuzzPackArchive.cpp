// A downloaded content pack, installed with the limits of content packs into a folder of its own.
// Nothing may land outside the allowed folders, whatever the archive holds.

#include <JuceHeader.h>

#include "presets/PackArchive.h"
#include "presets/ZipDirectory.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

namespace
{
juce::File target;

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

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    {
        juce::MemoryInputStream in (data, size, false);
        juce::Array<ZipDirectory::Entry> entries;
        ZipDirectory::read (in, entries);
    }

    juce::MemoryInputStream in (data, size, false);
    if (PackArchive::install (in, target, PackArchive::contentPackLimits ("Plovix")) != PackArchive::Outcome::installed)
    {
        if (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 1)
            std::abort(); // a refused or failed install leaves nothing but its bookkeeping
        return 0;
    }

    for (const auto& entry : juce::RangedDirectoryIterator (target, true, "*", juce::File::findFilesAndDirectories))
        if (! isAllowed (entry.getFile().getRelativePathFrom (target)))
            std::abort();

    target.deleteRecursively();
    target.createDirectory();
    return 0;
}
