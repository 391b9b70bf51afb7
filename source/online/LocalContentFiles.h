#pragma once

#include <JuceHeader.h>

// The name without the characters no file system of ours accepts (control characters and
// <>:"|?*), and without leading blanks and trailing dots and blanks, which Windows drops (so "..."
// or ". ." would name the parent folder there). Separators are kept: callers split on them first.
juce::String legalFileName (const juce::String& name);

// Collapses every doubled backslash into one and, on Windows, turns a leading "/" into "C:/";
// elsewhere such a path is already absolute. A text-only clean-up of stored paths; content
// addresses are mapped by confinedChildFile instead.
juce::String normalisePath (const juce::String& text);

// The only way a name or path from outside becomes a local file: split on "/" and "\", drop empty
// and "." segments, refuse "..", make each segment a legal file name and join them under root.
// The result must lie inside root; otherwise, or with nothing left, no file (File()).
juce::File confinedChildFile (const juce::File& root, const juce::String& relativePath);

// Where the local copy of a content address lives: a preset download's ".fx" file in the user
// presets (or the sample banks for "SFZ"), everything else below a folder of its host in Downloads
// (in Downloads/API for addresses holding the media marker), e.g. Downloads/cdn.example/a/b.wav.
// A preview "*_p.mp3" maps to its full version when one is already on disk. File() when the
// address names nothing that may be written.
juce::File localFileForContentUrl (const juce::URL& url);
