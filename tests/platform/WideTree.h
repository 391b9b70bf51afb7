#pragma once

#include <JuceHeader.h>

#include <string>

namespace plovix::test
{
// The tree as a stream, with that many int properties of names of their own ("x0", "x1", ...)
// added to its root. Written by hand: building such a tree through JUCE costs the square of their
// number, which is what the readers are tested against.
inline juce::MemoryBlock streamWithExtraProperties (const juce::ValueTree& tree, int extra)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeString (tree.getType().toString());
    out.writeCompressedInt (tree.getNumProperties() + extra);
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        out.writeString (tree.getPropertyName (i).toString());
        tree.getProperty (tree.getPropertyName (i)).writeToStream (out);
    }
    for (int i = 0; i < extra; ++i)
    {
        out.writeString ("x" + juce::String (i));
        juce::var (i).writeToStream (out);
    }
    out.writeCompressedInt (tree.getNumChildren());
    for (const auto& child : tree)
        child.writeToStream (out);
    out.flush();
    return block;
}

// That many XML attributes of names of their own (x0="0" x1="1" ...), each after a blank.
inline std::string extraAttributes (int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " x" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
    return text;
}

// The XML text with the attributes added to its first element.
inline std::string withExtraAttributes (const std::string& xml, int count)
{
    const auto tag = xml.find ('<', xml.rfind ("?>") == std::string::npos ? 0 : xml.rfind ("?>"));
    const auto afterName = xml.find_first_of (" />", tag + 1);
    return xml.substr (0, afterName) + extraAttributes (count) + xml.substr (afterName);
}
} // namespace plovix::test
