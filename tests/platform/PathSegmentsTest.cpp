/*
 * Checks the rules that turn path text into files below a root: which names are plain, how a path
 * is split, joined and tested for containment, and how percent escapes become text. The functions
 * share one idea of a plain name: a name that isPlain refuses makes split fail with an empty list
 * and join return an empty File. Files are compared by their paths, so the root need not exist on
 * disk.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "platform/PathSegments.h"

namespace
{
const juce::File root { "/tmp/plovix-root" };
} // namespace

TEST (PathSegments, OnlyNamesThatStandForOneChildArePlain)
{
    // The length limit is 255 bytes of UTF-8, not characters, so 128 letters of two bytes each are
    // one byte too long. A "~" is refused only at the start of a name, and dots only when they are
    // the whole name.
    const std::pair<juce::String, bool> cases[] = {
        { "a", true },
        { "Pad 1.fx", true },
        { "a~b", true },
        { "..a", true },
        { juce::String::fromUTF8 ("Caf\xc3\xa9"), true },
        { juce::String::repeatedString ("a", 255), true },
        { juce::String::repeatedString ("a", 256), false },
        { juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 128), false }, // 256 bytes
        { "", false },
        { ".", false },
        { "..", false },
        { "~", false },
        { "~root", false },
        { "~" + juce::String::repeatedString ("a", 200), false },
        { "a/b", false },
        { "a\\b", false },
    };
    for (const auto& [segment, plain] : cases)
        EXPECT_EQ (PathSegments::isPlain (segment), plain) << segment;
}

TEST (PathSegments, APathSplitsOnlyWhenEverySegmentIsPlain)
{
    juce::StringArray segments;
    ASSERT_TRUE (PathSegments::split ("Presets/Plovix\\Keys/a.fx", segments));
    EXPECT_EQ (segments, juce::StringArray ({ "Presets", "Plovix", "Keys", "a.fx" }));

    // The last entry is two backslashes between a and b, which leaves an empty segment just as
    // "a//b" does.
    for (const auto* path : { "", "/", "/a", "a/", "a//b", "a/./b", "./a", "a/..", "../a", "a/~b", "~/a", "a\\\\b" })
    {
        EXPECT_FALSE (PathSegments::split (path, segments)) << path;
        // The list still held four names from the split above, so a failed call has to clear it.
        EXPECT_TRUE (segments.isEmpty()) << path;
    }
}

TEST (PathSegments, JoinedFilesLieInsideTheirRoot)
{
    EXPECT_EQ (PathSegments::join (root, { "a", "b.wav" }), root.getChildFile ("a/b.wav"));
    // No names give the root itself, although isInside does not count the root as inside.
    EXPECT_EQ (PathSegments::join (root, {}), root);
    EXPECT_EQ (PathSegments::join (root, { "a", "~root" }), juce::File());
    EXPECT_EQ (PathSegments::join (root, { ".." }), juce::File());
    EXPECT_EQ (PathSegments::join (juce::File(), { "a" }), juce::File());

    EXPECT_TRUE (PathSegments::isInside (root.getChildFile ("a/b"), root));
    EXPECT_FALSE (PathSegments::isInside (root, root));
    // This path begins with the root's text, so comparing beginnings is not enough: a separator
    // has to follow.
    EXPECT_FALSE (PathSegments::isInside (juce::File ("/tmp/plovix-rootless/a"), root));
    EXPECT_FALSE (PathSegments::isInside (juce::File ("/tmp/other"), root));
    // createFileWithoutCheckingPath keeps the text as it stands, so "..", "//" and "." reach
    // isInside unresolved. Judged by its beginning, this one would seem to lie inside, yet it
    // names /tmp/x.
    EXPECT_FALSE (PathSegments::isInside (juce::File::createFileWithoutCheckingPath ("/tmp/plovix-root/../x"), root));
    EXPECT_FALSE (PathSegments::isInside (juce::File::createFileWithoutCheckingPath ("/tmp/plovix-root//x"), root));
    EXPECT_FALSE (PathSegments::isInside (juce::File::createFileWithoutCheckingPath ("/tmp/plovix-root/./x"), root));

    // A "~" name that no user has stays a relative path to juce::File, and its own containment
    // test recurses once per character past the root's length; this one looks at the text once.
    const auto relative = juce::File::createFileWithoutCheckingPath ("~" + juce::String::repeatedString ("a", 100000));
    EXPECT_FALSE (PathSegments::isInside (relative, root));
    EXPECT_FALSE (PathSegments::isInside (root.getChildFile ("a"), relative));
}

TEST (PathSegments, EscapesBecomeTextOnlyAsUtf8)
{
    struct Case
    {
        const char* escaped;
        bool plusIsBlank;
        bool ok;
        const char* decoded; // UTF-8
    };
    // A "%" without two hex digits after it stays as text, so "%zz%41" gives "%zzA". Escaped dots
    // do decode to "..", so names have to be checked after decoding, not before.
    const Case cases[] = {
        { "media/%C3%A9t%C3%A9.png", true, true, "media/\xc3\xa9t\xc3\xa9.png" },
        { "a+b%20c", true, true, "a b c" },
        { "a+b", false, true, "a+b" },
        { "100%", true, true, "100%" },
        { "%4", true, true, "%4" },
        { "%zz%41", true, true, "%zzA" },
        { "%2e%2E/%7e", true, true, "../~" },
        { "media/%AF.png", true, false, "" },
        { "%C3", true, false, "" },
        { "%C0%AF", true, false, "" },       // overlong "/"
        { "%ED%A0%80", true, false, "" },    // a surrogate
        { "%F4%90%80%80", true, false, "" }, // past U+10FFFF
        { "a%00b", true, false, "" },
    };
    for (const auto& c : cases)
    {
        // Starts as the opposite of the expected answer, so the call has to set it either way.
        bool ok = ! c.ok;
        const auto text = PathSegments::percentDecoded (c.escaped, c.plusIsBlank, ok);
        EXPECT_EQ (ok, c.ok) << c.escaped;
        EXPECT_EQ (text, juce::String::fromUTF8 (c.decoded)) << c.escaped;
    }
}
