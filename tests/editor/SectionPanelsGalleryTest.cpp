// Writes the section panels and graphs into the build's "gallery" folder, fed by a drum-like loop
// through two real products: the auto-filter and follower panels, the LFO panel, the envelope
// graph, a high-pass chart and the level graph with its threshold, in a dark and a light theme.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/FFTGraphView.h"
#include "editor/ADSR_GenGraph.h"
#include "editor/AutoFilterUI.h"
#include "editor/BrickWallChart.h"
#include "editor/EnvFollowerUI.h"
#include "editor/EnvGraph.h"
#include "editor/LFOUI.h"
#include "frame/FrameTestProcessor.h"
#include "frame/SharedProcessData.h"
#include "frame/PlovixProcessor.h"
#include "ui_kit/GalleryPanel.h"
#include "ui_kit/UiTestHelpers.h"
#include "editor/LiveProduct.h"
#include "support/TestServices.h"

namespace
{
using plovix::test::blockSize;
using plovix::test::DrumLoop;
using plovix::test::LiveProduct;
using plovix::test::runLoop;
using Product = LiveProduct;
constexpr double rate = plovix::test::loopRate;

class PanelSheet : public plovix::test::GalleryPanel
{
public:
    PanelSheet (Product& a, Product& b)
        : filterPanel (a.p), followerPanel (a.p), lfoEditor (b.p),
          envelope (&b.p), highPass (&b.p.getFilterView()),
          levels (&b.p.getFollowerDisplays(), b.p.getParam (PlovixProcessor::thresholdIndex))
    {
        highPass.syncFilterTypeSelector();
        place (filterPanel, { 8, 28, 500, 312 }, "Auto-filter panel (low pass)");
        place (followerPanel, { 524, 28, 480, 240 }, "Envelope follower panel");
        place (lfoEditor, { 8, 372, 300, 200 }, "LFO panel");
        place (envelope, { 324, 372, 150, 200 }, "Envelope");
        place (highPass, { 490, 372, 300, 200 }, "Filter chart: high pass");
        place (levels, { 806, 372, 198, 200 }, "Level graph, threshold -24 dB");
        setSize (1012, 580);
    }

    ~PanelSheet() override { removeAllChildren(); }

    // One frame of every timer-driven view, as their timers would tick.
    void tickViews()
    {
        for (auto* chart : { &filterPanel.getChart(), &highPass })
            if (auto* view = dynamic_cast<FFTGraphView*> (chart->spectrumView.get()))
                view->tick();
    }

    AutoFilterUI filterPanel;
    EnvFollowerUI followerPanel;
    LFOUI lfoEditor;
    ADSR_GenGraph envelope;
    BrickWallChart highPass;
    EnvGraph levels;

private:
    void place (juce::Component& c, juce::Rectangle<int> area, const char* caption)
    {
        addAndMakeVisible (c);
        c.setBounds (area);
        captions.push_back ({ caption, { area.getX(), area.getY() - 22, area.getWidth(), 20 }, juce::Justification::centredLeft });
    }
};
} // namespace

TEST (Gallery, SectionPanelsWithLiveData)
{
    const auto shared = plovix::test::sharedServices();
    auto& sheet = plovix::test::installStyleSheet();
    const std::pair<const char*, juce::Colour> themes[] = { { "dark", plovix::test::productSeed() },
                                                            { "light", plovix::test::lightSeed() } };

    // Little LFO and no envelope on the cutoff, so the handles sit on the curves' corners.
    Product a (900.0f, 8.0f, 15.0f);
    Product b (1500.0f, 5.0f, 15.0f);
    b.p.setFilterType (AutoFilterEngine::highPass);
    b.p.setLfoWave (WaveGenerator::sine);
    DrumLoop loop;

    for (const auto& [name, seed] : themes)
    {
        sheet.setColourScheme (seed, 1.0f, 0.0f);
        PanelSheet panels (a, b);
        // Blocks arrive as paints happen, so the scrolling traces and the spectrum trail build up.
        juce::Image picture;
        for (int round = 0; round < 80; ++round)
        {
            a.run (loop, 4);
            b.run (loop, 4);
            panels.tickViews();
            // The controls follow their parameters through messages.
            EXPECT_TRUE (plovix::test::deliverPostedMessages());
            picture = plovix::test::snapshot (panels);
        }
        EXPECT_TRUE (plovix::test::writeGalleryPng (picture, juce::String ("section-panels-") + name + ".png"));
    }
}
