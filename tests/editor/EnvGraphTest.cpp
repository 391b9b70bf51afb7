// The envelope follower's level graph and its panel: traces fed from the follower's FIFOs, the
// threshold drag as the host sees it, and the panel's columns.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "dsp/EnvFollowerProcessor.h"
#include "editor/EnvFollowerUI.h"
#include "plugin/PlovixPlugin.h"
#include "editor/EnvGraph.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

namespace
{
using plovix::test::mouseAt;
using plovix::test::mouseEvent;
} // namespace

TEST (EnvGraph, ConstantInputGivesFlatTracesAtTheirPlaces)
{
    plovix::test::installStyleSheet();
    EnvFollowerProcessor follower;
    EnvGraph graph (&follower.getDisplays(), nullptr);
    graph.setSize (308, 240);

    // Without data: a box from 0 dB to the floor and the envelope along the top.
    auto empty = graph.makeTraces();
    ASSERT_TRUE (empty.drawable);
    EXPECT_FLOAT_EQ (empty.level.getBounds().getY(), 80.0f);
    EXPECT_EQ (empty.thresholdY, -1.0f);

    // More values than the ring holds: only the newest 300 count.
    for (int i = 0; i < 700; ++i)
    {
        follower.getDisplays().level.write (-50.0f);
        follower.getDisplays().envelope.write (0.5f);
    }
    graph.takeNewData();
    const auto traces = graph.makeTraces();
    ASSERT_TRUE (traces.drawable);

    // -50 dB on a 0 … -100 dB scale lies halfway down the lower two thirds (80 … 232).
    const auto level = plovix::test::linePoints (traces.level);
    ASSERT_GT (level.size(), 290u);
    for (size_t i = 1; i + 1 < level.size(); ++i)
        EXPECT_NEAR (level[i].y, 80.0f + 0.5f * 152.0f, 0.01f) << i;

    // Envelope 0.5 halfway between 8 and 8 + H / 3.
    const auto envelope = plovix::test::linePoints (traces.envelope);
    for (size_t i = 1; i + 1 < envelope.size(); ++i)
        EXPECT_NEAR (envelope[i].y, 8.0f + 0.5f * 80.0f, 0.01f) << i;

    // In the picture the level trace is one flat row across the width.
    const auto picture = plovix::test::snapshot (graph);
    const auto background = graph.findColour (backgroundVariantColourId);
    for (int x : { 60, 150, 240 })
    {
        const auto rows = plovix::test::markedRows (picture.getClippedImage ({ 0, 120, 308, 106 }), x, background);
        ASSERT_FALSE (rows.empty()) << x;
        EXPECT_LE (rows.back() - rows.front(), 2) << x;
        EXPECT_NEAR (rows.front() + 120, 156, 2) << x;
    }
}

TEST (EnvGraph, LevelsBeyondTheScaleAndTheFloorFromTheThreshold)
{
    plovix::test::installStyleSheet();
    EnvFollowerProcessor follower;
    plovix::test::HostedParams hosted { "Threshold" };
    auto* threshold = hosted[0];
    threshold->setRange (-100.0f, 0.0f);
    threshold->setRealValue (-30.0f);
    EnvGraph graph (&follower.getDisplays(), threshold);
    graph.setSize (300, 300);

    // 15 dB under the threshold, kept within -100 … 0.
    EXPECT_FLOAT_EQ (graph.getFloorDb(), -45.0f);
    threshold->setRealValue (-95.0f);
    EXPECT_FLOAT_EQ (graph.getFloorDb(), -100.0f);
    threshold->setRealValue (-30.0f);

    // A level under the floor is drawn at the floor; one above 0 dB moves the top of the scale.
    follower.getDisplays().level.write (-80.0f);
    follower.getDisplays().level.write (6.0f);
    follower.getDisplays().level.write (std::numeric_limits<float>::quiet_NaN());
    graph.takeNewData();
    const auto traces = graph.makeTraces();
    ASSERT_TRUE (traces.drawable);
    const auto points = plovix::test::linePoints (traces.level);
    EXPECT_NEAR (points[points.size() - 4].y, 300.0f - 8.0f, 0.01f); // -80 dB at the floor
    EXPECT_NEAR (points[points.size() - 3].y, 100.0f, 0.01f);        // +6 dB at the top
    EXPECT_NEAR (points[points.size() - 2].y, 300.0f - 8.0f, 0.01f); // not a number: floor
    // The threshold line crosses the level scale at -30 dB: 36 of 51 dB from the top.
    EXPECT_NEAR (traces.thresholdY, 100.0f + 192.0f * 36.0f / 51.0f, 0.01f);
}

TEST (EnvGraph, ThresholdPressAndDragAreOneHostGesture)
{
    plovix::test::installStyleSheet();
    EnvFollowerProcessor follower;
    plovix::test::HostedParams hosted { "Threshold" };
    EnvGraph graph (&follower.getDisplays(), hosted[0]);
    graph.setSize (200, 100);

    graph.mouseDown (mouseAt (graph, { 50.0f, 0.0f }));
    EXPECT_FLOAT_EQ (hosted[0]->getNormalisedValue(), 1.0f);
    graph.mouseDrag (mouseEvent (graph, { 50.0f, 100.0f }, { 50.0f, 0.0f }));
    EXPECT_FLOAT_EQ (hosted[0]->getNormalisedValue(), 0.0f);
    graph.mouseDrag (mouseEvent (graph, { 50.0f, 75.0f }, { 50.0f, 0.0f }));
    EXPECT_FLOAT_EQ (hosted[0]->getNormalisedValue(), 0.25f);
    graph.mouseUp (mouseEvent (graph, { 50.0f, 75.0f }, { 50.0f, 0.0f }));
    EXPECT_EQ (hosted.gesturesOf (0), 1);

    // Inverted, a press near the top still raises the threshold.
    hosted[0]->setInverted (true);
    graph.mouseDown (mouseAt (graph, { 50.0f, 25.0f }));
    EXPECT_FLOAT_EQ (hosted[0]->getNormalisedValue(), 0.75f);
    graph.mouseUp (mouseAt (graph, { 50.0f, 25.0f }));

    // The graph of the follower's own panel has no threshold: presses change nothing.
    PlovixPlugin product { plovix::test::sharedServices() };
    EnvFollowerUI panel (product);
    const auto before = product.getParam (PlovixProcessor::thresholdIndex)->getNormalisedValue();
    panel.setSize (400, 200);
    panel.getGraph().mouseDown (mouseAt (panel.getGraph(), { 10.0f, 10.0f }));
    panel.getGraph().mouseUp (mouseAt (panel.getGraph(), { 10.0f, 10.0f }));
    EXPECT_EQ (product.getParam (PlovixProcessor::thresholdIndex)->getNormalisedValue(), before);
    EXPECT_FLOAT_EQ (panel.getGraph().getFloorDb(), -100.0f);
}

TEST (EnvFollowerUI, SlidersInEqualColumnsUnderTheGraph)
{
    plovix::test::installStyleSheet();
    PlovixPlugin product { plovix::test::sharedServices() };
    EnvFollowerUI panel (product);
    panel.setSize (403, 200);

    // "Mode" to "Release Slope", the follower's eight.
    const auto& sliders = panel.getSliders();
    ASSERT_EQ (sliders.size(), 8);
    EXPECT_EQ (panel.getGraph().getBounds(), juce::Rectangle<int> (0, 0, 403, 100));
    const int w = 403 / sliders.size();
    for (int i = 0; i < sliders.size(); ++i)
    {
        EXPECT_EQ (sliders[i]->getBounds(), juce::Rectangle<int> (i * w, 100, w, 100)) << i;
        EXPECT_EQ (&sliders[i]->getParam(), product.getParam (PlovixProcessor::modeIndex + i));
    }
}

TEST (EnvGraph, ZeroAndTinySizesPaintWithoutFault)
{
    plovix::test::installStyleSheet();
    EnvFollowerProcessor follower;
    follower.getDisplays().level.write (-20.0f);
    EnvGraph graph (&follower.getDisplays(), nullptr);
    for (auto size : { juce::Point<int> (0, 0), { 1, 1 }, { 3, 40 }, { 40, 3 } })
    {
        graph.setSize (size.x, size.y);
        juce::Image image (juce::Image::ARGB, 50, 50, true);
        juce::Graphics g (image);
        graph.paintEntireComponent (g, true);
    }
}
