// A reply of the web service, as the client reads it and as the product merges it into what it
// stores: the user file (the account's own fields) and the preset catalog (preset information).
// Whatever is read keeps the gate's property counts and holds only finite numbers; whatever is
// merged leaves a file that reads back.

#include <JuceHeader.h>

#include "platform/InputGate.h"
#include "frame/SharedProcessData.h"
#include "platform/StateReader.h"
#include "online/JsonToJuceReader.h"
#include "presets/PresetFiles.h"
#include "FuzzTreeChecks.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void mustReadBack (const juce::ValueTree& stored)
{
    juce::MemoryOutputStream written;
    stored.writeToStream (written);
    if (! StateReader::readTreeStream (written.getData(), written.getDataSize()).isValid())
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    bool ok = false;
    const auto text = InputGate::textFromUtf8 (data, size, ok);
    if (! ok)
        return 0;

    juce::ValueTree reply ("response");
    JsonToJuceReader reader;
    if (! reader.parseJson (text, reply))
        return 0;
    FuzzTreeChecks::mustKeepTheCounts (reply);

    juce::ValueTree userData ("userData");
    userData.appendChild (juce::ValueTree ("Plovix").setProperty ("UISeedColor", "ff102030", nullptr), nullptr);
    userData.copyPropertiesFrom (UserAccount::accountRecordOf (reply), nullptr);
    mustReadBack (userData);

    if (PresetFiles::fitsCatalog (reply))
    {
        juce::ValueTree catalog ("Presets");
        juce::ValueTree product ("Plovix");
        catalog.appendChild (product, nullptr);
        product.appendChild (reply.createCopy(), nullptr);
        mustReadBack (catalog);
    }
    return 0;
}
