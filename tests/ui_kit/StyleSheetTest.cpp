/*
 * Exercises how a StyleSheet turns a seed colour, a saturation and a contrast into the colours
 * that widgets and icons look up. Most tests call setColourScheme and read the result back through
 * findColour. The helpers at the top copy a fixed list of ids into a map, so two schemes can be
 * compared as a whole. Some tests also change JUCE's process-wide default LookAndFeel, and there
 * the order of installing, checking and resetting matters.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/SharedProcessData.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/TextContrast.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

#include <map>
#include <set>

namespace
{
// The palette comparisons look at these ids alone, so a colour missing from this list can change
// without idsThatDiffer reporting it.
const int paletteIds[] = { 10000, 10001, 10002, 10005, 10006, 10007, 10008, 10009, 10010, 10017, 10020, 10021,
                           10022, 10023, 10024, 10025, 10026, 10027, 10028, 10029, 10030, 10031, 10032, 10033, 10034 };

using Palette = std::map<int, juce::uint32>;

// The map holds plain ARGB values, not references into the sheet, so a palette stays valid after
// the sheet moves on to another scheme.
Palette paletteOf (const StyleSheet& sheet)
{
    Palette palette;
    for (auto id : paletteIds)
        palette[id] = sheet.findColour (id).getARGB();
    return palette;
}

// Both palettes must come from paletteOf: at() throws for an id that a map lacks.
std::set<int> idsThatDiffer (const Palette& a, const Palette& b)
{
    std::set<int> differ;
    for (auto id : paletteIds)
        if (a.at (id) != b.at (id))
            differ.insert (id);
    return differ;
}

// Leaves the sheet in the requested scheme, which lets callers inspect sheet.saturation or
// sheet.contrast right after the call.
Palette paletteFor (StyleSheet& sheet, juce::Colour seed, float saturation, float contrast)
{
    sheet.setColourScheme (seed, saturation, contrast);
    return paletteOf (sheet);
}
} // namespace

TEST (StyleSheet, LightOrDarkIsDecidedByTheSeedsBrightestChannel)
{
    // isLightTheme() takes no sheet as an argument, so the sheet under test is installed as the
    // default before anything is asked.
    auto& sheet = plovix::test::installStyleSheet();
    EXPECT_FALSE (isLightTheme()) << "the default theme is dark";

    // A negative foregroundBrightness means that no exact value is expected, and the check further
    // down is skipped.
    struct Case { juce::Colour seed; bool light; float foregroundBrightness; };
    const Case cases[] = {
        { juce::Colour (128, 40, 60), true, -1.0f },         // brightness 0.502
        { juce::Colour (127, 40, 60), false, -1.0f },        // brightness 0.498
        { juce::Colour (0xff000000), false, 0.8f },          // hB floors at 0.1
        { juce::Colour (0xffffffff), true, 10.0f / 255.0f }, // hB caps at 0.7: foreground channel 10
    };
    for (const auto& c : cases)
    {
        sheet.setColourScheme (c.seed, 1.0f, 0.0f);
        EXPECT_EQ (isLightTheme(), c.light) << c.seed.toString();
        EXPECT_EQ (sheet.findColour (lightThemeTestColourId).getBrightness() >= 0.5f, c.light);

        // Text stands apart from the deep background it is drawn on.
        const auto foreground = sheet.findColour (foregroundColourId);
        // Only the distance counts, so light text on dark and dark text on light both pass. With
        // the white seed the foreground is about 0.04, so the background has to be brighter than
        // about 0.44.
        EXPECT_GT (std::abs (foreground.getBrightness() - sheet.findColour (backgroundVariantColourId).getBrightness()), 0.4f)
            << c.seed.toString();
        if (c.foregroundBrightness >= 0.0f)
        {
            // Half of one 8-bit step is tolerated: rounding passes, but a channel of 9 or 11
            // instead of 10 fails.
            EXPECT_NEAR (foreground.getBrightness(), c.foregroundBrightness, 0.5f / 255.0f) << c.seed.toString();
        }
        for (auto id : paletteIds)
            EXPECT_TRUE (sheet.isColourSpecified (id)) << id;
    }
    // Relies on the white seed being the last case, since the sheet still holds that scheme here.
    EXPECT_EQ (sheet.findColour (foregroundColourId).getRed(), 10);
}

TEST (StyleSheet, SaturationIsClampedWhereItTintsButKeptAsGiven)
{
    StyleSheet sheet;
    const juce::Colour seed (0xff336699);

    struct Case { float inside, outside; };
    // Each pair names a value in range and one beyond it that must give the same palette: 0 acts
    // as 0.05, while 1 and 7 both act as 0.25.
    for (const auto& c : { Case { 0.05f, 0.0f }, Case { 0.25f, 1.0f }, Case { 0.25f, 7.0f } })
    {
        const auto clamped = paletteFor (sheet, seed, c.inside, 0.0f);
        EXPECT_EQ (paletteFor (sheet, seed, c.outside, 0.0f), clamped) << c.outside << " acts as " << c.inside;
        // The latest scheme was set with c.outside, and the field keeps that raw number: after the
        // third case it reads 7, not 0.25.
        EXPECT_EQ (sheet.saturation, c.outside);
    }
    // Guards against a sheet that ignores saturation altogether, which would satisfy the loop
    // above.
    EXPECT_NE (paletteFor (sheet, seed, 0.1f, 0.0f), paletteFor (sheet, seed, 0.25f, 0.0f));
}

TEST (StyleSheet, ContrastOnlyMovesTheAccentFamily)
{
    StyleSheet sheet;
    for (auto seed : { StyleSheet::defaultSeedColour(), plovix::test::lightSeed() })
    {
        const auto flat = paletteFor (sheet, seed, 1.0f, 0.0f);
        const auto strong = paletteFor (sheet, seed, 1.0f, 0.6f);
        // Comparing whole sets checks both directions: the test fails if another listed id moves,
        // and also if one of these five stays put.
        EXPECT_EQ (idsThatDiffer (flat, strong), (std::set<int> { 10005, 10009, 10010, 10031, 10032 })) << seed.toString();
        EXPECT_EQ (sheet.contrast, 0.6f);
    }
}

TEST (StyleSheet, RepeatingASchemeChangesNothing)
{
    StyleSheet sheet;
    const juce::Colour seed (0xff2a4d3c);
    const auto first = paletteFor (sheet, seed, 0.8f, 0.3f);

    std::vector<juce::String> iconPaths;
    std::vector<juce::uint32> iconColours;
    // Clears both lists first, so a second call replaces the earlier reading instead of appending
    // to it.
    const auto readIcons = [&]
    {
        iconPaths.clear();
        iconColours.clear();
        for (int i = 0; i < sheet.icons.size(); ++i)
        {
            if (i != IconId::randomWave) // a fresh zig-zag at every rebuild
                iconPaths.push_back (sheet.icons[i]->getPath().toString());
            // The colours of randomWave are still compared; only its path is left out.
            iconColours.push_back (sheet.icons[i]->getFill().colour.getARGB());
            iconColours.push_back (sheet.icons[i]->getStrokeFill().colour.getARGB());
        }
    };
    readIcons();
    // Copies are needed because the next readIcons() overwrites the captured vectors.
    const auto paths = iconPaths;
    const auto colours = iconColours;

    EXPECT_EQ (paletteFor (sheet, seed, 0.8f, 0.3f), first);
    readIcons();
    EXPECT_EQ (iconPaths, paths);
    EXPECT_EQ (iconColours, colours);
}

TEST (StyleSheet, SeedAlphaIsCarriedIntoTheBaseTones)
{
    StyleSheet sheet;
    sheet.setColourScheme (juce::Colour (0x80406080), 1.0f, 0.0f);
    for (auto id : { 10000, 10001, 10002, 10006, 10020, 10021, 10022 })
        EXPECT_EQ (sheet.findColour (id).getAlpha(), 0x80) << id;
    // At this saturation and contrast, 10022 is the seed itself, alpha included.
    EXPECT_EQ (sheet.findColour (10022), juce::Colour (0x80406080));
    EXPECT_EQ (sheet.findColour (10024), juce::Colour (0xffff0000)) << "fixed colours stay opaque";
}

TEST (StyleSheet, PlainJuceWidgetsTakeThePalette)
{
    StyleSheet sheet;
    sheet.setColourScheme (plovix::test::productSeed(), 1.0f, 0.0f);
    // Reads the sheet's current scheme, so the expected colours below have to be built after
    // setColourScheme.
    const auto c = [&] (int id) { return sheet.findColour (id); };

    struct Case { int juceId; juce::Colour expected; };
    // The left column holds JUCE's own colour ids, the right one the palette entry each derives
    // from. Alphas are bytes: 0x66 is 102 of 255, or 0.4. The combo box row expects the dark
    // variant because the product seed has a brightness of 0.1.
    const Case cases[] = {
        { 0x1005700, c (10020) },                                   // window background
        { 0x1000200, c (10000) },                                   // text editor background
        { 0x1000202, c (10006).withAlpha ((juce::uint8) 0x66) },    // text editor highlight
        { 0x1002800, c (10034) },                                   // list box background
        { 0x1000504, c (10001).withRotatedHue (0.02f) },            // tree view odd rows
        { 0x1000401, juce::Colour (0x00000000) },                   // scroll bar track
        { 0x1000a00, c (10006).withBrightness (0.8f) },             // combo box text (dark theme)
        { 0x1005815, c (10005) },                                   // front tab text
        { 0x1000700, juce::Colour (0x00000000) },                   // popup menu background
        { 0x1001400, c (10006).darker().withAlpha ((juce::uint8) 0xd9) },
        { 0x1000101, c (10020).withAlpha ((juce::uint8) 0xa8) },    // text button on
        { 0x1005004, c (10005) },                                   // pressed keys
        { 0x1001f00, c (10023) },                                   // hyperlinks
    };
    for (const auto& k : cases)
        EXPECT_EQ (sheet.findColour (k.juceId), k.expected) << juce::String::toHexString (k.juceId);
}

TEST (StyleSheet, TextStaysReadableInLightThemes)
{
    StyleSheet sheet;
    // A plain brightness difference from 0 to 1, not to be confused with the luminance ratio from
    // 1 to 21 used further down.
    const auto contrast = [] (juce::Colour a, juce::Colour b) { return std::abs (a.getBrightness() - b.getBrightness()); };

    for (auto seed : { plovix::test::productSeed(), plovix::test::lightSeed(), juce::Colour (0xffffffff) })
    {
        sheet.setColourScheme (seed, 1.0f, 0.0f);
        const auto ground = sheet.findColour (baseBackgroundColourId);
        const auto menu = sheet.findColour (panelBackgroundColourId);
        // The highlight may be translucent, so it is laid over the menu first to get the colour
        // the text is really seen against.
        const auto highlight = menu.overlaidWith (sheet.findColour (juce::PopupMenu::highlightedBackgroundColourId));

        EXPECT_GT (contrast (sheet.findColour (juce::ComboBox::textColourId), ground), 0.4f) << seed.toString();
        EXPECT_GT (contrast (sheet.findColour (juce::DirectoryContentsDisplayComponent::textColourId), ground), 0.4f);
        EXPECT_GT (contrast (sheet.findColour (juce::PopupMenu::headerTextColourId), menu), 0.4f) << seed.toString();
        EXPECT_GT (contrast (sheet.findColour (juce::PopupMenu::highlightedTextColourId), highlight), 0.3f) << seed.toString();

        // The highlighted row is the outline's half tone over the menu, deepened only as far as
        // its text needs to read.
        const auto text = sheet.findColour (juce::PopupMenu::highlightedTextColourId);
        // Alpha 0x80 is 128 of 255, so the outline contributes just over half of the mix.
        const auto halfTone = menu.overlaidWith (sheet.findColour (listOutlineColourId).withAlpha ((juce::uint8) 0x80));
        EXPECT_GE (plovix::test::contrastRatio (text, highlight), 4.5) << seed.toString();
        // The bar sits a little above the required 4.5. A half tone reaching 4.7 must be used
        // untouched; one at 4.6 already has to give way to a darker highlight.
        if (plovix::test::contrastRatio (text, halfTone) >= 4.7)
            EXPECT_EQ (highlight, halfTone) << seed.toString();
        else
            EXPECT_LT (plovix::test::relativeLuminance (highlight), plovix::test::relativeLuminance (halfTone)) << seed.toString();
    }
}

TEST (StyleSheet, EnsureStyleSheetOnlyReplacesAnotherLookAndFeel)
{
    juce::LookAndFeel_V4 other;
    juce::LookAndFeel::setDefaultLookAndFeel (&other);
    ensureStyleSheet();
    // The cast gives null if the default is still the plain LookAndFeel_V4, and the assertion then
    // stops the test before the pointer is used.
    auto* sheet = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (sheet, nullptr);

    // A second call must keep the very same object, hence the comparison of addresses.
    ensureStyleSheet();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), sheet);
    // Leaves no pointer to this test's objects as the default for the tests that follow.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (StyleSheet, EachSharedDataMakesANewDefault)
{
    // After the inner block this serves purely as an address to compare with and is not
    // dereferenced.
    juce::LookAndFeel* first = nullptr;
    {
        auto shared = plovix::test::sharedServices();
        first = &juce::LookAndFeel::getDefaultLookAndFeel();
        EXPECT_NE (dynamic_cast<StyleSheet*> (first), nullptr);
    }
    auto shared = plovix::test::sharedServices();
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), first);
    EXPECT_NE (dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
