// A ".fx" preset file's bytes, read as the preset library reads them. Whatever is accepted fits
// the library's catalog (depth and property counts), its text as the library writes it is read
// back, and its "state" goes through the state reader.

#include <JuceHeader.h>

#include "platform/InputGate.h"
#include "platform/StateReader.h"
#include "presets/PresetFiles.h"
#include "FuzzTreeChecks.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto xml = StateReader::parseXml (data, size);
    if (xml == nullptr)
        return 0;
    const auto tree = PresetFiles::treeOf (*xml);
    if (! tree.isValid())
        return 0;

    if (! PresetFiles::fitsCatalog (tree))
        std::abort();
    FuzzTreeChecks::mustBeWithinTheGate (tree);

    const auto text = PresetFiles::toText (tree);
    const auto again = StateReader::parseXml (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (again == nullptr || ! PresetFiles::treeOf (*again).isValid())
        std::abort();

    juce::MemoryBlock state;
    state.loadFromHexString (tree.getProperty ("state").toString());
    if (const auto stateTree = StateReader::readState (state.getData(), state.getSize()); stateTree.isValid())
        FuzzTreeChecks::mustBeWithinTheGate (stateTree);
    return 0;
}
