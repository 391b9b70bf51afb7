#include "ui_kit/TextContrast.h"

#include <cmath>

namespace plovix::test
{
double relativeLuminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 channel) {
        const auto v = channel / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

namespace
{
struct Glyph
{
    int number = 0;
    juce::Rectangle<int> area; // in the picture
    juce::Colour colour;       // the fill, its alpha including every layer's opacity
    float baseline = 0.0f, height = 0.0f;
};

// The software renderer, noting every glyph with its colour and place before (optionally) drawing it.
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    GlyphRecorder (const juce::Image& image, bool drawGlyphsToo)
        : juce::LowLevelGraphicsSoftwareRenderer (image), drawGlyphs (drawGlyphsToo), pictureBounds (image.getBounds())
    {
    }

    void beginTransparencyLayer (float opacity) override
    {
        // A layer draws into an image of its own at the clip's origin, composited later.
        const auto origin = stack->clip != nullptr ? stack->clip->getClipBounds().getPosition() : juce::Point<int>();
        layers.push_back ({ origin, opacity });
        juce::LowLevelGraphicsSoftwareRenderer::beginTransparencyLayer (opacity);
    }

    void endTransparencyLayer() override
    {
        juce::LowLevelGraphicsSoftwareRenderer::endTransparencyLayer();
        if (! layers.empty())
            layers.pop_back();
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        note (glyphNumber, t);
        if (drawGlyphs)
            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    std::vector<Glyph> glyphs;

private:
    void note (int glyphNumber, const juce::AffineTransform& t)
    {
        auto& state = *stack;
        if (state.clip == nullptr || ! state.fillType.isColour())
            return;

        juce::Path outline;
        const auto& font = state.font;
        font.getTypefacePtr()->getOutlineForGlyph (glyphNumber, outline);
        const auto height = font.getHeight();
        const auto toDevice = state.transform.getTransformWith (juce::AffineTransform::scale (height * font.getHorizontalScale(), height).followedBy (t));

        juce::Point<int> offset;
        float alpha = 1.0f;
        for (const auto& layer : layers)
        {
            offset += layer.origin;
            alpha *= layer.opacity;
        }
        auto clip = state.clip->getClipBounds();
        auto area = outline.getBoundsTransformed (toDevice).getSmallestIntegerContainer().getIntersection (clip);
        area = (area + offset).getIntersection (pictureBounds);
        if (area.isEmpty())
            return;

        auto baseline = t.getTranslationY();
        auto x = t.getTranslationX();
        state.transform.getTransform().transformPoint (x, baseline);
        const auto colour = state.fillType.colour.withMultipliedAlpha (alpha);
        glyphs.push_back ({ glyphNumber, area, colour, baseline + (float) offset.y, height });
    }

    struct Layer
    {
        juce::Point<int> origin;
        float opacity;
    };

    bool drawGlyphs;
    juce::Rectangle<int> pictureBounds;
    std::vector<Layer> layers;
};

std::vector<Glyph> paint (juce::Component& component, juce::Colour backdrop, bool withGlyphs, juce::Image& picture)
{
    picture = juce::Image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    GlyphRecorder recorder (picture, withGlyphs);
    {
        juce::Graphics g (recorder);
        g.fillAll (backdrop.withAlpha (1.0f));
        component.paintEntireComponent (g, true);
    }
    return std::move (recorder.glyphs);
}

juce::Colour meanColour (const juce::Image& image, juce::Rectangle<int> area)
{
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
            ++n;
        }
    if (n == 0)
        return {};
    return juce::Colour ((juce::uint8) juce::roundToInt (r / n), (juce::uint8) juce::roundToInt (g / n), (juce::uint8) juce::roundToInt (b / n));
}
} // namespace

std::vector<DrawnText> drawnTexts (juce::Component& component, juce::Colour backdrop)
{
    juce::Image withText, withoutText;
    const auto glyphs = paint (component, backdrop, true, withText);
    paint (component, backdrop, false, withoutText);

    // A glyph something opaque painted over later left no trace: the two pictures agree there.
    const auto covered = [&] (juce::Rectangle<int> area) {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (withText.getPixelAt (x, y) != withoutText.getPixelAt (x, y))
                    return false;
        return true;
    };

    std::vector<DrawnText> runs;
    const Glyph* previous = nullptr;
    double worst = 0.0;
    for (const auto& glyph : glyphs)
    {
        if (covered (glyph.area))
        {
            previous = nullptr;
            continue;
        }
        // The text as it reached the picture (with whatever was laid over it afterwards): its
        // pixel that stands furthest from the ground.
        const auto ground = meanColour (withoutText, glyph.area);
        auto text = ground.overlaidWith (glyph.colour);
        double furthest = -1.0;
        for (int y = glyph.area.getY(); y < glyph.area.getBottom(); ++y)
            for (int x = glyph.area.getX(); x < glyph.area.getRight(); ++x)
            {
                const auto drawn = withText.getPixelAt (x, y).withAlpha (1.0f);
                const auto distance = std::abs (relativeLuminance (drawn) - relativeLuminance (withoutText.getPixelAt (x, y).withAlpha (1.0f)));
                if (distance > furthest)
                {
                    furthest = distance;
                    text = drawn;
                }
            }
        const auto contrast = contrastRatio (text, ground);

        const bool sameRun = previous != nullptr && previous->colour == glyph.colour && std::abs (previous->baseline - glyph.baseline) < 0.5f
                             && previous->height == glyph.height && glyph.area.getX() >= previous->area.getX();
        if (! sameRun)
        {
            DrawnText run;
            run.area = glyph.area;
            run.text = text;
            run.ground = ground;
            runs.push_back (run);
            worst = contrast;
        }
        auto& run = runs.back();
        run.area = run.area.getUnion (glyph.area);
        ++run.glyphs;
        run.glyphNumbers.push_back (glyph.number);
        if (contrast < worst)
        {
            worst = contrast;
            run.text = text;
            run.ground = ground;
        }
        previous = &glyph;
    }
    return runs;
}

std::vector<int> glyphNumbersOf (const juce::Font& font, const juce::String& text)
{
    juce::Array<int> numbers;
    juce::Array<float> offsets;
    font.getGlyphPositions (text, numbers, offsets);
    std::vector<int> result;
    for (int i = 0; i < numbers.size(); ++i)
        if (! juce::CharacterFunctions::isWhitespace (text[i]))
            result.push_back (numbers[i]);
    return result;
}
} // namespace plovix::test
