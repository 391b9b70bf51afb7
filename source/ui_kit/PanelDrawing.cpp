/*
 * Paints the common surfaces of the panels: borders, button faces, chart backgrounds and handles,
 * bevels, rounded boxes and combo arrows. State is read afresh on each call from the component,
 * its properties and its look-and-feel, so a change of theme, focus or hover shows at the next
 * repaint. Several functions return early for components too small to hold their insets and corner
 * radii. A chart is built in layers: drawGraphBackground fills it, strokes the curve and ends with
 * drawGraphFrame, so a caller adds handles after that.
 */
#include "ui_kit/PanelDrawing.h"

#include "ui_kit/MonitorArea.h"
#include "ui_kit/ThemeColourId.h"

#include <cmath>

namespace
{
// A tiny hue shift that grows with size or position, so that neighbouring controls differ
// slightly: 1500 pixels turn the hue by a tenth of the colour circle.
float positionHue (int pixels) { return (float) pixels / 15000.0f; }

// Fills one side of a bevel. The colour holds its full strength for the first 60% of the way
// between the two points, then fades to transparent. The corners are joined in the order given and
// there must be at least one, as the first is read unconditionally.
void fillEdge (juce::Graphics& g, juce::Colour colour, float factor, juce::Point<float> from, juce::Point<float> to,
               std::initializer_list<juce::Point<float>> corners)
{
    juce::ColourGradient gradient (colour.withMultipliedBrightness (factor), from, colour.withAlpha (0.0f), to, false);
    gradient.addColour (0.6, colour.withMultipliedBrightness (factor));

    juce::Path edge;
    edge.startNewSubPath (*corners.begin());
    for (auto corner = corners.begin() + 1; corner != corners.end(); ++corner)
        edge.lineTo (*corner);
    edge.closeSubPath();

    g.setGradientFill (gradient);
    g.fillPath (edge);
}
} // namespace

// One twenty-fifth of the shorter side, within limits: 100 by 80 gives 3.2, a shorter side of 50
// or less gives 2, and 133 or more gives 5.32.
float panel_drawing_detail::bevelDepth (int width, int height)
{
    return juce::jlimit (2.0f, 5.32f, (float) juce::jmin (width, height) / 25.0f);
}

void drawPanelBackground (juce::Graphics& g, juce::Component& c)
{
    const auto w = c.getWidth(), h = c.getHeight();
    if (w < 8 || h < 8)
        return;

    const auto face = c.findColour (panelToneColourId);
    auto inner = face.withMultipliedBrightness (0.5f);
    auto outer = face.withRotatedHue (positionHue (w));

    // Passing true counts the children too, so a panel stays bright while the mouse or the focus
    // is on a control inside it. The two states multiply: with both, the outer colour gets 1.25 *
    // 1.5 = 1.875 times its brightness, as far as full brightness allows.
    if (c.isMouseOverOrDragging (true))
    {
        inner = inner.withMultipliedBrightness (1.2f);
        outer = outer.withMultipliedBrightness (1.25f);
    }
    if (c.hasKeyboardFocus (true))
    {
        outer = outer.withMultipliedBrightness (1.5f);
        inner = inner.withMultipliedBrightness (1.4f);
    }

    // A radial gradient: the half-bright inner colour sits at the top-left corner and the outer
    // one is reached at the distance of the point (w, 2h/3).
    g.setGradientFill (juce::ColourGradient (inner, 0.0f, 0.0f, outer, (float) w, 2.0f * (float) h / 3.0f, true));
    g.drawRect (juce::Rectangle<float> (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f), 1.0f);
}

void drawButtonFace (juce::Graphics& g, juce::Component& b, bool isHighlighted, bool isDown, bool isOn)
{
    const auto w = b.getWidth(), h = b.getHeight();
    if (w < 10 || h < 10)
        return;

    const auto base = b.findColour (isDown ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
    // The theme's colour is capped first, to leave room for the state boosts below. A base of
    // brightness 0.8 counts as 0.5; enabled and highlighted it becomes 0.9, which gives 0.675
    // unlit, while lit it would be 1.1 and is limited to 1.
    const auto f = juce::jlimit (0.0f, 0.5f, base.getBrightness());
    const auto t = juce::jlimit (0.0f, 0.3f, base.getSaturation());
    const auto m = juce::jlimit (0.0f, 0.6f, (float) base.getAlpha() / 255.0f);

    auto o = f;
    if (isHighlighted)
        o += 0.2f;
    if (b.isEnabled())
        o += 0.2f;

    // The mere presence of "alwaysOn" counts, even with the value false, whereas "square" below is
    // judged by its value and a missing one reads as false.
    const bool lit = isOn || b.getProperties().contains ("alwaysOn");
    const auto faceBrightness = juce::jlimit (0.0f, 1.0f, lit ? o + 0.2f : o * 0.75f);
    const auto faceSaturation = juce::jlimit (0.0f, 0.7f, lit ? t + 0.4f : t);
    const auto faceAlpha = lit ? m : m * 0.5f;

    const auto face = base.withBrightness (faceBrightness)
                          .withSaturation (faceSaturation)
                          .withAlpha ((juce::uint8) juce::roundToInt (faceAlpha * 255.0f))
                          .withRotatedHue (positionHue (b.getX() + b.getY()));
    const auto dark = face.withMultipliedBrightness (0.7f);

    juce::Path shape;
    // The corner radius uses whole-number division: a height of 30 gives 8, and the smallest
    // height let through, 10, gives 1, so the early return also keeps the radius positive.
    if ((bool) b.getProperties()["square"])
        shape.addRectangle (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f);
    else
        shape.addRoundedRectangle (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f, (float) (h / 3 - 2));

    g.setGradientFill (juce::ColourGradient (face, 0.0f, 0.0f, dark, (float) w, (float) h, true));
    g.fillPath (shape);

    // The rim starts from the same colour as the face but falls to 0.3 of its brightness instead
    // of 0.7, so it stands out towards the bottom right.
    g.setGradientFill (juce::ColourGradient (face, 0.0f, 0.0f, face.withMultipliedBrightness (0.3f), (float) w, (float) h, true));
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

void drawGraphHandle (juce::Graphics& g, juce::Component& chart, float xProportion, float yProportion)
{
    const auto w = (float) chart.getWidth(), h = (float) chart.getHeight();
    if (chart.getWidth() < 10 || chart.getHeight() < 10)
        return;

    // The clip keeps a handle at the extremes off the chart's outermost pixels by cutting it
    // there; the saved state gives the caller its own clip region back.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (1, 1, chart.getWidth() - 2, chart.getHeight() - 2);

    const auto accent = chart.findColour (accentColourId);
    // Proportions grow upwards while pixels grow downwards, hence h minus the scaled value: on a
    // 200 by 100 chart, (0.25, 0.75) is centred at (50, 25). Values outside 0 to 1 are not
    // limited.
    const auto handle = juce::Rectangle<float> (10.0f, 10.0f).withCentre ({ w * xProportion, h - h * yProportion });
    g.setColour (accent.withAlpha ((juce::uint8) 0x99));
    g.fillEllipse (handle);
    g.setColour (accent);
    g.drawEllipse (handle, 1.3f);
}

void drawGraphBackground (juce::Graphics& g, juce::Component& chart, juce::Path curve)
{
    const auto w = (float) chart.getWidth(), h = (float) chart.getHeight();
    if (chart.getWidth() < 20)
        return;

    const auto deep = chart.findColour (backgroundVariantColourId);
    g.fillAll (deep);

    // Each axis is stretched on its own; a flat axis is centred instead of divided by zero.
    const auto bounds = curve.getBounds();
    const auto target = juce::Rectangle<float> (8.0f, 8.0f, w - 16.0f, h - 16.0f);
    // Finds the scale and offset that carry one axis of the curve onto the target. On a chart 200
    // wide, x values from 0 to 1 get scale 184 and offset 8, so they span 8 to 192. A flat line at
    // y = 5 on a chart 100 high gets offset 8 + 42 - 5 = 45 and lands at 50, the middle.
    const auto fit = [] (float from, float size, float to, float toSize, float& scale, float& offset)
    {
        scale = size > 0.0f ? toSize / size : 1.0f;
        offset = size > 0.0f ? to - from * scale : to + toSize / 2.0f - (from + size / 2.0f);
    };
    float sx, tx, sy, ty;
    fit (bounds.getX(), bounds.getWidth(), target.getX(), target.getWidth(), sx, tx);
    fit (bounds.getY(), bounds.getHeight(), target.getY(), target.getHeight(), sy, ty);
    // The curve was taken by value, so the caller's path stays as it was. Nothing inverts y here:
    // the curve must come with y growing downwards.
    curve.applyTransform (juce::AffineTransform (sx, 0.0f, tx, 0.0f, sy, ty));

    // Wrapping at 1 keeps the curve's brightness half the scale away from the background's: 0.2
    // gives 0.7, and 0.8 gives 0.3.
    const auto c1 = deep.withBrightness (std::fmod (deep.getBrightness() + 0.5f, 1.0f));
    const auto c2 = c1.withRotatedHue (0.2f).withAlpha ((juce::uint8) 0x33);
    juce::ColourGradient gradient (c1, w / 2.0f, h / 2.0f, c2, 0.0f, 0.0f, true);
    gradient.addColour (0.7, c1.withAlpha ((juce::uint8) 0xcc));
    g.setGradientFill (gradient);
    g.strokePath (curve, juce::PathStrokeType (1.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    drawGraphFrame (g, chart);
}

void drawGraphFrame (juce::Graphics& g, juce::Component& chart)
{
    const auto w = (float) chart.getWidth(), h = (float) chart.getHeight();
    const auto b = chart.findColour (foregroundColourId).interpolatedWith (juce::Colours::white, 0.5f);
    const auto a = b.withAlpha ((juce::uint8) 0x1a);

    // An L-shaped band along the left and top edges, filled twice: the first gradient fades mainly
    // downwards, the second mainly to the right, and they add up in the corner. At y = 6 the first
    // has gone by x = 78, so the long arms of the path stay invisible further out.
    juce::Path gloss;
    gloss.startNewSubPath (6.0f, h - 6.0f);
    gloss.lineTo (6.0f, 12.0f);
    gloss.quadraticTo (4.0f, 4.0f, 12.0f, 6.0f);
    gloss.lineTo (w - 6.0f, 6.0f);
    gloss.lineTo (w - 6.0f, 18.0f);
    gloss.lineTo (w / 3.0f, 18.0f);
    gloss.quadraticTo (12.0f, 12.0f, 18.0f, h / 3.0f);
    gloss.lineTo (18.0f, h - 6.0f);
    gloss.closeSubPath();

    g.setGradientFill (juce::ColourGradient (a, 0.0f, 0.0f, b.withAlpha (0.0f), 6.0f, 24.0f, false));
    g.fillPath (gloss);
    g.setGradientFill (juce::ColourGradient (a, 0.0f, 0.0f, a.withAlpha (0.0f), 24.0f, 6.0f, false));
    g.fillPath (gloss);
}

void drawGraphCurve (juce::Graphics& g, juce::Component& c, juce::Colour colour)
{
    if (colour.getARGB() == 0)
        colour = c.findColour (panelToneColourId);

    const auto w = (float) c.getWidth(), h = (float) c.getHeight();
    const auto r = panel_drawing_detail::bevelDepth (c.getWidth(), c.getHeight());

    const auto screen = c.getScreenPosition();
    const auto centreX = screen.x + c.getWidth() / 2;
    const auto centreY = screen.y + c.getHeight() / 2;
    const auto area = monitorAreaOf (c);
    const auto dx = centreX - (area.getX() + area.getWidth() / 2);
    // The angle is taken from the component's offset from the display's centre line and its
    // distance below the screen origin. Straight below, theta is a full turn: the top edge gets
    // 0.2, the bottom 1.0 and both sides 0.6, so the edge farthest from the light is the
    // brightest, as in a recess. Right of the centre line, the right edge gains what the left one
    // loses.
    const auto theta = std::atan2 ((double) dx, -(double) centreY) + juce::MathConstants<double>::pi;

    const auto top = (float) (0.6 - 0.4 * std::cos (theta));
    const auto bottom = (float) (0.6 + 0.4 * std::cos (theta));
    const auto right = (float) (0.6 - 0.4 * std::sin (theta));
    const auto left = (float) (0.6 + 0.4 * std::sin (theta));

    fillEdge (g, colour, top, { 0.0f, 0.0f }, { 0.0f, r }, { { 0.0f, 0.0f }, { r, r }, { w - r, r }, { w, 0.0f } });
    fillEdge (g, colour, bottom, { 0.0f, h }, { 0.0f, h - r }, { { 0.0f, h }, { r, h - r }, { w - r, h - r }, { w, h } });
    fillEdge (g, colour, right, { w, 0.0f }, { w - r, 0.0f }, { { w, 0.0f }, { w - r, r }, { w - r, h - r }, { w, h } });
    fillEdge (g, colour, left, { 0.0f, 0.0f }, { r, 0.0f }, { { 0.0f, 0.0f }, { r, r }, { r, h - r }, { 0.0f, h } });
}

void drawRoundedBox (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto sized = [] (float rx, float ry, float rw, float rh)
    {
        // Insets can exceed a very small area; the size then stops at zero instead of turning
        // negative.
        return juce::Rectangle<float> (rx, ry, juce::jmax (0.0f, rw), juce::jmax (0.0f, rh));
    };

    g.setColour (colour);
    g.fillRoundedRectangle (sized (x + 1.0f, y + 1.0f, w - 2.0f, h - 2.0f), 4.0f);

    const auto light = colour.withMultipliedBrightness (1.35f).withRotatedHue (x / 15000.0f);
    const auto dark = colour.withMultipliedBrightness (0.75f).withRotatedHue ((w + x) / 15000.0f);
    const juce::Point<float> near (0.2f * w, 0.2f * h), far (0.9f * w, 0.9f * h);

    g.setGradientFill (juce::ColourGradient (light, near, dark, far, true));
    g.drawRoundedRectangle (sized (x + 1.5f, y + 1.5f, w - 3.0f, h - 3.0f), 4.0f, 1.5f);
    // The outer rim runs the same gradient reversed. It covers 0 to 1.5 pixels from the edge and
    // the inner one 0.75 to 2.25, so it must come second to lie on top where they overlap.
    g.setGradientFill (juce::ColourGradient (dark, near, light, far, true));
    g.drawRoundedRectangle (sized (x + 0.75f, y + 0.75f, w - 1.5f, h - 1.5f), 4.0f, 1.5f);
}

void drawComboArrows (juce::Graphics& g, juce::Component& c)
{
    // The arrows live in a square at the right end, sized by the shorter side. For 100 by 20, s is
    // 20 and x0 is 80: the upper tip is at (90, 5) with its base at y = 9, the lower tip at (90,
    // 15) with its base at y = 11.
    const auto s = (float) juce::jmin (c.getWidth(), c.getHeight());
    const auto x0 = (float) c.getWidth() - s;

    juce::Path arrows;
    arrows.addTriangle (x0 + 0.5f * s, 0.25f * s, x0 + 0.7f * s, 0.45f * s, x0 + 0.3f * s, 0.45f * s);
    arrows.addTriangle (x0 + 0.5f * s, 0.75f * s, x0 + 0.7f * s, 0.55f * s, x0 + 0.3f * s, 0.55f * s);

    const auto colour = c.findColour (foregroundColourId);
    g.setColour (c.isEnabled() ? colour : colour.withMultipliedAlpha (0.3f));
    g.fillPath (arrows);
}

juce::Colour surfaceEdgeTone (juce::Component& c)
{
    return c.findColour (baseBackgroundColourId).withAlpha ((juce::uint8) (isLightTheme() ? 0x59 : 0xB2));
}

bool isLightTheme()
{
    // Asks the default look-and-feel, not a component's own, so the answer is the same for the
    // whole interface; a brightness of exactly 0.5 counts as light.
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (lightThemeTestColourId).getBrightness() >= 0.5f;
}

juce::String capitaliseFirstLetter (juce::String text)
{
    if (text.isEmpty())
        return text;
    // The rest keeps its case: "midi CC" becomes "Midi CC".
    return text.substring (0, 1).toUpperCase() + text.substring (1);
}
