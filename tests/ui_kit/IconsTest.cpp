/*
 * Checks the style sheet's icons through their paths, fills and strokes, without drawing any of
 * them. Most tests build a StyleSheet of their own and read the icons by their IconId number, so a
 * change of scheme in one does not reach the next. They cover that the shapes differ, the exact
 * bounds of some, which colours follow the theme, and that the power sign is a solid shape.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "ui_kit/StyleSheet.h"
#include "ui_kit/UiTestHelpers.h"

#include <map>

TEST (Icons, EightyThreeDrawnIconsEachOfItsOwnShape)
{
    StyleSheet sheet;
    // Stops the test here if the count is off, because the named lookups further down would
    // otherwise index past the icons.
    ASSERT_EQ (sheet.icons.size(), 83);

    std::map<juce::String, int> shapes;
    for (int i = 0; i < sheet.icons.size(); ++i)
    {
        const auto& icon = *sheet.icons[i];
        EXPECT_FALSE (icon.getPath().isEmpty()) << i;
        EXPECT_GT (icon.getDrawableBounds().getWidth(), 1.0f) << i;
        // An icon has to show something: either a stroke with both a width and a visible colour,
        // or a visible fill. A path alone would pass the checks above and still draw nothing.
        const bool stroked = icon.getStrokeType().getStrokeThickness() > 0.0f && ! icon.getStrokeFill().isInvisible();
        EXPECT_TRUE (stroked || ! icon.getFill().isInvisible()) << i;

        // Only the two explore images share a shape: one grey, one gold.
        if (i == IconId::exploreHover)
            continue;
        // The key is the path written out as text. When it is already there, emplace changes
        // nothing and returns the earlier entry, so the message can name the icon that had the
        // shape first.
        const auto [previous, inserted] = shapes.emplace (icon.getPath().toString(), i);
        EXPECT_TRUE (inserted) << "icon " << i << " repeats icon " << previous->second;
    }
    EXPECT_EQ (sheet.icons[IconId::explore]->getPath().toString(), sheet.icons[IconId::exploreHover]->getPath().toString());
    EXPECT_NE (sheet.icons[IconId::explore]->getStrokeFill().colour, sheet.icons[IconId::exploreHover]->getStrokeFill().colour);

    EXPECT_FALSE (sheet.magnifierIcon.getPath().isEmpty());
    EXPECT_FALSE (sheet.personIcon.getPath().isEmpty());
    ASSERT_NE (sheet.addIcon, nullptr);
}

TEST (Icons, ShapesOtherPanelsRelyOn)
{
    StyleSheet sheet;
    // Bounds of the bare path, without the width of the stroke. That is why an outline icon can be
    // compared with exact whole numbers.
    const auto bounds = [&] (int i) { return sheet.icons[i]->getPath().getBounds(); };

    EXPECT_EQ (bounds (IconId::desktop), juce::Rectangle<float> (0.0f, 0.0f, 20.0f, 20.0f));
    EXPECT_EQ (bounds (IconId::owned), juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f));
    EXPECT_EQ (bounds (IconId::buy).getWidth(), 20.0f);
    EXPECT_NEAR (bounds (IconId::buy).getY(), 8.0f, 0.01f) << "the handle's top";
    EXPECT_EQ (bounds (IconId::colours), juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f));
    EXPECT_TRUE (sheet.icons[IconId::colours]->getFill().isGradient());
    EXPECT_EQ (sheet.magnifierIcon.getPath().getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 15.0f, 15.0f));
    EXPECT_EQ (sheet.personIcon.getPath().getBounds(), juce::Rectangle<float> (0.0f, 1.0f, 10.0f, 15.0f));

    // The "$" is a glyph of the embedded face, about a font height tall.
    EXPECT_GT (bounds (IconId::buyHover).getHeight(), 12.0f);
    EXPECT_LT (bounds (IconId::buyHover).getHeight(), 25.0f);

    // The random wave fills its box and is drawn anew at every rebuild.
    const auto wave = sheet.icons[IconId::randomWave]->getPath();
    // Scaling to fit rounds in float, so the box is met to within a hair.
    const auto waveBounds = wave.getBounds();
    EXPECT_NEAR (waveBounds.getX(), 0.0f, 1.0e-3f);
    EXPECT_NEAR (waveBounds.getY(), 0.0f, 1.0e-3f);
    EXPECT_NEAR (waveBounds.getWidth(), 200.0f, 1.0e-3f);
    EXPECT_NEAR (waveBounds.getHeight(), 100.0f, 1.0e-3f);
    // The wave above was copied out of the icon, so it still holds the old shape after this call
    // rebuilds them.
    sheet.createIcons();
    EXPECT_NE (sheet.icons[IconId::randomWave]->getPath().toString(), wave.toString());
}

TEST (Icons, ThemeColouredIconsFollowTheThemeAndFixedOnesDoNot)
{
    StyleSheet sheet;
    // Returns the fill colour first and the stroke colour second. The pair holds values, so a look
    // taken under the dark scheme can be compared after the switch to the light one.
    const auto look = [&] (int i)
    {
        const auto& icon = *sheet.icons[i];
        return std::make_pair (icon.getFill().colour, icon.getStrokeFill().colour);
    };

    sheet.setColourScheme (plovix::test::productSeed(), 1.0f, 0.0f);
    const auto darkDesktop = look (IconId::desktop);
    const auto darkPreview = look (IconId::preview);
    EXPECT_EQ (darkDesktop.second, sheet.findColour (foregroundColourId));
    EXPECT_TRUE (darkDesktop.first.isTransparent()) << "an outline without fill";

    sheet.setColourScheme (plovix::test::lightSeed(), 1.0f, 0.0f);
    EXPECT_EQ (look (IconId::desktop).second, sheet.findColour (foregroundColourId));
    // Shows that the two schemes really differ here. Otherwise an icon that ignored the theme
    // could pass the comparison above.
    EXPECT_NE (look (IconId::desktop).second, darkDesktop.second);

    EXPECT_EQ (look (IconId::preview), darkPreview);
    EXPECT_EQ (darkPreview, std::make_pair (juce::Colour (0xff006400), juce::Colour (0xff008000)));
    EXPECT_EQ (look (IconId::owned).second, juce::Colour (0xff008000));
    EXPECT_EQ (look (IconId::buyHover).first, juce::Colour (0xff008000));
    EXPECT_EQ (look (IconId::browse).second, juce::Colour (0xffffffff));
    EXPECT_EQ (look (IconId::search).first, juce::Colour (0xffadd8e6).withAlpha (0.3f));
}

TEST (Icons, ThePowerSignIsSolid)
{
    // Solid shapes, so a button can fill them: the power sign is a filled ring, hollow inside.
    const auto power = StyleSheet::createIconPath (IconId::power);
    // Two points on the solid parts and one in the hollow. A ring made of a single circle line
    // would count as filled throughout and contain the third point too.
    EXPECT_TRUE (power.contains (12.0f, 21.5f));
    EXPECT_TRUE (power.contains (12.0f, 6.0f));
    EXPECT_FALSE (power.contains (12.0f, 16.0f));
}
