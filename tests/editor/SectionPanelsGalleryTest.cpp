// Writes the section panels and graphs into the build's "gallery" folder, fed by a drum-like loop
// through two real products: the auto-filter and follower panels, the LFO editor, the envelope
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
#include "frame/MySharedData.h"
#include "frame/PlovixProcessor.h"
#include "ui_kit/GalleryPanel.h"
#include "ui_kit/UiTestHelpers.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Kick on every beat at 120 BPM, a closed hat on the off-beats: a decaying low sine with a click,
// and short bright noise.
struct DrumLoop
{
    juce::Random random { 7 };
    juce::int64 position = 0;

    void fill (juce::AudioBuffer<float>& block)
    {
        const int beat = (int) (rate / 2.0);
        for (int i = 0; i < block.getNumSamples(); ++i, ++position)
        {
            const int t = (int) (position % beat);
            const int h = (int) ((position + beat / 2) % beat);
            const auto kick = 0.8f * std::exp (-(float) t / (float) (rate * 0.06))
                              * std::sin (juce::MathConstants<float>::twoPi * 55.0f * (float) t / (float) rate);
            const auto noise = random.nextFloat() * 2.0f - 1.0f;
            const auto click = t < 150 ? 0.3f * noise : 0.0f;
            const auto hat = 0.25f * std::exp (-(float) h / (float) (rate * 0.015)) * noise;
            block.setSample (0, i, kick + click + hat);
            block.setSample (1, i, kick + click + 0.8f * hat);
        }
    }
};

// Feeds blocks of the loop to a processing step, moving the transport on after each.
template <typename Process>
void runLoop (DrumLoop& loop, plovix::test::FakePlayHead& playHead, int blocks, Process&& process)
{
    juce::AudioBuffer<float> block (2, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        loop.fill (block);
        process (block);
        playHead.advance (blockSize, rate);
    }
}

struct Product
{
    PlovixProcessor p;
    plovix::test::FakePlayHead playHead;
    juce::MidiBuffer midi;

    Product (float cutoffHz, float lfoHz, float lfoAmount)
    {
        plovix::test::prepare (p, playHead, rate, blockSize);
        // The first block asks for the default preset; its load would undo the settings below.
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        p.processBlock (silence, midi);
        EXPECT_TRUE (plovix::test::deliverPostedMessages());
        EXPECT_TRUE (plovix::test::waitUntilIdle (p));
        p.getEnabledParam().setRealValue (1.0f);
        const std::pair<int, float> settings[] = {
            { PlovixProcessor::modeIndex, 1.0f },      { PlovixProcessor::thresholdIndex, -24.0f },
            { PlovixProcessor::attackIndex, 8.0f },    { PlovixProcessor::decayIndex, 120.0f },
            { PlovixProcessor::sustainIndex, 30.0f }, { PlovixProcessor::releaseIndex, 150.0f },
            { PlovixProcessor::freqIndex, cutoffHz },  { PlovixProcessor::resIndex, 1.2f },
            { PlovixProcessor::lfoFreqIndex, lfoHz },  { PlovixProcessor::lfoAmountIndex, lfoAmount },
            { PlovixProcessor::lfoFreqModIndex, 0.0f }, { PlovixProcessor::lfoAmpModIndex, 0.0f },
            { PlovixProcessor::freqModIndex, 0.0f },
        };
        for (const auto& [index, value] : settings)
            p.getParam (index)->setRealValue (value);
        ParameterNotifier::deliverNow();
        EXPECT_TRUE (plovix::test::deliverPostedMessages());
    }

    void run (DrumLoop& loop, int blocks)
    {
        runLoop (loop, playHead, blocks, [this] (auto& block) { p.processBlock (block, midi); });
    }
};

// The two sections on their own, as the product runs them: the follower, then the auto-filter.
struct Sections
{
    EnvFollowerProcessor follower;
    AutoFilterProcessor filter;
    plovix::test::FakePlayHead playHead;
    juce::MidiBuffer midi;

    Sections (float cutoffHz, float lfoHz, float lfoAmount)
    {
        plovix::test::prepare (follower, playHead, rate, blockSize);
        plovix::test::prepare (filter, playHead, rate, blockSize);
        follower.getEnabledParam().setRealValue (1.0f);
        const std::pair<int, float> envelope[] = {
            { EnvFollowerProcessor::modeIndex, 1.0f },   { EnvFollowerProcessor::thresholdIndex, -24.0f },
            { EnvFollowerProcessor::attackIndex, 8.0f }, { EnvFollowerProcessor::decayIndex, 120.0f },
            { EnvFollowerProcessor::sustainIndex, 30.0f }, { EnvFollowerProcessor::releaseIndex, 150.0f },
        };
        for (const auto& [index, value] : envelope)
            follower.getParam (index)->setRealValue (value);
        filter.freq->setRealValue (cutoffHz);
        filter.res->setRealValue (1.2f);
        filter.lfo.freq->setRealValue (lfoHz);
        filter.lfo.amp->setRealValue (lfoAmount);
        // The envelope takes its times and levels from change messages.
        ParameterNotifier::deliverNow();
        EXPECT_TRUE (plovix::test::deliverPostedMessages());
    }

    void run (DrumLoop& loop, int blocks)
    {
        runLoop (loop, playHead, blocks, [this] (auto& block)
        {
            follower.processBlock (block, midi);
            filter.processBlock (block, midi);
        });
    }
};

class PanelSheet : public plovix::test::GalleryPanel
{
public:
    PanelSheet (Product& a, Sections& b)
        : filterPanel (a.p.autoFilter), followerPanel (a.p.envFollower), lfoEditor (b.filter.lfo),
          envelope (&b.follower.generator), highPass (&b.filter),
          levels (&b.follower, b.follower.getParam (EnvFollowerProcessor::thresholdIndex))
    {
        highPass.syncFilterTypeSelector();
        place (filterPanel, { 8, 28, 500, 312 }, "Auto-filter panel (low pass)");
        place (followerPanel, { 524, 28, 480, 240 }, "Envelope follower panel");
        place (lfoEditor, { 8, 372, 300, 200 }, "LFO editor");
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
    const auto shared = MySharedData::getInstance();
    auto& sheet = plovix::test::installStyleSheet();
    const std::pair<const char*, juce::Colour> themes[] = { { "dark", plovix::test::productSeed() },
                                                            { "light", plovix::test::lightSeed() } };

    // Little LFO and no envelope on the cutoff, so the handles sit on the curves' corners.
    Product a (900.0f, 8.0f, 15.0f);
    Sections b (1500.0f, 5.0f, 15.0f);
    b.filter.setFilterType (AutoFilterEngine::highPass);
    b.filter.lfo.oscillator.setWaveType (WaveGenerator::sine);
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
