/*
 * Turns saved state from memory or a file into a juce::ValueTree, and gives an invalid tree or
 * null for input that fails its checks. The bytes are checked before JUCE's own readers see them:
 * StreamChecker walks the binary tree format and checkXmlMarkup scans XML text, and both serve to
 * hold nesting to maxDepth. readState tries the XML block first and the binary stream when no XML
 * element comes out. readTreeFile takes the binary form alone, under a size limit.
 */
#include "frame/StateReader.h"

namespace
{
// Walks the stream format of juce::ValueTree::writeToStream and juce::var::writeToStream,
// bounds-checking every read.
class StreamChecker
{
public:
    StreamChecker (const void* d, size_t n) : data (static_cast<const juce::uint8*> (d)), size (n) {}

    // Reads one tree in its stored order: type name, property count, name and value pairs, child
    // count, children. After a false result pos stays wherever reading stopped, so the whole check
    // has to be given up.
    bool tree (int depth)
    {
        if (depth > StateReader::maxDepth || ! nonEmptyString())
            return false;

        int numProperties = 0;
        if (! count (numProperties))
            return false;

        for (int i = 0; i < numProperties; ++i)
            if (! nonEmptyString() || ! value (depth + 1))
                return false;

        int numChildren = 0;
        if (! count (numChildren))
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (! tree (depth + 1))
                return false;

        return true;
    }

private:
    // Compares with the bytes left instead of adding n to pos: pos never passes size, so the
    // subtraction cannot wrap, while a sum could.
    bool available (size_t n) const { return n <= size - pos; }

    // A count written by writeCompressedInt: at most 4 bytes, never negative, and never more
    // than the bytes left (every counted item takes at least one byte).
    bool count (int& result)
    {
        if (! compressedInt (result) || result < 0)
            return false;
        return (size_t) result <= size - pos;
    }

    // The low seven bits of the first byte tell how many bytes follow, lowest first; its top bit
    // is the sign. For 02 2C 01 n becomes 0x2C + 0x01 * 256 = 300, and with 82 in front the result
    // is -300.
    bool compressedInt (int& result)
    {
        if (! available (1))
            return false;

        const auto sizeByte = data[pos++];
        const int numBytes = sizeByte & 0x7f;

        if (numBytes > 4 || ! available ((size_t) numBytes))
            return false;

        juce::uint32 n = 0;
        for (int i = 0; i < numBytes; ++i)
            n |= (juce::uint32) data[pos++] << (8 * i);

        if (n > (juce::uint32) std::numeric_limits<int>::max())
            return false;

        result = (sizeByte & 0x80) != 0 ? -(int) n : (int) n;
        return true;
    }

    // A zero-terminated UTF-8 string with at least one character (a type or a property name).
    bool nonEmptyString()
    {
        const auto start = pos;
        while (pos < size && data[pos] != 0)
            ++pos;

        if (pos == size || pos == start || ! isValidUtf8 (data + start, pos - start))
            return false;

        ++pos; // the terminator
        return true;
    }

    // Checks one var: a byte count, a marker byte for the type, then the payload. The count
    // includes the marker, so an int has the count 5. Nested arrays come back through here and
    // share the depth limit with trees.
    bool value (int depth)
    {
        if (depth > StateReader::maxDepth)
            return false;

        int numBytes = 0;
        if (! compressedInt (numBytes) || numBytes < 0)
            return false;

        if (numBytes == 0)
            return true; // void

        if (! available ((size_t) numBytes))
            return false;

        const auto marker = data[pos];
        const auto payload = (size_t) numBytes - 1;
        const auto payloadStart = pos + 1;

        switch (marker)
        {
            case 1: if (payload != 4) return false; break;                // int
            case 2: case 3: if (payload != 0) return false; break;        // bool
            case 4: case 6: if (payload != 8) return false; break;        // double, int64
            case 5:                                                       // string, stored with its terminator
                // The empty payload is ruled out first, since the next test reads the last payload
                // byte. For "ab" the payload is 3, and the UTF-8 check gets the 2 bytes before the
                // terminator.
                if (payload == 0 || data[payloadStart + payload - 1] != 0
                    || ! isValidUtf8 (data + payloadStart, payload - 1))
                    return false;
                break;
            case 7:                                                       // array: must fill its payload exactly
            {
                // The inner checker sees the payload alone, so an element running past the array's
                // end fails even if the outer data goes on.
                StreamChecker inner (data + payloadStart, payload);
                int numElements = 0;
                if (! inner.count (numElements))
                    return false;
                for (int i = 0; i < numElements; ++i)
                    if (! inner.value (depth + 1))
                        return false;
                if (inner.pos != payload)
                    return false;
                break;
            }
            default: break;                                               // binary and unknown: skipped bytes
        }

        pos = payloadStart + payload;
        return true;
    }

    // Decodes each character to judge its code point, not just its bit pattern: C3 A9 gives (0x03
    // << 6) | 0x29 = 0xE9. A zero byte is refused, and an empty range is valid.
    static bool isValidUtf8 (const juce::uint8* s, size_t n)
    {
        size_t i = 0;
        while (i < n)
        {
            const auto c = s[i];
            if (c == 0)
                return false;

            if (c < 0x80) { ++i; continue; }

            int extra = 0;
            juce::uint32 codePoint = 0;
            if ((c & 0xe0) == 0xc0)      { extra = 1; codePoint = c & 0x1fu; }
            else if ((c & 0xf0) == 0xe0) { extra = 2; codePoint = c & 0x0fu; }
            else if ((c & 0xf8) == 0xf0) { extra = 3; codePoint = c & 0x07u; }
            else return false;

            // The last continuation byte sits at i + extra, so a sequence cut off at the end fails
            // before it is read.
            if (i + (size_t) extra >= n)
                return false;

            for (int k = 1; k <= extra; ++k)
            {
                const auto cont = s[i + (size_t) k];
                if ((cont & 0xc0) != 0x80)
                    return false;
                codePoint = (codePoint << 6) | (cont & 0x3fu);
            }

            // The smallest code point for each number of extra bytes. C0 80 decodes to 0, below
            // 0x80, so this overlong form is refused.
            static constexpr juce::uint32 smallest[] = { 0, 0x80, 0x800, 0x10000 };
            if (codePoint < smallest[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += (size_t) extra + 1;
        }
        return true;
    }

    const juce::uint8* data;
    size_t size;
    size_t pos = 0;
};

// Checks XML text before JUCE's parser sees it: that parser recurses once per nesting level and
// asserts on tag and attribute names that its own tokeniser lets through (such as "<1a>").
// Gives the deepest nesting found, or -1 for a name the parser would assert on or for elements
// that are not closed one for one.
int checkXmlMarkup (const juce::String& text)
{
    using CP = juce::String::CharPointerType;

    auto isTokenChar = [] (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    };
    auto skipWhitespace = [] (CP& p) { while (! p.isEmpty() && p.isWhitespace()) ++p; };
    auto token = [&isTokenChar] (CP& p)
    {
        const auto start = p;
        while (! p.isEmpty() && isTokenChar (*p))
            ++p;
        return juce::String (start, p);
    };
    auto skipPast = [] (CP& p, const char* terminator)
    {
        const auto found = juce::CharacterFunctions::indexOf (p, juce::CharPointer_ASCII (terminator));
        if (found < 0)
            p = p.findTerminatingNull();
        else
            p += found + (int) strlen (terminator);
    };

    // For "<a><b/></a>" depth runs 1, 2, 1, 0 and deepest ends at 2.
    int depth = 0, deepest = 0;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        if (*p != '<') { ++p; continue; }
        ++p;

        // Comments and CDATA are tested before the general '!' case: they may hold '>' or tag-like
        // text, which would be counted as elements if the skip ended at the first '>'.
        if (p.compareUpTo (juce::CharPointer_ASCII ("!--"), 3) == 0)            { skipPast (p, "-->"); continue; }
        if (p.compareUpTo (juce::CharPointer_ASCII ("![CDATA["), 8) == 0)       { skipPast (p, "]]>"); continue; }
        if (*p == '?' || *p == '!')                                         { skipPast (p, ">"); continue; }
        if (*p == '/')                                                      { --depth; skipPast (p, ">"); continue; }

        skipWhitespace (p);
        const auto tagName = token (p);
        if (tagName.isEmpty())
            continue; // the parser stops here with an error

        if (! juce::XmlElement::isValidXmlName (tagName))
            return -1;

        deepest = juce::jmax (deepest, ++depth);

        for (;;)
        {
            skipWhitespace (p);
            if (*p == '/' && p[1] == '>') { p += 2; --depth; break; }
            if (*p == '>') { ++p; break; }

            const auto attributeName = token (p);
            if (attributeName.isEmpty())
                break;
            if (! juce::XmlElement::isValidXmlName (attributeName))
                return -1;

            skipWhitespace (p);
            if (*p != '=') break;
            ++p;
            skipWhitespace (p);

            const auto quote = *p;
            if (quote != '"' && quote != '\'') break;
            ++p;
            // Skipping to the matching quote keeps a '>' inside a value from ending the tag.
            // Without that quote the text runs out with depth still raised, which gives -1.
            while (! p.isEmpty() && *p != quote)
                ++p;
            if (! p.isEmpty())
                ++p;
        }
    }

    // Elements left open (or closed twice) mean the text was cut off or is broken: JUCE's parser
    // would hand back whatever it read before the end.
    return depth == 0 ? deepest : -1;
}

juce::ValueTree treeFromElement (const juce::XmlElement& element, int depth)
{
    if (depth > StateReader::maxDepth || element.isTextElement())
        return {};

    juce::ValueTree tree (element.getTagName());
    for (int i = 0; i < element.getNumAttributes(); ++i)
        tree.setProperty (element.getAttributeName (i), element.getAttributeValue (i), nullptr);

    for (auto* child : element.getChildIterator())
    {
        auto childTree = treeFromElement (*child, depth + 1);
        // One refused descendant, such as a text element, makes the whole result invalid, so no
        // caller gets a tree with parts missing.
        if (! childTree.isValid())
            return {};
        tree.appendChild (childTree, nullptr);
    }
    return tree;
}
} // namespace

bool StateReader::isCompleteTreeStream (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;
    return StreamChecker (data, size).tree (0);
}

juce::ValueTree StateReader::readTreeStream (const void* data, size_t size)
{
    if (! isCompleteTreeStream (data, size))
        return {};
    juce::MemoryInputStream in (data, size, false);
    return juce::ValueTree::readFromStream (in);
}

// Reads the block layout of JUCE's AudioProcessor::copyXmlToBinary: four magic bytes, a
// little-endian length, then the text. Null makes readState go on to the binary form.
std::unique_ptr<juce::XmlElement> StateReader::parseXmlBlock (const void* data, size_t size)
{
    if (data == nullptr || size <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (memcmp (bytes, "VC2!", 4) != 0)
        return {};

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    // A stated length beyond the block is cut to what is there: 50 in a block of 20 bytes gives
    // 12.
    const auto textBytes = juce::jmin ((size_t) length, size - 8);
    const auto* text = bytes + 8;

    // The block's text ends at its first zero byte, as JUCE's writer terminates it.
    const auto* end = static_cast<const char*> (memchr (text, 0, textBytes));
    const auto usable = end != nullptr ? (size_t) (end - text) : textBytes;

    if (usable == 0 || ! juce::CharPointer_UTF8::isValidString (text, (int) usable))
        return {};

    return parseXml (juce::String::fromUTF8 (text, (int) usable));
}

std::unique_ptr<juce::XmlElement> StateReader::parseXml (const juce::String& text)
{
    // Entities could expand to far more text than was given, so their declarations are refused
    // before parsing. The search covers the whole text, comments included.
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return {};

    if (text.trimStart().startsWith ("<?xml"))
    {
        // encoding="UTF-8" gives UTF-8 and passes, while "ISO-8859-1" is refused. A declaration
        // without an encoding passes.
        const auto declaration = text.upToFirstOccurrenceOf ("?>", false, false);
        const auto encoding = declaration.fromFirstOccurrenceOf ("encoding", false, true)
                                  .fromFirstOccurrenceOf ("=", false, false)
                                  .fromFirstOccurrenceOf ("\"", false, false)
                                  .upToFirstOccurrenceOf ("\"", false, false)
                                  .trim();
        if (encoding.isNotEmpty() && ! encoding.startsWithIgnoreCase ("utf-"))
            return {};
    }

    const auto depth = checkXmlMarkup (text);
    if (depth < 0 || depth > maxDepth)
        return {};

    return juce::XmlDocument::parse (text);
}

juce::ValueTree StateReader::treeFromXml (const juce::XmlElement& element)
{
    return treeFromElement (element, 0);
}

juce::ValueTree StateReader::readState (const void* data, size_t size)
{
    // Once XML has been parsed its tree is the answer, even an invalid one.
    if (auto xml = parseXmlBlock (data, size))
        return treeFromXml (*xml);

    return readTreeStream (data, size);
}

juce::ValueTree StateReader::readTreeFile (const juce::File& file)
{
    // The size is tested before loading, to keep an oversized file out of memory, and again on the
    // loaded block because the file may grow in between.
    if (file == juce::File() || ! file.existsAsFile() || file.getSize() > maxFileSize)
        return {};

    juce::MemoryBlock block;
    if (! file.loadFileAsData (block) || (juce::int64) block.getSize() > maxFileSize)
        return {};

    return readTreeStream (block.getData(), block.getSize());
}
