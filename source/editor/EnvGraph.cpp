#include "editor/EnvGraph.h"

#include "dsp/EnvFollowerProcessor.h"
#include "parameters/MidiParam.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ThemeColourId.h"

EnvGraph::EnvGraph (EnvFollowerProcessor::Displays* d, MidiParam* threshold)
    : displays (d), thresholdParam (threshold)
{
    if (displays != nullptr)
    {
        levelShown.emplace (displays->level);
        envelopeShown.emplace (displays->envelope);
    }
    levelHistory.insertMultiple (0, 0.0f, historyLength);
    envelopeHistory.insertMultiple (0, 0.0f, historyLength);
    // Fills its bounds: nothing behind it is drawn again with each frame.
    setOpaque (true);
    // The rate of the other live views, so one screen update draws them all.
    startTimer (50);
}

EnvGraph::~EnvGraph()
{
    stopTimer();
    if (gestureOpen && thresholdParam != nullptr)
        thresholdParam->endGesture();
}

void EnvGraph::takeNewData()
{
    if (displays == nullptr)
        return;

    if (displays->level.getNumReady() > 0)
        levelWrite = (levelWrite + displays->level.readLatest (levelHistory, levelWrite)) % historyLength;
    if (displays->envelope.getNumReady() > 0)
        envelopeWrite = (envelopeWrite + displays->envelope.readLatest (envelopeHistory, envelopeWrite)) % historyLength;
}

void EnvGraph::timerCallback()
{
    const bool newLevels = displays != nullptr
                           && (displays->level.getNumReady() > 0 || displays->envelope.getNumReady() > 0);
    if (newLevels || (thresholdParam != nullptr && thresholdParam->getRealValue() != shownThreshold))
        repaint();
}

float EnvGraph::getFloorDb() const
{
    if (thresholdParam == nullptr)
        return -100.0f;
    return juce::jlimit (-100.0f, 0.0f, thresholdParam->getRealValue() - 15.0f);
}

EnvGraph::Traces EnvGraph::makeTraces() const
{
    Traces t;
    const float w = -getFloorDb();

    // The first point of each trace only widens its bounds to the top of its scale.
    t.level.startNewSubPath (0.0f, 0.0f);
    t.level.startNewSubPath (0.0f, w);
    t.envelope.startNewSubPath (0.0f, 0.0f);
    t.envelope.startNewSubPath (0.0f, 1.0f);
    for (int i = 0; i < historyLength; ++i)
    {
        // Oldest first: the slot at the write index is the oldest one.
        const int j = (levelWrite + i) % historyLength;
        const int k = (envelopeWrite + i) % historyLength;
        // A level that is not a number counts as the floor, so the trace never breaks.
        const float level = std::isfinite (levelHistory[j]) ? -levelHistory[j] : w;
        t.level.lineTo ((float) i, juce::jmin (level, w));
        t.envelope.lineTo ((float) i, juce::jlimit (0.0f, 1.0f, envelopeHistory[k]));
    }
    t.level.lineTo ((float) historyLength - 1.0f, w);
    t.level.closeSubPath();
    t.envelope.lineTo ((float) historyLength - 1.0f, 1.0f);

    const auto lb = t.level.getBounds(), eb = t.envelope.getBounds();
    if (lb.getHeight() < 0.01f || eb.getHeight() < 0.01f)
        return t;

    const float W = (float) getWidth();
    const float third = (float) (getHeight() / 3), twoThirds = (float) ((2 * getHeight()) / 3);
    const auto levelMap = juce::AffineTransform::translation (-lb.getX(), -lb.getY())
                              .scaled ((W - 8.0f) / lb.getWidth(), (twoThirds - 8.0f) / lb.getHeight())
                              .translated (4.0f, third);
    const auto envelopeMap = juce::AffineTransform::translation (-eb.getX(), -eb.getY())
                                 .scaled ((W - 8.0f) / eb.getWidth(), third / eb.getHeight())
                                 .translated (4.0f, 8.0f);
    t.level.applyTransform (levelMap);
    t.envelope.applyTransform (envelopeMap);
    t.drawable = true;

    // The threshold on the level trace's own scale, so it crosses the trace where levels pass it.
    if (thresholdParam != nullptr)
    {
        auto y = -thresholdParam->getRealValue();
        float x = 0.0f;
        levelMap.transformPoint (x, y);
        t.thresholdY = y;
    }
    return t;
}

void EnvGraph::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundVariantColourId, false));
    takeNewData();
    if (thresholdParam != nullptr)
        shownThreshold = thresholdParam->getRealValue();

    const auto traces = makeTraces();
    if (! traces.drawable)
        return;

    const juce::PathStrokeType::JointStyle curved = juce::PathStrokeType::curved;
    g.setColour (findColour (foregroundColourId, false).withBrightness (0.4f));
    g.strokePath (traces.level, juce::PathStrokeType (0.7f, curved, juce::PathStrokeType::butt));
    g.setColour (findColour (accentColourId, false).withBrightness (0.4f));
    g.strokePath (traces.envelope, juce::PathStrokeType (1.1f, curved, juce::PathStrokeType::butt));

    // Light grey shows on dark graphs only; light themes get a dark grey line.
    g.setColour (juce::Colour (isLightTheme() ? 0xff505050 : 0xffd3d3d3).withAlpha ((juce::uint8) 0xc4));
    if (traces.thresholdY >= 0.0f && traces.thresholdY < (float) getHeight())
        g.fillRect (0.0f, std::floor (traces.thresholdY), (float) getWidth(), 1.0f);

    drawGraphCurve (g, *this);
    drawGraphFrame (g, *this);
}

void EnvGraph::setThresholdFrom (const juce::MouseEvent& e)
{
    // Higher is a higher threshold, as the line is drawn, also for an inverted parameter.
    const auto h = juce::jmax (1, getHeight());
    const auto v = juce::jlimit (0.0f, 1.0f, 1.0f - (float) e.getPosition().y / (float) h);
    thresholdParam->setStoredNormalisedValue (v, true, 0.0);
}

void EnvGraph::mouseDown (const juce::MouseEvent& e)
{
    if (thresholdParam == nullptr)
        return;
    if (! gestureOpen)
        thresholdParam->beginGesture();
    gestureOpen = true;
    setThresholdFrom (e);
}

void EnvGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (thresholdParam != nullptr && gestureOpen)
        setThresholdFrom (e);
}

void EnvGraph::mouseUp (const juce::MouseEvent&)
{
    if (thresholdParam != nullptr && gestureOpen)
        thresholdParam->endGesture();
    gestureOpen = false;
}
