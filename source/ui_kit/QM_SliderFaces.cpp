// The slider's paint: face colours from the palette and the parameter's colour, then a horizontal
// bar, a vertical bar or a knob showing the host value and where the stored value, the automation,
// the modulation and the narrowed range lie.
#include "ui_kit/QM_Slider.h"

#include "parameters/MidiParam.h"
#include "parameters/ParameterModulations.h"
#include "ui_kit/MonitorArea.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ReadableColours.h"
#include "ui_kit/ThemeColourId.h"

#include <cmath>

namespace
{
constexpr float startAngle = 3.9269907f;  // 225°: the lower left
constexpr float travel = 4.712389f;       // 270°
constexpr float endAngle = 8.6393795f;
constexpr float fullCircle = 6.2831855f;

float angleOf (float position) noexcept { return position * travel + startAngle; }

juce::Colour scaled (juce::Colour c, float k) { return c.withMultipliedBrightness (k); }

void fillPie (juce::Graphics& g, juce::Rectangle<float> area, float from, float to, float innerProportion)
{
    if (to < from)
        std::swap (from, to);
    juce::Path pie;
    pie.addPieSegment (area, from, to, innerProportion);
    g.fillPath (pie);
}

// Gradients between two coincident points have no direction: keep them apart.
juce::Point<float> apart (juce::Point<float> from, juce::Point<float> to)
{
    return from.getDistanceFrom (to) < 0.5f ? from + juce::Point<float> (0.5f, 0.5f) : to;
}

juce::ColourGradient gradient (juce::Colour c1, juce::Point<float> p1, juce::Colour c2, juce::Point<float> p2, bool radial)
{
    return juce::ColourGradient (c1, p1, c2, apart (p1, p2), radial);
}
} // namespace

float QM_Slider::storedPosition() const
{
    // Where the value plays: an automator's swing or the envelope's modulation.
    const auto n = modulations != nullptr ? modulations->getShownNormalisedValue (*param) : param->getNormalisedValue();
    return param->isInverted() ? 1.0f - n : n;
}

bool QM_Slider::isModulated() const noexcept
{
    return modulations != nullptr && modulations->isModulated (*param);
}

QM_Slider::KnobGeometry QM_Slider::getKnobGeometry() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto labelH = nameLabel != nullptr ? nameLabel->getHeight() : 12;

    KnobGeometry k;
    k.cx = w * 0.5f;
    k.cy = (float) (labelH / 2) + h * 0.5f + 1.0f;
    k.radius = juce::jmin ((h - (float) labelH) * 0.5f, w * 0.5f) - 2.0f;
    k.large = k.radius >= 12.0f;

    // The cap's light: knobs right of or below the middle of their display lean that way.
    const auto bounds = getScreenBounds();
    const auto area = monitorAreaOf (*this);
    const auto dx = (float) (bounds.getX() + bounds.getWidth() / 2 - (area.getX() + area.getWidth() / 2));
    const auto dy = (float) (bounds.getY() + bounds.getHeight() / 2 - (area.getY() + area.getHeight() / 2));
    const auto halfW = (float) juce::jmax (1, area.getWidth() / 2), halfH = (float) juce::jmax (1, area.getHeight() / 2);
    const auto k1 = k.large ? 3.0f : 4.0f, k2 = k.large ? 2.0f : 3.0f;
    k.lightOffset = { k1 * dx / halfW, k2 * dy / halfH };
    return k;
}

void QM_Slider::paint (juce::Graphics& g)
{
    shownState = drawnState();
    updateColours();
    nameInk = {};

    const auto w = (float) getWidth(), h = (float) getHeight();
    if (w < 5.0f || h < 5.0f)
        return;

    const bool hot = isMouseOverOrDragging (true) && isEnabled();
    const auto base = findColour (panelToneColourId);
    const auto e = juce::jlimit (0.65f, 0.85f, 0.65f + 0.2f * base.getBrightness());
    auto* store = param->getValueObject();

    if (const auto& look = getLook(); store != nullptr && look.hasOwnColour())
    {
        const auto c = look.colour;
        valueColour = base.interpolatedWith (c, 0.5f).withBrightness (e).withSaturation (0.75f);
        bodyColour = base.interpolatedWith (c, 0.25f).withBrightness (e * 0.5f);
        shadowColour = base.withBrightness (e * 0.15f);
    }
    else
    {
        valueColour = base.withBrightness (e);
        bodyColour = base.withBrightness (e * 0.5f);
        shadowColour = base.withBrightness (e * 0.15f);
    }

    for (auto* c : { &valueColour, &bodyColour, &shadowColour })
    {
        if (hot)
            *c = scaled (*c, 1.3f);
        if (! isEnabled())
            *c = c->withAlpha ((juce::uint8) 128);
    }

    if (store == nullptr)
    {
        g.setColour (findColour (backgroundVariantColourId).withAlpha ((juce::uint8) 128));
        g.fillRect (juce::Rectangle<float> (2.0f, 2.0f, w - 4.0f, h - 4.0f));
        return;
    }

    if (isLearning())
    {
        const juce::Colour learnColour (hasMappings() ? 0xffffa500 : 0xff008000);
        for (auto* c : { &valueColour, &bodyColour, &shadowColour })
            *c = c->interpolatedWith (learnColour, 0.3f);
    }

    switch (getFace())
    {
        case Face::horizontalBar: drawBar (g, false); break;
        case Face::verticalBar:   drawBar (g, true); break;
        case Face::knob:          drawKnob (g); break;
    }
}

//==============================================================================
namespace
{
// The bar's fill and outline, brighter where the bar ends.
void fillBar (juce::Graphics& g, juce::Colour body, float w, float h, float u, juce::Rectangle<float> bar)
{
    const auto gy = (float) (int) ((1.0f - u) * (h - 4.0f));
    auto grad = gradient (scaled (body, 0.9f), { w * 0.5f, gy }, body, { w * 0.5f, h }, true);
    g.setGradientFill (grad);
    g.fillRect (bar);

    grad.setColour (0, scaled (body, 1.1f));
    grad.setColour (grad.getNumColours() - 1, scaled (body, 1.3f));
    g.setGradientFill (grad);
    g.drawRect (bar, 1.0f);
}

// Where the stored value and the host value part: automation and modulation.
juce::Colour bandColour (juce::Colour value, float lo, float hi)
{
    return juce::Colour::fromHSV (value.getHue(), 0.75f, value.getBrightness(), value.getFloatAlpha())
        .withMultipliedBrightness (0.75f)
        .withAlpha ((juce::uint8) 115)
        .withRotatedHue ((hi - lo) * 0.25f);
}

void drawBand (juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> band)
{
    g.setColour (colour);
    g.fillRect (band);
    g.setColour (colour.withAlpha ((juce::uint8) 230));
    g.drawRect (band, 1.0f);
}

// Positions that differ only by rounding draw no band.
bool differ (float a, float b) noexcept { return std::abs (a - b) > 1.0e-4f; }
} // namespace

void QM_Slider::drawBar (juce::Graphics& g, bool vertical)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto m = param->getValue();
    const auto n = storedPosition();

    g.setColour (findColour (backgroundVariantColourId));
    g.fillRect (getLocalBounds());

    // A stretch of the bar's length, from the left or the top: a vertical bar grows upwards.
    const auto length = vertical ? h - 6.0f : w - 6.0f;
    const auto stretch = [&] (float from, float size) {
        return vertical ? juce::Rectangle<float> { 3.0f, length * from + 3.0f, w - 6.0f, length * size }
                        : juce::Rectangle<float> { length * from + 3.0f, 3.0f, length * size, h - 6.0f };
    };

    // Never empty, so even 0 shows where the bar starts.
    const auto u = (float) juce::jlimit (0.01, 1.0, (double) m);
    // The name is drawn over the fill, and the surface's glow is laid over both, darkening (in a
    // light theme paling) them towards the panel's edges. A light theme's dark text needs the
    // fill lifted towards the pale track. Then the name moves towards white (black) as far as it
    // needs to stay readable under the glow at its strongest, and the fill gives way for the rest.
    auto body = isLightTheme() ? bodyColour.interpolatedWith (findColour (backgroundVariantColourId), 0.4f) : bodyColour;
    nameInk = getNameLabel() != nullptr ? getNameLabel()->findColour (juce::Label::textColourId)
                                        : getLookAndFeel().findColour (juce::Label::textColourId);
    if (isEnabled())
    {
        const auto glow = surfaceEdgeTone (*this);
        const auto wanted = ReadableColours::minimumTextContrast + 0.5f;
        nameInk = ReadableColours::readableOn (body, nameInk, wanted, glow);
        body = ReadableColours::groundUnder (nameInk, body, wanted, glow);
    }
    fillBar (g, body, w, h, u, stretch (vertical ? 1.0f - u : 0.0f, u));

    if (differ (m, n))
    {
        const auto a = vertical ? 1.0f - m : m, b = vertical ? 1.0f - n : n;
        const auto lo = juce::jmin (a, b), hi = juce::jmax (a, b);
        drawBand (g, bandColour (valueColour, lo, hi), stretch (lo, hi - lo));
    }

    drawPanelBackground (g, *this);
}

//==============================================================================
void QM_Slider::drawKnob (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (h < 20.0f || w < 12.0f)
        return;

    const auto k = getKnobGeometry();
    const auto r = k.radius, cx = k.cx, cy = k.cy;
    const auto x0 = cx - r, y0 = cy - r, d = 2.0f * r;
    const juce::Rectangle<float> square (x0, y0, d, d);

    const auto u = param->getValue();
    if (std::isnan (u))
        return;

    const auto angle = angleOf (u);
    const auto nv = storedPosition();
    const auto light = k.lightOffset;

    if (! k.large)
    {
        const auto ringTone = juce::Colour::fromHSV (shadowColour.getHue(), shadowColour.getSaturation(), 0.05f, 1.0f);
        g.setGradientFill (gradient (ringTone, { 0.7f * w, 0.7f * h }, ringTone.withAlpha (0.0f), { w, h }, true));
        fillPie (g, square, 0.0f, fullCircle, 0.7f);

        auto x1 = x0 + d / 4.0f, y1 = y0 + d / 4.0f;
        const auto d1 = d - 2.0f * (d / 4.0f);
        g.setGradientFill (gradient (shadowColour.withBrightness (0.35f), { 0.0f, 0.0f }, shadowColour.withBrightness (0.01f), { w, h }, true));
        g.fillEllipse (x1, y1, d1, d1);

        x1 += light.x;
        y1 += light.y;
        g.setColour (shadowColour);
        g.fillEllipse (x1, y1, d1, d1);

        g.setGradientFill (gradient (scaled (bodyColour, 1.33f), { x1, y1 }, bodyColour.withAlpha (0.0f),
                                     { 0.6f * w + light.x, 0.6f * h + light.y }, true));
        fillPie (g, { x1, y1, d1, d1 }, 0.0f, fullCircle, 0.85f);

        g.setColour (valueColour);
        fillPie (g, { x1, y1, d1, d1 }, angle - 0.05f, angle + 0.05f, 0.5f);
        return;
    }

    // Track ring, lit by the stored value.
    const auto track = findColour (backgroundVariantColourId).withAlpha ((juce::uint8) 178);
    const auto lit = track.interpolatedWith (valueColour, 0.1f + 0.6f * nv);
    auto ring = gradient (lit, { cx, cy }, track, { cx + 0.75f * r, cy + 0.75f * r }, true);
    ring.addColour (0.5, lit);
    g.setGradientFill (ring);
    fillPie (g, square, startAngle, endAngle, 0.6f);

    // Value arc.
    const auto inset = d / 20.0f;
    const auto arcArea = square.reduced (inset);
    for (int i = 0; i < ring.getNumColours(); ++i)
        ring.setColour (i, valueColour.withBrightness (0.5f + 0.5f * nv));
    g.setGradientFill (ring);
    fillPie (g, arcArea, startAngle, angle, 0.8f);

    // The narrowed range.
    const auto& full = param->getNormalisableRange();
    const auto current = param->getCurrentRange();
    if (current.start != full.start || current.end != full.end)
    {
        auto from = full.convertTo0to1 (current.start), to = full.convertTo0to1 (current.end);
        if (param->isInverted())
            std::tie (from, to) = std::pair (1.0f - to, 1.0f - from);
        g.setColour (juce::Colour (0xffffff00).withAlpha ((juce::uint8) 76));
        fillPie (g, arcArea, angleOf (from), angleOf (to), 0.8f);
    }

    // How far the automator or the modulation has moved the stored value from the host's value.
    if (param->isAutomated())
    {
        g.setColour (valueColour.withAlpha ((juce::uint8) 191));
        fillPie (g, square, angle, angleOf (nv), 0.6f);
    }
    if (isModulated())
    {
        g.setColour (juce::Colour::fromHSV (valueColour.getHue(), 0.5f, 0.7f, valueColour.getFloatAlpha()));
        fillPie (g, square, angle, angleOf (nv), 0.6f);
    }

    // Shadow cast away from the light.
    const auto g0 = shadowColour.withAlpha ((juce::uint8) 255);
    const auto g3 = scaled (g0.withRotatedHue (0.1f).withSaturation (1.0f), 0.5f);
    const auto s = r / 5.0f;
    const auto q = juce::jmin (h - 7.5f - cy - s, w - cx - s);
    g.setGradientFill (gradient (juce::Colour::fromHSV (g3.getHue(), g3.getSaturation(), 0.0f, 1.0f), { cx + s, cy + s },
                                 g3.withAlpha (0.0f), { cx + q, cy + q }, true));
    g.fillRect (getLocalBounds());

    // Body, with the value's sector.
    const auto x1 = x0 + d / 6.0f, y1 = y0 + d / 6.0f, d1 = d - 2.0f * (d / 6.0f);
    auto body = gradient (bodyColour, { 0.0f, 0.0f }, shadowColour, { nv * w, 0.0f }, false);
    body.addColour (0.2 + 0.79 * nv, shadowColour);
    g.setGradientFill (body);
    g.fillEllipse (x1, y1, d1, d1);

    g.setGradientFill (gradient (scaled (bodyColour, 0.7f + 0.4f * nv), { 0.0f, 0.0f }, scaled (bodyColour, 0.7f + 0.7f * nv), { w, 0.0f }, false));
    fillPie (g, { x1, y1, d1, d1 }, startAngle, angle, 0.1f);

    // Cap, rim and pointer.
    const auto xc = x1 + 1.5f * light.x, yc = y1 + 1.5f * light.y;
    const juce::Rectangle<float> cap (xc, yc, d1, d1);
    g.setColour (bodyColour);
    g.fillEllipse (cap);

    g.setGradientFill (gradient (valueColour, { xc, yc }, shadowColour.withAlpha ((juce::uint8) 128),
                                 { 0.6f * w + light.x, 0.6f * h + light.y }, true));
    fillPie (g, cap, 0.0f, fullCircle, 0.85f);

    g.setColour (valueColour.withMultipliedSaturation (0.5f));
    fillPie (g, cap, angle - 0.09f, angle + 0.09f, 0.5f);
}
