/*
 * Sorts a download by its target's name and folder into a kind, which decides both how many bytes
 * it may have and whether its first bytes are compared with its extension. DownloadLimits::of
 * serves the start of a transfer, startsLikeItsType its end, before the part file takes the
 * target's place. Both rest on downloadKindOf, so a change there shifts size limits and content
 * checks together.
 */
#include "online/DownloadLimits.h"

#include "platform/PathSegments.h"
#include "platform/SharedGlobals.h"
#include "platform/StateReader.h"

#include <cstring>

namespace
{
bool hasOneOf (const juce::File& file, const juce::StringArray& extensions)
{
    return extensions.contains (file.getFileExtension(), true);
}

// The length check comes first, so a short or empty head is a mismatch and is not read past its
// end. The magic is measured with strlen and therefore cannot contain a zero byte.
bool startsWith (const juce::MemoryBlock& head, size_t offset, const char* magic)
{
    const auto length = std::strlen (magic);
    return head.getSize() >= offset + length && std::memcmp (static_cast<const char*> (head.getData()) + offset, magic, length) == 0;
}

bool startsLikeAudio (const juce::String& extension, const juce::MemoryBlock& head)
{
    const auto* bytes = static_cast<const juce::uint8*> (head.getData());
    // Bytes 4 to 7 hold the chunk's size, which varies, so they are skipped.
    if (extension == ".wav")
        return (startsWith (head, 0, "RIFF") || startsWith (head, 0, "RF64")) && startsWith (head, 8, "WAVE");
    if (extension == ".aif" || extension == ".aiff")
        return startsWith (head, 0, "FORM") && (startsWith (head, 8, "AIFF") || startsWith (head, 8, "AIFC"));
    if (extension == ".flac")
        return startsWith (head, 0, "fLaC");
    if (extension == ".ogg")
        return startsWith (head, 0, "OggS");
    if (extension == ".mp3")
        // A tag first, or straight away a frame's sync bits.
        return startsWith (head, 0, "ID3") || (head.getSize() >= 2 && bytes[0] == 0xff && (bytes[1] & 0xe0) == 0xe0);
    // Audio types without a test above are accepted as they are.
    return true;
}

bool startsLikePicture (const juce::String& extension, const juce::MemoryBlock& head)
{
    if (extension == ".png")
        return startsWith (head, 0, "\x89PNG\r\n\x1a\n");
    if (extension == ".jpg" || extension == ".jpeg")
        return startsWith (head, 0, "\xff\xd8\xff");
    return true;
}
} // namespace

DownloadKind downloadKindOf (const juce::File& target)
{
    // The folder is tested first, so even a .png inside updatesFolder counts as an installer, with
    // that size limit and no look at its first bytes.
    if (PathSegments::isInside (target, updatesFolder) || hasOneOf (target, { ".exe", ".msi", ".pkg", ".dmg" }))
        return DownloadKind::installer;
    if (target.hasFileExtension (".fx"))
        return DownloadKind::preset;
    if (hasOneOf (target, imageFileExtensions))
        return DownloadKind::picture;
    if (hasOneOf (target, audioFileExtensions) || target.hasFileExtension (".ogg"))
        return DownloadKind::media;
    if (target.hasFileExtension (".zip"))
        return DownloadKind::pack;
    return DownloadKind::other;
}

DownloadLimits DownloadLimits::of (DownloadKind kind)
{
    static_assert (presetBytes == StateReader::maxFileSize, "presets download as large as the reader takes");

    // Kinds differ only in maxBytes; the stall, grace and rate limits are the same for all.
    DownloadLimits limits;
    limits.stallMs = defaultStallMs;
    limits.graceMs = defaultGraceMs;
    limits.minimumBytesPerSecond = defaultMinimumBytesPerSecond;
    switch (kind)
    {
        case DownloadKind::preset:    limits.maxBytes = presetBytes; break;
        case DownloadKind::picture:   limits.maxBytes = pictureBytes; break;
        case DownloadKind::media:     limits.maxBytes = mediaBytes; break;
        case DownloadKind::pack:      limits.maxBytes = packBytes; break;
        case DownloadKind::installer: limits.maxBytes = installerBytes; break;
        case DownloadKind::other:     limits.maxBytes = otherBytes; break;
    }
    return limits;
}

bool startsLikeItsType (const juce::File& target, const juce::File& content)
{
    // Lower case, because the comparisons with ".wav" and the like are exact. The extension comes
    // from the target, since the content still lies in a file ending in ".part".
    const auto extension = target.getFileExtension().toLowerCase();
    juce::MemoryBlock head;
    {
        juce::FileInputStream in (content);
        // Twelve bytes reach the furthest mark tested, four characters at offset 8. If the file
        // cannot be opened, head stays empty and the types with a test fail.
        if (in.openedOk())
            in.readIntoMemoryBlock (head, 12);
    }
    switch (downloadKindOf (target))
    {
        case DownloadKind::picture: return startsLikePicture (extension, head);
        case DownloadKind::media:   return startsLikeAudio (extension, head);
        case DownloadKind::preset:
        case DownloadKind::pack:
        case DownloadKind::installer:
        case DownloadKind::other:   break;
    }
    return true;
}
