// The filter chart and the auto-filter panel: type mapping both ways, panels that never write the
// type back, the response on its scale, the handle's drag as the host sees it, the panel layout.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "dsp/AutoFilterProcessor.h"
#include "dsp/FilterView.h"
#include "dsp/MelScale.h"
#include "editor/AP_Editor.h"
#include "editor/AutoFilterUI.h"
#include "editor/BrickWallChart.h"
#include "frame/FrameTestProcessor.h"
#include "plugin/PlovixPlugin.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

namespace
{
using plovix::test::mouseAt;
using plovix::test::mouseEvent;
} // namespace

TEST (BrickWallChart, TypeMappingBothWays)
{
    struct Case { int index, type; };
    const Case icons[] = { { 0, 1 }, { 1, 2 }, { 2, 4 }, { 3, 5 }, { 4, 6 }, { 5, 7 }, { 6, 8 } };
    for (const auto& c : icons)
    {
        EXPECT_EQ (BrickWallChart::typeForIndex (c.index), c.type) << c.index;
        EXPECT_EQ (BrickWallChart::indexForType (c.type), c.index) << c.type;
    }
    // The constant-skirt band pass shows on the band-pass icon; the all pass has no icon.
    EXPECT_EQ (BrickWallChart::indexForType (3), 2);
    EXPECT_EQ (BrickWallChart::indexForType (9), 7);
}

TEST (BrickWallChart, PanelsFollowTheTypeWithoutWritingItBack)
{
    plovix::test::installStyleSheet();
    for (int type : { 3, 9, 4 })
    {
        PlovixPlugin product { plovix::test::sharedServices() };
        auto& processor = product;
        processor.setFilterType (type);
        const auto before = plovix::test::stateOf (product);
        {
            AutoFilterUI ui (product);
            ui.setSize (500, 312);
            EXPECT_TRUE (plovix::test::deliverPostedMessages());
            EXPECT_EQ (ui.getChart().typeSelector.getSelectedIndex(), BrickWallChart::indexForType (type));
            EXPECT_EQ (ui.typeSelector.getSelectedIndex(), BrickWallChart::indexForType (type));

            // The product's own change message selects again, still without writing back.
            product.sendSynchronousChangeMessage();
            EXPECT_TRUE (plovix::test::deliverPostedMessages());
            EXPECT_EQ (processor.getFilterType(), type);
        }
        EXPECT_TRUE (plovix::test::deliverPostedMessages());
        EXPECT_EQ (processor.getFilterType(), type);
        const auto after = plovix::test::stateOf (product);
        EXPECT_TRUE (before == after) << "type " << type;
    }
}

TEST (BrickWallChart, ChoosingAnIconSetsItsType)
{
    plovix::test::installStyleSheet();
    AutoFilterProcessor processor;
    SectionFilterView filter (processor);
    BrickWallChart chart (&filter);
    chart.syncFilterTypeSelector();
    chart.setSize (300, 200);
    EXPECT_TRUE (chart.typeSelector.isVisible());

    chart.typeSelector.handleMenuResult (4);
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return processor.getFilterType() == AutoFilterEngine::bandStop; }));
    EXPECT_EQ (chart.typeSelector.getSelectedIndex(), 3);

    // A type set elsewhere is followed.
    processor.setFilterType (AutoFilterEngine::highShelf);
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return chart.typeSelector.getSelectedIndex() == 5; }));
}

TEST (BrickWallChart, SelectorFadesOnlyOnceSynced)
{
    plovix::test::installStyleSheet();
    AutoFilterProcessor processor;
    SectionFilterView filter (processor);
    BrickWallChart chart (&filter);
    chart.setSize (300, 200);

    // Not synced yet: presses leave the hidden selector alone, entering still fades it in.
    chart.mouseDown (mouseAt (chart, { 100.0f, 100.0f }));
    chart.mouseUp (mouseAt (chart, { 100.0f, 100.0f }));
    EXPECT_FALSE (chart.typeSelector.isVisible());
    chart.mouseEnter (mouseAt (chart, { 100.0f, 100.0f }));
    EXPECT_TRUE (chart.typeSelector.isVisible());

    // Synced: a press fades it out and hides it, for the length of the drag.
    chart.syncFilterTypeSelector();
    chart.mouseDown (mouseAt (chart, { 100.0f, 100.0f }));
    EXPECT_FALSE (chart.typeSelector.isVisible());
    chart.mouseUp (mouseAt (chart, { 100.0f, 100.0f }));
    EXPECT_TRUE (chart.typeSelector.isVisible());
}

TEST (BrickWallChart, ResponseOnItsScale)
{
    plovix::test::installStyleSheet();
    AutoFilterProcessor processor;
    AutoFilterProcessor::Controls controls;
    controls.lfoAmount = 0.0f;
    processor.prepare (48000.0, 256, controls);
    SectionFilterView filter (processor);
    BrickWallChart chart (&filter);
    chart.setSize (206, 100);

    // An all pass has gain 1 everywhere: flat, in the middle, on the unity line.
    processor.setFilterType (AutoFilterEngine::allPass);
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    processor.process (block, controls);
    chart.rebuildResponse();
    auto points = plovix::test::linePoints (chart.getResponsePath());
    ASSERT_EQ (points.size(), 199u); // 200 columns, the first starts the path
    for (const auto& p : points)
        EXPECT_NEAR (p.y, 50.0f, 0.01f);
    EXPECT_NEAR (chart.getUnityY(), 50.0f, 0.01f);

    // A low pass at 1 kHz: unity at the left, far below it at the right.
    processor.setFilterType (AutoFilterEngine::lowPass);
    controls.freqHz = 1000.0f;
    controls.freqNormalised = melSpectrumRange.convertTo0to1 (1000.0f);
    processor.process (block, controls);
    chart.rebuildResponse();
    points = plovix::test::linePoints (chart.getResponsePath());
    ASSERT_FALSE (points.empty());
    EXPECT_NEAR (points.front().y, chart.getUnityY(), 1.0f);
    EXPECT_GT (points.back().y, chart.getUnityY() + 20.0f);

    // A chart under 20 px draws nothing of its own.
    chart.setSize (206, 19);
    const auto picture = plovix::test::draw (206, 19, [&] (juce::Graphics& g) { chart.paint (g); });
    EXPECT_TRUE (plovix::test::isBlank (picture));
    for (auto size : { juce::Point<int> (0, 0), { 1, 1 }, { 25, 25 } })
    {
        chart.setSize (size.x, size.y);
        plovix::test::snapshot (chart);
    }
}

// The envelope sweeps the running design many times a second; the scale it is drawn on stays put
// once it holds the sweep, and fits afresh when the type changes.
TEST (BrickWallChart, ScaleStaysWhileOnlyTheRunningDesignMoves)
{
    plovix::test::installStyleSheet();
    AutoFilterProcessor processor;
    AutoFilterProcessor::Controls controls;
    controls.lfoAmount = 0.0f;
    controls.resonance = 1.0f;
    controls.freqNormalised = 0.5f;
    controls.freqHz = melSpectrumRange.convertFrom0to1 (0.5f);
    processor.prepare (48000.0, 256, controls);
    processor.setFilterType (AutoFilterEngine::lowPass);
    SectionFilterView filter (processor);
    BrickWallChart chart (&filter);
    chart.setSize (206, 100);
    juce::AudioBuffer<float> block (2, 256);

    // One sweep of the envelope, each step held for a few blocks; what each tick draws.
    const float sweep[] = { 0.0f, 0.4f, 0.8f, 1.2f, 0.8f, 0.4f, -0.4f, -0.8f };
    const auto playSweep = [&] {
        std::vector<std::pair<juce::AffineTransform, juce::Path>> ticks;
        for (auto amount : sweep)
        {
            controls.externalModulation = amount;
            for (int i = 0; i < 4; ++i)
            {
                block.clear();
                processor.process (block, controls);
            }
            chart.rebuildResponse();
            ticks.emplace_back (chart.getDisplayTransform(), chart.getResponsePath());
        }
        return ticks;
    };

    playSweep();
    const auto ticks = playSweep();
    for (size_t i = 1; i < ticks.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (ticks[i].first, ticks[0].first);
        // The curve itself moved with the design.
        EXPECT_NE (ticks[i].second, ticks[i - 1].second);
    }
    // The same design twice draws the same scale and curve.
    chart.rebuildResponse();
    EXPECT_EQ (chart.getDisplayTransform(), ticks.back().first);
    EXPECT_EQ (chart.getResponsePath(), ticks.back().second);

    // Another type is another curve: the scale fits it afresh (gain 1 in the middle).
    processor.setFilterType (AutoFilterEngine::allPass);
    block.clear();
    processor.process (block, controls);
    chart.rebuildResponse();
    EXPECT_NEAR (chart.getUnityY(), 50.0f, 0.01f);
}

TEST (BrickWallChart, HandleDragIsOneGesturePerParameter)
{
    plovix::test::installStyleSheet();
    AutoFilterProcessor processor;
    plovix::test::HostedParams hosted { "Freq", "Res" };
    SectionFilterView filter (processor);
    BrickWallChart chart (&filter);
    chart.freqParam = hosted[0];
    chart.resParam = hosted[1];
    chart.setSize (216, 100);

    // The pointer maps through the plot's inset, where the curve and the handle are drawn.
    const juce::Point<float> down { 108.0f, 25.0f };
    chart.mouseDown (mouseAt (chart, down));
    EXPECT_FLOAT_EQ (hosted[0]->getNormalisedValue(), 0.5f);
    EXPECT_FLOAT_EQ (hosted[1]->getNormalisedValue(), 0.75f);
    chart.mouseDrag (mouseEvent (chart, { 400.0f, -30.0f }, down));
    EXPECT_FLOAT_EQ (hosted[0]->getNormalisedValue(), 1.0f);
    EXPECT_FLOAT_EQ (hosted[1]->getNormalisedValue(), 1.0f);
    chart.mouseDrag (mouseEvent (chart, { -5.0f, 130.0f }, down));
    EXPECT_FLOAT_EQ (hosted[0]->getNormalisedValue(), 0.0f);
    EXPECT_FLOAT_EQ (hosted[1]->getNormalisedValue(), 0.0f);
    chart.mouseUp (mouseEvent (chart, { -5.0f, 130.0f }, down));
    EXPECT_EQ (hosted.gesturesOf (0), 1);
    EXPECT_EQ (hosted.gesturesOf (1), 1);

    // Losing the focus mid-drag closes the gestures too.
    chart.mouseDown (mouseAt (chart, down));
    chart.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (hosted.gesturesOf (0), 2);
}

TEST (AutoFilterUI, LayoutAt500By312)
{
    plovix::test::installStyleSheet();
    PlovixPlugin product { plovix::test::sharedServices() };
    AutoFilterUI ui (product);
    ui.setSize (500, 312);
    EXPECT_EQ (ui.getName(), "tt filter control");
    EXPECT_EQ (ui.getChart().getBounds(), juce::Rectangle<int> (15, 0, 313, 297));
    EXPECT_EQ (ui.getGraph().getBounds(), juce::Rectangle<int> (347, 0, 153, 104));

    using U = AutoFilterUI;
    const auto& s = ui.getSliders();
    ASSERT_EQ (s.size(), U::numSliders);
    EXPECT_EQ (s[U::resSlider]->getBounds(), juce::Rectangle<int> (0, 0, 15, 297));
    EXPECT_EQ (s[U::freqSlider]->getBounds(), juce::Rectangle<int> (15, 297, 313, 15));
    EXPECT_EQ (s[U::lfoAmountSlider]->getBounds(), juce::Rectangle<int> (332, 0, 15, 104));
    EXPECT_EQ (s[U::lfoFreqSlider]->getBounds(), juce::Rectangle<int> (347, 104, 153, 15));
    EXPECT_EQ (s[U::warpSlider]->getBounds(), juce::Rectangle<int> (347, 119, 76, 15));
    EXPECT_EQ (s[U::phaseSlider]->getBounds(), juce::Rectangle<int> (423, 119, 76, 15));
    EXPECT_EQ (s[U::mixSlider]->getBounds(), juce::Rectangle<int> (332, 297, 168, 15));
    EXPECT_FALSE (ui.typeSelector.isVisible());

    // The sliders and the graph edit the product's own parameters.
    EXPECT_EQ (&s[U::resSlider]->getParam(), product.getParam (PlovixProcessor::resIndex));
    EXPECT_EQ (&s[U::mixSlider]->getParam(), product.getParam (PlovixProcessor::mixIndex));
    EXPECT_EQ (ui.getGraph().xParam, product.getParam (PlovixProcessor::lfoFreqIndex));
    EXPECT_EQ (ui.getGraph().yParam, product.getParam (PlovixProcessor::lfoAmountIndex));
}
