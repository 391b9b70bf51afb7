/*
 * Draws a filter's frequency response over its live spectrum, with a handle for two parameters
 * that a drag sets together. A timer compares what the last paint used with the present state and
 * repaints on a difference; the paint then takes a fresh snapshot of the filter and rebuilds the
 * curve. The type selector and the filter follow each other through a change counter, so a type
 * set elsewhere shows here as well. The handle appears, and a drag has effect, when both
 * parameters are set.
 */
#include "editor/BrickWallChart.h"

#include "dsp/FilterView.h"
#include "dsp/MelScale.h"
#include "editor/FFTGraphView.h"
#include "parameters/MidiParam.h"
#include "ui_kit/IconId.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/ThemeColourId.h"

// The filter is kept as a plain pointer and read from the timer and from paint, so it must outlive
// the chart. With none, there is no spectrum and no curve.
BrickWallChart::BrickWallChart (FilterView* f) : filter (f)
{
    if (filter != nullptr)
    {
        spectrumView = std::make_unique<FFTGraphView> (&filter->getSpectrumDisplay());
        addAndMakeVisible (*spectrumView);
    }
    startTimer (50);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // Added hidden; syncFilterTypeSelector makes it visible.
    addChildComponent (typeSelector);
    addFilterTypeIcons (typeSelector);
    typeSelector.addChangeListener (this);
    setOpaque (true);
    setWantsKeyboardFocus (false);
}

BrickWallChart::~BrickWallChart()
{
    stopTimer();
    // A chart closed in the middle of a drag still has to end the gestures it began, so the
    // parameters must be alive here.
    endGestures();
    typeSelector.removeChangeListener (this);
    spectrumView.reset();
}

int BrickWallChart::typeForIndex (int index) noexcept
{
    const int t = index + 1;
    // Type 3 is skipped: indices 0, 1, 2 and 3 give types 1, 2, 4 and 5.
    return t > 2 ? t + 1 : t;
}

int BrickWallChart::indexForType (int type) noexcept
{
    // Both band passes share the band-pass icon, so a constant-skirt filter shows as what it is.
    if (type == AutoFilterEngine::bandPass1)
        return 2;
    // Undoes typeForIndex: types 1, 2, 4 and 5 give 0, 1, 2 and 3. Type 0 gives -1, which the
    // callers take as nothing to select.
    return (type > 2 ? type - 1 : type) - 1;
}

void BrickWallChart::addFilterTypeIcons (QM_IconComboBox& selector)
{
    // The icons are added in the order of their ids, and that order is what gives the selector's
    // indices their meaning in typeForIndex.
    if (auto* sheet = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        for (int id = IconId::lowPass; id <= IconId::bandShelf; ++id)
            if (auto* icon = sheet->icons[id])
                selector.addItem (*icon);
}

void BrickWallChart::syncFilterTypeSelector()
{
    typeSelector.setVisible (true);
    typeSelector.toFront (false);
    selectorFades = true;
    if (filter != nullptr)
    {
        // Noted before the type is read, so a change that comes in between still differs from the
        // count at the next timer tick.
        shownTypeChanges = filter->getFilterTypeChanges();
        const int index = indexForType (filter->getFilterType());
        if (index >= 0)
            typeSelector.setSelectedIndex (index, juce::dontSendNotification);
    }
}

void BrickWallChart::rebuildResponse()
{
    if (filter == nullptr)
        return;
    responsePath.clear();

    // One snapshot supplies both the coefficients and the sample rate, so the curve cannot mix two
    // states of the filter.
    const auto snapshot = filter->getFilterSnapshot();
    const auto coefficients = AutoFilterEngine::coefficientsOf (snapshot);
    // A snapshot without a positive rate falls back to the default, which also keeps the division
    // below away from zero.
    const double sampleRate = snapshot.params[(size_t) Dsp::ParamId::sampleRate] > 0.0
                                  ? snapshot.params[(size_t) Dsp::ParamId::sampleRate]
                                  : AutoFilterEngine::defaultSampleRate;
    // The cutoff's own scale.
    const auto& range = melSpectrumRange;

    const int n = juce::jmax (getWidth() - 6, 0);
    for (int i = 0; i < n; ++i)
    {
        // One point per pixel of the plot. The path is first built with x as a proportion from 0
        // to 1 and y as linear gain, and is turned into pixels at the end.
        const float p = (float) i / (float) n;
        const float f = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p)));
        // The response is evaluated at the angle per sample, 2 pi f / rate: 1000 Hz at 48000 Hz is
        // about 0.131 radians.
        const auto h = coefficients.response (juce::MathConstants<double>::twoPi * (double) f / sampleRate);
        const float m = (float) std::hypot (h.real(), h.imag());
        // One undefined value discards the whole curve, as a NaN point would spoil the bounds that
        // the scale is taken from.
        if (std::isnan (m))
        {
            responsePath.clear();
            break;
        }
        if (i == 0)
            responsePath.startNewSubPath (p, m);
        else
            responsePath.lineTo (p, m);
    }
    // Levels 0.5 … 1.5 always fit, so a flat response sits in the middle.
    responsePath.startNewSubPath (1.0f, 0.5f);
    responsePath.startNewSubPath (1.0f, 1.5f);

    // The envelope and the LFO move the running design many times a second: a scale fitted to
    // each frame's curve would jump with them. It only grows while the settings stay, and fits
    // the curve afresh once the type, the handle's parameters or the size change.
    const auto settings = scaleSettings();
    if (settings != heldScaleSettings || heldExtent.isEmpty())
        heldExtent = responsePath.getBounds();
    else
        heldExtent = heldExtent.getUnion (responsePath.getBounds());
    heldScaleSettings = settings;

    const auto b = heldExtent;
    const float w = (float) getWidth(), h = (float) getHeight();
    // The lower limit keeps an extent without width or height from dividing by zero.
    const float sx = (w - 2.0f * inset) / juce::jmax (0.001f, b.getWidth());
    const float sy = (h - 2.0f * inset) / juce::jmax (0.001f, b.getHeight());
    // Highest level at the top.
    displayTransform = juce::AffineTransform (sx, 0.0f, inset - sx * b.getX(), 0.0f, -sy, inset + sy * b.getBottom());
    responsePath.applyTransform (displayTransform);
}

std::vector<double> BrickWallChart::scaleSettings() const
{
    std::vector<double> settings { (double) getWidth(), (double) getHeight() };
    if (filter != nullptr)
        settings.push_back ((double) filter->getFilterType());
    if (freqParam != nullptr && resParam != nullptr)
    {
        // What the user set: an automator's swing is live data too.
        settings.push_back ((double) freqParam->getUnmodulatedRealValue());
        settings.push_back ((double) resParam->getUnmodulatedRealValue());
    }
    return settings;
}

// Everything a repaint would show differently. Unlike scaleSettings it takes the parameters'
// current values, so an automator's swing moves the handle without refitting the scale.
std::vector<double> BrickWallChart::drawnInputs() const
{
    std::vector<double> inputs;
    if (filter != nullptr)
    {
        const auto snapshot = filter->getFilterSnapshot();
        inputs.push_back ((double) snapshot.type);
        inputs.push_back ((double) snapshot.numParams);
        inputs.insert (inputs.end(), snapshot.params.begin(), snapshot.params.end());
    }
    if (freqParam != nullptr && resParam != nullptr)
    {
        inputs.push_back ((double) freqParam->getValue());
        inputs.push_back ((double) resParam->getValue());
    }
    return inputs;
}

float BrickWallChart::getUnityY() const noexcept
{
    // Gain 1 through the transform that rebuildResponse stored, so it holds for the curve built
    // last; paint rebuilds first for that reason.
    float x = 0.0f, y = 1.0f;
    displayTransform.transformPoint (x, y);
    return y;
}

void BrickWallChart::paint (juce::Graphics& g)
{
    if (getWidth() < 20 || getHeight() < 20)
        return;

    // Recorded before the curve is built: if the filter moves in between, the timer sees a
    // difference and paints again.
    shownInputs = drawnInputs();
    rebuildResponse();
    updateColours();
    drawGraphBackground (g, *this, responsePath);

    const int y1 = (int) getUnityY();
    if (y1 > 2)
    {
        g.setColour (findColour (panelBackgroundColourId).withAlpha ((juce::uint8) 0xb2));
        g.drawHorizontalLine (y1, inset, (float) getWidth() - inset);
    }

    if (freqParam != nullptr && resParam != nullptr)
    {
        // On the curve's own horizontal scale, so the handle sits on the response's corner.
        const float w = (float) getWidth();
        // A value of 0 gives inset / w and a value of 1 gives (w - inset) / w, as fractions of the
        // full width.
        const float x = (inset + (w - 2.0f * inset) * freqParam->getValue()) / w;
        drawGraphHandle (g, *this, x, resParam->getValue());
    }
    drawGraphCurve (g, *this);
}

// Horizontally the reverse of the handle's placing in paint. Vertically the full height counts,
// with 1 at the top: y 50 of 200 gives 0.75. Positions outside the chart are limited to 0 and 1.
// Both parameters must be set, which mouseDown checks before it opens the gesture.
void BrickWallChart::setParamsFrom (const juce::MouseEvent& e)
{
    const float w = (float) getWidth(), h = (float) juce::jmax (1, getHeight());
    const float plotWidth = juce::jmax (1.0f, w - 2.0f * inset);
    freqParam->setNormalisedValue (juce::jlimit (0.0f, 1.0f, ((float) e.x - inset) / plotWidth), true, 0.0);
    resParam->setNormalisedValue (juce::jlimit (0.0f, 1.0f, 1.0f - (float) e.y / h), true, 0.0);
}

void BrickWallChart::mouseDown (const juce::MouseEvent& e)
{
    fades.dragStarted (selectorFades);
    if (freqParam == nullptr || resParam == nullptr)
        return;
    // Each begin needs exactly one end, so a second press during an open gesture does not begin
    // another.
    if (! gestureOpen)
    {
        gestureOpen = true;
        freqParam->beginGesture();
        resParam->beginGesture();
    }
    setParamsFrom (e);
}

void BrickWallChart::mouseDrag (const juce::MouseEvent& e)
{
    // Once the gesture has been ended, by lost focus for instance, the rest of the drag changes
    // nothing.
    if (gestureOpen)
        setParamsFrom (e);
}

void BrickWallChart::mouseUp (const juce::MouseEvent&)
{
    fades.dragEnded (selectorFades);
    endGestures();
}

void BrickWallChart::focusLost (FocusChangeType)
{
    endGestures();
}

void BrickWallChart::endGestures()
{
    // Called on mouse up, on lost focus and from the destructor; whichever comes first ends the
    // gestures and the others find nothing to do.
    if (! gestureOpen)
        return;
    gestureOpen = false;
    freqParam->endGesture();
    resParam->endGesture();
}

void BrickWallChart::mouseEnter (const juce::MouseEvent&)
{
    fades.pointerEntered();
}

void BrickWallChart::mouseExit (const juce::MouseEvent&)
{
    fades.pointerLeft (*this);
}

void BrickWallChart::resized()
{
    if (spectrumView != nullptr)
        spectrumView->setBounds (3, 3, getWidth() - 6, getHeight() - 6);
    // Top right corner, 2 pixels in from both edges.
    typeSelector.setBounds (getWidth() - 42, 2, 40, 20);
}

void BrickWallChart::timerCallback()
{
    if (filter == nullptr)
        return;

    // A response chosen elsewhere (another panel, a loaded state) shows on the selector too.
    if (const auto changes = filter->getFilterTypeChanges(); changes != shownTypeChanges)
    {
        // The counter is stored even when the type has no index, so the same change is not looked
        // at on every tick.
        shownTypeChanges = changes;
        const int index = indexForType (filter->getFilterType());
        if (index >= 0)
            typeSelector.setSelectedIndex (index, juce::dontSendNotification);
    }
    // The spectrum below repaints on its own; the response only when it or the handle moved.
    if (drawnInputs() != shownInputs)
        repaint();
}

void BrickWallChart::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (filter == nullptr)
        return;
    if (source == &typeSelector)
    {
        // Only a user's choice reaches here: the filter's own selections do not broadcast.
        const int index = typeSelector.getSelectedIndex();
        const int type = typeForIndex (index);
        // Passing on a type the filter already has would set it again for nothing, and an index
        // outside the icons names no type.
        if (index >= 0 && index < typeSelector.getNumIcons() && type != filter->getFilterType())
            filter->setFilterType (type);
        // Takes in the change just made here, so the timer does not treat it as one from
        // elsewhere.
        shownTypeChanges = filter->getFilterTypeChanges();
    }
}
