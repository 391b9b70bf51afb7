// A stored tree (the user file, a settings file, a catalog file): read by the checked reader
// (within the gate's depth and property counts, finite numbers only), written again as the product
// writes it, and written as preset text, which must read back too.

#include <JuceHeader.h>

#include "platform/StateReader.h"
#include "presets/PresetFiles.h"
#include "FuzzTreeChecks.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto tree = StateReader::readTreeStream (data, size);
    if (! tree.isValid())
        return 0;
    FuzzTreeChecks::mustBeWithinTheGate (tree);

    juce::MemoryOutputStream written, rewritten;
    tree.writeToStream (written);
    const auto again = StateReader::readTreeStream (written.getData(), written.getDataSize());
    if (! again.isValid())
        std::abort();
    again.writeToStream (rewritten);
    if (rewritten.getMemoryBlock() != written.getMemoryBlock())
        std::abort();

    const auto text = PresetFiles::toText (tree);
    if (text.isNotEmpty() && StateReader::parseXml (text.toRawUTF8(), text.getNumBytesAsUTF8()) == nullptr)
        std::abort();
    return 0;
}
