// Host state and preset state as the host or a preset file hands them over: JUCE's XML block or a
// tree stream. Whatever is accepted keeps to the depth rule and the property counts, holds only
// finite numbers, and reads back from what the product writes of it.

#include <JuceHeader.h>

#include "platform/InputGate.h"
#include "platform/StateReader.h"
#include "FuzzTreeChecks.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto tree = StateReader::readState (data, size);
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
    return 0;
}
