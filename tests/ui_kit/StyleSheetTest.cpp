#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/MySharedData.h"
#include "ui_kit/StyleSheet.h"

TEST (StyleSheet, SeedDecidesTheWholePaletteAndTheLightTest)
{
    auto* sheet = new StyleSheet(); // deleted at shutdown
    juce::LookAndFeel::setDefaultLookAndFeel (sheet);
    EXPECT_FALSE (isLightTheme()); // the default seed is dark

    struct Case { juce::Colour seed; bool light; };
    const Case cases[] = {
        { juce::Colour (0xff708090).withBrightness (0.1f), false },
        { juce::Colour (0xffe0e8f0), true },
        { juce::Colour (0xff500010), false },
    };
    for (const auto& c : cases)
    {
        sheet->setColourScheme (c.seed, 1.0f, 0.0f);
        EXPECT_EQ (isLightTheme(), c.light) << c.seed.toString();
        for (int id = themeFirstColourId; id <= themeLastColourId; ++id)
            EXPECT_TRUE (sheet->isColourSpecified (id)) << id;
        // Text stands apart from the background it is drawn on.
        EXPECT_GT (std::abs (sheet->findColour (foregroundColourId).getBrightness()
                             - sheet->findColour (panelBackgroundColourId).getBrightness()), 0.4f);
        EXPECT_EQ (sheet->icons[0]->getFill().colour, sheet->findColour (foregroundColourId));
    }

    const auto before = sheet->findColour (listOutlineColourId);
    sheet->setColourScheme (cases[0].seed, 1.0f, 1.0f);
    EXPECT_NE (sheet->findColour (listOutlineColourId), before);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (StyleSheet, HasTheIconsTheFrameUses)
{
    StyleSheet sheet;
    ASSERT_GE (sheet.icons.size(), 3);
    for (auto* icon : sheet.icons)
        EXPECT_FALSE (icon->getPath().isEmpty());
    ASSERT_NE (sheet.addIcon, nullptr);
}

TEST (StyleSheet, EnsureStyleSheetOnlyReplacesAnotherLookAndFeel)
{
    juce::LookAndFeel_V4 other;
    juce::LookAndFeel::setDefaultLookAndFeel (&other);
    ensureStyleSheet();
    auto* sheet = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (sheet, nullptr);

    ensureStyleSheet();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), sheet);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (StyleSheet, EachSharedDataMakesANewDefault)
{
    juce::LookAndFeel* first = nullptr;
    {
        auto shared = MySharedData::getInstance();
        first = &juce::LookAndFeel::getDefaultLookAndFeel();
        EXPECT_NE (dynamic_cast<StyleSheet*> (first), nullptr);
    }
    auto shared = MySharedData::getInstance();
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), first);
    EXPECT_NE (dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
