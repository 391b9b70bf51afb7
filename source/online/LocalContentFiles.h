#pragma once

#include <JuceHeader.h>

// The name without the characters no file system of ours accepts (control characters and
// <>:"|?*), and without leading blanks and trailing dots and blanks, which Windows drops (so "..."
// or ". ." would name the parent folder there), and without a leading "~", which juce::File reads
// as a home folder. Separators are kept: callers split on them first.
juce::String legalFileName (const juce::String& name);

// Collapses every doubled backslash into one and, on Windows, turns a leading "/" into "C:/";
// elsewhere such a path is already absolute. A text-only clean-up of stored paths; content
// addresses are mapped by confinedChildFile instead.
juce::String normalisePath (const juce::String& text);

// The only way a name or path from outside becomes a local file: split on "/" and "\", each
// segment made a legal file name and joined under root. A path with an empty, ".", ".." or
// "~"-led segment (before or after that), or none at all, gives no file (File()); so does one
// whose result would not lie inside root.
juce::File confinedChildFile (const juce::File& root, const juce::String& relativePath);

// Where the local copy of a content address lives: a preset download's ".fx" file in the user
// presets (or the sample banks for "SFZ"), everything else below a folder of its host in Downloads
// (in Downloads/API for addresses holding the media marker), e.g. Downloads/cdn.example/a/b.wav.
// A preview "*_p.mp3" maps to its full version when one is already on disk. The path's escapes
// are decoded to bytes that must be UTF-8. File() when the address names nothing that may be
// written.
juce::File localFileForContentUrl (const juce::URL& url);
