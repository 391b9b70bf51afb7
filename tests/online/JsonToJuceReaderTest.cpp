/*
 * Checks how JSON text becomes a juce::ValueTree and which texts are turned away. Each table row
 * gives a text and the result expected; a fresh tree and reader take it, so no row depends on
 * another. One helper writes a whole tree as a line of text, which lets a single comparison cover
 * names, order, value types and nesting. The later tests cover nesting depth, number length and
 * member counts, and check that a refused text adds nothing to the tree.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "online/JsonToJuceReader.h"
#include "platform/InputGate.h"

#include <string>

namespace
{
// A tree as one line of text: Type{prop=value(kind),...}[children], to compare whole shapes.
juce::String describe (const juce::ValueTree& tree)
{
    // Calls itself for each child, so the depth of the tree is the depth of the calls; it is meant
    // for the small trees of these tests. A child list is written only when there is one: a leaf
    // ends at its closing brace.
    juce::String text = tree.getType().toString() + "{";
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree[name];
        // The kind tells apart values that print alike: a boolean true and the text "1" both print
        // as 1, but end in (b) and (s). Both integer widths count as "i".
        const char* kind = value.isVoid() ? "void" : value.isString() ? "s" : value.isBool() ? "b"
                         : value.isInt() || value.isInt64() ? "i" : value.isDouble() ? "d" : "?";
        text << (i > 0 ? "," : "") << name.toString() << "=" << value.toString() << "(" << kind << ")";
    }
    text << "}";
    if (tree.getNumChildren() > 0)
    {
        text << "[";
        for (int i = 0; i < tree.getNumChildren(); ++i)
            text << (i > 0 ? "," : "") << describe (tree.getChild (i));
        text << "]";
    }
    return text;
}

struct JsonCase
{
    const char* json;
    bool parses;
    const char* tree; // the "response" tree afterwards
};
} // namespace

TEST (JsonToJuceReader, ConvertsObjectsArraysAndPlainValues)
{
    // In the first row "d" is visited before "b" and so becomes the first child. Its plain 1 turns
    // into a property named 0 holding text, while the inner object and array become children named
    // "object" and "array". Plain values in arrays all end up as text, true as 1 and false as 0,
    // whereas members of an object keep their type. An array at the top level parses but adds
    // nothing, and a lone number, text or null is refused.
    const JsonCase cases[] = {
        // Members visited from the last: children come in reverse, properties keep their values' types.
        { R"({"a":1,"b":{"c":"x"},"d":[1,{"e":2},[3]]})", true,
          "response{a=1(i)}[d{0=1(s)}[object{e=2(i)},array{0=3(s)}],b{c=x(s)}]" },
        { R"({"p":{},"q":{}})", true, "response{}[q{},p{}]" },
        { R"({"list":["x","y","z"]})", true, "response{}[list{0=x(s),1=y(s),2=z(s)}]" },
        { R"({"empty":{},"none":[]})", true, "response{}[none{},empty{}]" },
        { R"({"n":null,"arr":[null,true,false,2.5]})", true, "response{n=(void)}[arr{0=(s),1=1(s),2=0(s),3=2.5(s)}]" },
        { R"({"t":true,"f":1.5,"s":"text"})", true, "response{s=text(s),f=1.5(d),t=1(b)}" },
        { R"({"":1,"kept":2,"":{"x":1}})", true, "response{kept=2(i)}" },
        { R"([{"a":1}])", true, "response{}" },
        { "", true, "response{}" },
        { "  \n ", true, "response{}" },
        { "42", false, "response{}" },
        { "\"text\"", false, "response{}" },
        { "null", false, "response{}" },
        { R"({"a":)", false, "response{}" },
        { "<html>Bad Gateway</html>", false, "response{}" },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("response");
        JsonToJuceReader reader;
        EXPECT_EQ (reader.parseJson (c.json, tree), c.parses) << c.json;
        EXPECT_EQ (describe (tree), juce::String (c.tree)) << c.json;
    }
}

TEST (JsonToJuceReader, FillsTheCallersTreeAndLeavesItAloneOnFailure)
{
    juce::ValueTree tree ("response");
    tree.setProperty ("kept", 1, nullptr);
    // Copies of a ValueTree share one underlying object, so this copy sees the new property only
    // if the reader fills the tree it was given instead of putting another in its place.
    auto sameObject = tree;

    JsonToJuceReader reader;
    EXPECT_TRUE (reader.parseJson (R"({"added":"yes"})", tree));
    EXPECT_EQ (sameObject["added"].toString(), "yes");

    // The tree already holds two properties here, so a reader that cleared it before finding the
    // error would be caught.
    EXPECT_FALSE (reader.parseJson (R"({"broken")", tree));
    EXPECT_EQ (describe (tree), "response{kept=1(i),added=yes(s)}");
}

TEST (JsonToJuceReader, RefusesDeepNestingWithoutRecursing)
{
    constexpr int depth = 100000;
    const auto deep = juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
    // One opening comes from the prefix and 100,000 from the repeats, hence depth + 1 closing
    // braces. Both texts are balanced, so depth is the only reason to refuse them.
    const auto deepObject = "{\"a\":" + juce::String::repeatedString ("{\"a\":", depth) + "1"
                            + juce::String::repeatedString ("}", depth + 1);

    for (const auto& text : { deep, deepObject })
    {
        juce::ValueTree tree ("response");
        JsonToJuceReader reader;
        EXPECT_FALSE (reader.parseJson (text, tree));
        EXPECT_EQ (tree.getNumChildren(), 0);
    }

    // Brackets inside strings do not count, and a depth at the limit still parses.
    const auto atLimit = juce::String::repeatedString ("{\"a\":", JsonToJuceReader::maximumDepth - 1)
                         + "\"[[[[{{{{\\\"\"" + juce::String::repeatedString ("}", JsonToJuceReader::maximumDepth - 1);
    juce::ValueTree tree ("response");
    JsonToJuceReader reader;
    // The objects stop one short of the limit, so counting the eight brackets in the text would
    // exceed it. The escaped quote after them must not end the string early either.
    EXPECT_TRUE (reader.parseJson (atLimit, tree));
    EXPECT_EQ (tree.getChildWithName ("a").getNumChildren(), 1);
}

// JUCE's parser overflows on a whole part of more than 18 digits or a long exponent: such numbers
// are refused before it sees them, wherever they stand; digits inside strings are only text.
TEST (JsonToJuceReader, RefusesNumbersTooLongForTheParser)
{
    // The rows sit on both sides of each limit: 18 whole digits pass, with or without a minus
    // sign, and 19 do not, even with a fraction after them. Digits after the point are not limited
    // this way, as 30 of them pass. Four exponent digits pass and five are refused, leading zeros
    // included, so 2E+00001 fails although its value is only 20.
    const std::pair<const char*, bool> cases[] = {
        { R"({"id":123456789012345678})", true },
        { R"({"id":-123456789012345678})", true },
        { R"({"id":1234567890123456789})", false },
        { R"({"id":123456789012345678901234})", false },
        { R"({"n":1234567890123456789.5})", false },
        { R"({"n":0.123456789012345678901234567890})", true },
        { R"({"n":1.5e300})", true },
        { R"({"n":1e-9999})", true },
        { R"({"n":0.0E54444272200})", false },
        { R"({"n":2E+00001})", false },
        { R"({"a":[1,2,12345678901234567890]})", false },
        { R"({"text":"12345678901234567890123 0.0E54444272200"})", true },
        { R"({"id":17,"ok":true})", true },
    };
    for (const auto& [json, parses] : cases)
    {
        juce::ValueTree tree ("response");
        JsonToJuceReader reader;
        EXPECT_EQ (reader.parseJson (json, tree), parses) << json;
        if (! parses)
        {
            // Nothing read before the bad number may remain, such as the 1 and 2 that stand ahead
            // of it in the array row.
            EXPECT_EQ (tree.getNumProperties() + tree.getNumChildren(), 0) << json;
        }
    }
}

// JUCE's parser looks every member up among those before it, and each plain value of an array
// becomes a property of one tree: counts are bounded before the parser sees them.
TEST (JsonToJuceReader, RefusesMoreMembersOrPlainValuesThanTheGateAllows)
{
    // Built as bytes: a juce::String grows by copying.
    const auto object = [] (int members, const juce::String& first = {}) {
        std::string text ("{" + first.toStdString());
        // Every name is different, so no member replaces another and the count is exact: object
        // (2) gives {"m0":0,"m1":1}. With a ready-made first member, even m0 needs a comma before
        // it.
        for (int i = 0; i < members; ++i)
            text += (i > 0 || first.isNotEmpty() ? ",\"m" : "\"m") + std::to_string (i) + "\":" + std::to_string (i);
        return juce::String (text + "}");
    };
    // Repeats one element, so array (3, "1") gives [1,1,1].
    const auto array = [] (int count, const juce::String& element) {
        juce::StringArray elements;
        for (int i = 0; i < count; ++i)
            elements.add (element);
        return "[" + elements.joinIntoString (",") + "]";
    };

    struct Case { const char* what; juce::String text; bool parses; };
    // The row with colons adds one text member to maxProperties - 1 others and so stands exactly
    // at the limit: a single colon counted inside the text would tip it over. The inner array row
    // cuts the first bracket off the generated array because its prefix already supplies it. The
    // rows with 20,000 objects or arrays show that only plain values count towards an array's
    // limit.
    const Case cases[] = {
        { "as many members as allowed", object (InputGate::maxProperties), true },
        { "one member more", object (InputGate::maxProperties + 1), false },
        // 80,000 members took 5 s to parse and merge.
        { "80,000 members", object (80000), false },
        { "one member more in an inner object", "{\"a\":" + object (InputGate::maxProperties + 1) + "}", false },
        { "one member more in an object in an array", "{\"a\":[1," + object (InputGate::maxProperties + 1) + "]}", false },
        { "colons inside texts are no members", object (InputGate::maxProperties - 1, "\"t\":\"" + juce::String::repeatedString (":", 5000) + "\""), true },
        { "as many plain values as allowed", "{\"a\":" + array (InputGate::maxProperties, "\"x\"") + "}", true },
        { "one plain value more", "{\"a\":" + array (InputGate::maxProperties + 1, "1") + "}", false },
        { "one more in an inner array", "{\"a\":[[" + array (InputGate::maxProperties + 1, "true").substring (1) + "]}", false },
        { "many objects are no plain values", "{\"a\":" + array (20000, "{\"b\":1}") + "}", true },
        { "many arrays are no plain values", "{\"a\":" + array (20000, "[]") + "}", true },
        // Numbers too large for a double are infinite: no stored tree may hold one.
        { "a number too large", "{\"n\":1e400}", false },
        { "a number too small", "{\"a\":[-1e400]}", false },
        { "the largest double", "{\"n\":1.7e308}", true },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("response");
        JsonToJuceReader reader;
        EXPECT_EQ (reader.parseJson (c.text, tree), c.parses) << c.what;
        if (c.parses)
        {
            // The tree that was built must also pass the gate's own count, not just the text it
            // came from.
            EXPECT_TRUE (InputGate::withinPropertyCounts (tree)) << c.what;
        }
        else
        {
            EXPECT_EQ (tree.getNumProperties() + tree.getNumChildren(), 0) << c.what;
        }
    }
}
