#pragma once

#include <JuceHeader.h>

// Files named by text from outside (links, preset and pack names, archive entries) are built here,
// one checked segment at a time. juce::File::getChildFile takes a segment that begins with "~" for
// a home folder (or, with no such user, for a relative path), and ".." for the parent; isAChildOf
// then recurses once per level and never ends on a relative path. So: no segment is empty, ".",
// ".." or begins with "~", segments are joined under an absolute root, and containment is
// compared as path text in one pass.
namespace PathSegments
{
// File systems take names of at most 255 bytes.
constexpr int maxSegmentBytes = 255;

// True for a name that stands for one file or folder below its parent and nothing else: not empty,
// not "." or "..", without "/" or "\", not beginning with "~", at most maxSegmentBytes of UTF-8.
bool isPlain (const juce::String& segment);

// The segments of a relative path, split on "/" and "\"; false (and no segments) when any of them
// is not plain, so "a//b", "./a", "a/.." and "~x" are all refused, as is an empty path.
bool split (const juce::String& relativePath, juce::StringArray& segments);

// The root with the segments below it; File() unless the root is an absolute path and every
// segment is plain.
juce::File join (const juce::File& root, const juce::StringArray& segments);

// True when the file lies below the folder (not the folder itself): both absolute, the file's path
// the folder's followed by plain segments. Compared as text, in one pass: the disk is not asked.
bool isInside (const juce::File& file, const juce::File& folder);

// "%XX" escapes turned into their bytes (a "%" without two hexadecimal digits stays as it is; with
// plusIsBlank, "+" becomes a blank). The result becomes text only when the bytes are strict UTF-8
// (no zero byte among them); otherwise ok is false and the text is empty.
juce::String percentDecoded (const juce::String& text, bool plusIsBlank, bool& ok);
} // namespace PathSegments
