/*
 * Renders the panel, button, graph and combo-box drawing functions into off-screen images and
 * checks which pixel regions were painted. The functions are called directly with a component and
 * a graphics context, so what counts is the component's size, state, properties and, for the
 * bevel, its position on the display. Most checks ask whether a rectangle stayed blank, and the
 * others compare whole images or single pixels. The drawing tests install the style sheet first.
 * The last test covers a text helper and draws nothing.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "support/DisplayCheck.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/UiTestHelpers.h"

using plovix::test::draw;
using plovix::test::isBlank;

namespace
{
// Runs a drawing function on an image of exactly the component's size, so the rectangles in the
// checks are in the component's own coordinates with 0, 0 at its top left.
juce::Image drawOn (juce::Component& c, const std::function<void (juce::Graphics&, juce::Component&)>& paint)
{
    return draw (c.getWidth(), c.getHeight(), [&] (juce::Graphics& g) { paint (g, c); });
}

// Brightness is weighted by alpha so that a transparent pixel counts as dark: brightness 0.8 at
// alpha 0.5 gives 0.4.
float brightnessAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getBrightness() * image.getPixelAt (x, y).getFloatAlpha();
}
} // namespace

TEST (PanelDrawing, PanelBorderIsOnePixelAroundAndFillsNothing)
{
    plovix::test::installStyleSheet();
    juce::Component narrow, smallest, panel;
    // A width of 7 is too narrow for drawPanelBackground, whatever the height, and the image must
    // stay untouched. drawPanelFrame must still draw at 8 by 8.
    narrow.setSize (7, 40);
    smallest.setSize (8, 8);
    panel.setSize (60, 40);

    EXPECT_TRUE (isBlank (drawOn (narrow, drawPanelBackground)));

    const auto border = drawOn (smallest, drawPanelFrame);
    EXPECT_FALSE (isBlank (border, { 0, 0, 8, 1 }));
    EXPECT_FALSE (isBlank (border, { 0, 7, 8, 1 }));
    EXPECT_FALSE (isBlank (border, { 0, 0, 1, 8 }));
    // Pixels 2 to 5 are checked. Pixels 1 and 6, next to the border, are left out on both axes.
    EXPECT_TRUE (isBlank (border, { 2, 2, 4, 4 })) << "the inside stays as it was";

    const auto large = drawOn (panel, drawPanelBackground);
    EXPECT_TRUE (isBlank (large, { 2, 2, 56, 36 }));
    EXPECT_FALSE (isBlank (large, { 0, 39, 60, 1 }));
}

TEST (PanelDrawing, ButtonFaceLitByStateOrAlwaysOnAndSquareOnlyWhenTrue)
{
    plovix::test::installStyleSheet();
    juce::TextButton button;
    // The button sits away from 0, 0 while the image is only 80 by 30, so a face placed by the
    // button's position in its parent would land in the wrong place. The point 40, 15 read below
    // is its centre.
    button.setBounds (20, 30, 80, 30);

    // Only the last argument differs between the two faces, so a difference in their pixels comes
    // from the lit state.
    const auto face = [&] (bool on) { return drawOn (button, [on] (auto& g, auto& b) { drawButtonFace (g, b, false, false, on); }); };
    const auto lit = face (true), unlit = face (false);
    EXPECT_FALSE (plovix::test::samePixels (lit, unlit));
    EXPECT_GT (brightnessAt (lit, 40, 15), brightnessAt (unlit, 40, 15));

    button.getProperties().set ("alwaysOn", false); // its presence is what counts
    EXPECT_TRUE (plovix::test::samePixels (face (false), lit));
    button.getProperties().remove ("alwaysOn");

    // Rounded corners leave the corner pixel inside the outline clear; the square form paints it.
    button.getProperties().set ("square", false);
    // Unlike alwaysOn, the value of this property counts: set to false, it still gives rounded
    // corners.
    EXPECT_TRUE (isBlank (face (true), { 1, 1, 1, 1 }));
    button.getProperties().set ("square", true);
    EXPECT_FALSE (isBlank (face (true), { 1, 1, 1, 1 }));

    juce::TextButton tiny;
    tiny.setSize (9, 30);
    // At a width of 9 nothing is drawn, even with all three flags on.
    EXPECT_TRUE (isBlank (drawOn (tiny, [] (auto& g, auto& b) { drawButtonFace (g, b, true, true, true); })));
}

TEST (PanelDrawing, GraphHandleSitsAtItsProportionsInsideAOnePixelClip)
{
    plovix::test::installStyleSheet();
    juce::Component chart;
    chart.setSize (100, 60);

    // x and y are proportions of the chart, with y counted upwards: 1 is the top edge and 0 the
    // bottom.
    const auto handle = [&] (float x, float y)
    {
        return drawOn (chart, [x, y] (auto& g, auto& c) { drawGraphHandle (g, c, x, y); });
    };

    const auto top = handle (0.5f, 1.0f);
    EXPECT_TRUE (isBlank (top, { 0, 0, 100, 1 })) << "clipped one pixel inside";
    EXPECT_FALSE (isBlank (top, { 45, 1, 10, 4 }));
    // The handle at the top must end above row 8, so it marks only a small area around its point.
    EXPECT_TRUE (isBlank (top, { 0, 8, 100, 52 }));

    const auto bottom = handle (0.0f, 0.0f);
    // At 0, 0 the handle is centred on the bottom left corner and partly cut off. What remains
    // shows in rows 55 to 58, while row 59 belongs to the one-pixel margin.
    EXPECT_FALSE (isBlank (bottom, { 1, 55, 5, 4 }));
    EXPECT_TRUE (isBlank (bottom, { 0, 59, 100, 1 }));
    EXPECT_TRUE (isBlank (bottom, { 0, 0, 100, 50 }));
}

TEST (PanelDrawing, BevelDepthAndLightFromTheTopCentreOfTheDisplay)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    plovix::test::installStyleSheet();
    const auto area = plovix::test::mainDisplayArea();

    struct Case { int w, h; float depth; };
    // Depth grows more slowly than size: from 20 to 100 the sides grow fivefold, but the depth
    // only doubles from 2 to 4.
    for (const auto& c : { Case { 20, 20, 2.0f }, Case { 100, 100, 4.0f }, Case { 200, 300, 5.32f } })
    {
        EXPECT_FLOAT_EQ (panel_drawing_detail::bevelDepth (c.w, c.h), c.depth);

        // Straight below the top centre of the display the light falls from above.
        juce::Component below;
        // The component has no parent, so its bounds are read as screen coordinates. Centring it
        // under the middle of the display gives both sides the same light.
        below.setBounds (juce::Rectangle<int> (c.w, c.h).withCentre ({ area.getCentreX(), area.getY() + 400 }));
        const auto bevel = drawOn (below, [] (auto& g, auto& comp) { drawGraphCurve (g, comp, juce::Colour (0xffc0c0c0)); });

        // The depth is rounded up so that a partly covered pixel still counts as bevel: 5.32
        // becomes 6, which leaves 188 by 288 to be blank in the 200 by 300 case.
        const auto inner = (int) std::ceil (c.depth);
        EXPECT_TRUE (isBlank (bevel, { inner, inner, c.w - 2 * inner, c.h - 2 * inner })) << c.w;
        EXPECT_FALSE (isBlank (bevel, { c.w / 2, 0, 1, 1 }));

        const auto topLight = brightnessAt (bevel, c.w / 2, 0), bottomLight = brightnessAt (bevel, c.w / 2, c.h - 1);
        const auto leftLight = brightnessAt (bevel, 0, c.h / 2), rightLight = brightnessAt (bevel, c.w - 1, c.h / 2);
        // The top edge is the darkest, at a fifth of the bottom edge's brightness. The sides lie
        // halfway between the two: (0.2 + 1) / 2 = 0.6.
        EXPECT_NEAR (topLight / bottomLight, 0.2f, 0.03f) << c.w;
        EXPECT_NEAR (leftLight / bottomLight, 0.6f, 0.03f) << c.w;
        EXPECT_NEAR (leftLight, rightLight, 0.01f) << c.w;
    }
}

TEST (PanelDrawing, RoundedBoxComboArrowsAndGraphBackgroundDrawWithinTheirComponent)
{
    plovix::test::installStyleSheet();
    juce::Component box;
    box.setSize (120, 24);

    // Empty, very thin and negative sizes only have to return from the call; no pixels are
    // compared.
    for (auto width : { 0.0f, 1.0f, 2.5f, -3.0f })
        draw (10, 10, [&] (auto& g) { drawRoundedBox (g, { 2.0f, 2.0f, width, width }, juce::Colours::orange); });

    // The arrows sit in the square at the right end; disabled they fade to 0.3.
    const auto arrows = drawOn (box, drawComboArrows);
    // The square is as wide as the box is high, so it starts at 120 - 24 = 96.
    EXPECT_TRUE (isBlank (arrows, { 0, 0, 96, 24 }));
    EXPECT_FALSE (isBlank (arrows, { 96, 0, 24, 24 }));
    box.setEnabled (false);
    const auto faded = drawOn (box, drawComboArrows);
    // Column 108 is the middle of that square, 96 + 12. A pixel opaque when enabled must have an
    // alpha of about 0.3 once disabled.
    EXPECT_NEAR (faded.getPixelAt (108, 8).getFloatAlpha(), arrows.getPixelAt (108, 8).getFloatAlpha() * 0.3f, 0.02f);

    // A flat curve is drawn through the middle instead of being stretched to nothing.
    juce::Component chart;
    chart.setSize (100, 60);
    // Both points have the same y, so the path's height is zero and cannot be scaled up to the
    // chart's.
    juce::Path flat;
    flat.startNewSubPath (0.0f, 5.0f);
    flat.lineTo (10.0f, 5.0f);
    const auto graph = drawOn (chart, [&] (auto& g, auto& c) { drawGraphBackground (g, c, flat); });
    // Row 30 is the middle of the 60 pixel chart and must show the curve, unlike row 45 below it.
    EXPECT_NE (graph.getPixelAt (50, 30), graph.getPixelAt (50, 45));

    juce::Component narrowChart;
    narrowChart.setSize (19, 60);
    // 19 pixels are too narrow for a graph, and nothing is painted, not even the background.
    EXPECT_TRUE (isBlank (drawOn (narrowChart, [&] (auto& g, auto& c) { drawGraphBackground (g, c, flat); })));
}

TEST (PanelDrawing, CapitaliseFirstLetter)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = { { "", "" }, { "a", "A" }, { "level", "Level" }, { "Level", "Level" },
                           { "user_Name", "User_Name" },
                           { "\xe2\x82\xacuro", "\xe2\x82\xacuro" } }; // a multi-byte first character stays whole
    // The texts go through fromUTF8 because a juce::String made straight from a char pointer
    // expects plain ASCII.
    for (const auto& c : cases)
        EXPECT_EQ (capitaliseFirstLetter (juce::String::fromUTF8 (c.in)), juce::String::fromUTF8 (c.out)) << c.in;
}
