/*
 * Checks bytes before JUCE turns them into text or XML, and measures the depth and property counts
 * of trees. For XML the order is fixed: size and strict UTF-8 first, then one forward pass by
 * XmlChecker, and in parseXml the JUCE parser last. XmlChecker keeps a single cursor, pos, which
 * its methods move past what they accept; a false from one of them is passed up and refuses the
 * whole document. element and content call each other for nested elements, with the level as their
 * bound.
 */
#include "platform/InputGate.h"

#include "platform/StrictUtf8.h"

#include <cstring>
#include <limits>
#include <unordered_set>
#include <utility>

namespace
{
// Decodes one character of text already known to be strict UTF-8.
juce::uint32 decodeAt (const juce::uint8* s, size_t n, size_t& i)
{
    const auto c = s[i++];
    if (c < 0x80)
        return c;

    const int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
    // Keeps the payload bits of the lead byte: five, four or three of them for one, two or three
    // following bytes. For e2 82 ac, e2 gives 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364,
    // which is U+20AC.
    juce::uint32 codePoint = c & (0x3fu >> extra);
    for (int k = 0; k < extra && i < n; ++k)
        codePoint = (codePoint << 6) | (s[i++] & 0x3fu);
    return codePoint;
}

bool isXmlSpace (juce::uint32 c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// What JUCE's XML tokeniser takes as part of a name: a name ends where it stops.
bool isJuceTokenChar (juce::uint32 c)
{
    if (c < 0x80)
        return juce::CharacterFunctions::isLetterOrDigit ((juce::juce_wchar) c) || c == '_' || c == '-' || c == ':' || c == '.';
    // Code points 128 to 159 are never part of a name, whatever the character test says of them.
    return c >= 160 && juce::CharacterFunctions::isLetterOrDigit ((juce::juce_wchar) c);
}

// Walks the XML text once, refusing anything outside the subset isAcceptableXml describes.
class XmlChecker
{
public:
    // skippedAttribute: an attribute of the root element whose value's place is noted in skippedRange.
    XmlChecker (const juce::uint8* d, size_t n, const char* skippedAttribute = nullptr)
        : s (d), size (n), skipped (skippedAttribute) {}

    // Offsets from the start of the data, a byte-order mark included, with the end exclusive and
    // the quotes outside. Both stay 0 when the attribute is absent.
    std::pair<size_t, size_t> skippedRange { 0, 0 };

    bool document()
    {
        if (size >= 3 && s[0] == 0xef && s[1] == 0xbb && s[2] == 0xbf)
            pos = 3;

        skipSpace();
        // The space after "<?xml" tells a declaration from an instruction such as
        // "<?xml-stylesheet", which goes on to element and fails there, since "?" cannot start a
        // name.
        if (startsWith ("<?xml") && pos + 5 < size && isXmlSpace (s[pos + 5]) && ! declaration())
            return false;

        if (! skipSpaceAndComments() || ! at ('<') || ! element (1))
            return false;

        // Anything left after the root except space and comments, a second root included, is
        // refused.
        return skipSpaceAndComments() && pos == size;
    }

private:
    bool at (char c) const { return pos < size && s[pos] == (juce::uint8) c; }

    bool startsWith (const char* text) const
    {
        const auto n = strlen (text);
        // pos never exceeds size, so the subtraction cannot wrap round; each method that moves the
        // cursor has to keep it so.
        return size - pos >= n && memcmp (s + pos, text, n) == 0;
    }

    void skipSpace()
    {
        while (pos < size && isXmlSpace (s[pos]))
            ++pos;
    }

    // Moves past the terminator; false when there is none.
    bool skipPast (const char* terminator)
    {
        const auto n = strlen (terminator);
        for (; pos + n <= size; ++pos)
        {
            if (memcmp (s + pos, terminator, n) == 0)
            {
                pos += n;
                return true;
            }
        }
        return false;
    }

    bool skipSpaceAndComments()
    {
        for (;;)
        {
            skipSpace();
            if (! startsWith ("<!--"))
                return true;
            // The opening is stepped over before the search, so its own dashes cannot close the
            // comment: "<!-->" is still open.
            pos += 4;
            if (! skipPast ("-->"))
                return false;
        }
    }

    bool declaration()
    {
        const auto start = pos;
        if (! skipPast ("?>"))
            return false;

        const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (s + start), (int) (pos - start));
        if (! text.containsIgnoreCase ("encoding"))
            return true;
        // From encoding="UTF-8"?> this leaves ="UTF-8"?>, then "UTF-8"?>, then UTF-8. The search
        // minds case although the test above does not, so ENCODING yields an empty text and is
        // refused.
        const auto encoding = text.fromFirstOccurrenceOf ("encoding", false, false)
                                  .fromFirstOccurrenceOf ("=", false, false)
                                  .trimStart()
                                  .removeCharacters ("\"'?>")
                                  .upToFirstOccurrenceOf (" ", false, false)
                                  .trim();
        return encoding.equalsIgnoreCase ("utf-8");
    }

    // A name as JUCE's tokeniser reads it; it must also be an XML name.
    bool name (juce::String& result)
    {
        const auto start = pos;
        while (pos < size)
        {
            // Decoded through a copy of the position, so the character that ends the name is left
            // for the caller.
            auto next = pos;
            if (! isJuceTokenChar (decodeAt (s, size, next)))
                break;
            pos = next;
        }
        if (pos == start)
            return false;
        result = juce::String::fromUTF8 (reinterpret_cast<const char*> (s + start), (int) (pos - start));
        return juce::XmlElement::isValidXmlName (result);
    }

    // "&" has been seen: one of the predefined entities, or a reference to a character.
    bool entity()
    {
        ++pos;
        // The semicolon is part of each entry, so "&amp" without one is refused.
        for (auto* predefined : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            if (startsWith (predefined))
            {
                pos += strlen (predefined);
                return true;
            }
        }

        if (! at ('#'))
            return false;
        ++pos;
        const bool hex = at ('x');
        if (hex)
            ++pos;

        juce::uint32 code = 0;
        int digits = 0;
        for (; pos < size && s[pos] != ';'; ++pos)
        {
            const auto value = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) s[pos])
                                   : (s[pos] >= '0' && s[pos] <= '9' ? s[pos] - '0' : -1);
            // Seven digits, leading zeros included, keep code below 2^28 even in hex, so it cannot
            // overflow before the range check below. "&#x20AC;" gives 8364.
            if (value < 0 || ++digits > 7)
                return false;
            code = code * (hex ? 16u : 10u) + (juce::uint32) value;
        }
        // The loop also stops at the end of the data, hence the test for ";". Zero, surrogates and
        // values past U+10FFFF are refused here.
        if (! at (';') || digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        ++pos;
        return true;
    }

    // The position of the first of the characters from pos on, or size.
    size_t findAny (juce::uint8 a, juce::uint8 b, juce::uint8 c) const
    {
        // end shrinks with each hit and bounds the next search, so the result is the nearest of
        // the three whatever their order.
        auto end = size;
        for (const auto wanted : { a, b, c })
            if (const auto* found = static_cast<const juce::uint8*> (memchr (s + pos, wanted, end - pos)))
                end = (size_t) (found - s);
        return end;
    }

    bool attributeValue (size_t& valueStart, size_t& valueEnd)
    {
        if (! at ('"') && ! at ('\''))
            return false;
        const auto quote = s[pos++];
        valueStart = pos;
        for (;;)
        {
            // The other kind of quote is ordinary text here. At "&" entity moves past the
            // reference and the search resumes behind it.
            pos = findAny (quote, '<', '&');
            if (pos == size || s[pos] == '<')
                return false;
            if (s[pos] == quote)
                break;
            if (! entity())
                return false;
        }
        valueEnd = pos;
        ++pos;
        return true;
    }

    // At "<" of an element's start tag, at the given level.
    bool element (int level)
    {
        // Tested before anything is read, which also bounds the recursion of element and content
        // on the stack.
        if (level > InputGate::maxDepth)
            return false;
        ++pos;

        juce::String tag;
        if (! name (tag))
            return false;

        // Counted and compared as they come: the parser keeps them in a list that is searched
        // from its start, and a tree keeps one value per name.
        std::unordered_set<juce::String> attributes;
        for (;;)
        {
            // Remembered to see whether any space was skipped: a="1"b="2" is refused because none
            // stands before b.
            const auto before = pos;
            skipSpace();
            if (startsWith ("/>"))
            {
                pos += 2;
                return true;
            }
            if (at ('>'))
            {
                ++pos;
                break;
            }

            juce::String attribute;
            // The count is tested before the insert, so maxProperties attributes pass and the next
            // one is refused. A failed insert means the name has been used in this element
            // already.
            if (pos == before || ! name (attribute) || (int) attributes.size() >= InputGate::maxProperties
                || ! attributes.insert (attribute).second)
                return false;
            skipSpace();
            if (! at ('='))
                return false;
            ++pos;
            skipSpace();
            size_t valueStart = 0, valueEnd = 0;
            if (! attributeValue (valueStart, valueEnd))
                return false;
            // Noted only after the value has passed the same checks as the others. An attribute of
            // that name on a deeper element is left alone.
            if (level == 1 && skipped != nullptr && attribute == skipped)
                skippedRange = { valueStart, valueEnd };
        }

        return content (tag, level);
    }

    // Everything between the start tag and its own end tag.
    bool content (const juce::String& tag, int level)
    {
        while (pos < size)
        {
            if (s[pos] == '&')
            {
                if (! entity())
                    return false;
                continue;
            }
            if (s[pos] != '<')
            {
                // findAny takes three characters and two are wanted, so "<" is given twice.
                pos = findAny ('<', '&', '<');
                continue;
            }

            if (startsWith ("</"))
            {
                pos += 2;
                juce::String closing;
                if (! name (closing) || closing != tag)
                    return false;
                skipSpace();
                if (! at ('>'))
                    return false;
                ++pos;
                return true;
            }
            if (startsWith ("<!--"))
            {
                pos += 4;
                if (! skipPast ("-->"))
                    return false;
                continue;
            }
            if (startsWith ("<![CDATA["))
            {
                pos += 9;
                if (! skipPast ("]]>"))
                    return false;
                continue;
            }
            // Any other "<" has to open an element. A document type or an instruction fails there,
            // as neither "!" nor "?" can begin a name.
            if (! element (level + 1))
                return false;
        }
        // The data ended before the end tag of this element.
        return false;
    }

    const juce::uint8* s;
    size_t size;
    const char* skipped;
    size_t pos = 0;
};
} // namespace

namespace InputGate
{
bool isStrictUtf8 (const void* data, size_t size)
{
    return ::isStrictUtf8 (data, size);
}

juce::String textFromUtf8 (const void* data, size_t size, bool& ok)
{
    const auto* bytes = static_cast<const char*> (data);
    if (size >= 3 && memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
    {
        bytes += 3;
        size -= 3;
    }

    // fromUTF8 takes its length as an int, so a larger size is refused before the cast. Empty
    // input, or a byte-order mark alone, is accepted and gives an empty text.
    ok = size <= (size_t) std::numeric_limits<int>::max() && isStrictUtf8 (bytes, size);
    return ok && size > 0 ? juce::String::fromUTF8 (bytes, (int) size) : juce::String();
}

bool isAcceptableXml (const void* data, size_t size)
{
    // Strict UTF-8 must be settled before XmlChecker runs, because decodeAt takes the lead byte's
    // word for the length of a character.
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max() || ! isStrictUtf8 (data, size))
        return false;
    return XmlChecker (static_cast<const juce::uint8*> (data), size).document();
}

bool isReadableXmlName (const juce::String& name)
{
    // The same two tests as XmlChecker::name, on text already decoded, so the two must change
    // together.
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isJuceTokenChar ((juce::uint32) *p))
            return false;
    return juce::XmlElement::isValidXmlName (name);
}

std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t size, const char* leaveOutRootAttribute)
{
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max() || ! isStrictUtf8 (data, size))
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);
    XmlChecker checker (bytes, size, leaveOutRootAttribute);
    if (! checker.document())
        return {};

    // Checked whole above: the text is made without a second look, and without the value of the
    // attribute left out (a cut between the quotes keeps the rest valid).
    auto start = bytes;
    if (size >= 3 && memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
        start += 3;
    // The range counts from bytes, while start may lie three further on. With a mark before <a
    // b="xyz"/> the range is 9 to 12: six bytes from start, <a b=", are joined to the last three,
    // "/>, and b is read as empty. An absent or empty attribute leaves nothing to cut.
    const auto [cutFrom, cutTo] = checker.skippedRange;
    juce::String text;
    if (cutTo > cutFrom)
        text = juce::String::fromUTF8 (reinterpret_cast<const char*> (start), (int) (bytes + cutFrom - start))
               + juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + cutTo), (int) (size - cutTo));
    else
        text = juce::String::fromUTF8 (reinterpret_cast<const char*> (start), (int) (bytes + size - start));
    return juce::XmlDocument::parse (text);
}

int depthOf (const juce::var& value)
{
    const auto* array = value.getArray();
    if (array == nullptr)
        return 0;

    int deepest = 0;
    // A plain value adds no level and an empty array adds one. In [1, [2]] the inner array gives 1
    // and the outer 2.
    for (const auto& element : *array)
        deepest = juce::jmax (deepest, depthOf (element));
    return deepest + 1;
}

int depthOf (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return 0;

    // Arrays in properties and child trees both lie one level below, so they share one maximum: a
    // tree with the property [1] and one lone child has depth 2.
    int below = 0;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        below = juce::jmax (below, depthOf (tree.getProperty (tree.getPropertyName (i))));
    for (const auto& child : tree)
        below = juce::jmax (below, depthOf (child));
    return below + 1;
}

bool withinPropertyCounts (const juce::ValueTree& tree)
{
    // Counted for each tree by itself, not summed over its children; exactly maxProperties still
    // passes.
    if (tree.getNumProperties() > maxProperties)
        return false;
    for (const auto& child : tree)
        if (! withinPropertyCounts (child))
            return false;
    return true;
}

bool fitsAt (const juce::ValueTree& tree, int level)
{
    // One is taken off because the tree's own root is counted both in its depth and in level: at
    // level 2 a depth of 63 reaches 64 and fits, while 64 reaches 65 and does not.
    return depthOf (tree) + level - 1 <= maxDepth;
}
} // namespace InputGate
