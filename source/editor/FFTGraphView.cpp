/*
 * Draws the analyser's mel bands as a fading trail. A 50 ms timer drives tick(), which notes
 * whether audio blocks still arrive, moves the intensity and asks for a repaint; paint() then
 * rebuilds the path, fades the image, adds the new curve and shifts the result. The trail lives
 * only in the image, so each full paint advances it one step and a new image starts it empty.
 */
#include "editor/FFTGraphView.h"

#include "dsp/FFTProcessor.h"
#include "ui_kit/ThemeColourId.h"

FFTGraphView::FFTGraphView (FFTProcessor* a) : analyser (a)
{
    makeImage (500, 300);
    startTimer (50);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setSize (300, 300);
}

FFTGraphView::~FFTGraphView()
{
    stopTimer();
    imageGraphics.reset();
}

void FFTGraphView::makeImage (int width, int height)
{
    // The old context draws on the old image, so it goes first. The new one starts without the
    // gradient, which resized() has to set again.
    imageGraphics.reset();
    image = juce::Image (juce::Image::ARGB, width, height, true);
    imageGraphics = std::make_unique<juce::Graphics> (image);
}

void FFTGraphView::resized()
{
    if (getWidth() > 20 && getHeight() > 20)
        makeImage (getWidth(), getHeight());

    // A rainbow along the frequency axis, bright against the theme's background.
    const auto bg = findColour (backgroundVariantColourId);
    const auto purple = juce::Colours::purple;
    const auto c1 = juce::Colour::fromHSV (purple.getHue(), 0.7f, purple.getBrightness(), purple.getFloatAlpha());
    // Adding 0.6 and wrapping at 1 moves away from the background's brightness, then the result is
    // squeezed into 0.2 to 1: a background of 0.1 gives 0.7, then 0.76; one of 0.9 gives 0.5, then
    // 0.6.
    const auto b = std::fmod (bg.getBrightness() + 0.6f, 1.0f) * 0.8f + 0.2f;
    const auto c2 = c1.withBrightness (b);
    const auto hue = [&] (float shift) { return c2.withHue (std::fmod (c2.getHue() + shift, 1.0f)); };

    juce::ColourGradient gradient (hue (0.0f).withAlpha (0.0f), 0.0f, 0.0f, hue (0.95f), (float) image.getWidth(), 0.0f, false);
    for (float stop : { 0.2f, 0.4f, 0.6f, 0.8f })
        gradient.addColour (stop, hue (stop));
    imageGraphics->setGradientFill (gradient);
}

void FFTGraphView::timerCallback()
{
    if (isShowing())
        tick();
}

void FFTGraphView::tick()
{
    // Audio is recent while the block count moved within the last 100 ms.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (analyser != nullptr && analyser->getBlockCount() != seenBlockCount)
    {
        seenBlockCount = analyser->getBlockCount();
        blockCountMovedMs = now;
    }

    if (analyser != nullptr && now - blockCountMovedMs <= 100.0)
    {
        audioRecent = true;
        // From zero to full takes ten ticks, about half a second; the fall below takes twenty.
        if (intensity < maxIntensity)
            intensity = juce::jlimit (0.0f, maxIntensity, intensity + 10.0f);
    }
    else
    {
        audioRecent = false;
        if (intensity > 0.0f)
            intensity = juce::jlimit (0.0f, maxIntensity, intensity - 5.0f);
    }

    // Once silent, the last frames fade out (0.85 to the 40th is under a 255th) and then
    // nothing changes until audio comes back.
    if (intensity > 0.0f)
        fadingTicks = 40;
    else if (fadingTicks > 0)
        --fadingTicks;
    else
        return;
    repaint();
}

void FFTGraphView::buildPath()
{
    const float W = (float) image.getWidth(), H = (float) image.getHeight();
    if (W < 20.0f || H < 20.0f || analyser == nullptr)
        return;

    const int bands = bandsForWidth (getWidth());
    const float* v = analyser->getMelSpectrum (bands);

    // This lone point stretches the bounds to the top edge, so the scaling below keeps heights as
    // they are: a band value of 2 reaches half the height, 4 the top. A larger value goes above
    // it, and the whole curve is then shrunk to fit.
    path.clear();
    path.startNewSubPath (0.0f, 0.0f);
    path.startNewSubPath (0.0f, H);
    if (! analyser->isActive())
        return;

    float largest = 0.0f;
    for (int i = 0; i < bands; ++i)
    {
        path.lineTo ((float) i, (1.0f - v[i] * 0.25f) * H);
        largest = juce::jmax (largest, v[i]);
    }
    path.lineTo ((float) bands, H);

    const auto bounds = path.getBounds();
    if (largest <= 0.0f || bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return;
    path.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                             .scaled (W / bounds.getWidth(), H / bounds.getHeight()));
}

void FFTGraphView::paint (juce::Graphics& g)
{
    if (getWidth() < 50 || getHeight() < 50)
        return;

    buildPath();
    // Fading comes before drawing, so only earlier frames lose strength, 15 % a paint.
    image.multiplyAllAlphas (trailFade);

    const float a = intensity / maxIntensity;
    if (a > 0.0f)
    {
        imageGraphics->setOpacity (a * 0.125f);
        imageGraphics->fillPath (path);
        imageGraphics->setOpacity (a);
        imageGraphics->strokePath (path, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }
    if (! audioRecent)
        image.desaturate();

    const int dx = juce::jmax (2, getWidth() / 200);
    // The cast drops the fraction: a height of 300 gives -4.5, so -4, and the trail climbs 4
    // pixels a paint.
    const int dy = (int) (-1.5f - (float) juce::jmax (2, getHeight() / 100));
    // Older frames drift right and up: the section moves by (dx, dy) inside the image.
    image.moveImageSection (dx, 0, 0, -dy, image.getWidth() - dx, image.getHeight() + dy);
    g.drawImage (image, juce::Rectangle<float> (2.0f, 2.0f, (float) getWidth() - 4.0f, (float) getHeight() - 4.0f));
}
