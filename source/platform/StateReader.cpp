#include "platform/StateReader.h"

#include "platform/InputGate.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

namespace
{
// Walks the stream format of juce::ValueTree::writeToStream and juce::var::writeToStream,
// bounds-checking every read.
class StreamChecker
{
public:
    StreamChecker (const void* d, size_t n) : data (static_cast<const juce::uint8*> (d)), size (n) {}

    // A tree at the given level (the root is level 1).
    bool tree (int level)
    {
        if (level > StateReader::maxDepth || ! nonEmptyString())
            return false;

        // JUCE's reader looks every property up among those read before it.
        int numProperties = 0;
        if (! count (numProperties) || numProperties > InputGate::maxProperties)
            return false;

        for (int i = 0; i < numProperties; ++i)
            if (! nonEmptyString() || ! value (level + 1))
                return false;

        int numChildren = 0;
        if (! count (numChildren))
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (! tree (level + 1))
                return false;

        return true;
    }

private:
    bool available (size_t n) const { return n <= size - pos; }

    // Not a number or infinite: no value the product stores is, and JUCE's text writers have no
    // defined result for them (a preset's text would be made of it).
    static bool isFiniteDouble (const juce::uint8* bytes)
    {
        juce::uint64 bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= (juce::uint64) bytes[i] << (8 * i);
        double value = 0.0;
        memcpy (&value, &bits, sizeof (value));
        return std::isfinite (value);
    }

    // A count written by writeCompressedInt: at most 4 bytes, never negative, and never more
    // than the bytes left (every counted item takes at least one byte).
    bool count (int& result)
    {
        if (! compressedInt (result) || result < 0)
            return false;
        return (size_t) result <= size - pos;
    }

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

        if (pos == size || pos == start || ! InputGate::isStrictUtf8 (data + start, pos - start))
            return false;

        ++pos; // the terminator
        return true;
    }

    // A property's value; an array in it sits at the given level, its elements one below.
    bool value (int level)
    {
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
            case 4:                                                       // double: a number
                if (payload != 8 || ! isFiniteDouble (data + payloadStart))
                    return false;
                break;
            case 6: if (payload != 8) return false; break;                // int64
            case 5:                                                       // string, stored with its terminator
                if (payload == 0 || data[payloadStart + payload - 1] != 0
                    || ! InputGate::isStrictUtf8 (data + payloadStart, payload - 1))
                    return false;
                break;
            case 7:                                                       // array: must fill its payload exactly
            {
                if (level > StateReader::maxDepth)
                    return false;
                StreamChecker inner (data + payloadStart, payload);
                int numElements = 0;
                if (! inner.count (numElements))
                    return false;
                for (int i = 0; i < numElements; ++i)
                    if (! inner.value (level + 1))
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

    const juce::uint8* data;
    size_t size;
    size_t pos = 0;
};

// True when JUCE can make a tree of the element as it is: no text, at most maxDepth levels, at
// most maxProperties attributes per element, and no attribute that would become a property
// without a name. Elements are walked once each, with their attribute lists.
bool isTreeShaped (const juce::XmlElement& element, int level)
{
    if (level > StateReader::maxDepth || element.isTextElement() || element.getNumAttributes() > InputGate::maxProperties
        || element.hasAttribute ("base64:"))
        return false;

    for (auto* child : element.getChildIterator())
        if (! isTreeShaped (*child, level + 1))
            return false;
    return true;
}

// True when no tree below holds a property name twice (XML read past the gate may).
bool hasUniqueNames (const juce::ValueTree& tree)
{
    std::unordered_set<const void*> names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (! names.insert (tree.getPropertyName (i).getCharPointer().getAddress()).second)
            return false;

    for (const auto& child : tree)
        if (! hasUniqueNames (child))
            return false;
    return true;
}
} // namespace

bool StateReader::isCompleteTreeStream (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;
    return StreamChecker (data, size).tree (1);
}

juce::ValueTree StateReader::readTreeStream (const void* data, size_t size)
{
    if (! isCompleteTreeStream (data, size))
        return {};
    juce::MemoryInputStream in (data, size, false);
    return juce::ValueTree::readFromStream (in);
}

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

    const auto textBytes = juce::jmin ((size_t) length, size - 8);
    const auto* text = bytes + 8;

    // The block's text ends at its first zero byte, as JUCE's writer terminates it.
    const auto* end = static_cast<const char*> (memchr (text, 0, textBytes));
    const auto usable = end != nullptr ? (size_t) (end - text) : textBytes;

    return parseXml (text, usable);
}

std::unique_ptr<juce::XmlElement> StateReader::parseXml (const void* data, size_t size)
{
    return InputGate::parseXml (data, size);
}

std::unique_ptr<juce::XmlElement> StateReader::parseXml (const juce::String& text)
{
    return InputGate::parseXml (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::ValueTree StateReader::treeFromXml (const juce::XmlElement& element)
{
    // JUCE's conversion walks each element's attributes once, in order, and appends them without
    // a look-up; binary values come back from their "base64:" attributes.
    if (! isTreeShaped (element, 1))
        return {};
    auto tree = juce::ValueTree::fromXml (element);
    return hasUniqueNames (tree) ? tree : juce::ValueTree();
}

juce::ValueTree StateReader::readState (const void* data, size_t size)
{
    if (auto xml = parseXmlBlock (data, size))
        return treeFromXml (*xml);

    return readTreeStream (data, size);
}

juce::ValueTree StateReader::readTreeFile (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile() || file.getSize() > maxFileSize)
        return {};

    juce::MemoryBlock block;
    if (! file.loadFileAsData (block) || (juce::int64) block.getSize() > maxFileSize)
        return {};

    return readTreeStream (block.getData(), block.getSize());
}
