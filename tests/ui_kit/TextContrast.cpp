#include "ui_kit/TextContrast.h"

#include <cmath>
#include <functional>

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
    juce::Rectangle<int> box;  // where its box lands in the picture
    juce::Colour colour;       // the fill, its alpha including every layer's opacity
    float baseline = 0.0f, height = 0.0f;
};

// What a painting puts where each glyph goes.
enum class GlyphsAs
{
    glyphs,  // the text as it is
    nothing, // the ground alone
    boxes    // a box of the glyph's colour over its bounds: the text's colour where it lands, with
             // whatever is laid over it later, free of the edge smoothing of thin strokes
};

// The software renderer, noting every glyph with its colour and place before drawing it as asked.
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    GlyphRecorder (const juce::Image& image, GlyphsAs how)
        : juce::LowLevelGraphicsSoftwareRenderer (image), drawAs (how), pictureBounds (image.getBounds())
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
        const auto box = note (glyphNumber, t);
        if (drawAs == GlyphsAs::glyphs || (drawAs == GlyphsAs::boxes && box.isEmpty()))
            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
        else if (drawAs == GlyphsAs::boxes)
            fillPath (box, {});
    }

    std::vector<Glyph> glyphs;

private:
    // Notes a glyph drawn in a plain colour; returns its box in user space (empty for glyphs not
    // noted): its bounds, widened to three pixels where a stroke is thinner, so the box's middle
    // holds a pixel it covers whole.
    juce::Path note (int glyphNumber, const juce::AffineTransform& t)
    {
        auto& state = *stack;
        if (state.clip == nullptr || ! state.fillType.isColour() || state.font.getTypefacePtr() == nullptr)
            return {};

        juce::Path outline;
        const auto& font = state.font;
        font.getTypefacePtr()->getOutlineForGlyph (glyphNumber, outline);
        if (outline.isEmpty())
            return {};
        const auto height = font.getHeight();
        const auto toUser = juce::AffineTransform::scale (height * font.getHorizontalScale(), height).followedBy (t);
        const auto toDevice = state.transform.getTransformWith (toUser);

        juce::Point<int> offset;
        float alpha = 1.0f;
        for (const auto& layer : layers)
        {
            offset += layer.origin;
            alpha *= layer.opacity;
        }
        const auto clip = state.clip->getClipBounds();
        const auto inPicture = [&] (juce::Rectangle<float> r) {
            return (r.getSmallestIntegerContainer().getIntersection (clip) + offset).getIntersection (pictureBounds);
        };
        const auto area = inPicture (outline.getBoundsTransformed (toDevice));
        if (area.isEmpty())
            return {};

        auto bounds = outline.getBounds();
        const auto pixelsPerUnitX = std::hypot (toDevice.mat00, toDevice.mat10);
        const auto pixelsPerUnitY = std::hypot (toDevice.mat01, toDevice.mat11);
        if (pixelsPerUnitX > 0.0f && pixelsPerUnitY > 0.0f)
            bounds = bounds.withSizeKeepingCentre (juce::jmax (bounds.getWidth(), 3.0f / pixelsPerUnitX),
                                                   juce::jmax (bounds.getHeight(), 3.0f / pixelsPerUnitY));
        juce::Path box;
        box.addRectangle (bounds);
        box.applyTransform (toUser);

        auto baseline = t.getTranslationY();
        auto x = t.getTranslationX();
        state.transform.getTransform().transformPoint (x, baseline);
        const auto colour = state.fillType.colour.withMultipliedAlpha (alpha);
        glyphs.push_back ({ glyphNumber, area, inPicture (box.getBoundsTransformed (state.transform.getTransform())), colour,
                            baseline + (float) offset.y, height });
        return box;
    }

    struct Layer
    {
        juce::Point<int> origin;
        float opacity;
    };

    GlyphsAs drawAs;
    juce::Rectangle<int> pictureBounds;
    std::vector<Layer> layers;
};

std::vector<Glyph> paint (juce::Component& component, juce::Colour backdrop, GlyphsAs how, juce::Image& picture)
{
    picture = juce::Image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    GlyphRecorder recorder (picture, how);
    {
        juce::Graphics g (recorder);
        g.fillAll (backdrop.withAlpha (1.0f));
        component.paintEntireComponent (g, true);
    }
    return std::move (recorder.glyphs);
}

// The mean colour of the area's pixels that pass the filter (all of them without one).
juce::Colour meanColour (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (int, int)>& counts = {})
{
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            if (counts && ! counts (x, y))
                continue;
            const auto c = image.getPixelAt (x, y);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
            ++n;
        }
    if (n == 0)
        return {}; // transparent: no pixel counted
    return juce::Colour ((juce::uint8) juce::roundToInt (r / n), (juce::uint8) juce::roundToInt (g / n), (juce::uint8) juce::roundToInt (b / n));
}
} // namespace

std::vector<DrawnText> drawnTexts (juce::Component& component, juce::Colour backdrop)
{
    juce::Image withText, withoutText, withBoxes;
    const auto glyphs = paint (component, backdrop, GlyphsAs::glyphs, withText);
    paint (component, backdrop, GlyphsAs::nothing, withoutText);
    paint (component, backdrop, GlyphsAs::boxes, withBoxes);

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
        // The text as it reached the picture, with whatever was laid over it afterwards: its box's
        // colour inside the box's smoothed edge, and the ground there, both only where the box
        // shows (a glyph half hidden by a later component counts by its visible half). A box
        // that shows nowhere though the glyph does is text in the ground's own colour.
        const auto shows = [&] (int x, int y) { return withBoxes.getPixelAt (x, y) != withoutText.getPixelAt (x, y); };
        const auto inside = glyph.box.reduced (glyph.box.getWidth() > 2 ? 1 : 0, glyph.box.getHeight() > 2 ? 1 : 0);
        auto ground = meanColour (withoutText, glyph.area, shows);
        if (ground.isTransparent())
            ground = meanColour (withoutText, glyph.area);
        auto text = meanColour (withBoxes, inside, shows);
        if (text.isTransparent())
            text = ground;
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
