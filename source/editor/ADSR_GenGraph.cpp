/*
 * Draws an envelope as a filled curve, lights the stage that is running, and turns vertical drags
 * into changes of slope or sustain. A timer compares a snapshot of the values behind the picture
 * with the one the last paint stored, and asks for a repaint when they differ. Painting recomputes
 * the stage widths and builds the curve from them; mouse movement uses the same widths to find the
 * stage under the pointer. That hovered stage then decides what a press takes hold of and which
 * way a drag counts, so it has to be set before the press.
 */
#include "editor/ADSR_GenGraph.h"

#include "dsp/ADSR_Generator.h"
#include "frame/PlovixProcessor.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ThemeColourId.h"

ADSR_GenGraph::ADSR_GenGraph (PlovixProcessor* p)
    : ADSR_GenGraph (p, p != nullptr ? &p->getEnvelopeView() : nullptr)
{
}

// A null processor also forces the generator to null. A non-null generator therefore proves the
// processor is there too, and the code below tests only the generator before it reads parameters.
ADSR_GenGraph::ADSR_GenGraph (PlovixProcessor* p, const ADSR_Generator* shown)
    : processor (p), generator (p != nullptr ? shown : nullptr)
{
    setName ("Envelope");
    setRepaintsOnMouseActivity (true);
    // Fills its bounds: nothing behind it is drawn again with each frame.
    setOpaque (true);
    startTimer (50);
    setSize (150, 200);
}

ADSR_GenGraph::~ADSR_GenGraph()
{
    // The graph can be destroyed in the middle of a drag, when no mouseUp will follow. The gesture
    // is ended here so that it does not stay open.
    if (dragParam != nullptr)
        dragParam->endGesture();
    stopTimer();
}

bool ADSR_GenGraph::updateStageWidths()
{
    if (generator == nullptr)
        return false;

    const float A = processor->getParam (PlovixProcessor::attackIndex)->getRealValue();
    const float D = processor->getParam (PlovixProcessor::decayIndex)->getRealValue();
    const float R = processor->getParam (PlovixProcessor::releaseIndex)->getRealValue();
    // This is the sustain's depth below the top, used in trigger mode. The track branch below
    // overwrites it with 0, which puts the release's start at full height.
    sustainInverse = 1.0f - processor->getParam (PlovixProcessor::sustainIndex)->getNormalisedValue();

    float T;
    if (isTriggerMode())
    {
        // The sustain has no duration of its own, so it gets a fixed fifth of the width and the
        // timed stages share the other four fifths. With A = 100, D = 100 and R = 200, the widths
        // are 0.2, 0.2, 0.2 and 0.4.
        T = A + R + D;
        // With no length at all the divisions below would have a zero divisor. The widths keep
        // their previous values, and paint stops after the background.
        if (T <= 0.0f)
            return false;
        attackWidth = 0.8f * A / T;
        decayWidth = 0.8f * D / T;
        sustainWidth = 0.2f;
        releaseWidth = 0.8f * R / T;
    }
    else
    {
        // Only attack and release are drawn in track mode. With decay and sustain at zero width,
        // the hover test in mouseMove cannot pick either of them.
        T = A + R;
        if (T <= 0.0f)
            return false;
        attackWidth = A / T;
        releaseWidth = R / T;
        decayWidth = sustainWidth = 0.0f;
        sustainInverse = 0.0f;
    }
    return true;
}

bool ADSR_GenGraph::isTriggerMode() const
{
    // "Mode" itself: the generator takes it over only once a block plays.
    return processor != nullptr && processor->getParam (PlovixProcessor::modeIndex)->getRealValue() != 0.0f;
}

std::array<float, 12> ADSR_GenGraph::drawnInputs() const
{
    std::array<float, 12> inputs {};
    // All zeros equals the initial shownInputs, so a graph without a generator never asks for a
    // repaint from the timer.
    if (generator == nullptr)
        return inputs;

    int i = 0;
    for (auto index : { PlovixProcessor::attackIndex, PlovixProcessor::decayIndex, PlovixProcessor::sustainIndex,
                        PlovixProcessor::releaseIndex, PlovixProcessor::attackSlopeIndex, PlovixProcessor::releaseSlopeIndex,
                        PlovixProcessor::modeIndex })
        inputs[(size_t) i++] = processor->getParam (index)->getRealValue();
    inputs[(size_t) i++] = processor->getDecaySlope();

    const auto stage = generator->getStage();
    // Idle and sustain draw no progress, so their time is reported as 0 below. Otherwise a held
    // note would cause a repaint on every tick although nothing visible moves.
    const bool showsProgress = stage == AdsrStage::attack || stage == AdsrStage::decay || stage == AdsrStage::release;
    inputs[(size_t) i++] = (float) (int) stage;
    // Clamped as in paint, so changes beyond the drawable range do not count as a new picture.
    inputs[(size_t) i++] = juce::jlimit (0.0f, 1.0f, generator->getOutput());
    inputs[(size_t) i++] = showsProgress ? (float) generator->getStageTime() : 0.0f;
    return inputs;
}

void ADSR_GenGraph::timerCallback()
{
    if (drawnInputs() != shownInputs)
        repaint();
}

MidiParam* ADSR_GenGraph::paramForStage (int stage) const
{
    if (processor == nullptr)
        return nullptr;
    switch (stage)
    {
        case 1:  return processor->getParam (PlovixProcessor::attackSlopeIndex);
        case 3:  return processor->getParam (PlovixProcessor::sustainIndex);
        case 4:  return processor->getParam (PlovixProcessor::releaseSlopeIndex);
        default: return nullptr;
    }
}

namespace
{
// Hue is a fraction of a full turn, so an amount of 0.1 turns the colour by 36 degrees.
juce::Colour withHueShift (juce::Colour c, float amount)
{
    return c.withHue (c.getHue() + amount);
}
} // namespace

void ADSR_GenGraph::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    g.fillAll (findColour (backgroundVariantColourId, false));
    // Stored before the early return, so a graph with nothing to draw also stops asking for
    // repaints. Stage and level are read again further down; if they move in between, the older
    // snapshot differs at the next tick and the graph is painted again.
    shownInputs = drawnInputs();
    if (! updateStageWidths() || getWidth() < 16 || getHeight() < 16)
        return;

    const bool trigger = isTriggerMode();
    const float A = processor->getParam (PlovixProcessor::attackIndex)->getRealValue();
    const float D = processor->getParam (PlovixProcessor::decayIndex)->getRealValue();
    const float R = processor->getParam (PlovixProcessor::releaseIndex)->getRealValue();
    const float T = trigger ? A + D + R : A + R;
    const float m = sustainInverse;
    const float s = 1.0f - m;

    // The fill: a radial gradient turning slightly with the envelope's total length.
    const float o = T * 0.3f / 20000.0f;
    const auto accent = findColour (accentColourId, false);
    const auto tone = findColour (panelToneColourId, false);
    juce::ColourGradient gradient (withHueShift (accent, o * 0.5f), (float) (getWidth() / 2), 0.0f,
                                   withHueShift (tone, o).withBrightness (0.0f), W, H, true);
    gradient.addColour (0.66, withHueShift (tone, 0.8f * o));
    gradient.addColour (0.8, withHueShift (tone, o));

    const float attackSlope = processor->getParam (PlovixProcessor::attackSlopeIndex)->getNormalisedValue();
    // Maps the bend from -100…100 to 0…1, the range of the two normalised slopes: -100 gives 0, 0
    // gives 0.5 and 100 gives 1.
    const float decaySlope = (processor->getDecaySlope() + 100.0f) / 200.0f;
    const float releaseSlope = processor->getParam (PlovixProcessor::releaseSlopeIndex)->getNormalisedValue();

    // Corner positions in component pixels, with y growing downward. For W = 300 and widths 0.2,
    // 0.2, 0.2 and 0.4, the attack ends at 60, the decay at 120, the sustain at 180 and the
    // release at 300. In track mode the release starts at the attack's peak.
    const float attackEnd = W * attackWidth;
    const float N = (attackWidth + decayWidth) * W;
    const float sustainEnd = (attackWidth + decayWidth + sustainWidth) * W;
    const float E = (attackWidth + decayWidth + sustainWidth + releaseWidth) * W;
    const float P = trigger ? sustainEnd : attackEnd;
    const float releaseStartY = trigger ? H * m : 0.0f;

    // Each stage is one quadratic whose control point lies halfway across and moves vertically
    // with the slope. At 0.5 it sits on the straight line between the ends; lower values bulge the
    // curve upward and higher ones make it sag. Only the attack opens its own sub-path. The decay
    // and release continue from the current point, so a caller drawing one alone must first start
    // a sub-path at its beginning.
    const auto addAttack = [&] (juce::Path& p) { p.startNewSubPath (0.0f, H); p.quadraticTo (attackEnd * 0.5f, attackSlope * H, attackEnd, 0.0f); };
    const auto addDecay = [&] (juce::Path& p) { p.quadraticTo ((attackEnd + N) * 0.5f, decaySlope * H * m, N, H * m); };
    const auto addRelease = [&] (juce::Path& p) { p.quadraticTo ((E - P) * 0.5f + P, H - (1.0f - releaseSlope) * s * H, E, H); };

    juce::Path shape;
    addAttack (shape);
    if (trigger)
    {
        addDecay (shape);
        shape.lineTo (sustainEnd, H * m);
    }
    addRelease (shape);

    // The running stage alone, with the shape's bounds so that both scale alike.
    const auto stage = generator->getStage();
    const double stageTime = generator->getStageTime();
    const float level = juce::jlimit (0.0f, 1.0f, generator->getOutput());
    juce::Path active;
    active.startNewSubPath (0.0f, 0.0f);
    active.startNewSubPath (W, H);
    float progress = 0.0f;
    switch (stage)
    {
        case AdsrStage::attack:
            addAttack (active);
            // A stage of zero length gets no progress, which avoids the division and leaves the
            // glow out.
            progress = A > 0.0f ? (float) (stageTime / A) : 0.0f;
            break;
        case AdsrStage::decay:
            // The drawn mode comes from the parameter, while the generator may still be running
            // the old mode. A decay reported in track mode has no segment to light, so nothing is
            // added.
            if (trigger)
            {
                active.startNewSubPath (attackEnd, 0.0f);
                addDecay (active);
                progress = D > 0.0f ? (float) (stageTime / D) : 0.0f;
            }
            break;
        case AdsrStage::sustain:
            if (trigger)
            {
                active.startNewSubPath (N, H * m);
                active.lineTo (N + 0.2f * W, H * m);
            }
            break;
        case AdsrStage::release:
            active.startNewSubPath (P, releaseStartY);
            addRelease (active);
            progress = R > 0.0f ? (float) (stageTime / R) : 0.0f;
            break;
        case AdsrStage::idle:
        default:
            break;
    }

    const auto area = juce::Rectangle<float> (4.0f, 8.0f, W - 8.0f, H - 12.0f);
    const auto fit = shape.getTransformToScaleToFit (area, false);
    shape.applyTransform (fit);
    active.applyTransform (active.getTransformToScaleToFit (area, false));

    const juce::PathStrokeType::JointStyle curved = juce::PathStrokeType::curved;
    g.setGradientFill (gradient);
    g.strokePath (shape, juce::PathStrokeType (1.2f, curved, juce::PathStrokeType::butt));
    g.fillPath (shape);
    // Veiled in the graph's own background, so the shape stays a tint in light themes too.
    g.setColour (findColour (backgroundVariantColourId, false).withAlpha ((juce::uint8) 0xcc));
    // Alpha 0xcc is 204 of 255, so the background covers four fifths of the gradient and one fifth
    // shows through.
    g.fillPath (shape);
    // The outline in the text colour, so the envelope reads on a light theme's pale tones as well.
    g.setColour (findColour (foregroundColourId, false).withAlpha ((juce::uint8) 0x80));
    g.strokePath (shape, juce::PathStrokeType (1.0f, curved, juce::PathStrokeType::butt));

    // Brightness rises from half at level 0 to full at level 1, while the hue turns by up to a
    // tenth of the circle.
    const auto activeColour = withHueShift (accent.withBrightness (0.5f + 0.5f * level), 0.1f * level);
    g.setColour (activeColour);
    g.strokePath (active, juce::PathStrokeType (2.2f, curved, juce::PathStrokeType::butt));

    if (progress > 0.0f)
    {
        // The glow sits where the stage has got to along the lit segment.
        const float length = active.getLength (juce::AffineTransform(), 0.6f);
        // Stage time may run past the parameter's current length, for example when it is shortened
        // while the stage plays. The limit keeps the glow at the segment's end.
        const float target = juce::jmin (1.0f, progress) * length;
        juce::PathFlatteningIterator it (active, {}, 0.36f);
        juce::Point<float> at;
        float walked = 0.0f;
        while (it.next())
        {
            const juce::Line<float> segment (it.x1, it.y1, it.x2, it.y2);
            // The bound points add no length: only the stage's own segments count.
            if (segment.getLength() > 0.0f && walked + segment.getLength() >= target)
            {
                // With a target of 50 and pieces of 30 each, the first leaves walked at 30 and the
                // second reaches 60, so the glow sits 20 along the second.
                at = segment.getPointAlongLine (target - walked);
                break;
            }
            walked += segment.getLength();
            // Length and walk use different flattening tolerances, so the walked sum can fall just
            // short of the target. The last end point is then the right place for the glow.
            at = segment.getEnd();
        }
        const float radius = 4.0f + 7.0f * level;
        auto glow = withHueShift (activeColour, 0.1f * level);
        glow = glow.withBrightness (juce::jmin (1.0f, glow.getBrightness() * (1.0f + 0.3f * level)));
        g.setGradientFill (juce::ColourGradient (glow, at.x, at.y, glow.withAlpha (0.0f), at.x, at.y + radius, true));
        g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (at));
    }

    if (isMouseOver (false) && hoverStage > 0)
    {
        // Ordered like the stage numbers, offset by one. For stage 3 the loop adds attack and
        // decay, and the band runs from there across the sustain's width.
        const float widths[] = { attackWidth, decayWidth, sustainWidth, releaseWidth };
        float before = 0.0f;
        for (int i = 0; i < hoverStage - 1; ++i)
            before += widths[i];
        const float x1 = 4.0f + (W - 8.0f) * before, x2 = 4.0f + (W - 8.0f) * (before + widths[hoverStage - 1]);
        g.setColour (findColour (foregroundColourId, false).withAlpha (0.13f));
        g.fillRect (x1, 4.0f, x2 - x1, H - 8.0f);
    }

    drawGraphFrame (g, *this);
    drawGraphCurve (g, *this);
}

void ADSR_GenGraph::mouseMove (const juce::MouseEvent& e)
{
    const float W = (float) getWidth(), x = (float) e.getPosition().x;
    // The tests run left to right against growing sums, so the first match wins. Beyond the last
    // sum the previous stage is kept.
    if (x <= W * attackWidth)
        hoverStage = 1;
    else if (x <= W * (attackWidth + decayWidth))
        hoverStage = 2;
    else if (x <= W * (attackWidth + decayWidth + sustainWidth))
        hoverStage = 3;
    else if (x <= W * (attackWidth + decayWidth + sustainWidth + releaseWidth))
        hoverStage = 4;
    repaint();
}

void ADSR_GenGraph::mouseDown (const juce::MouseEvent&)
{
    // A second press without a release in between would otherwise replace dragParam and leave the
    // first gesture open.
    if (dragParam != nullptr)
        dragParam->endGesture();
    dragParam = paramForStage (hoverStage);
    // The decay has no parameter to hold, so this flag marks its drag, and no gesture is begun for
    // it.
    draggingDecay = dragParam == nullptr && hoverStage == 2 && processor != nullptr;
    if (draggingDecay)
        dragStart = (processor->getDecaySlope() + 100.0f) / 200.0f;
    if (dragParam == nullptr)
        return;
    // From the value the host sees (a running automator's base, say), turned the way the curve
    // draws it: an inverted parameter is drawn from its stored value.
    const auto hostValue = dragParam->getValue();
    dragStart = dragParam->isInverted() ? 1.0f - hostValue : hostValue;
    dragParam->beginGesture();
}

void ADSR_GenGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (dragParam == nullptr && ! draggingDecay)
        return;

    // 100 pixels span the whole range; upward raises the sustain, downward bends a slope.
    const float d = (float) juce::roundToInt ((float) e.getDistanceFromDragStartY()) / 100.0f;
    // The change is measured from the press, not from the last event, so rounding does not build
    // up. From 0.5, moving 20 pixels down gives 0.7 on a slope and 0.3 on the sustain; for the
    // decay, 0.7 becomes a bend of 40.
    const float value = juce::jlimit (0.0f, 1.0f, hoverStage == 3 ? dragStart - d : dragStart + d);
    if (draggingDecay)
        processor->setDecaySlope (value * 200.0f - 100.0f);
    else
        dragParam->setStoredNormalisedValue (value, true, 0.0);
    repaint();
}

void ADSR_GenGraph::mouseUp (const juce::MouseEvent&)
{
    if (dragParam != nullptr)
        dragParam->endGesture();
    // Cleared so that neither the next press nor the destructor ends the same gesture twice.
    dragParam = nullptr;
    draggingDecay = false;
}
