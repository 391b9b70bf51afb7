/*
 * Keeps the trace as a picture that is shifted left and extended at its right edge, so samples
 * already drawn need no redrawing. A 50 ms timer only decides whether to repaint; paint then takes
 * the waiting samples through advanceTrace, copies the image to the component and puts the handle
 * on top. table and writeIndex form a ring for the samples, and lastY joins each strip to the one
 * before. Mouse input writes straight to the parameters, and the timer notices the new values by
 * comparing them with shownHandle.
 */
#include "editor/WaveGeneratorGraph.h"

#include "dsp/WaveView.h"
#include "parameters/MidiParam.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ThemeColourId.h"

#include <algorithm>

WaveGeneratorGraph::WaveGeneratorGraph (WaveView* s)
    : source (s)
{
    table.insertMultiple (0, 0.0f, tableSize);
    addChildComponent (waveSelector);
    waveSelector.addChangeListener (this);
    if (source != nullptr)
    {
        viewing.emplace (source->getWaveDisplay());
        shownWave = source->getWaveShape();
        waveSelector.setSelectedIndex (shownWave, juce::dontSendNotification);
    }
    // Gives advanceTrace a valid image to draw into until resized() makes one of the component's
    // own size.
    image = juce::Image (juce::Image::RGB, 400, 20, true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setOpaque (true);
    startTimer (50);
}

WaveGeneratorGraph::~WaveGeneratorGraph()
{
    stopTimer();
    // A graph deleted in mid-drag still closes the host gestures it opened, so the parameters must
    // outlive it.
    if (gestureOpen && xParam != nullptr)
    {
        xParam->endGesture();
        if (yParam != nullptr)
            yParam->endGesture();
    }
    waveSelector.removeChangeListener (this);
}

void WaveGeneratorGraph::timerCallback()
{
    // A shape set elsewhere (a state, a preset, another panel) shows on the selector too. Only a
    // change of the oscillator's shape counts, so a choice on the selector still on its way to the
    // oscillator is not undone.
    if (source != nullptr)
        if (const int wave = source->getWaveShape(); wave != shownWave)
        {
            // Noted even when the selector has no entry for the shape; otherwise each tick would
            // find the same difference again.
            shownWave = wave;
            if (juce::isPositiveAndBelow (wave, WaveformComboBox::numShapes))
                waveSelector.setSelectedIndex (wave, juce::dontSendNotification);
        }

    // Only a new stretch of the wave or a moved handle changes the picture.
    const bool newTrace = source != nullptr && source->getWaveDisplay().getNumReady() > 10;
    if (isShowing() && (newTrace || handlePosition() != shownHandle))
        repaint();
}

juce::Point<float> WaveGeneratorGraph::handlePosition() const
{
    if (xParam == nullptr)
        return {};
    return { xParam->getNormalisedValue(), yParam != nullptr ? yParam->getNormalisedValue() : 0.0f };
}

int WaveGeneratorGraph::advanceTrace()
{
    if (source == nullptr || source->getWaveDisplay().getNumReady() <= 10 || ! image.isValid())
        return 0;

    const int d = source->getWaveDisplay().readLatest (table, writeIndex);
    if (d <= 0)
        return 0;

    const int W = image.getWidth(), H = image.getHeight();
    // The image's width stands for 512 samples: with W = 400, d = 64 values give l = 50 pixels,
    // and F = 349 is the column just left of the new strip, where the stroke picks up lastY.
    const int l = juce::jmin (W, (int) ((float) d * (float) W / (float) tableSize));
    const float F = (float) (int) ((float) W - (float) l - 1.0f);
    const auto background = findColour (backgroundVariantColourId);

    if (l > 0)
        image.moveImageSection (0, 0, l, 0, W - l, H);
    juce::Graphics g (image);
    g.setColour (background);
    g.fillRect (W - l, 0, l, H);

    const float amount = yParam != nullptr ? yParam->getNormalisedValue() : 1.0f;
    juce::Path stroke, fill;
    stroke.startNewSubPath (F, lastY);
    fill.startNewSubPath (F, (float) H / 2.0f);
    fill.lineTo (F, lastY);
    for (int k = 0; k < d; ++k)
    {
        // A full-scale sample stays within the middle half: with H = 100 and amount 1, a value of
        // 1 lands at y = 25, 0 at 50 and -1 at 75.
        const float v = table[(k + writeIndex) % tableSize] * 0.5f * amount;
        const float x = (float) (int) ((float) k / (float) d * (float) l + F);
        const float y = (1.0f - (v + 1.0f) * 0.5f) * (float) H;
        stroke.lineTo (x, y);
        fill.lineTo (x, y);
        if (k == d - 1)
        {
            // Drops the outline back to the centre line, so that the area between it and the wave
            // is what gets filled.
            fill.lineTo (x + 1.0f, y);
            fill.lineTo (x + 1.0f, (float) H / 2.0f);
        }
        lastY = y;
    }

    const auto raised = background.withBrightness (juce::jmin (1.0f, background.getBrightness() + 0.2f));
    juce::ColourGradient gradient (raised, 0.0f, 0.1f * (float) H, raised, 0.0f, 0.9f * (float) H, false);
    // The gradient runs from 10% to 90% of the height, so these stops keep the ground colour
    // between 46% and 54%, and the fill brightens away from the centre.
    gradient.addColour (0.45, background);
    gradient.addColour (0.55, background);
    if (! fill.isEmpty())
    {
        g.setGradientFill (gradient);
        g.fillPath (fill);
    }
    // Half a turn of brightness contrasts with dark and light grounds alike: 0.2 becomes 0.7, and
    // 0.8 becomes 0.3.
    g.setColour (background.withBrightness (std::fmod (background.getBrightness() + 0.5f, 1.0f)));
    g.strokePath (stroke, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::square));

    writeIndex = (writeIndex + d) % tableSize;
    return l;
}

void WaveGeneratorGraph::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (source == nullptr)
    {
        g.fillAll (findColour (backgroundVariantColourId));
    }
    else
    {
        // A new theme starts the trace again on its own ground; the old trace would keep the
        // old ground until it scrolled out.
        if (image.isValid() && findColour (backgroundVariantColourId) != traceGround)
            clearTrace();
        advanceTrace();
        g.drawImage (image, 0, 0, w, h, 0, 0, image.getWidth(), image.getHeight());
    }

    // Stored without an xParam too, so that the timer's comparison comes to rest after one paint.
    shownHandle = handlePosition();
    if (xParam != nullptr)
        drawGraphHandle (g, *this, shownHandle.x, shownHandle.y);
    drawGraphFrame (g, *this);
    drawGraphCurve (g, *this);
}

void WaveGeneratorGraph::resized()
{
    if (getWidth() < 11 || getHeight() < 11)
        return;

    // The trace starts again from the right edge.
    image = juce::Image (juce::Image::RGB, getWidth(), getHeight(), false);
    clearTrace();
    waveSelector.setBounds (getWidth() - 42, 2, 40, 20);
}

void WaveGeneratorGraph::clearTrace()
{
    traceGround = findColour (backgroundVariantColourId);
    juce::Graphics (image).fillAll (traceGround);
    lastY = (float) image.getHeight() / 2.0f;
}

void WaveGeneratorGraph::setSource (WaveView* newSource)
{
    if (newSource == source)
        return;

    source = newSource;
    viewing.reset();
    if (source != nullptr)
        viewing.emplace (source->getWaveDisplay());
    // Taking over the new shape here keeps the timer from moving the selector, which is the
    // caller's to set.
    shownWave = source != nullptr ? source->getWaveShape() : -1;
    writeIndex = 0;
    std::fill (table.begin(), table.end(), 0.0f);
    resized();
    repaint();
}

void WaveGeneratorGraph::setParamsFrom (const juce::MouseEvent& e)
{
    // The handle is drawn at the stored values, so the pointer's place is what is stored.
    const float w = (float) juce::jmax (1, getWidth()), h = (float) juce::jmax (1, getHeight());
    // In a graph of 200 by 100 a pointer at (50, 25) stores 0.25 and 0.75, y counting upwards; a
    // drag beyond the edges is held at 0 or 1. Callers check xParam first.
    xParam->setStoredNormalisedValue (juce::jlimit (0.0f, 1.0f, (float) e.x / w), true, 0.0);
    if (yParam != nullptr)
        yParam->setStoredNormalisedValue (juce::jlimit (0.0f, 1.0f, 1.0f - (float) e.y / h), true, 0.0);
}

void WaveGeneratorGraph::mouseDown (const juce::MouseEvent& e)
{
    if (xParam != nullptr && ! gestureOpen)
    {
        gestureOpen = true;
        xParam->beginGesture();
        if (yParam != nullptr)
            yParam->beginGesture();
    }
    if (xParam != nullptr)
        setParamsFrom (e);
    fades.dragStarted (selectorFades);
}

void WaveGeneratorGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (xParam != nullptr)
        setParamsFrom (e);
}

void WaveGeneratorGraph::mouseUp (const juce::MouseEvent&)
{
    fades.dragEnded (selectorFades);
    if (xParam != nullptr && gestureOpen)
    {
        xParam->endGesture();
        if (yParam != nullptr)
            yParam->endGesture();
    }
    gestureOpen = false;
}

void WaveGeneratorGraph::mouseEnter (const juce::MouseEvent&)
{
    fades.pointerEntered();
}

void WaveGeneratorGraph::mouseExit (const juce::MouseEvent&)
{
    fades.pointerLeft (*this);
}

void WaveGeneratorGraph::changeListenerCallback (juce::ChangeBroadcaster* changed)
{
    if (changed == &waveSelector && source != nullptr && waveSelector.getSelectedIndex() >= 0
        && waveSelector.getSelectedIndex() < WaveformComboBox::numShapes)
    {
        source->setWaveShape (waveSelector.getSelectedIndex());
        // Read back so that the timer does not take the selector's own choice for a change made
        // elsewhere.
        shownWave = source->getWaveShape();
    }
}
