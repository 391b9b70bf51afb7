/*
 * Checks the embedded font files and how StyleSheet serves them to JUCE. The weight is read
 * straight from the file's bytes, while names and styles come from the typefaces JUCE creates. The
 * later tests cover the choice between the regular and italic face and the sharing of one pair
 * among sheets and threads, where the lifetime of the shared pointers decides the outcome.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "ui_kit/EmbeddedResources.h"
#include "ui_kit/StyleSheet.h"

namespace
{
// The usWeightClass of a TrueType file's OS/2 table, or -1.
int weightClassOf (const EmbeddedResource& font)
{
    const auto* bytes = static_cast<const juce::uint8*> (font.data);
    // TrueType numbers are stored big-endian, so they are converted explicitly, whatever the
    // host's byte order.
    const auto read16 = [&] (int at) { return (int) juce::ByteOrder::bigEndianShort (bytes + at); };
    const auto read32 = [&] (int at) { return (int) juce::ByteOrder::bigEndianInt (bytes + at); };

    const int numTables = read16 (4);
    for (int i = 0; i < numTables; ++i)
    {
        // The table directory follows a 12-byte header, with 16 bytes per record: the third record
        // (i = 2) starts at 44 and holds its table's offset at 52.
        const int record = 12 + 16 * i;
        // The size check comes first, so memcmp never reads a record that runs past the end of the
        // file.
        if (record + 16 <= font.size && std::memcmp (bytes + record, "OS/2", 4) == 0)
            return read16 (read32 (record + 8) + 4);
    }
    return -1;
}
} // namespace

TEST (Typefaces, EmbeddedFacesArePoppinsSemiBoldAndItsItalic)
{
    struct Case { const char* file; const char* style; };
    for (const auto& c : { Case { "Poppins-SemiBold.ttf", "SemiBold" }, Case { "Poppins-SemiBoldItalic.ttf", "SemiBold Italic" } })
    {
        const auto font = getEmbeddedResource (c.file);
        // Has to stop the test here, because weightClassOf reads the data without checking for
        // null.
        ASSERT_TRUE (font.exists()) << c.file;
        EXPECT_EQ (weightClassOf (font), 600) << c.file;

        const auto face = juce::Typeface::createSystemTypefaceFor (font.data, (size_t) font.size);
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), "Poppins") << c.file;
        EXPECT_EQ (face->getStyle(), c.style) << c.file;
    }
}

TEST (Typefaces, EveryFontResolvesToTheEmbeddedPair)
{
    auto* sheet = new StyleSheet(); // deleted at shutdown
    juce::LookAndFeel::setDefaultLookAndFeel (sheet);
    // A reference into the pair the sheet holds, so the sheet must stay alive while it is used.
    const auto& pair = *sheet->getTypefaces();
    ASSERT_NE (pair.regular, nullptr);
    ASSERT_NE (pair.italic, nullptr);

    struct Case { juce::Font font; bool italic; };
    // Family, size and bold must make no difference; the italic flag alone picks the face, so bold
    // italic expects the italic one.
    const Case cases[] = {
        { juce::Font (14.0f), false },
        { juce::Font ("DejaVu Serif", 20.0f, juce::Font::plain), false },
        { juce::Font ("Liberation Mono", 11.0f, juce::Font::bold), false },
        { juce::Font (juce::Font::getDefaultMonospacedFontName(), 9.0f, juce::Font::plain), false },
        { juce::Font (13.0f, juce::Font::italic), true },
        { juce::Font ("Nimbus Sans", 30.0f, juce::Font::bold | juce::Font::italic), true },
    };
    for (const auto& c : cases)
    {
        const auto expected = c.italic ? pair.italic : pair.regular;
        EXPECT_EQ (sheet->getTypefaceForFont (c.font), expected) << c.font.toString();
        // JUCE's own lookup, which every text drawing goes through, ends in the same faces.
        const auto resolved = c.font.getTypefacePtr();
        EXPECT_EQ (resolved->getName(), "Poppins") << c.font.toString();
        EXPECT_EQ (resolved->getStyle(), c.italic ? "SemiBold Italic" : "SemiBold") << c.font.toString();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (Typefaces, StyleSheetsShareOnePairWhileAnyLives)
{
    // A weak pointer does not keep the pair alive, so it can tell when the last owner has gone.
    std::weak_ptr<const StyleSheet::Typefaces> firstPair;
    {
        StyleSheet a, b;
        EXPECT_EQ (a.getTypefaces(), b.getTypefaces());
        firstPair = a.getTypefaces();
    }
    EXPECT_TRUE (firstPair.expired()) << "the pair goes with the last style sheet";

    // With the first pair gone, a new sheet has to obtain its faces afresh.
    StyleSheet c;
    ASSERT_NE (c.getTypefaces(), nullptr);
    EXPECT_NE (c.getTypefaces()->regular, nullptr);
}

TEST (TypefacesConcurrency, StyleSheetsBuiltOnSeveralThreadsShareThePair)
{
    // A host may build its first processor off the message thread while the editor builds one.
    std::vector<std::shared_ptr<const StyleSheet::Typefaces>> seen (8);
    std::vector<std::thread> threads;
    // The vector has its final size already and each thread writes its own slot, so no lock is
    // needed. The index is captured by value because the loop goes on changing it.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = StyleSheet::obtainTypefaces(); });
    // Joining makes the writes visible here before the slots are read.
    for (auto& t : threads)
        t.join();

    for (const auto& pair : seen)
        EXPECT_EQ (pair, seen.front());
}
