#include "online/JsonToJuceReader.h"

#include "platform/InputGate.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Stands in for an empty member name, which JUCE's parser refuses (and asserts on).
const juce::String emptyNameStandIn { "\x01" "empty" "\x01" };

// JUCE's parser gathers a number's whole part in a 64-bit integer and its exponent in an int,
// without checking either for overflow: longer literals are refused before it sees them.
constexpr int maximumWholeDigits = 18;
constexpr int maximumExponentDigits = 4;

// Where a number literal stands in the text: its whole part, its fraction or its exponent.
enum class NumberPart
{
    none,
    whole,
    fraction,
    exponentStart,
    exponent
};

// Follows a number literal one character at a time; false once a part is too long.
bool followNumber (juce_wchar c, NumberPart& part, int& digits)
{
    const bool digit = c >= '0' && c <= '9';
    switch (part)
    {
        case NumberPart::none:
            if (digit)
            {
                part = NumberPart::whole;
                digits = 1;
            }
            return true;

        case NumberPart::whole:
            if (digit)
                return ++digits <= maximumWholeDigits;
            if (c == '.')
                part = NumberPart::fraction;
            else if (c == 'e' || c == 'E')
                part = NumberPart::exponentStart;
            else
                part = NumberPart::none;
            return true;

        case NumberPart::fraction:
            if (c == 'e' || c == 'E')
                part = NumberPart::exponentStart;
            else if (! digit)
                part = NumberPart::none;
            return true;

        case NumberPart::exponentStart:
            if (c == '+' || c == '-')
                return true;
            if (digit)
            {
                part = NumberPart::exponent;
                digits = 1;
            }
            else
            {
                part = NumberPart::none;
            }
            return true;

        case NumberPart::exponent:
            if (digit)
                return ++digits <= maximumExponentDigits;
            part = NumberPart::none;
            return true;
    }
    return true;
}

// An object or array open at a place in the text: the members of an object, or the plain values
// of an array, counted so far.
struct OpenContainer
{
    bool isObject = false;
    int count = 0;
    // An array's next element starts at the next character that is not white space.
    bool valueNext = false;
};

// Checks the nesting depth, the length of number literals and the count of members per object and
// of plain values per array (JUCE's parser looks every member up among the ones before it, and
// each plain value becomes a property), and renames empty member names, in one pass outside
// strings. False when the text nests deeper than the limit, holds a number JUCE's parser cannot
// read safely or more members or values than the gate allows.
bool prepare (const juce::String& text, int limit, juce::String& prepared)
{
    std::vector<OpenContainer> open;
    bool inString = false;
    juce_wchar quote = 0;
    juce::Array<int> emptyNames; // character index of each `""` used as a member name
    auto number = NumberPart::none;
    int numberDigits = 0;

    int index = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++index)
    {
        const auto c = p.getAndAdvance();
        if (! inString && ! followNumber (c, number, numberDigits))
            return false;

        if (! inString && ! open.empty() && open.back().valueNext && ! juce::CharacterFunctions::isWhitespace (c))
        {
            auto& array = open.back();
            array.valueNext = false;
            if (c != '{' && c != '[' && c != ']' && ++array.count > InputGate::maxProperties)
                return false;
        }

        if (inString)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;
                ++p;
                ++index;
            }
            else if (c == quote)
            {
                inString = false;
            }
        }
        else if (c == '"' || c == '\'')
        {
            if (c == '"' && *p == '"')
            {
                auto after = p + 1;
                while (juce::CharacterFunctions::isWhitespace (*after))
                    ++after;
                if (*after == ':')
                    emptyNames.add (index);
            }
            inString = true;
            quote = c;
        }
        else if (c == '{' || c == '[')
        {
            if ((int) open.size() >= limit)
                return false;
            open.push_back ({ c == '{', 0, c == '[' });
        }
        else if (c == '}' || c == ']')
        {
            if (! open.empty())
                open.pop_back();
        }
        else if (c == ':' && ! open.empty() && open.back().isObject)
        {
            if (++open.back().count > InputGate::maxProperties)
                return false;
        }
        else if (c == ',' && ! open.empty() && ! open.back().isObject)
        {
            open.back().valueNext = true;
        }
    }

    prepared = text;
    for (int i = emptyNames.size(); --i >= 0;)
        prepared = prepared.replaceSection (emptyNames[i] + 1, 0, emptyNameStandIn);
    return true;
}
// Numbers too large for a double read as infinite: no stored tree may hold one.
bool hasNonFiniteNumber (const juce::var& value)
{
    if (value.isDouble())
        return ! std::isfinite ((double) value);

    if (const auto* array = value.getArray())
        return std::any_of (array->begin(), array->end(), [] (const juce::var& element) { return hasNonFiniteNumber (element); });

    if (auto* object = value.getDynamicObject())
        for (const auto& member : object->getProperties())
            if (hasNonFiniteNumber (member.value))
                return true;
    return false;
}
} // namespace

bool JsonToJuceReader::parseJson (const juce::String& text, juce::ValueTree& destination)
{
    tree = destination;

    // JUCE's parser recurses once per level: a hostile reply must not exhaust the stack.
    juce::String prepared;
    if (! prepare (text, maximumDepth, prepared))
        return false;

    juce::var value;
    if (juce::JSON::parse (prepared, value).failed() || hasNonFiniteNumber (value))
        return false;

    parsed = value;
    convertVar (parsed, tree);
    return true;
}

void JsonToJuceReader::run()
{
    convertVar (parsed, tree);
}

bool JsonToJuceReader::convertVar (const juce::var& value, juce::ValueTree& target)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr || value.isArray())
        return false;

    const auto& members = object->getProperties();
    for (int i = members.size(); --i >= 0;)
    {
        const auto name = members.getName (i);
        // A ValueTree cannot hold an empty name.
        if (name.isNull() || name.toString().isEmpty() || name.toString() == emptyNameStandIn)
            continue;

        const auto& member = members.getValueAt (i);
        if (member.isArray())
        {
            juce::ValueTree child (name);
            target.appendChild (child, nullptr);
            convertArray (member, child);
        }
        else if (member.getDynamicObject() != nullptr)
        {
            juce::ValueTree child (name);
            target.appendChild (child, nullptr);
            convertVar (member, child);
        }
        else
        {
            target.setProperty (name, member, nullptr);
        }
    }
    return true;
}

void JsonToJuceReader::convertArray (const juce::var& array, juce::ValueTree& target)
{
    const auto* elements = array.getArray();
    if (elements == nullptr)
        return;

    for (int i = 0; i < elements->size(); ++i)
    {
        const auto& element = elements->getReference (i);
        if (element.isArray())
        {
            juce::ValueTree child ("array");
            target.appendChild (child, nullptr);
            convertArray (element, child);
        }
        else if (element.getDynamicObject() != nullptr)
        {
            juce::ValueTree child ("object");
            target.appendChild (child, nullptr);
            convertVar (element, child);
        }
        else
        {
            target.setProperty (juce::String (i), element.toString(), nullptr);
        }
    }
}
