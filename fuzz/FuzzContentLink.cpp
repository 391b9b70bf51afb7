// A content link from a reply (a picture, a media file, a pack, an installer), as the product maps
// it to a local file: escapes decoded, segments checked and joined. The text has passed the input
// gate, as every reply's has; what decoding and joining make of it must stay inside its folder.

#include <JuceHeader.h>

#include "platform/InputGate.h"
#include "platform/PathSegments.h"
#include "platform/SharedGlobals.h"
#include "online/LocalContentFiles.h"
#include "online/OnlineSettings.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

namespace
{
void mustBeInside (const juce::File& file, std::initializer_list<juce::File> folders)
{
    if (file == juce::File())
        return;
    for (const auto& folder : folders)
        if (PathSegments::isInside (file, folder))
            return;
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Preset downloads are mapped only for links of the service.
    auto settings = OnlineSettings::get();
    settings.apiBaseAddress = "https://service.example.invalid/api/";
    settings.mediaMarker = "media";
    OnlineSettings::set (settings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    bool ok = false;
    const auto text = InputGate::textFromUtf8 (data, size, ok);
    if (! ok)
        return 0;

    const juce::URL url (text);
    mustBeInside (localFileForContentUrl (url), { downloadsFolder, userPresetsFolder, sampleBanksFolder });
    // The same text as a path below the service's own address.
    mustBeInside (localFileForContentUrl (juce::URL ("https://cdn.example.invalid/" + text)), { downloadsFolder });
    mustBeInside (localFileForContentUrl (juce::URL ("https://service.example.invalid/api/presets/download_preset/?product_name=Plovix&preset_name=" + text)),
                  { userPresetsFolder });

    // An installer's name, as the updates page makes it: the last segment of the decoded path,
    // joined below Updates (the page then takes only a direct child).
    bool decoded = false;
    const auto path = PathSegments::percentDecoded (url.getSubPath (false), true, decoded);
    if (decoded)
    {
        if (! InputGate::isStrictUtf8 (path.toRawUTF8(), path.getNumBytesAsUTF8()))
            std::abort();
        mustBeInside (confinedChildFile (updatesFolder, path.fromLastOccurrenceOf ("/", false, false)), { updatesFolder });
    }

    // Names and paths joined below a folder of their own.
    const auto root = downloadsFolder.getChildFile ("fuzz");
    mustBeInside (confinedChildFile (root, text), { root });
    juce::StringArray segments;
    if (PathSegments::split (text, segments))
        mustBeInside (PathSegments::join (root, segments), { root });
    return 0;
}
