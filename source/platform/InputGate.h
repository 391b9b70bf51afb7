#pragma once

#include <JuceHeader.h>

// The one check that bytes from outside the process (files, host states, archives, replies) pass
// before a juce::String, an XmlElement or a stored tree is made from them. JUCE's own readers
// trust their input: a String made from overlong UTF-8 overflows its buffer when copied, the XML
// parser loops for ever on an instruction followed by text and reads elements that a simple
// nesting count misses. Everything refused here is refused whole.
namespace InputGate
{
// Deepest nesting of any tree the product reads or stores, counted in levels: the root is level 1,
// each child one level below its parent, and an array inside a property one level below the tree
// that holds it (an array inside that array one more). Every reader and writer counts the same
// way, so whatever one of them accepts the others read back.
constexpr int maxDepth = 64;

// Most properties of one tree: attributes of one XML element, properties of one stored tree,
// members of one JSON object and plain values (texts, numbers) of one JSON array, each of which
// becomes a property of the array's tree. The product writes a few dozen. JUCE finds a property
// or an attribute by walking its list, so reading n of them one by one costs n squared: without a
// bound a few hundred kilobytes of names hold the reader for minutes. Input beyond it is refused
// whole.
constexpr int maxProperties = 1024;

// True when no tree of the tree, the tree itself included, has more than maxProperties properties.
bool withinPropertyCounts (const juce::ValueTree& tree);

// UTF-8 as the standard defines it: no overlong forms, no surrogates, nothing past U+10FFFF, no
// zero bytes.
bool isStrictUtf8 (const void* data, size_t size);

// The text of the bytes when they are strict UTF-8 (a leading byte-order mark is dropped);
// nothing otherwise, and then `ok` is false.
juce::String textFromUtf8 (const void* data, size_t size, bool& ok);

// True for the XML the product reads: strict UTF-8 (with an optional byte-order mark); at most one
// declaration, first, of a UTF encoding; no other instruction and no document type; "<!" only for
// comments and CDATA; every "<" followed by a name, "/", "!" or "?"; names that are XML names and
// that JUCE's parser reads as the same token; attributes quoted, without "<", at most
// maxProperties per element and no name twice in one element; only the five predefined entities
// and character references to characters XML allows; one root element, closed one for one by its
// own name; at most maxDepth levels of elements.
bool isAcceptableXml (const void* data, size_t size);

// True for a tag or attribute name that isAcceptableXml takes: an XML name whose every character
// JUCE's parser reads as part of it. Writers of XML the product reads keep to these.
bool isReadableXmlName (const juce::String& name);

// The document's root element, or nullptr unless isAcceptableXml. A reader that has no use for
// one (large) attribute of the root element may have its value left out (read as empty): it is
// checked with the rest but never made into text.
std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t size, const char* leaveOutRootAttribute = nullptr);

// The levels of a tree (a lone tree: 1), as described at maxDepth.
int depthOf (const juce::ValueTree& tree);
int depthOf (const juce::var& value);

// True when the tree, placed at the given level of a stored tree (a child of the root: 2),
// keeps that stored tree within maxDepth.
bool fitsAt (const juce::ValueTree& tree, int level);
} // namespace InputGate
