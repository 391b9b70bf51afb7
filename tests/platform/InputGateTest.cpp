/*
 * Checks the gate that text passes before it is parsed: strict UTF-8, a narrow subset of XML, and
 * limits on nesting and on attributes per element. Tables pair an input with the expected answer,
 * and the same text goes to the plain check and to the parser, which must agree. Depth is compared
 * across XML, tree streams and merges, so that one tree gets the same answer in each form. The
 * limits are taken from the gate's own constants, so the cases move with them.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "platform/InputGate.h"
#include "platform/NestedTree.h"
#include "platform/StateReader.h"
#include "platform/WideTree.h"

namespace
{
using plovix::test::nestedTree;

bool acceptable (const std::string& text)
{
    return InputGate::isAcceptableXml (text.data(), text.size());
}

std::string repeated (const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// An element with that many attributes, each of a name of its own, around the given content.
std::string elementWithAttributes (int count, const std::string& content = {})
{
    return "<Plovix" + plovix::test::extraAttributes (count) + (content.empty() ? "/>" : ">" + content + "</Plovix>");
}

// Elements nested to the given number of levels.
std::string nestedXml (int levels)
{
    // The innermost element is an opening and a closing tag too, so two levels give
    // "<a><a></a></a>".
    return repeated ("<a>", levels) + repeated ("</a>", levels);
}

} // namespace

TEST (InputGate, StrictUtf8RefusesEveryFormJuceWouldMisread)
{
    struct Case { const char* what; std::string bytes; bool valid; };
    // The first overlong row shows the rule in numbers: e0 9b 90 carries the bits of 0x6D0, which
    // is below 0x800 and so has to be written in two bytes. The zero-byte row gives its length
    // because a string made from the bare literal would end at the zero.
    const Case cases[] = {
        { "ASCII", "Pad 1", true },
        { "two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9", true },
        { "overlong U+06D0 in three bytes", "\xe0\x9b\x90", false },
        { "overlong slash", "\xc0\xaf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "past U+10FFFF", "\xf4\x90\x80\x80", false },
        { "lone continuation", "\x80", false },
        { "cut sequence", "\xe2\x82", false },
        { "Latin-1 byte before a slash", "Caf\xe9/a.wav", false },
        { "zero byte", std::string ("a\0b", 3), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (InputGate::isStrictUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << c.what;

    // Starts as false, so only the call can make it true.
    bool ok = false;
    // Six bytes are three of byte-order mark and three of "Pad"; the mark does not become part of
    // the text.
    EXPECT_EQ (InputGate::textFromUtf8 ("\xef\xbb\xbfPad", 6, ok), "Pad");
    EXPECT_TRUE (ok);
    // ok is still true from the call before, so this also shows that a refusal clears it.
    EXPECT_TRUE (InputGate::textFromUtf8 ("\xe0\x9b\x90", 3, ok).isEmpty());
    EXPECT_FALSE (ok);
}

TEST (InputGate, XmlOutsideTheSubsetTheProductWritesIsRefused)
{
    struct Case { const char* what; std::string text; bool accepted; };
    const Case cases[] = {
        { "plain element", "<Preset name=\"Pad\"/>", true },
        { "declaration and blank line", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Preset name=\"Pad\"/>\r\n", true },
        { "byte-order mark", "\xef\xbb\xbf<Preset/>", true },
        { "comments and CDATA", "<!-- c --><a><!-- d --><![CDATA[<x>]]><b v='1'/></a><!-- e -->", true },
        { "entities and references", "<a v=\"&amp;&lt;&gt;&quot;&apos;&#10;&#x1F3B9;\"/>", true },
        { "text in an element", "<a>text</a>", true },

        { "overlong UTF-8 after white space", "   <Preset name=\"\xe0\x9b\x90\"/>", false },
        { "instruction followed by text", "<Preset name=\"Pad\"><?x?>b</Preset>", false },
        { "instruction after the declaration", "<?xml version=\"1.0\"?><?pi x?><a/>", false },
        { "instruction named like the declaration", "<?xml-stylesheet x?><a/>", false },
        { "element read after an instruction", "<Preset name=\"Deep\"><<?x?>a></Preset>", false },
        { "document type", "<!DOCTYPE a [<!ENTITY e \"x\">]><a v=\"&e;\"/>", false },
        { "other declaration", "<a><!ELEMENT a ANY></a>", false },
        { "blank after <", "<a>< b/></a>", false },
        { "name starting with a digit", "<a><1b/></a>", false },
        { "attribute name starting with -", "<a -b=\"1\"/>", false },
        { "unknown entity", "<a v=\"&nbsp;\"/>", false },
        { "entity in other case", "<a v=\"&AMP;\"/>", false },
        { "reference to zero", "<a v=\"&#0;\"/>", false },
        { "reference to a surrogate", "<a v=\"&#xD800;\"/>", false },
        { "reference past U+10FFFF", "<a v=\"&#x110000;\"/>", false },
        { "< in an attribute", "<a v=\"<b/>\"/>", false },
        { "unquoted attribute", "<a v=1/>", false },
        { "attributes without a blank", "<a v=\"1\"w=\"2\"/>", false },
        { "an attribute twice", "<a v=\"1\" w=\"2\" v=\"3\"/>", false },
        { "closed by another name", "<a></b>", false },
        { "closed twice", "<a></a></a>", false },
        { "left open", "<a><b/>", false },
        { "two roots", "<a/><b/>", false },
        { "text after the root", "<a/>b", false },
        { "encoding that is not UTF-8", "<?xml version=\"1.0\" encoding=\"latin1\"?><a/>", false },
        { "unterminated comment", "<a/><!-- ", false },
        { "unterminated CDATA", "<a><![CDATA[x</a>", false },
        { "no element", "   ", false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (acceptable (c.text), c.accepted) << c.what;
        // A refused text gives a null pointer here, so the parser cannot be used to get round the
        // check that the line above asks directly.
        EXPECT_EQ (InputGate::parseXml (c.text.data(), c.text.size()) != nullptr, c.accepted) << c.what;
    }
}

TEST (InputGate, ReproductionsOfCrashesAndHangsAreRefusedAtOnce)
{
    // A 12 KB preset whose name holds overlong characters after leading white space: each one
    // wrote a byte past a heap block when JUCE copied the text.
    const auto overlong = "  \r\n <Preset name=\"" + repeated ("\xe0\x9b\x90", 4000) + "\" state=\"00\"/>";
    EXPECT_FALSE (acceptable (overlong));
    EXPECT_EQ (StateReader::parseXml (overlong.data(), overlong.size()), nullptr);

    // 34 bytes that JUCE's parser never returned from.
    const std::string spin = "<Preset name=\"Pad\"><?x?>b</Preset>";
    // Passing this text on to JUCE would make the test hang rather than fail.
    EXPECT_EQ (StateReader::parseXml (spin.data(), spin.size()), nullptr);

    // 240 KB of elements the old nesting count did not see, each a level of JUCE's recursion.
    const auto deep = "<Preset name=\"Deep\">" + repeated ("<<?x?>a>", 30000) + "</Preset>";
    // With the instruction taken out, "<<?x?>a>" becomes "<a>", so a count of tags in the raw text
    // can miss a level that the parser enters.
    EXPECT_EQ (StateReader::parseXml (deep.data(), deep.size()), nullptr);
}

TEST (InputGate, OneDepthRuleForXmlStreamsAndMerges)
{
    // The root is level 1; the deepest accepted document has maxDepth levels, in XML and in a
    // tree stream alike.
    EXPECT_TRUE (acceptable (nestedXml (InputGate::maxDepth)));
    EXPECT_FALSE (acceptable (nestedXml (InputGate::maxDepth + 1)));

    // Both sides of the limit are tried, and the two forms must change their answer at the same
    // level.
    for (const int levels : { InputGate::maxDepth, InputGate::maxDepth + 1 })
    {
        const auto tree = nestedTree (levels);
        EXPECT_EQ (InputGate::depthOf (tree), levels);

        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        const bool streamAccepted = StateReader::readTreeStream (stream.getData(), stream.getDataSize()).isValid();
        const auto xml = tree.toXmlString();
        // toXmlString puts a declaration before the elements and lays them out on lines, so this
        // covers text in the shape JUCE writes it.
        const bool xmlAccepted = acceptable (xml.toStdString());
        EXPECT_EQ (streamAccepted, levels <= InputGate::maxDepth) << levels;
        EXPECT_EQ (xmlAccepted, streamAccepted) << levels;
    }

    // An array in a property is a level below its tree, and an array in it one more.
    juce::ValueTree withArray ("A");
    withArray.setProperty ("list", juce::Array<juce::var> { 1, juce::Array<juce::var> { 2 } }, nullptr);
    // The tree is level 1, its list level 2 and the list inside that level 3; the plain numbers
    // add none.
    EXPECT_EQ (InputGate::depthOf (withArray), 3);
    // One level is left free for the array that is added below.
    auto arrayAtTheLimit = nestedTree (InputGate::maxDepth - 1);
    // A ValueTree is a handle to shared data, so a property set through this one after the walk
    // down appears in arrayAtTheLimit.
    auto deepest = arrayAtTheLimit;
    while (deepest.getNumChildren() > 0)
        deepest = deepest.getChild (0);
    // maxDepth - 1 levels of trees and one of array come out exactly at the limit.
    deepest.setProperty ("list", juce::Array<juce::var> { 1 }, nullptr);
    juce::MemoryOutputStream stream;
    arrayAtTheLimit.writeToStream (stream);
    EXPECT_TRUE (StateReader::readTreeStream (stream.getData(), stream.getDataSize()).isValid());
    // Replaces the list by one that holds another list, which makes maxDepth + 1 levels.
    deepest.setProperty ("list", juce::Array<juce::var> { juce::Array<juce::var> { 1 } }, nullptr);
    // A second stream, because writing to the first again would add to the bytes already in it.
    juce::MemoryOutputStream tooDeep;
    arrayAtTheLimit.writeToStream (tooDeep);
    EXPECT_FALSE (StateReader::readTreeStream (tooDeep.getData(), tooDeep.getDataSize()).isValid());

    // A tree merged into a stored one counts from where it lands.
    EXPECT_TRUE (InputGate::fitsAt (nestedTree (InputGate::maxDepth - 1), 2));
    // A tree whose root lands on level 2 ends one level deeper than its own depth: maxDepth - 1
    // levels still fit, maxDepth levels end at maxDepth + 1.
    EXPECT_FALSE (InputGate::fitsAt (nestedTree (InputGate::maxDepth), 2));
}

TEST (InputGate, AttributesPerElementAreBounded)
{
    // "<Plovix" is seven characters, so cutting them off and putting "<child" in front renames the
    // element. It has no content and ends in "/>", so there is no closing tag to rename as well.
    const auto child = [] (int count) { return "<child" + elementWithAttributes (count).substr (7); };

    struct Case { const char* what; std::string text; bool accepted; };
    // In the child rows the root has three attributes of its own. The accepted one would fail if
    // the limit were a sum over the document, so the count is per element.
    const Case cases[] = {
        { "as many as the gate allows", elementWithAttributes (InputGate::maxProperties), true },
        { "one more", elementWithAttributes (InputGate::maxProperties + 1), false },
        { "as many in a child", elementWithAttributes (3, child (InputGate::maxProperties)), true },
        { "one more in a child", elementWithAttributes (3, child (InputGate::maxProperties + 1)), false },
        // 789 KB that took JUCE's readers 100 s, for one root element.
        { "80,000 in the root", elementWithAttributes (80000), false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (acceptable (c.text), c.accepted) << c.what;
        const auto xml = InputGate::parseXml (c.text.data(), c.text.size());
        // Has to end the test on a mismatch, as the block below depends on the pointer.
        ASSERT_EQ (xml != nullptr, c.accepted) << c.what;
        if (xml != nullptr)
        {
            // Attributes become properties in the tree, so text that passed the gate must also
            // keep to the limit that holds for trees.
            EXPECT_TRUE (InputGate::withinPropertyCounts (StateReader::treeFromXml (*xml))) << c.what;
        }
    }
}
