#pragma once

#include <JuceHeader.h>

#include "platform/InputGate.h"

// Reads trees that come from outside the process (host state, a preset's state, settings files)
// without trusting them. JUCE's own readers assume well-formed input: on corrupt data they assert,
// read past strings, reserve memory for counts taken from the data, recurse without limit or hand
// back a half-read tree. Everything here checks the whole input first and answers an invalid tree
// for anything that is not complete and well-formed.
struct StateReader
{
    // Deepest nesting accepted, in levels counted as InputGate counts them (trees, and arrays
    // inside properties). Saved states nest about eight deep.
    static constexpr int maxDepth = InputGate::maxDepth;

    // Most properties of one tree (attributes of one element), as InputGate counts them.
    static constexpr int maxProperties = InputGate::maxProperties;

    // Largest file that readFile accepts.
    static constexpr juce::int64 maxFileSize = 32 * 1024 * 1024;

    // True when the data starts with one complete tree as juce::ValueTree::writeToStream writes it,
    // within maxDepth and maxProperties, and holding no number that is not finite (none the product
    // stores is, and JUCE's text writers have no defined result for one). Bytes after the tree are
    // allowed, as JUCE's reader ignores them too.
    static bool isCompleteTreeStream (const void* data, size_t size);

    // The tree of a juce::ValueTree stream; invalid unless isCompleteTreeStream.
    static juce::ValueTree readTreeStream (const void* data, size_t size);

    // A saved state: JUCE's XML block ("VC2!", 32-bit little-endian length, UTF-8 XML text), or,
    // when that is absent or unusable, a juce::ValueTree stream. Invalid for anything else.
    static juce::ValueTree readState (const void* data, size_t size);

    // The XML text of a "VC2!" block, parsed; null when the data holds no usable block.
    static std::unique_ptr<juce::XmlElement> parseXmlBlock (const void* data, size_t size);

    // XML bytes parsed into an element; null unless InputGate::isAcceptableXml.
    static std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t size);
    static std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text);

    // The tree of an element, as juce::ValueTree::fromXml makes it; invalid when the element or one
    // below it is a text element (trees have no text), nests deeper than maxDepth, has more than
    // maxProperties attributes, or would give a tree a property twice or one without a name.
    static juce::ValueTree treeFromXml (const juce::XmlElement& element);

    // A file holding a juce::ValueTree stream; invalid when it is missing, larger than maxFileSize or
    // not a complete stream.
    static juce::ValueTree readTreeFile (const juce::File& file);
};
