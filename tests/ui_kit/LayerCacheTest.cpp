#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "ui_kit/LayerCache.h"
#include "ui_kit/UiTestHelpers.h"

using namespace plovix::test;

namespace
{
// A translucent radial glow: the kind of layer the editor keeps over its children.
void drawGlow (juce::Graphics& g, juce::Colour centre, juce::Point<float> at)
{
    juce::ColourGradient gradient (centre, at, juce::Colour (0xb2101820), { 0.0f, 0.0f }, true);
    gradient.addColour (0.3, centre.withAlpha ((juce::uint8) 0));
    g.setGradientFill (gradient);
    g.fillAll();
}

// The layer drawn over a patterned ground, either through the cache or directly.
juce::Image overGround (const std::function<void (juce::Graphics&)>& layer, float scale = 1.0f)
{
    const int w = juce::roundToInt (120.0f * scale), h = juce::roundToInt (80.0f * scale);
    return draw (w, h, [&] (juce::Graphics& g)
    {
        g.addTransform (juce::AffineTransform::scale (scale));
        for (int x = 0; x < 120; x += 10)
        {
            g.setColour (juce::Colour::fromHSV ((float) x / 120.0f, 0.6f, 0.7f, 1.0f));
            g.fillRect (x, 0, 10, 80);
        }
        layer (g);
    });
}
} // namespace

// What the cache copies is what drawing the layer directly gives, and a change of what the layer
// is drawn from (colour, position, size, pixel scale) reaches the next frame.
TEST (LayerCache, CopiesExactlyWhatTheLayerDrawsAndRedrawsOnEveryChange)
{
    LayerCache cache;
    struct Frame { const char* what; juce::Colour colour; juce::Point<float> at; int width; bool redraws; };
    const Frame frames[] = {
        { "first", juce::Colour (0x1affffff), { 60.0f, 40.0f }, 120, true },
        { "same", juce::Colour (0x1affffff), { 60.0f, 40.0f }, 120, false },
        { "colour", juce::Colour (0x30ffe0c0), { 60.0f, 40.0f }, 120, true },
        { "colour's lowest bit", juce::Colour (0x30ffe0c1), { 60.0f, 40.0f }, 120, true },
        { "moved", juce::Colour (0x30ffe0c1), { 20.0f, 70.0f }, 120, true },
        { "narrower", juce::Colour (0x30ffe0c1), { 20.0f, 70.0f }, 90, true },
    };
    for (const auto& f : frames)
    {
        SCOPED_TRACE (f.what);
        const auto redrawsBefore = cache.getNumRedraws();
        const auto layer = [&] (juce::Graphics& g) { drawGlow (g, f.colour, f.at); };
        const auto cached = overGround ([&] (juce::Graphics& g)
        {
            LayerCache::Key key;
            LayerCache::addColour (key, f.colour);
            key.insert (key.end(), { f.at.x, f.at.y });
            // A translucent colour left set by earlier drawing must not fade the copy.
            g.setColour (juce::Colour (0x40000000));
            cache.draw (g, f.width, 80, key, false, layer);
        });
        const auto direct = overGround ([&] (juce::Graphics& g)
        {
            g.reduceClipRegion (0, 0, f.width, 80);
            layer (g);
        });
        EXPECT_TRUE (samePixels (cached, direct));
        EXPECT_EQ (cache.getNumRedraws() - redrawsBefore, f.redraws ? 1 : 0);
    }

    // At twice the pixels the layer is kept at that scale and stays within rounding of the direct
    // drawing (no blur, no half-size image stretched up).
    const auto redrawsBefore = cache.getNumRedraws();
    const auto layer = [] (juce::Graphics& g) { drawGlow (g, juce::Colour (0x30ffe0c1), { 20.0f, 70.0f }); };
    const auto cached = overGround ([&] (juce::Graphics& g)
    {
        LayerCache::Key key;
        LayerCache::addColour (key, juce::Colour (0x30ffe0c1));
        key.insert (key.end(), { 20.0f, 70.0f });
        cache.draw (g, 120, 80, key, false, layer);
    }, 2.0f);
    const auto direct = overGround (layer, 2.0f);
    EXPECT_EQ (cache.getNumRedraws() - redrawsBefore, 1);
    int worst = 0;
    for (int y = 0; y < direct.getHeight(); ++y)
        for (int x = 0; x < direct.getWidth(); ++x)
        {
            const auto a = cached.getPixelAt (x, y), b = direct.getPixelAt (x, y);
            worst = juce::jmax (worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                std::abs (a.getBlue() - b.getBlue()));
        }
    EXPECT_LE (worst, 2);
}

TEST (LayerCache, AnOpaqueLayerCoversWhatIsBehindIt)
{
    LayerCache cache;
    const auto cached = overGround ([&] (juce::Graphics& g)
    {
        cache.draw (g, 120, 80, {}, true, [] (juce::Graphics& layer) { layer.fillAll (juce::Colour (0xff224466)); });
    });
    for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (59, 40), juce::Point<int> (119, 79) })
        EXPECT_EQ (cached.getPixelAt (p.x, p.y), juce::Colour (0xff224466)) << p.toString();
}
