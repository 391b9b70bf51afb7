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

    // Largest file that readFile accepts.
    static constexpr juce::int64 maxFileSize = 32 * 1024 * 1024;

    // True when the data starts with one complete tree as juce::ValueTree::writeToStream writes it.
    // Bytes after the tree are allowed, as JUCE's reader ignores them too.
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
    // below it is a text element (trees have no text) or nests deeper than maxDepth.
    static juce::ValueTree treeFromXml (const juce::XmlElement& element);

    // A file holding a juce::ValueTree stream; invalid when it is missing, larger than maxFileSize or
    // not a complete stream.
    static juce::ValueTree readTreeFile (const juce::File& file);
};
