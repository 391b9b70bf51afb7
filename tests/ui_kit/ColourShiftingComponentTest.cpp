/*
 * Checks a component that copies its parent's colours onto itself with a small hue turn, which
 * grows with the distance from the display's centre. Each display test puts it in a parent as
 * large as the display, so an offset in the parent equals the offset on screen. Bounds and parent
 * colours have to be set before updateColours(), which stores the turn in hueShift and the new
 * colours in the component, where findColour() reads them back.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "support/DisplayCheck.h"
#include "ui_kit/ColourShiftingComponent.h"
#include "ui_kit/ThemeColourId.h"
#include "ui_kit/UiTestHelpers.h"

namespace
{
// A top-level parent covering the main display, so its children's screen positions are known.
struct DisplaySizedParent : juce::Component
{
    DisplaySizedParent() { setBounds (plovix::test::mainDisplayArea()); }
};

// Places a 100 × 60 child so that its centre is the given offset from the display's centre.
void placeAt (juce::Component& child, juce::Point<int> offsetFromCentre)
{
    const auto area = plovix::test::mainDisplayArea();
    // Child bounds are relative to the parent, so the centre is half the width and height. The
    // area's own centre would be wrong on a display that doesn't start at 0, 0.
    const juce::Point<int> centre (area.getWidth() / 2, area.getHeight() / 2);
    child.setBounds (juce::Rectangle<int> (100, 60).withCentre (centre + offsetFromCentre));
}

void expectShifted (juce::Colour original, juce::Colour shifted, float hueShift, const char* what)
{
    SCOPED_TRACE (what);
    // Colours hold 8 bits per channel, so a shifted value can land about one level off the exact
    // product.
    constexpr float step = 1.5f / 255.0f;
    EXPECT_EQ (shifted.getAlpha(), original.getAlpha());
    EXPECT_NEAR (shifted.getBrightness(), original.getBrightness() * 0.95f, step);
    EXPECT_NEAR (shifted.getSaturation(), juce::jmin (1.0f, original.getSaturation() * 1.01f), 2.0f * step);
    // Near grey or black, the hue hangs on a few channel levels and rounding can swing it widely,
    // so it is left unchecked there.
    if (original.getSaturation() > 0.2f && original.getBrightness() > 0.2f)
    {
        // Wraps round the colour circle: from 0.99 to 0.01 counts as 0.02, not -0.98. A negative
        // turn would come out near 1, so hueShift must be 0 or more here.
        auto turned = std::fmod (shifted.getHue() - original.getHue() + 1.0f, 1.0f);
        EXPECT_NEAR (turned, hueShift, 0.01f);
    }
}
} // namespace

TEST (ColourShiftingComponent, CentredComponentTurnsEveryCopiedColourByTheBaseShift)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    plovix::test::installStyleSheet();
    DisplaySizedParent parent;
    ColourShiftingComponent child;
    parent.addAndMakeVisible (child);
    placeAt (child, {});

    struct Case { int id; juce::Colour colour; const char* what; };
    const Case cases[] = {
        { foregroundColourId, juce::Colour (0xff4080c0), "a mid colour" },
        { panelBackgroundColourId, juce::Colour (0xffff0000), "full saturation stays full" },
        { panelToneColourId, juce::Colour (0xff808080), "grey keeps no saturation" },
        { baseBackgroundColourId, juce::Colour (0xff000000), "black stays black" },
        { accentColourId, juce::Colour (0x80c08040), "alpha is kept" },
        { juce::ListBox::backgroundColourId, juce::Colour (0xff204060), "JUCE ids are copied too" },
    };
    for (const auto& c : cases)
        parent.setColour (c.id, c.colour);

    child.updateColours();
    EXPECT_EQ (child.hueShift, 0.02f);
    for (const auto& c : cases)
    {
        // findColour() falls back to the look and feel for a colour the child lacks, so this first
        // proves that the child has its own.
        ASSERT_TRUE (child.isColourSpecified (c.id)) << c.what;
        expectShifted (c.colour, child.findColour (c.id), 0.02f, c.what);
    }
    EXPECT_EQ (child.findColour (baseBackgroundColourId), juce::Colour (0xff000000));
    EXPECT_EQ (child.findColour (panelToneColourId).getSaturation(), 0.0f);

    // Painting again re-derives from the parent: nothing accumulates.
    const auto once = child.findColour (foregroundColourId);
    // Starting from the child's own colour would leave 0.95 × 0.95 = 0.9025 of the brightness.
    child.updateColours();
    EXPECT_EQ (child.findColour (foregroundColourId), once);
}

TEST (ColourShiftingComponent, ShiftGrowsWithTheDistanceFromTheDisplayCentre)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    plovix::test::installStyleSheet();
    const auto area = plovix::test::mainDisplayArea();
    DisplaySizedParent parent;
    ColourShiftingComponent left, right, far;
    for (auto* c : { &left, &right, &far })
        parent.addAndMakeVisible (c);

    placeAt (left, { -150, 40 });
    placeAt (right, { 150, -40 });
    placeAt (far, { area.getWidth() / 2, 0 });
    for (auto* c : { &left, &right, &far })
        c->updateColours();

    EXPECT_EQ (left.hueShift, right.hueShift) << "mirrored about the centre";
    // The distance is about 155.2 px; on a display 1920 px wide that adds 0.0121, giving 0.0321.
    EXPECT_NEAR (left.hueShift, 0.02f + std::hypot (150.0f, 40.0f) * 0.15f / (float) area.getWidth(), 1e-6f);
    EXPECT_NEAR (far.hueShift, 0.02f + 0.075f, 1e-6f) << "half a display width away";
}

TEST (ColourShiftingComponent, NestedComponentsShiftTheirParentsShiftedColours)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    plovix::test::installStyleSheet();
    DisplaySizedParent top;
    top.setColour (foregroundColourId, juce::Colour (0xff3366cc));
    ColourShiftingComponent outer, inner;
    top.addAndMakeVisible (outer);
    outer.addAndMakeVisible (inner);
    placeAt (outer, {});
    inner.setBounds (outer.getLocalBounds());

    // Outer goes first: inner is compared with the colours outer has after its update.
    outer.updateColours();
    inner.updateColours();
    expectShifted (outer.findColour (foregroundColourId), inner.findColour (foregroundColourId), inner.hueShift, "nested");
    EXPECT_NE (inner.findColour (foregroundColourId), outer.findColour (foregroundColourId));

    // Factors a panel sets take effect at the next update.
    inner.setShiftFactors (-0.1f, 1.05f);
    inner.updateColours();
    EXPECT_NEAR (inner.hueShift, -0.1f, 1e-6f);
}

TEST (ColourShiftingComponent, WithoutParentNothingChanges)
{
    ColourShiftingComponent lonely;
    lonely.setBounds (10, 10, 50, 50);
    lonely.updateColours();
    // A centred component would have 0.02, so 0.01 shows that no turn was computed.
    EXPECT_EQ (lonely.hueShift, 0.01f);
    EXPECT_FALSE (lonely.isColourSpecified (foregroundColourId));
}
