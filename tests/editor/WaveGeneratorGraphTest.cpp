// The LFO graph: the trace scrolls by what arrived, scales with the amount and starts again on a
// resize; the handle's drag as the host sees it; the wave selector and the shapes it follows; the
// LFO editor's layout.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "dsp/WaveGenProcessor.h"
#include "plugin/PlovixPlugin.h"
#include "dsp/WaveGenerator.h"
#include "dsp/WaveView.h"
#include "editor/LFOUI.h"
#include "editor/WaveGeneratorGraph.h"
#include "support/TestHelpers.h"
#include "ui_kit/ThemeColourId.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

namespace
{
using plovix::test::mouseAt;
using plovix::test::mouseEvent;

void feed (WaveGenerator& generator, int count, float value)
{
    for (int i = 0; i < count; ++i)
        generator.displayFifo.write (i % 2 == 0 ? value : -value);
}

// A graph on a generator with its handle bound to hosted "Freq" and "Amp".
struct BoundGraph
{
    WaveGenerator generator;
    OscillatorWaveView waves { generator };
    plovix::test::HostedParams hosted { "Freq", "Amp" };
    WaveGeneratorGraph graph { &waves };

    BoundGraph (int w, int h)
    {
        plovix::test::installStyleSheet();
        graph.xParam = hosted[0];
        graph.yParam = hosted[1];
        graph.setSize (w, h);
    }
};
} // namespace

TEST (WaveGeneratorGraph, TraceScrollsByWhatArrived)
{
    plovix::test::installStyleSheet();
    WaveGenerator generator;
    OscillatorWaveView waves (generator);
    WaveGeneratorGraph graph (&waves);
    graph.setSize (512, 64);
    ASSERT_EQ (graph.getTraceImage().getWidth(), 512);

    // Ten waiting values are not enough to move the trace; eleven scroll it by 11 px.
    feed (generator, 10, 1.0f);
    EXPECT_EQ (graph.advanceTrace(), 0);
    feed (generator, 1, 1.0f);
    EXPECT_EQ (graph.advanceTrace(), 11);
    // As much as the FIFO holds (511 of 512 slots): the whole image but a pixel is redrawn.
    feed (generator, 600, 1.0f);
    EXPECT_EQ (graph.advanceTrace(), 511);
    EXPECT_EQ (generator.displayFifo.getNumReady(), 0);
}

TEST (WaveGeneratorGraph, AmountScalesTheTraceAndAResizeClearsIt)
{
    BoundGraph rig (512, 65);
    auto& [generator, waves, hosted, graph] = rig;
    const auto background = graph.findColour (backgroundVariantColourId);

    // At zero amount the trace is the middle line, however far the oscillator swings.
    hosted[1]->setNormalisedValue (0.0f, true, 0.0);
    feed (generator, 512, 1.0f);
    graph.advanceTrace();
    auto rows = plovix::test::markedRows (graph.getTraceImage(), 200, background);
    ASSERT_FALSE (rows.empty());
    EXPECT_GE (rows.front(), 30);
    EXPECT_LE (rows.back(), 34);

    // At full amount a full swing spans the middle half of the height.
    hosted[1]->setNormalisedValue (1.0f, true, 0.0);
    feed (generator, 512, 1.0f);
    graph.advanceTrace();
    rows = plovix::test::markedRows (graph.getTraceImage(), 200, background);
    ASSERT_FALSE (rows.empty());
    EXPECT_NEAR (rows.front(), 16, 2);
    EXPECT_NEAR (rows.back(), 48, 2);

    graph.setSize (400, 65);
    EXPECT_TRUE (plovix::test::markedRows (graph.getTraceImage(), 200, background).empty());
    // Below 11 px nothing changes, and paints at any size are harmless.
    graph.setSize (10, 10);
    EXPECT_EQ (graph.getTraceImage().getWidth(), 400);
    for (auto size : { juce::Point<int> (0, 0), { 1, 1 }, { 10, 10 } })
    {
        graph.setSize (size.x, size.y);
        feed (generator, 20, 1.0f);
        plovix::test::snapshot (graph);
    }
}

TEST (WaveGeneratorGraph, ANewThemeStartsTheTraceOnItsGround)
{
    BoundGraph rig (512, 65);
    auto& [generator, waves, hosted, graph] = rig;
    hosted[1]->setNormalisedValue (1.0f, true, 0.0);
    feed (generator, 512, 1.0f);
    plovix::test::snapshot (graph);
    ASSERT_FALSE (plovix::test::markedRows (graph.getTraceImage(), 200, graph.findColour (backgroundVariantColourId)).empty());

    // The oscillator has stopped: nothing new arrives to scroll the old ground out.
    const auto ground = juce::Colour (0xffe8e4dc);
    graph.setColour (backgroundVariantColourId, ground);
    plovix::test::snapshot (graph);
    EXPECT_EQ (graph.getTraceImage().getPixelAt (3, 3), ground);
    EXPECT_TRUE (plovix::test::markedRows (graph.getTraceImage(), 200, ground).empty());

    // The trace goes on from there on the new ground.
    feed (generator, 512, 1.0f);
    plovix::test::snapshot (graph);
    EXPECT_FALSE (plovix::test::markedRows (graph.getTraceImage(), 200, ground).empty());
    EXPECT_EQ (graph.getTraceImage().getPixelAt (3, 3), ground);
}

TEST (WaveGeneratorGraph, HandleDragIsOneGesturePerParameter)
{
    BoundGraph rig (200, 100);
    auto& [generator, waves, hosted, graph] = rig;

    const juce::Point<float> down { 50.0f, 25.0f };
    graph.mouseDown (mouseAt (graph, down));
    EXPECT_FLOAT_EQ (hosted[0]->getNormalisedValue(), 0.25f);
    EXPECT_FLOAT_EQ (hosted[1]->getNormalisedValue(), 0.75f);
    graph.mouseDrag (mouseEvent (graph, { 260.0f, 140.0f }, down));
    EXPECT_FLOAT_EQ (hosted[0]->getNormalisedValue(), 1.0f);
    EXPECT_FLOAT_EQ (hosted[1]->getNormalisedValue(), 0.0f);
    graph.mouseUp (mouseEvent (graph, { 260.0f, 140.0f }, down));
    EXPECT_EQ (hosted.gesturesOf (0), 1);
    EXPECT_EQ (hosted.gesturesOf (1), 1);

    // Inverted parameters still store the pointer's place, where the handle is drawn.
    {
        BoundGraph inverted (200, 100);
        inverted.hosted[0]->setInverted (true);
        inverted.hosted[1]->setInverted (true);
        inverted.graph.mouseDown (mouseAt (inverted.graph, down));
        EXPECT_FLOAT_EQ (inverted.hosted[0]->getNormalisedValue(), 0.25f);
        EXPECT_FLOAT_EQ (inverted.hosted[1]->getNormalisedValue(), 0.75f);
        inverted.graph.mouseUp (mouseAt (inverted.graph, down));
    }

    // Without a generator or parameters the graph is a plain tile and ignores the mouse.
    WaveGeneratorGraph plain (nullptr);
    plain.setSize (100, 50);
    plain.mouseDown (mouseAt (plain, { 10.0f, 10.0f }));
    plain.mouseUp (mouseAt (plain, { 10.0f, 10.0f }));
    const auto picture = plovix::test::snapshot (plain);
    EXPECT_EQ (picture.getPixelAt (50, 25), plain.findColour (backgroundVariantColourId));
}

TEST (WaveGeneratorGraph, ChoosingAShapeSetsTheWaveType)
{
    plovix::test::installStyleSheet();
    WaveGenerator generator;
    generator.setWaveType (WaveGenerator::sine);
    OscillatorWaveView waves (generator);
    WaveGeneratorGraph graph (&waves);
    graph.setSize (200, 100);
    EXPECT_EQ (graph.waveSelector.getSelectedIndex(), WaveGenerator::sine);

    graph.waveSelector.handleMenuResult (4);
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return generator.getWaveType() == WaveGenerator::triangle; }));
}

TEST (LFOUI, LayoutOfTheSectionsPanel)
{
    plovix::test::installStyleSheet();
    PlovixPlugin product { plovix::test::sharedServices() };
    LFOUI ui (product);
    EXPECT_EQ (ui.getBounds().getWidth(), 300);
    EXPECT_EQ (ui.getBounds().getHeight(), 200);
    EXPECT_EQ (ui.getGraph().getBounds(), juce::Rectangle<int> (0, 5, 300, 100));
    EXPECT_EQ (ui.getGraph().xParam, product.getParam (PlovixProcessor::lfoFreqIndex));
    EXPECT_EQ (ui.getGraph().yParam, product.getParam (PlovixProcessor::lfoAmountIndex));
    EXPECT_TRUE (ui.getGraph().waveSelector.isVisible());

    // Rate, amount, warp and phase, side by side.
    const int params[] = { PlovixProcessor::lfoFreqIndex, PlovixProcessor::lfoAmountIndex, PlovixProcessor::warpIndex, PlovixProcessor::phaseIndex };
    ASSERT_EQ (ui.getSliders().size(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (ui.getSliders()[i]->getBounds(), juce::Rectangle<int> (i * 75, 100, 75, 100)) << i;
        EXPECT_EQ (&ui.getSliders()[i]->getParam(), product.getParam (params[i]));
    }
}

// The sections panel sets its shape selector once; a shape that a host state brings later shows on
// it all the same, and a shape chosen on it afterwards stays chosen.
TEST (LFOUI, ShapeSelectorFollowsAShapeFromAStateAndKeepsAChoice)
{
    plovix::test::installStyleSheet();
    PlovixPlugin product { plovix::test::sharedServices() };
    LFOUI ui (product);
    auto& selector = ui.getGraph().waveSelector;
    ASSERT_EQ (selector.getSelectedIndex(), WaveGenerator::sine);

    juce::MemoryBlock state;
    {
        PlovixPlugin other { plovix::test::sharedServices() };
        other.setLfoWave (WaveGenerator::fallingSaw);
        other.getStateInformation (state);
    }
    product.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return selector.getSelectedIndex() == WaveGenerator::fallingSaw; }));

    selector.handleMenuResult (WaveGenerator::square + 1);
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return product.getLfoWave() == WaveGenerator::square; }));
    // Two more ticks of the graph: they leave the choice alone.
    struct Probe : juce::Timer
    {
        int fired = 0;
        void timerCallback() override { ++fired; }
    } probe;
    probe.startTimer (50);
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return probe.fired >= 3; }));
    EXPECT_EQ (selector.getSelectedIndex(), WaveGenerator::square);
    EXPECT_EQ (product.getLfoWave(), WaveGenerator::square);
}
