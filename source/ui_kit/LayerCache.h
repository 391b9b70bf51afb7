#pragma once

#include <JuceHeader.h>

#include <functional>
#include <initializer_list>
#include <vector>

// A static layer (a background, a glow laid over the children) kept as an image at the screen's
// pixel scale, so a frame copies pixels instead of computing gradients again. The layer is drawn
// anew whenever anything it depends on (the key: sizes, colours, positions) or the pixel scale
// changes. At a pixel scale of 1 the copy is exactly what drawing the layer directly gives.
// Message thread, inside paint calls.
class LayerCache
{
public:
    // What the layer is drawn from; any change redraws it.
    using Key = std::vector<float>;

    // A colour as two exact halves (a float holds 16 bits exactly, not 32).
    static void addColour (Key& key, juce::Colour colour)
    {
        key.push_back ((float) (colour.getARGB() >> 16));
        key.push_back ((float) (colour.getARGB() & 0xffffu));
    }

    // Draws the layer covering (0, 0, width, height) in g's coordinates; `drawLayer` paints it
    // there when the cached image is stale. An opaque layer is kept without alpha.
    void draw (juce::Graphics& g, int width, int height, Key key, bool opaque,
               const std::function<void (juce::Graphics&)>& drawLayer);

    // Forgets the image (the next draw paints the layer again).
    void clear() { image = {}; key.clear(); }

    // How often the layer has been painted into its image, for tests.
    int getNumRedraws() const noexcept { return redraws; }

private:
    juce::Image image;
    Key key;
    float scale = 0.0f;
    int redraws = 0;
};
