// libFuzzer target for the one gate every reply of the web service and the update check passes:
// the reply text (any bytes, as JUCE makes a string of them) converted into a tree. It must
// never crash, hang or read out of bounds, whatever it is given.
#include <JuceHeader.h>

#include "online/JsonToJuceReader.h"

#include <cstddef>
#include <cstdint>
#include <limits>

// libFuzzer calls it by this name.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // As WebConnection turns a reply body into text.
    const auto text = juce::String::createStringFromData (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));

    juce::ValueTree tree ("response");
    JsonToJuceReader reader;
    if (reader.parseJson (text, tree))
    {
        // Read back the way the callers do.
        for (const auto& child : tree)
            (void) child.getNumProperties();
        (void) tree.toXmlString();
    }
    return 0;
}
