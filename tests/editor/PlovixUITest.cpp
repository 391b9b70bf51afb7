// The product panel: its layout at the editor's size and at its own, the names and faces of its
// controls, the chart handle moving the filter through the shared value store, and the notice of a
// panel built without its parameters.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "editor/ADSR_GenGraph.h"
#include "editor/BrickWallChart.h"
#include "editor/PlovixUI.h"
#include "editor/WaveGeneratorGraph.h"
#include "plugin/PlovixPlugin.h"
#include "support/TestServices.h"

using namespace plovix::test;

namespace
{
using R = juce::Rectangle<int>;

struct Expected
{
    const char* what;
    juce::Component* component;
    R bounds;
};

std::vector<Expected> layoutAt500x320 (PlovixUI& ui)
{
    const auto s = [&ui] (int i) -> juce::Component* { return ui.getSlider (i); };
    return {
        { "level graph", &ui.getEnvelopeGraph(), { 15, 0, 166, 213 } },
        { "Threshold", s (2), { 0, 0, 15, 213 } },
        { "Mix Mod", s (9), { 185, 0, 83, 64 } },
        { "Freq Mod", s (10), { 185, 64, 83, 64 } },
        { "LFO Amp Mod", s (13), { 185, 256, 83, 64 } },
        { "mode", ui.getModeButton(), { 0, 217, 181, 15 } },
        { "ADSR graph", ui.getAdsrGraph(), { 0, 232, 181, 73 } },
        { "A", s (3), { 0, 305, 45, 15 } },
        { "D", s (4), { 45, 305, 45, 15 } },
        { "S", s (5), { 90, 305, 45, 15 } },
        { "R", s (6), { 135, 305, 45, 15 } },
        { "Res", s (15), { 272, 0, 15, 198 } },
        { "chart", ui.getFilterChart(), { 287, 0, 194, 198 } },
        { "Base", s (14), { 287, 198, 194, 15 } },
        { "LFO graph", ui.getLfoGraph(), { 287, 217, 194, 73 } },
        { "LFO Freq", s (16), { 287, 290, 194, 15 } },
        { "LFO Amp", s (17), { 272, 217, 15, 73 } },
        { "Skew", s (18), { 287, 305, 97, 15 } },
        { "Phase", s (19), { 384, 305, 97, 15 } },
        { "Mix", s (0), { 485, 0, 15, 320 } },
    };
}

struct Panel
{
    Panel() { installStyleSheet(); }
    PlovixPlugin processor { plovix::test::sharedServices() };
    PlovixUI ui { &processor };
};
} // namespace

TEST (PlovixUI, LaysOutEveryControlAtTheEditorsSizeAndItsOwn)
{
    Panel panel;
    auto& ui = panel.ui;
    ASSERT_TRUE (ui.hasItsParameters());
    EXPECT_EQ (ui.getBounds(), R (0, 0, 400, 250));
    ASSERT_EQ (ui.getNumSliders(), 20);

    // Its own size keeps to the same rules.
    EXPECT_EQ (ui.getEnvelopeGraph().getBounds(), R (15, 0, 133, 166));
    EXPECT_EQ (ui.getSlider (0)->getBounds(), R (385, 0, 15, 250));

    ui.setSize (500, 320);
    for (const auto& e : layoutAt500x320 (ui))
    {
        ASSERT_NE (e.component, nullptr) << e.what;
        EXPECT_EQ (e.component->getBounds(), e.bounds) << e.what;
        EXPECT_TRUE (e.component->isVisible()) << e.what;
    }

    // The mode shows only on its button; the slopes only in the ADSR graph.
    for (int i : { 1, 7, 8 })
        EXPECT_TRUE (ui.getSlider (i)->getBounds().isEmpty()) << i;

    // The button is in front of the graphs it borders.
    EXPECT_GT (ui.getIndexOfChildComponent (ui.getModeButton()), ui.getIndexOfChildComponent (ui.getAdsrGraph()));
}

TEST (PlovixUI, ControlsCarryTheirNamesFacesAndTheModeTooltip)
{
    Panel panel;
    auto& ui = panel.ui;
    ui.setSize (500, 320);

    for (int i = 0; i < 20; ++i)
    {
        auto* slider = ui.getSlider (i);
        EXPECT_EQ (&slider->getParam(), panel.processor.getParam (i)) << i;
        const bool depth = i >= 9 && i <= 13;
        EXPECT_EQ (slider->knobMode, depth) << i;
        if (i >= 3 && i <= 6)
        {
            const juce::String stage = juce::String::charToString ("ADSR"[i - 3]);
            EXPECT_EQ (slider->getName(), stage);
            ASSERT_NE (slider->getNameLabel(), nullptr);
            EXPECT_EQ (slider->getNameLabel()->getNameText(), stage);
        }
        else
        {
            EXPECT_EQ (slider->getName(), panel.processor.getParam (i)->getName (100)) << i;
        }
    }
    // The depths draw as knobs even where their shape is a wide bar.
    EXPECT_EQ (ui.getSlider (9)->getFace(), QM_Slider::Face::knob);

    auto* mode = ui.getModeButton();
    EXPECT_EQ (mode->getTooltip(), juce::String ("Mode\nCause the envelope to track constantly, or trigger full ADSR on crossing threshold"));
    EXPECT_EQ (mode->findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff008000));
    EXPECT_EQ (mode->getOrCreateParam(), panel.processor.getParam (PlovixProcessor::modeIndex));

    // The graphs drag the product's own parameters, the ones its host sees.
    EXPECT_EQ (ui.getAdsrGraph()->paramForStage (1), panel.processor.getParam (PlovixProcessor::attackSlopeIndex));
    EXPECT_EQ (ui.getAdsrGraph()->paramForStage (3), panel.processor.getParam (PlovixProcessor::sustainIndex));
    EXPECT_EQ (ui.getAdsrGraph()->paramForStage (4), panel.processor.getParam (PlovixProcessor::releaseSlopeIndex));
    EXPECT_EQ (ui.getLfoGraph()->xParam, panel.processor.getParam (PlovixProcessor::lfoFreqIndex));
    EXPECT_EQ (ui.getLfoGraph()->yParam, panel.processor.getParam (PlovixProcessor::lfoAmountIndex));

    // The wave selector shows and fades.
    EXPECT_TRUE (ui.getLfoGraph()->waveSelector.isVisible());
    EXPECT_TRUE (ui.getLfoGraph()->selectorFades);
    EXPECT_EQ (ui.getLfoGraph()->waveSelector.getSelectedIndex(), panel.processor.getLfoWave());
}

TEST (PlovixUI, ChartHandleMovesBaseAndTheFiltersOwnCutoffAsOne)
{
    Panel panel;
    auto& ui = panel.ui;
    ui.setSize (500, 320);
    auto& chart = *ui.getFilterChart();
    auto& p = panel.processor;
    ASSERT_EQ (chart.freqParam, p.getParam (PlovixProcessor::freqIndex));
    ASSERT_EQ (chart.resParam, p.getParam (PlovixProcessor::resIndex));

    const juce::Point<float> start { 20.0f, 20.0f };
    const juce::Point<float> centre { (float) chart.getWidth() / 2.0f, (float) chart.getHeight() / 2.0f };
    chart.mouseDown (mouseAt (chart, start));
    chart.mouseDrag (mouseEvent (chart, centre, start));
    chart.mouseUp (mouseEvent (chart, centre, start));

    // The cutoff snaps to its step, a little off the exact middle.
    EXPECT_NEAR (p.getParam (PlovixProcessor::freqIndex)->getNormalisedValue(), 0.5f, 0.01f);
    EXPECT_NEAR (p.getParam (PlovixProcessor::resIndex)->getNormalisedValue(), 0.5f, 0.01f);
}

TEST (PlovixUI, OpeningBringsTheModeRuleUpToDate)
{
    installStyleSheet();
    PlovixPlugin p { plovix::test::sharedServices() };
    auto& mode = *p.getParam (PlovixProcessor::modeIndex);
    for (float value : { 1.0f, 0.0f })
    {
        // A store change that reached nobody bound to the mode.
        p.getParam (PlovixProcessor::decayIndex)->setEnabled (value == 0.0f);
        mode.setNormalisedValue (value, false, 0.0);
        PlovixUI ui (&p);
        EXPECT_EQ (p.getParam (PlovixProcessor::decayIndex)->isEnabled(), value != 0.0f) << value;
        EXPECT_EQ (mode.getName (100), value != 0.0f ? "Trigger Mode" : "Track Mode") << value;
    }
}

// Run by the next test in a process of its own, since the assertion it hits fails the test run.
TEST (PlovixUI, PanelWithoutItsParametersInAChildProcess)
{
    if (! isChildTest())
        GTEST_SKIP() << "run by WithoutItsParametersItAssertsAndDrawsANotice";
    installStyleSheet();
    PlovixUI ui (nullptr);
    EXPECT_FALSE (ui.hasItsParameters());
    EXPECT_EQ (ui.getNumSliders(), 0);
    EXPECT_EQ (ui.getNumChildComponents(), 0);
    ui.setSize (500, 320);
    EXPECT_FALSE (isBlank (snapshot (ui)));
}

TEST (PlovixUI, WithoutItsParametersItAssertsAndDrawsANotice)
{
    const auto output = runChildTest ("PlovixUI.PanelWithoutItsParametersInAChildProcess", false);
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_TRUE (output.contains ("JUCE Assertion fail")) << output;
}
