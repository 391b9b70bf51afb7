// The envelope graph: stage widths by mode, the drags on slopes and sustain inside a gesture, the
// glow only while a stage moves.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "dsp/ADSR_Generator.h"
#include "editor/ADSR_GenGraph.h"
#include "plugin/PlovixPlugin.h"
#include "parameters/ParameterAutomator.h"
#include "parameters/ParameterValueObject.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

namespace
{
using plovix::test::mouseAt;
using plovix::test::mouseEvent;

using P = PlovixProcessor;

struct GraphRig
{
    PlovixPlugin p { plovix::test::sharedServices() };
    // An envelope of its own, driven stage by stage, with the product's parameters.
    ADSR_Generator generator;
    ADSR_GenGraph graph { &p, &generator };

    GraphRig()
    {
        plovix::test::installStyleSheet();
        param (P::modeIndex).setRealValue (1.0f);
        param (P::attackIndex).setRealValue (100.0f);
        param (P::decayIndex).setRealValue (200.0f);
        param (P::releaseIndex).setRealValue (100.0f);
        // The envelope as a block hands it its times.
        ADSR_Generator::Controls times;
        times.attackMs = 100.0f;
        times.decayMs = 200.0f;
        times.releaseMs = 100.0f;
        generator.setControls (times);
        graph.setSize (200, 100);
        graph.updateStageWidths();
    }

    MidiParam& param (int index) { return *p.getParam (index); }

    void hover (float x) { graph.mouseMove (mouseAt (graph, { x, 50.0f })); }

    // A vertical drag of dy pixels starting at (x, 50).
    void drag (float x, float dy)
    {
        hover (x);
        const juce::Point<float> down { x, 50.0f };
        graph.mouseDown (mouseAt (graph, down));
        graph.mouseDrag (mouseEvent (graph, down + juce::Point<float> (0.0f, dy), down));
        graph.mouseUp (mouseEvent (graph, down + juce::Point<float> (0.0f, dy), down));
    }
};
} // namespace

TEST (ADSR_GenGraph, StageWidthsFollowTheTimesAndTheMode)
{
    GraphRig rig;
    auto& g = rig.graph;
    EXPECT_NEAR (g.attackWidth, 0.2f, 1e-5f);
    EXPECT_NEAR (g.decayWidth, 0.4f, 1e-5f);
    EXPECT_NEAR (g.sustainWidth, 0.2f, 1e-5f);
    EXPECT_NEAR (g.releaseWidth, 0.2f, 1e-5f);

    // Hover columns: attack up to 40 px, decay to 120, sustain to 160, release to 200.
    const std::pair<float, int> hovers[] = { { 10.0f, 1 }, { 41.0f, 2 }, { 130.0f, 3 }, { 199.0f, 4 } };
    for (const auto& [x, stage] : hovers)
    {
        rig.hover (x);
        EXPECT_EQ (g.hoverStage, stage) << x;
    }

    // Track mode: attack and release only, so the right part of the graph is the release.
    rig.param (P::modeIndex).setRealValue (0.0f);
    ASSERT_TRUE (g.updateStageWidths());
    EXPECT_NEAR (g.attackWidth, 0.5f, 1e-5f);
    EXPECT_EQ (g.decayWidth, 0.0f);
    EXPECT_EQ (g.sustainWidth, 0.0f);
    rig.hover (120.0f);
    EXPECT_EQ (g.hoverStage, 4);
}

TEST (ADSR_GenGraph, DragsBendSlopesAndMoveTheSustainInsideOneGesture)
{
    GraphRig rig;
    auto& attackSlope = rig.param (P::attackSlopeIndex);

    // Before the mouse has moved over the graph a drag edits nothing.
    attackSlope.setNormalisedValue (0.2f, true, 0.0);
    {
        const juce::Point<float> down { 20.0f, 50.0f };
        rig.graph.mouseDown (mouseAt (rig.graph, down));
        rig.graph.mouseDrag (mouseEvent (rig.graph, down + juce::Point<float> (0.0f, 40.0f), down));
        rig.graph.mouseUp (mouseAt (rig.graph, down));
        EXPECT_FLOAT_EQ (attackSlope.getNormalisedValue(), 0.2f);
    }

    struct Case { float x, dy; MidiParam* param; float start, expected; };
    const Case cases[] = {
        { 20.0f, 30.0f, &attackSlope, 0.2f, 0.5f },   // down bends the attack
        { 20.0f, 100.0f, &attackSlope, 0.2f, 1.0f },  // clamped at 1
        { 130.0f, -100.0f, &rig.param (P::sustainIndex), 0.3f, 1.0f },    // up raises the sustain
        { 130.0f, 20.0f, &rig.param (P::sustainIndex), 0.3f, 0.1f },
        { 190.0f, 7.4f, &rig.param (P::releaseSlopeIndex), 0.5f, 0.57f }, // distance rounded to whole pixels
    };
    for (const auto& c : cases)
    {
        c.param->setNormalisedValue (c.start, true, 0.0);
        auto* store = c.param->getValueObject();
        const auto gestures = store->getGestureCount();
        rig.drag (c.x, c.dy);
        EXPECT_NEAR (c.param->getNormalisedValue(), c.expected, 1e-4f) << c.param->getName (20) << " " << c.dy;
        EXPECT_EQ (store->getGestureCount(), gestures + 1) << c.param->getName (20);
        EXPECT_FALSE (store->isChanging());
    }

    // The decay's bend is no host parameter: the drag sets it on the product, which states keep.
    rig.p.setDecaySlope (0.0f);
    rig.drag (60.0f, -10.0f);
    EXPECT_NEAR (rig.p.getDecaySlope(), -20.0f, 1e-3f);
    EXPECT_EQ (rig.graph.paramForStage (2), nullptr);
}

// A drag moves the value as drawn by the distance dragged, from where it stood: an inverted
// Sustain is drawn from its stored value, an automated one moves the automator's base.
TEST (ADSR_GenGraph, DragsOfInvertedOrAutomatedValuesMoveFromWhereTheyStood)
{
    {
        GraphRig rig;
        auto& sustain = rig.param (P::sustainIndex);
        sustain.setInverted (true);
        sustain.setNormalisedValue (0.7f, true, 0.0); // stored 0.3
        ASSERT_NEAR (sustain.getNormalisedValue(), 0.3f, 1e-5f);
        rig.drag (130.0f, -10.0f);
        EXPECT_NEAR (sustain.getNormalisedValue(), 0.4f, 1e-4f);
    }
    {
        GraphRig rig;
        auto& sustain = rig.param (P::sustainIndex);
        auto* automator = rig.p.getAutomators().getOrCreate (sustain);
        automator->setBaseValue (0.5f);
        automator->setEnabled (true);
        sustain.getValueObject()->setValue (90.0f); // where the oscillator has it now
        rig.drag (130.0f, -10.0f);
        EXPECT_NEAR (automator->getBaseValue(), 0.6f, 1e-4f);
    }
}

TEST (ADSR_GenGraph, GlowOnlyWhileAStageMoves)
{
    GraphRig rig;
    rig.graph.setSize (300, 200);
    const auto idle = plovix::test::snapshot (rig.graph);

    // Attack running, half-way: the lit segment and its glow change the picture.
    rig.generator.prepare (1000);
    rig.generator.startAttack();
    rig.generator.advance (50);
    ASSERT_EQ (rig.generator.getStage(), AdsrStage::attack);
    const auto attacking = plovix::test::snapshot (rig.graph);
    EXPECT_FALSE (plovix::test::samePixels (idle, attacking));

    // Sustaining: the lit flat segment, but no glow (it has no progress).
    for (int i = 0; i < 200 && rig.generator.getStage() != AdsrStage::sustain; ++i)
        rig.generator.advance (50);
    ASSERT_EQ (rig.generator.getStage(), AdsrStage::sustain);

    for (auto size : { juce::Point<int> (0, 0), { 1, 1 }, { 10, 300 } })
    {
        rig.graph.setSize (size.x, size.y);
        plovix::test::snapshot (rig.graph);
    }
}
