/*
 * Checks the reader that turns tree streams, XML blocks and files into a ValueTree, or into an
 * invalid tree when the data is refused. The helpers make the input: some write a tree the way
 * JUCE does, others spell out the bytes so that they can be wrong. The tests go from a round trip
 * through cut, malformed and oversized data to random changes. readState takes data with an XML
 * header as XML and falls back to a tree stream, so several of its tests compare the type of the
 * tree and not only its validity.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "platform/NestedTree.h"
#include "platform/StateReader.h"
#include "platform/WideTree.h"

#include <limits>

namespace
{
juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    // The stream may enlarge the block beyond what it has written, and flush trims it to the true
    // size. Spare bytes at the end would upset the tests that compare blocks or cut them byte by
    // byte.
    out.flush();
    return block;
}

juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    // Copies only the first byte of the int, which is its low byte on a little-endian machine.
    for (auto v : values)
        block.append (&v, 1);
    return block;
}

// A tree that uses every kind of value the stream format knows, with nesting.
juce::ValueTree richTree()
{
    juce::ValueTree root ("Plovix");
    root.setProperty ("int", 42, nullptr);
    // The cast applies to the 1 before the shift; a plain int has no room for bit 40.
    root.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    root.setProperty ("double", 0.125, nullptr);
    root.setProperty ("yes", true, nullptr);
    root.setProperty ("no", false, nullptr);
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows it.
    root.setProperty ("text", juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac"), nullptr);
    root.setProperty ("empty", juce::String(), nullptr);
    juce::Array<juce::var> list { 1, "two", juce::Array<juce::var> { 3.0 } };
    root.setProperty ("list", list, nullptr);
    // The length is given because the first byte is zero.
    juce::MemoryBlock blob ("\x00\x01\x02", 3);
    root.setProperty ("blob", blob, nullptr);

    juce::ValueTree child ("Volume");
    child.setProperty ("value", -3.5, nullptr);
    // setProperty returns the tree it was called on, which lets the child be made and filled in
    // one expression.
    child.appendChild (juce::ValueTree ("Automator").setProperty ("rate", 2, nullptr), nullptr);
    root.appendChild (child, nullptr);
    root.appendChild (juce::ValueTree ("session"), nullptr);
    return root;
}

// A root with that many int properties, each of a name of its own, and the given children.
juce::MemoryBlock streamWithProperties (int count, const juce::Array<juce::ValueTree>& children = {})
{
    juce::ValueTree root ("Plovix");
    // Adds copies, because a ValueTree can have only one parent and the caller's trees are to stay
    // as they are.
    for (const auto& child : children)
        root.appendChild (child.createCopy(), nullptr);
    return plovix::test::streamWithExtraProperties (root, count);
}

// The parameter is a handle to shared data, so the caller's tree is changed as well as returned.
// Names run from "p0" upwards; on a tree without such names, each step adds exactly one property.
juce::ValueTree withProperties (juce::ValueTree tree, int count)
{
    for (int i = 0; i < count; ++i)
        tree.setProperty ("p" + juce::String (i), i, nullptr);
    return tree;
}

// Lays out a block by hand: the four characters "VC2!", a 32-bit little-endian length, the text as
// UTF-8 and a closing zero. The length is written as given and may disagree with the text, which
// is what several cases need.
juce::MemoryBlock xmlBlock (const juce::String& xmlText, int lengthField)
{
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) lengthField);
    block.append (&length, 4);
    block.append (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    // One byte of an empty literal is its terminating zero.
    block.append ("", 1);
    return block;
}
} // namespace

TEST (StateReader, ReadsBackEveryKindOfValueAndWritesTheSameBytes)
{
    const auto original = streamOf (richTree());
    const auto tree = StateReader::readTreeStream (original.getData(), original.getSize());
    ASSERT_TRUE (tree.isValid());
    EXPECT_TRUE (tree.isEquivalentTo (richTree()));
    // Stricter than the comparison above, since the stream also stores the kind of each value and
    // the order of the properties.
    EXPECT_EQ (streamOf (tree), original);
}

TEST (StateReader, EveryTruncationOfAStreamIsRefused)
{
    const auto original = streamOf (richTree());
    // Runs from an empty stream to one that lacks only its last byte; the full length is left out
    // because it is valid.
    for (size_t n = 0; n < original.getSize(); ++n)
        EXPECT_FALSE (StateReader::readTreeStream (original.getData(), n).isValid()) << "length " << n;
}

TEST (StateReader, MalformedStreamsAreRefused)
{
    struct Case { const char* what; juce::MemoryBlock data; };
    // A tree is its type ending in zero, a property count, the properties and a child count.
    // Counts are a byte giving how many bytes follow, with the top bit as the sign, and then the
    // value: 0 is zero, "1, 1" is one and "0x81, 1" is minus one. A property is a name ending in
    // zero, a size, and that many bytes starting with the kind of value. So "1, 3, 5, 'h', 'i'" is
    // three bytes of text that lack their zero, and the 0 after them is the child count.
    const Case cases[] = {
        { "empty type", bytes ({ 0, 0, 0 }) },
        { "negative property count", bytes ({ 'A', 0, 0x81, 1, 0 }) },
        { "count wider than four bytes", bytes ({ 'A', 0, 5, 1, 0, 0, 0, 0, 0 }) },
        { "property count beyond the data", bytes ({ 'A', 0, 4, 0xff, 0xff, 0xff, 0x7f }) },
        { "child count beyond the data", bytes ({ 'A', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f }) },
        { "negative child count", bytes ({ 'A', 0, 0, 0x81, 1 }) },
        { "property without a name", bytes ({ 'A', 0, 1, 1, 0, 0, 0 }) },
        { "type that is not UTF-8", bytes ({ 0xc3, 0x28, 0, 0, 0 }) },
        { "overlong UTF-8 in a name", bytes ({ 'A', 0, 1, 1, 0xc0, 0xaf, 0, 0, 0 }) },
        { "text value not terminated", bytes ({ 'A', 0, 1, 1, 'p', 0, 1, 3, 5, 'h', 'i', 0 }) },
        { "text value cut in a UTF-8 sequence", bytes ({ 'A', 0, 1, 1, 'p', 0, 1, 3, 5, 0xe2, 0, 0 }) },
        { "int value of the wrong size", bytes ({ 'A', 0, 1, 1, 'p', 0, 1, 3, 1, 7, 0, 0 }) },
        { "value longer than the data", bytes ({ 'A', 0, 1, 1, 'p', 0, 2, 0xff, 0x7f, 8 }) },
        { "array shorter than its element count", bytes ({ 'A', 0, 1, 1, 'p', 0, 1, 3, 7, 1, 5, 0 }) },
        { "array with bytes after its elements", bytes ({ 'A', 0, 1, 1, 'p', 0, 1, 4, 7, 1, 0, 9, 0 }) },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (StateReader::readTreeStream (c.data.getData(), c.data.getSize()).isValid()) << c.what;

    // A size without data must be refused before a byte is read.
    EXPECT_FALSE (StateReader::readTreeStream (nullptr, 10).isValid());
}

TEST (StateReader, PropertiesPerTreeAreBounded)
{
    const auto full = withProperties (juce::ValueTree ("child"), StateReader::maxProperties);
    const auto tooMany = withProperties (juce::ValueTree ("child"), StateReader::maxProperties + 1);

    struct Case { const char* what; juce::MemoryBlock data; bool accepted; };
    // The child rows put two properties on the root, so the accepted one shows that the limit
    // holds for each tree and not for their sum.
    const Case cases[] = {
        { "as many as the gate allows", streamWithProperties (StateReader::maxProperties), true },
        { "one more", streamWithProperties (StateReader::maxProperties + 1), false },
        { "as many in a child", streamWithProperties (2, { full }), true },
        { "one more in a child", streamWithProperties (2, { tooMany }), false },
        // 80,000 properties took JUCE's reader 2.9 s.
        { "80,000 in the root", streamWithProperties (80000), false },
    };

    for (const auto& c : cases)
    {
        const auto tree = StateReader::readTreeStream (c.data.getData(), c.data.getSize());
        EXPECT_EQ (tree.isValid(), c.accepted) << c.what;
        // These bytes do not begin with the XML header, so readState takes them as a stream and
        // must give the same answer.
        EXPECT_EQ (StateReader::readState (c.data.getData(), c.data.getSize()).isValid(), c.accepted) << c.what;
    }
}

TEST (StateReader, NumbersThatAreNotFiniteAreRefused)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<double>::infinity();

    struct Case { const char* what; juce::var value; bool accepted; };
    // The largest double passes, so the rule concerns being finite and not being large. The last
    // row hides its value two arrays deep, which a look at the property alone would miss.
    const Case cases[] = {
        { "largest double", std::numeric_limits<double>::max(), true },
        { "not a number", nan, false },
        { "infinity", infinity, false },
        { "minus infinity", -infinity, false },
        { "not a number in an array", juce::Array<juce::var> { 1, juce::Array<juce::var> { nan } }, false },
    };

    for (const auto& c : cases)
    {
        auto tree = richTree();
        // getChildWithName returns a handle to the child inside tree, so this changes what is
        // written below.
        tree.getChildWithName ("Volume").setProperty ("value", c.value, nullptr);
        const auto stream = streamOf (tree);
        EXPECT_EQ (StateReader::readTreeStream (stream.getData(), stream.getSize()).isValid(), c.accepted) << c.what;
    }
}

TEST (StateReader, TreesFromXmlReadPastTheGateAreCheckedToo)
{
    const auto treeOf = [] (const juce::String& text)
    {
        // JUCE parses the text directly here, without the gate, so treeFromXml has to refuse these
        // documents by its own checks.
        const auto xml = juce::parseXML (text);
        return xml != nullptr ? StateReader::treeFromXml (*xml) : juce::ValueTree();
    };

    // Binary values come back from their "base64:" attributes.
    const auto encoded = juce::MemoryBlock ("\x00\x01\x02", 3).toBase64Encoding();
    const auto binary = treeOf ("<Plovix base64:blob=\"" + encoded + "\" name=\"Pad\"/>");
    ASSERT_TRUE (binary.isValid());
    ASSERT_NE (binary["blob"].getBinaryData(), nullptr);
    EXPECT_EQ (*binary["blob"].getBinaryData(), juce::MemoryBlock ("\x00\x01\x02", 3));
    EXPECT_EQ (binary["name"].toString(), "Pad");

    // Nothing is left for a name once the "base64:" prefix is taken off.
    EXPECT_FALSE (treeOf ("<Plovix base64:=\"" + encoded + "\"/>").isValid()) << "a property without a name";
    EXPECT_FALSE (treeOf ("<Plovix a=\"1\" a=\"2\"/>").isValid()) << "a name twice";
    // The two attributes differ as XML, but both would become the property "a".
    EXPECT_FALSE (treeOf ("<Plovix base64:a=\"" + encoded + "\" a=\"2\"/>").isValid()) << "a name twice, once as binary";
    EXPECT_FALSE (treeOf ("<Plovix><child>text</child></Plovix>").isValid()) << "text";

    juce::XmlElement wide ("Plovix");
    // The "<=" makes one attribute more than the limit; removing "a0" afterwards lands exactly on
    // it.
    for (int i = 0; i <= StateReader::maxProperties; ++i)
        wide.setAttribute ("a" + juce::String (i), i);
    EXPECT_FALSE (StateReader::treeFromXml (wide).isValid());
    wide.removeAttribute ("a0");
    EXPECT_EQ (StateReader::treeFromXml (wide).getNumProperties(), StateReader::maxProperties);
}

TEST (StateReader, NestingIsLimited)
{
    // The root and depth levels below it.
    auto nested = [] (int depth) { return streamOf (plovix::test::nestedTree (depth + 1)); };

    // maxDepth levels: the root and maxDepth - 1 below it.
    const auto deepest = nested (StateReader::maxDepth - 1);
    EXPECT_TRUE (StateReader::readTreeStream (deepest.getData(), deepest.getSize()).isValid());
    const auto tooDeep = nested (StateReader::maxDepth);
    EXPECT_FALSE (StateReader::readTreeStream (tooDeep.getData(), tooDeep.getSize()).isValid());

    juce::MemoryBlock hugeNesting;
    // Each five bytes are a tree "L" with no properties and a promise of one child, which the next
    // five bytes supply. Written this way, no tree of 100,000 levels has to be built, and the
    // reader must stop at its limit rather than follow them all down.
    for (int i = 0; i < 100000; ++i)
        hugeNesting.append ("L\0\0\x01\x01", 5);
    EXPECT_FALSE (StateReader::readTreeStream (hugeNesting.getData(), hugeNesting.getSize()).isValid());
}

TEST (StateReader, XmlBlocks)
{
    const juce::String xml = "<Plovix name=\"Init\"><Volume value=\"-3.5\"/></Plovix>";
    const auto fallback = streamOf (juce::ValueTree ("Fallback"));

    {
        juce::MemoryBlock block;
        // Uses JUCE's own writer, so this block has the form in which a processor's state is
        // stored; the ones below are laid out by hand.
        juce::AudioProcessor::copyXmlToBinary (*juce::XmlDocument::parse (xml), block);
        const auto tree = StateReader::readState (block.getData(), block.getSize());
        ASSERT_EQ (tree.getType().toString(), "Plovix");
        EXPECT_EQ (tree.getProperty ("name").toString(), "Init");
        // XML attributes carry no kind of value, so the number comes back as text.
        EXPECT_EQ (tree.getChildWithName ("Volume").getProperty ("value").toString(), "-3.5");
    }

    // A length beyond the data uses the bytes present.
    const auto longLength = xmlBlock (xml, 1 << 30);
    EXPECT_EQ (StateReader::readState (longLength.getData(), longLength.getSize()).getType().toString(), "Plovix");

    // A length of -1 is not written to the block: the loop puts the size of the text in its place.
    // The -5 is written as it is.
    struct Case { const char* what; juce::String text; int length; };
    // "</Plovix>" has nine characters, so dropping nine leaves the root open. The first 24
    // characters of the document end in "<Vol", in the middle of a tag.
    const Case unusable[] = {
        { "zero length", xml, 0 },
        { "negative length", xml, -5 },
        { "text that is not XML", "not xml at all", -1 },
        { "document type with entities", "<!DOCTYPE a [<!ENTITY e \"x\">]><a v=\"&e;\"/>", -1 },
        { "encoding that is not UTF", "<?xml version=\"1.0\" encoding=\"latin1\"?><a/>", -1 },
        { "cut off before the root closes", xml.dropLastCharacters (9), -1 },
        { "cut off inside a tag", xml.substring (0, 24), -1 },
        { "closed twice", xml + "</Plovix>", -1 },
    };
    for (const auto& c : unusable)
    {
        // An unusable block is read as a tree stream instead, which never gives the XML's tree.
        const auto block = xmlBlock (c.text, c.length == -1 ? (int) c.text.getNumBytesAsUTF8() : c.length);
        const auto tree = StateReader::readState (block.getData(), block.getSize());
        // An invalid tree has an empty type and passes as well: what counts is that the XML's root
        // never comes back.
        EXPECT_NE (tree.getType().toString(), "Plovix") << c.what;
        EXPECT_NE (tree.getType().toString(), "a") << c.what;
    }

    // Eight bytes or fewer are never a block.
    const auto tiny = xmlBlock ("<a/>", 4);
    // Only the first eight bytes are passed, which are the mark and the length without any text.
    EXPECT_NE (StateReader::readState (tiny.getData(), 8).getType().toString(), "a");

    // Names that the XML parser's tokeniser accepts but that are no XML names.
    for (auto* text : { "<1a/>", "<a -b=\"1\"/>", "<a><.b/></a>" })
    {
        const auto block = xmlBlock (text, (int) strlen (text));
        EXPECT_NE (StateReader::readState (block.getData(), block.getSize()).getType().toString(), "a") << text;
    }

    // Trees have no text: such XML gives no tree at all.
    const auto withText = xmlBlock ("<Plovix>hello</Plovix>", 100);
    EXPECT_FALSE (StateReader::readState (withText.getData(), withText.getSize()).isValid());

    juce::String deep;
    for (int i = 0; i < 5000; ++i) deep << "<a>";
    // The text is plain ASCII, so its length in characters is also its length in bytes.
    const auto deepBlock = xmlBlock (deep, deep.length());
    EXPECT_FALSE (StateReader::readState (deepBlock.getData(), deepBlock.getSize()).isValid());

    // Data without the XML header goes to the stream reader and comes back as the tree it was
    // written from.
    EXPECT_EQ (StateReader::readState (fallback.getData(), fallback.getSize()).getType().toString(), "Fallback");
}

TEST (StateReader, FilesThatAreMissingOversizedOrCorruptGiveNoTree)
{
    // createTempFile only picks a name that is not in use; the folder is made by the next call.
    const auto folder = juce::File::createTempFile ("statereader");
    ASSERT_TRUE (folder.createDirectory());

    const auto good = folder.getChildFile ("good");
    const auto data = streamOf (richTree());
    ASSERT_TRUE (good.replaceWithData (data.getData(), data.getSize()));
    EXPECT_TRUE (StateReader::readTreeFile (good).isEquivalentTo (richTree()));

    const auto cut = folder.getChildFile ("cut");
    // One byte short is enough for a refusal: a file gets no more leniency than a stream in
    // memory.
    ASSERT_TRUE (cut.replaceWithData (data.getData(), data.getSize() - 1));
    EXPECT_FALSE (StateReader::readTreeFile (cut).isValid());

    EXPECT_FALSE (StateReader::readTreeFile (folder.getChildFile ("missing")).isValid());
    // The folder exists but is no file to read.
    EXPECT_FALSE (StateReader::readTreeFile (folder).isValid());
    EXPECT_FALSE (StateReader::readTreeFile (juce::File()).isValid());

    folder.deleteRecursively();
}

TEST (StateReader, RandomAndMutatedInputNeverCrashesOrAsserts)
{
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    juce::Random random (1234);
    const auto seedStream = streamOf (richTree());
    juce::MemoryBlock seedXml;
    juce::AudioProcessor::copyXmlToBinary (*juce::XmlDocument::parse ("<Plovix a=\"1\"><b c=\"2\"/></Plovix>"), seedXml);

    int accepted = 0;
    for (int i = 0; i < 20000; ++i)
    {
        juce::MemoryBlock blob;
        // A third of the rounds use pure noise, a third a damaged tree stream and a third a
        // damaged XML block. The damaged ones get further into the reader, because most of their
        // bytes still make sense.
        switch (i % 3)
        {
            case 0:
            {
                // Sizes run from 0 to 199, so empty input occurs too.
                blob.setSize ((size_t) random.nextInt (200));
                random.fillBitsRandomly (blob.getData(), blob.getSize());
                break;
            }
            default:
            {
                // A fresh copy for each round, so that changes do not pile up over the rounds.
                blob = (i % 3 == 1) ? seedStream : seedXml;
                const int mutations = 1 + random.nextInt (4);
                for (int m = 0; m < mutations; ++m)
                {
                    // Fetched again for each change, because a cut may move the block's memory.
                    auto* d = static_cast<juce::uint8*> (blob.getData());
                    // nextInt needs a range above zero; the cut below keeps at least one byte, so
                    // the block never becomes empty.
                    const auto at = (size_t) random.nextInt ((int) blob.getSize());
                    // Replaces a byte, flips one bit of it, or cuts the block off at that place.
                    switch (random.nextInt (3))
                    {
                        case 0: d[at] = (juce::uint8) random.nextInt (256); break;
                        case 1: d[at] ^= (juce::uint8) (1 << random.nextInt (8)); break;
                        default: blob.setSize (juce::jmax ((size_t) 1, at)); break;
                    }
                }
            }
        }

        // No single answer is expected of a round. The point is that each call returns, and the
        // count shows that the inputs were not all refused.
        if (StateReader::readState (blob.getData(), blob.getSize()).isValid())
            ++accepted;
    }

    // Some mutations leave a well-formed tree (a changed value), so both answers occur.
    EXPECT_GT (accepted, 0);
}
