#include "online/LocalContentFiles.h"

#include "platform/PathSegments.h"
#include "platform/SharedGlobals.h"
#include "platform/StrictUtf8.h"
#include "online/OnlineSettings.h"
#include "online/WebConnection.h"

#include <cstring>

namespace
{
juce::File fullVersionOfPreview (const juce::File& preview)
{
    if (! preview.getFullPathName().endsWith ("_p.mp3"))
        return preview;

    const auto name = preview.getFileNameWithoutExtension();
    const auto base = name.length() > 2 ? name.dropLastCharacters (2) : juce::String();
    for (const auto& extension : audioFileExtensions)
    {
        const auto full = preview.getSiblingFile (base + extension);
        if (full.existsAsFile())
            return full;
    }
    return preview;
}

// "host" or "host_port", lower case; empty for an address without a host, with user information or
// with anything a host name does not hold ("~root" would name a home folder).
juce::String hostFolderName (const juce::URL& url)
{
    const auto authority = url.toString (false).fromFirstOccurrenceOf ("://", false, false).initialSectionNotContaining ("/?#\\");
    if (authority.isEmpty() || authority.containsChar ('@'))
        return {};
    // Letters, digits, "-" and "." make host names; an IPv6 address brings brackets and colons.
    const auto name = authority.toLowerCase().replaceCharacter (':', '_');
    if (! name.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-._[]") || ! PathSegments::isPlain (name))
        return {};
    return name;
}

// True when the text's bytes are strict UTF-8. juce::URL decodes the escapes of its parameters into
// text unchecked: such a value is looked at before anything else is made of it.
bool isWellFormed (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    return isStrictUtf8 (raw, std::strlen (raw));
}
} // namespace

juce::String legalFileName (const juce::String& segment)
{
    juce::String legal;
    for (auto p = segment.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c >= 32 && c != 127 && juce::String ("<>:\"|?*").indexOfChar (c) < 0)
            legal += juce::String::charToString (c);
    }
    while (legal.endsWithChar ('.') || legal.endsWithChar (' '))
        legal = legal.dropLastCharacters (1);
    legal = legal.trimStart();
    // A leading "~" would make the name a home folder to juce::File.
    while (legal.startsWithChar ('~'))
        legal = legal.substring (1).trimStart();
    return legal;
}

juce::String normalisePath (const juce::String& text)
{
    auto result = text.replace ("\\\\", "\\");
   #if JUCE_WINDOWS
    // A path from the service's own systems rooted at "/" means the system drive.
    if (result.startsWithChar ('/'))
        result = "C:/" + result.substring (1);
   #endif
    return result;
}

juce::File confinedChildFile (const juce::File& root, const juce::String& relativePath)
{
    juce::StringArray raw;
    if (root == juce::File() || ! PathSegments::split (relativePath, raw))
        return {};

    juce::StringArray segments;
    for (const auto& segment : raw)
    {
        const auto legal = legalFileName (segment);
        if (! PathSegments::isPlain (legal))
            return {};
        segments.add (legal);
    }

    const auto file = PathSegments::join (root, segments);
    return PathSegments::isInside (file, root) ? file : juce::File();
}

juce::File localFileForContentUrl (const juce::URL& url)
{
    const auto settings = OnlineSettings::get();
    const auto address = url.toString (false);
    if (! isWellFormed (address))
        return {};

    juce::File file;
    if (settings.apiBaseAddress.isNotEmpty() && address == settings.apiBaseAddress + "presets/download_preset/")
    {
        const auto product = firstParameter (url, "product_name");
        const auto preset = firstParameter (url, "preset_name");
        if (preset.isEmpty() || ! isWellFormed (product) || ! isWellFormed (preset))
            return {};

        // Each name is one segment: a separator in either is no path of its own.
        if (product == "SFZ")
            file = preset.containsAnyOf ("/\\") ? juce::File() : confinedChildFile (sampleBanksFolder, preset);
        else if (! product.containsAnyOf ("/\\") && ! preset.containsAnyOf ("/\\"))
            file = confinedChildFile (userPresetsFolder, product + "/" + preset + ".fx");
    }
    else
    {
        const auto host = hostFolderName (url);
        if (url.getScheme().isEmpty() || host.isEmpty())
            return {};

        // The path's escapes are decoded to bytes, and the bytes become text only when they are
        // UTF-8: a link that decodes to anything else names no file.
        bool decoded = false;
        const auto path = PathSegments::percentDecoded (url.getSubPath (false), true, decoded);
        if (! decoded)
            return {};

        // Each host has a folder of its own: a link elsewhere never lands on the service's files.
        auto hostFolder = downloadsFolder;
        if (settings.mediaMarker.isNotEmpty() && address.contains (settings.mediaMarker))
            hostFolder = hostFolder.getChildFile ("API");
        hostFolder = PathSegments::join (hostFolder, juce::StringArray (host));
        file = confinedChildFile (hostFolder, path);
    }

    return file == juce::File() ? file : fullVersionOfPreview (file);
}
