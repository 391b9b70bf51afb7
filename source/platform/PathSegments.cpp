#include "platform/PathSegments.h"

#include "platform/StrictUtf8.h"

namespace
{
int hexValue (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isAbsoluteRoot (const juce::String& path)
{
   #if JUCE_WINDOWS
    return (path.length() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) || path.startsWith ("\\\\");
   #else
    // "~" is absolute to JUCE, but it names a home folder, not a place of the path's own.
    return path.startsWithChar ('/');
   #endif
}
} // namespace

namespace PathSegments
{
bool isPlain (const juce::String& segment)
{
    return segment.isNotEmpty() && segment != "." && segment != ".." && ! segment.startsWithChar ('~')
           && ! segment.containsAnyOf ("/\\") && segment.getNumBytesAsUTF8() <= (size_t) maxSegmentBytes;
}

bool split (const juce::String& relativePath, juce::StringArray& segments)
{
    segments.clearQuick();
    if (relativePath.isEmpty())
        return false;

    // Walked by hand: StringArray's tokeniser drops nothing, but says nothing about empty tokens
    // either, and the path may be long.
    auto p = relativePath.getCharPointer();
    auto start = p;
    for (;;)
    {
        const auto c = *p;
        if (c == 0 || c == '/' || c == '\\')
        {
            const juce::String segment (start, p);
            if (! isPlain (segment))
            {
                segments.clearQuick();
                return false;
            }
            segments.add (segment);
            if (c == 0)
                return true;
            ++p;
            start = p;
            continue;
        }
        ++p;
    }
}

juce::File join (const juce::File& root, const juce::StringArray& segments)
{
    auto path = root.getFullPathName();
    if (! isAbsoluteRoot (path))
        return {};

    for (const auto& segment : segments)
        if (! isPlain (segment))
            return {};

    if (segments.isEmpty())
        return root;

    // No segment begins with "~" or is "..": the one relative path given to getChildFile can
    // neither leave the root nor be read as a home folder.
    return root.getChildFile (segments.joinIntoString (juce::File::getSeparatorString()));
}

bool isInside (const juce::File& file, const juce::File& folder)
{
    const auto path = file.getFullPathName();
    auto root = folder.getFullPathName();
    if (! isAbsoluteRoot (path) || ! isAbsoluteRoot (root))
        return false;

    const auto separator = juce::File::getSeparatorChar();
    if (! root.endsWithChar (separator))
        root += separator;
    if (path.length() <= root.length())
        return false;

    const auto head = path.substring (0, root.length());
    if (juce::File::areFileNamesCaseSensitive() ? head != root : ! head.equalsIgnoreCase (root))
        return false;

    // What follows must be plain names: no empty, "." or ".." step that would lead back out.
    auto p = path.getCharPointer() + root.length();
    auto start = p;
    for (;;)
    {
        const auto c = *p;
        if (c == 0 || c == (juce::juce_wchar) separator)
        {
            const juce::String segment (start, p);
            if (segment.isEmpty() || segment == "." || segment == "..")
                return false;
            if (c == 0)
                return true;
            ++p;
            start = p;
            continue;
        }
        ++p;
    }
}

juce::String percentDecoded (const juce::String& text, bool plusIsBlank, bool& ok)
{
    ok = false;
    const auto* utf8 = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();

    juce::MemoryBlock bytes (size + 1);
    auto* out = static_cast<char*> (bytes.getData());
    size_t written = 0;
    for (size_t i = 0; i < size; ++i)
    {
        const auto c = utf8[i];
        const auto high = (c == '%' && i + 2 < size) ? hexValue (utf8[i + 1]) : -1;
        const auto low = high >= 0 ? hexValue (utf8[i + 2]) : -1;
        if (high >= 0 && low >= 0)
        {
            out[written++] = (char) ((high << 4) | low);
            i += 2;
        }
        else
        {
            out[written++] = (plusIsBlank && c == '+') ? ' ' : c;
        }
    }

    if (! isStrictUtf8 (out, written))
        return {};
    ok = true;
    return juce::String::fromUTF8 (out, (int) written);
}
} // namespace PathSegments
