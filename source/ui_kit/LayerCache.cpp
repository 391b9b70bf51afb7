/*
 * Paints a layer through the caller's callback and copies the kept image on later frames. Each
 * draw either returns at once for an empty area, paints straight into the target, or refreshes a
 * stale image and then copies it.
 */
#include "ui_kit/LayerCache.h"

void LayerCache::draw (juce::Graphics& g, int width, int height, Key newKey, bool opaque,
                       const std::function<void (juce::Graphics&)>& drawLayer)
{
    if (width <= 0 || height <= 0)
        return;

    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Far off sizes (a huge zoom) are drawn directly rather than kept.
    if (! (pixelScale > 0.0f) || (float) width * pixelScale > 8192.0f || (float) height * pixelScale > 8192.0f)
    {
        // The negated test above also sends a zero, negative or NaN scale here. A layer 5000 wide
        // at scale 2 would need 10000 pixels, so it comes here too.
        drawLayer (g);
        return;
    }

    newKey.push_back ((float) width);
    newKey.push_back ((float) height);
    newKey.push_back (opaque ? 1.0f : 0.0f);

    if (! image.isValid() || pixelScale != scale || newKey != key)
    {
        // Rounded up so a fractional edge keeps its pixels: 101 wide at scale 1.5 is 151.5, so
        // 152.
        const auto w = juce::roundToInt (std::ceil ((float) width * pixelScale));
        const auto h = juce::roundToInt (std::ceil ((float) height * pixelScale));
        image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        {
            // The inner scope ends this Graphics before the image is drawn from.
            juce::Graphics layer (image);
            layer.addTransform (juce::AffineTransform::scale (pixelScale));
            layer.reduceClipRegion (0, 0, width, height);
            drawLayer (layer);
        }
        key = std::move (newKey);
        scale = pixelScale;
        ++redraws;
    }

    // An image takes the opacity of the colour last set: the layer is drawn whole.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    if (pixelScale == 1.0f)
        g.drawImageAt (image, 0, 0);
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / pixelScale));
}
