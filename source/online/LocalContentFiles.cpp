#include "online/LocalContentFiles.h"

#include "platform/SharedGlobals.h"
#include "online/OnlineSettings.h"
#include "online/WebConnection.h"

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

// "host" or "host_port", lower case; empty for an address without a host or with user information.
juce::String hostFolderName (const juce::URL& url)
{
    const auto authority = url.toString (false).fromFirstOccurrenceOf ("://", false, false).initialSectionNotContaining ("/?#\\");
    if (authority.isEmpty() || authority.containsChar ('@'))
        return {};
    return legalFileName (authority.toLowerCase().replaceCharacter (':', '_'));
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
    return legal.trimStart();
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
    if (root == juce::File())
        return {};

    juce::StringArray segments;
    for (const auto& raw : juce::StringArray::fromTokens (relativePath, "/\\", ""))
    {
        if (raw.isEmpty() || raw == ".")
            continue;
        if (raw == "..")
            return {};
        const auto segment = legalFileName (raw);
        if (segment.isEmpty() || segment == "." || segment == "..")
            return {};
        segments.add (segment);
    }
    if (segments.isEmpty())
        return {};

    auto file = root;
    for (const auto& segment : segments)
        file = file.getChildFile (segment);
    return file.isAChildOf (root) ? file : juce::File();
}

juce::File localFileForContentUrl (const juce::URL& url)
{
    const auto settings = OnlineSettings::get();
    const auto address = url.toString (false);

    juce::File file;
    if (settings.apiBaseAddress.isNotEmpty() && address == settings.apiBaseAddress + "presets/download_preset/")
    {
        const auto product = firstParameter (url, "product_name");
        const auto preset = firstParameter (url, "preset_name");
        if (preset.isEmpty())
            return {};

        file = product == "SFZ" ? confinedChildFile (sampleBanksFolder, preset)
                                : confinedChildFile (userPresetsFolder, product + "/" + preset + ".fx");
    }
    else
    {
        const auto host = hostFolderName (url);
        if (url.getScheme().isEmpty() || host.isEmpty())
            return {};
        // Each host has a folder of its own: a link elsewhere never lands on the service's files.
        auto hostFolder = downloadsFolder;
        if (settings.mediaMarker.isNotEmpty() && address.contains (settings.mediaMarker))
            hostFolder = hostFolder.getChildFile ("API");
        hostFolder = hostFolder.getChildFile (host);
        file = confinedChildFile (hostFolder, juce::URL::removeEscapeChars (url.getSubPath (false)));
    }

    return file == juce::File() ? file : fullVersionOfPreview (file);
}
