// The product panel's live views repaint only when what they draw changed. A change made away from
// them (a host writing a parameter, a host state, a preset, another panel, the blocks playing) must
// still reach the screen: the panel is drawn through an image that only repaints renew, as a
// window's pixels are, and each view's part of it is compared before and after the change, and
// with the view drawn whole again.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "LiveProduct.h"
#include "dsp/WaveGenerator.h"
#include "editor/ADSR_GenGraph.h"
#include "editor/BrickWallChart.h"
#include "editor/EnvGraph.h"
#include "editor/FFTGraphView.h"
#include "editor/PlovixUI.h"
#include "editor/WaveGeneratorGraph.h"
#include "plugin/PlovixPlugin.h"
#include "parameters/ParameterAutomator.h"
#include "support/DisplayCheck.h"
#include "support/TestServices.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace plovix::test;
using P = PlovixProcessor;

namespace
{
// Runs the message loop until a timer started now at the views' 20 Hz has fired three times: every
// view's tick that was already running has then run at least twice since the call.
bool waitForViewTicks()
{
    struct Probe : juce::Timer
    {
        int fired = 0;
        void timerCallback() override { ++fired; }
    } probe;
    probe.startTimer (50);
    return pumpMessagesUntil ([&probe] { return probe.fired >= 3; });
}

// Marks every component of a tree (its own cached images included) as needing a whole repaint.
void invalidateWholeTree (juce::Component& c)
{
    c.repaint();
    for (auto* child : c.getChildren())
        invalidateWholeTree (*child);
}

// Pixels of two equally sized pictures that differ by more than a little in any channel.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) > 2 || std::abs (p.getGreen() - q.getGreen()) > 2
                || std::abs (p.getBlue() - q.getBlue()) > 2)
                ++count;
        }
    return count;
}

// The product, its panel in a window of its own, and the panel's pixels as the screen keeps them:
// a surface whose image is redrawn only where a repaint asked for it.
struct Rig
{
    Rig()
    {
        installStyleSheet();
        prepare (p, playHead, loopRate, blockSize);
        p.getPresetStepper().markDefaultPresetRequested();
        EXPECT_TRUE (waitUntilIdle (p));
        p.getBuiltIns().getEnabled().setRealValue (1.0f);
        // A filter with a visible corner and a slow LFO that changes nothing until it is given an amount.
        p.getParam (P::freqIndex)->setRealValue (800.0f);
        p.getParam (P::resIndex)->setRealValue (2.0f);
        p.getParam (P::lfoAmountIndex)->setNormalisedValue (0.0f, false, 0.0);

        ui = std::make_unique<PlovixUI> (&p);
        ui->setSize (500, 320);
        // The live spectrum under the response moves with time alone; the response is what counts.
        ui->getFilterChart()->spectrumView->setVisible (false);
        surface.setBufferedToImage (true);
        surface.setBounds (ui->getLocalBounds());
        surface.addAndMakeVisible (*ui);
        window.setBounds (ui->getLocalBounds());
        window.addAndMakeVisible (surface);
        // No pointer over it: the selectors' fades would draw on their own.
        window.setInterceptsMouseClicks (false, false);
        window.setTopLeftPosition (0, 0);
        window.addToDesktop (0);
        window.setVisible (true);
        EXPECT_TRUE (pumpMessagesUntil ([this] { return ui->isShowing(); }));
        EXPECT_TRUE (waitForViewTicks());
    }

    ~Rig()
    {
        window.removeFromDesktop();
        ui.reset();
        p.releaseResources();
    }

    // What the screen shows of an area of the panel.
    juce::Image shown (juce::Rectangle<int> area)
    {
        return window.createComponentSnapshot (area, false, 1.0f).convertedToFormat (juce::Image::RGB);
    }

    // The same area with the whole panel drawn again from what it shows now.
    juce::Image redrawn (juce::Rectangle<int> area)
    {
        invalidateWholeTree (surface);
        return shown (area);
    }

    void play (int blocks)
    {
        runLoop (loop, playHead, blocks, [this] (auto& block) { p.processBlock (block, midi); });
    }

    PlovixPlugin p { plovix::test::sharedServices() };
    FakePlayHead playHead;
    juce::MidiBuffer midi;
    DrumLoop loop;
    std::unique_ptr<PlovixUI> ui;
    juce::Component surface, window;
};

// The state of the rig's product with a change made to it, taken by another instance.
juce::MemoryBlock changedState (PlovixProcessor& from, const std::function<void (PlovixProcessor&)>& change)
{
    PlovixPlugin other { plovix::test::sharedServices() };
    juce::MemoryBlock state;
    from.getStateInformation (state);
    other.setStateInformation (state.getData(), (int) state.getSize());
    change (other);
    state.reset();
    other.getStateInformation (state);
    return state;
}

// Saves the rig's product with a change made to it as a preset of a name no earlier run used.
juce::String changedPreset (PlovixProcessor& from, const std::function<void (PlovixProcessor&)>& change)
{
    static int saved = 0;
    const auto name = "Outside Change " + juce::String (++saved);
    PlovixPlugin other { plovix::test::sharedServices() };
    juce::MemoryBlock state;
    from.getStateInformation (state);
    other.setStateInformation (state.getData(), (int) state.getSize());
    change (other);
    other.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", name, nullptr);
    EXPECT_TRUE (other.getPresetSession().savePreset());
    EXPECT_TRUE (waitUntilIdle (other));
    return name;
}

enum class Kind
{
    hostWrite, // the host writes a parameter's value
    state,     // the host restores a state
    preset,    // a preset loads
    elsewhere, // another panel changes the processor directly
    blocks     // the drum loop plays: modulation, the envelope and the meters move
};

enum class View
{
    filterChart,
    filterTypeSelector,
    lfoGraph,
    lfoShapeSelector,
    envelopeGraph,
    levelGraph,
    baseSlider,
    mixSlider
};

juce::Component& componentOf (PlovixUI& ui, View view)
{
    switch (view)
    {
        case View::filterChart:        return *ui.getFilterChart();
        case View::filterTypeSelector: return ui.getFilterChart()->typeSelector;
        case View::lfoGraph:           return *ui.getLfoGraph();
        case View::lfoShapeSelector:   return ui.getLfoGraph()->waveSelector;
        case View::envelopeGraph:      return *ui.getAdsrGraph();
        case View::levelGraph:         return ui.getEnvelopeGraph();
        case View::baseSlider:         return *ui.getSlider (P::freqIndex);
        case View::mixSlider:          return *ui.getSlider (P::mixIndex);
    }
    return ui;
}

struct Case
{
    const char* what;
    View view;
    Kind kind;
    // A host write: the parameter and its new host value.
    int param = -1;
    float hostValue = 0.0f;
    // The change made to another instance (state, preset) or to the rig's product (elsewhere).
    std::function<void (PlovixProcessor&)> change = {};
    // Blocks of the drum loop that play.
    int blocks = 0;
    // Made to the rig's product before the view is first looked at.
    std::function<void (PlovixProcessor&)> setup = {};
};

// The full envelope on each kick of the loop, still under way a few blocks after it.
void triggerMode (PlovixProcessor& p)
{
    for (const auto& [index, value] : { std::pair { P::modeIndex, 1.0f }, { P::thresholdIndex, -24.0f }, { P::attackIndex, 8.0f },
                                        { P::decayIndex, 120.0f }, { P::sustainIndex, 30.0f }, { P::releaseIndex, 150.0f } })
        p.getParam (index)->setRealValue (value);
}

void lfoAtWork (PlovixProcessor& p)
{
    p.getParam (P::lfoFreqIndex)->setRealValue (4.0f);
    p.getParam (P::lfoAmountIndex)->setNormalisedValue (1.0f, false, 0.0);
}

void setReal (PlovixProcessor& p, int index, float value) { p.getParam (index)->setRealValue (value); }

const std::vector<Case>& cases()
{
    static const std::vector<Case> table {
        { "chart: host writes Freq", View::filterChart, Kind::hostWrite, P::freqIndex, 0.8f },
        { "chart: host writes Res", View::filterChart, Kind::hostWrite, P::resIndex, 0.9f },
        { "chart: state with another cutoff", View::filterChart, Kind::state, -1, 0.0f,
          [] (PlovixProcessor& p) { setReal (p, P::freqIndex, 3000.0f); } },
        { "chart: preset with another cutoff and response", View::filterChart, Kind::preset, -1, 0.0f,
          [] (PlovixProcessor& p) {
              setReal (p, P::freqIndex, 2500.0f);
              p.setFilterType (AutoFilterEngine::highPass);
          } },
        { "chart: the LFO swings the cutoff while blocks play", View::filterChart, Kind::blocks, -1, 0.0f, {}, 20, lfoAtWork },
        { "chart: another panel chooses a response", View::filterChart, Kind::elsewhere, -1, 0.0f,
          [] (PlovixProcessor& p) { p.setFilterType (AutoFilterEngine::bandStop); } },
        { "response selector: state with another response", View::filterTypeSelector, Kind::state, -1, 0.0f,
          [] (PlovixProcessor& p) { p.setFilterType (AutoFilterEngine::highPass); } },
        { "response selector: preset with another response", View::filterTypeSelector, Kind::preset, -1, 0.0f,
          [] (PlovixProcessor& p) { p.setFilterType (AutoFilterEngine::bandStop); } },
        { "response selector: another panel chooses a response", View::filterTypeSelector, Kind::elsewhere, -1, 0.0f,
          [] (PlovixProcessor& p) { p.setFilterType (AutoFilterEngine::lowShelf); } },
        { "LFO graph: host writes LFO Freq", View::lfoGraph, Kind::hostWrite, P::lfoFreqIndex, 0.9f },
        { "LFO graph: host writes LFO Amp", View::lfoGraph, Kind::hostWrite, P::lfoAmountIndex, 0.7f },
        { "LFO graph: state with another rate", View::lfoGraph, Kind::state, -1, 0.0f,
          [] (PlovixProcessor& p) { p.getParam (P::lfoFreqIndex)->setNormalisedValue (0.1f, false, 0.0); } },
        { "LFO graph: preset with another amount", View::lfoGraph, Kind::preset, -1, 0.0f,
          [] (PlovixProcessor& p) { p.getParam (P::lfoAmountIndex)->setNormalisedValue (0.6f, false, 0.0); } },
        { "LFO graph: the trace moves while blocks play", View::lfoGraph, Kind::blocks, -1, 0.0f, {}, 20, lfoAtWork },
        { "shape selector: state with another shape", View::lfoShapeSelector, Kind::state, -1, 0.0f,
          [] (PlovixProcessor& p) { p.setLfoWave (WaveGenerator::square); } },
        { "shape selector: preset with another shape", View::lfoShapeSelector, Kind::preset, -1, 0.0f,
          [] (PlovixProcessor& p) { p.setLfoWave (WaveGenerator::risingSaw); } },
        { "shape selector: another panel chooses a shape", View::lfoShapeSelector, Kind::elsewhere, -1, 0.0f,
          [] (PlovixProcessor& p) { p.setLfoWave (WaveGenerator::triangle); } },
        { "envelope graph: host writes A", View::envelopeGraph, Kind::hostWrite, P::attackIndex, 0.9f },
        { "envelope graph: host writes S", View::envelopeGraph, Kind::hostWrite, P::sustainIndex, 0.2f, {}, 0, triggerMode },
        { "envelope graph: host writes D", View::envelopeGraph, Kind::hostWrite, P::decayIndex, 0.9f, {}, 0, triggerMode },
        { "envelope graph: host writes the attack slope", View::envelopeGraph, Kind::hostWrite, P::attackSlopeIndex, 0.1f },
        { "envelope graph: host writes Mode", View::envelopeGraph, Kind::hostWrite, P::modeIndex, 1.0f },
        { "envelope graph: state with another decay bend", View::envelopeGraph, Kind::state, -1, 0.0f,
          [] (PlovixProcessor& p) { p.setDecaySlope (-80.0f); }, 0, triggerMode },
        { "envelope graph: preset with another decay bend", View::envelopeGraph, Kind::preset, -1, 0.0f,
          [] (PlovixProcessor& p) { p.setDecaySlope (70.0f); }, 0, triggerMode },
        { "envelope graph: another panel bends the decay", View::envelopeGraph, Kind::elsewhere, -1, 0.0f,
          [] (PlovixProcessor& p) { p.setDecaySlope (-50.0f); }, 0, triggerMode },
        { "envelope graph: preset with another release", View::envelopeGraph, Kind::preset, -1, 0.0f,
          [] (PlovixProcessor& p) { p.getParam (P::releaseIndex)->setNormalisedValue (0.05f, false, 0.0); } },
        { "envelope graph: the stage runs while blocks play", View::envelopeGraph, Kind::blocks, -1, 0.0f, {}, 3, triggerMode },
        { "level graph: host writes Threshold", View::levelGraph, Kind::hostWrite, P::thresholdIndex, 0.3f },
        { "level graph: state with another threshold", View::levelGraph, Kind::state, -1, 0.0f,
          [] (PlovixProcessor& p) { p.getParam (P::thresholdIndex)->setNormalisedValue (0.8f, false, 0.0); } },
        { "level graph: preset with another threshold", View::levelGraph, Kind::preset, -1, 0.0f,
          [] (PlovixProcessor& p) { p.getParam (P::thresholdIndex)->setNormalisedValue (0.2f, false, 0.0); } },
        { "level graph: levels arrive while blocks play", View::levelGraph, Kind::blocks, -1, 0.0f, {}, 20 },
        { "Base: host writes Freq", View::baseSlider, Kind::hostWrite, P::freqIndex, 0.2f },
        { "Base: state with another cutoff", View::baseSlider, Kind::state, -1, 0.0f,
          [] (PlovixProcessor& p) { setReal (p, P::freqIndex, 5000.0f); } },
        { "Base: preset with another cutoff", View::baseSlider, Kind::preset, -1, 0.0f,
          [] (PlovixProcessor& p) { setReal (p, P::freqIndex, 200.0f); } },
        { "Base: an automator swings it while blocks play", View::baseSlider, Kind::blocks, -1, 0.0f, {}, 40,
          [] (PlovixProcessor& p) {
              auto* automator = p.getAutomators().getOrCreate (*p.getParam (P::freqIndex));
              automator->getDepthStore()->setValue (100.0f);
              automator->setEnabled (true);
          } },
        { "Mix: host writes Mix", View::mixSlider, Kind::hostWrite, P::mixIndex, 0.3f },
        { "Mix: the envelope modulates it while blocks play", View::mixSlider, Kind::blocks, -1, 0.0f, {}, 6,
          [] (PlovixProcessor& p) {
              triggerMode (p);
              p.getParam (P::mixModIndex)->setNormalisedValue (0.0f, false, 0.0);
          } },
    };
    return table;
}


// A case's name for the test list: its words run together.
std::string caseName (const testing::TestParamInfo<size_t>& info)
{
    std::string name;
    bool upper = true;
    for (const char* c = cases()[info.param].what; *c != 0; ++c)
    {
        if (! std::isalnum ((unsigned char) *c))
        {
            upper = true;
            continue;
        }
        name += upper ? (char) std::toupper ((unsigned char) *c) : *c;
        upper = false;
    }
    return name;
}

class EditorLiveViews : public testing::TestWithParam<size_t>
{
};
} // namespace

// Each view shows each kind of change made away from it at its next ticks, shows nothing new while
// nothing changes, and what it shows is what it draws when drawn whole.
TEST_P (EditorLiveViews, ShowAChangeMadeElsewhereAndOnlyThen)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    const auto& c = cases()[GetParam()];
    Rig rig;
    auto& view = componentOf (*rig.ui, c.view);
    const auto area = rig.window.getLocalArea (&view, view.getLocalBounds());

    if (c.setup)
    {
        c.setup (rig.p);
        ParameterNotifier::deliverNow();
        ASSERT_TRUE (waitForViewTicks());
    }

    const auto settled = rig.shown (area);
    ASSERT_TRUE (waitForViewTicks());
    const auto before = rig.shown (area);
    EXPECT_EQ (differingPixels (settled, before), 0) << "changed while nothing changed";

    switch (c.kind)
    {
        case Kind::hostWrite:
            static_cast<juce::AudioProcessorParameter*> (rig.p.getParam (c.param))->setValue (c.hostValue);
            break;
        case Kind::state:
        {
            const auto state = changedState (rig.p, c.change);
            rig.p.setStateInformation (state.getData(), (int) state.getSize());
            break;
        }
        case Kind::preset:
        {
            const auto name = changedPreset (rig.p, c.change);
            rig.p.getPresetSession().loadPreset (name);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.p.getPresetSession().getLoadedPreset().getPresetName() == name; }));
            ASSERT_TRUE (waitUntilIdle (rig.p));
            break;
        }
        case Kind::elsewhere:
            c.change (rig.p);
            break;
        case Kind::blocks:
            rig.play (c.blocks);
            break;
    }

    ASSERT_TRUE (waitForViewTicks());
    const auto after = rig.shown (area);
    EXPECT_GT (differingPixels (before, after), 0) << "the change never reached the screen";
    EXPECT_EQ (differingPixels (after, rig.redrawn (area)), 0) << "the screen shows a stale picture";
}

INSTANTIATE_TEST_SUITE_P (EveryViewAndChange, EditorLiveViews, testing::Range ((size_t) 0, cases().size()), caseName);

// The LFO's trace, the spectrum and the envelope graph's level and envelope are fed only while a
// view of them exists: with none open the blocks leave them empty, an open view gets every block's
// values, and the sound is the same either way.
TEST (ProductDisplays, AreFedWhileAViewShowsThem)
{
    installStyleSheet();
    LiveProduct watched (400.0f, 2.0f, 60.0f), unwatched (400.0f, 2.0f, 60.0f);
    DrumLoop watchedLoop, unwatchedLoop;
    const auto lfoTrace = [] (LiveProduct& l) -> DisplayFifo& { return l.p.getLfoView().getWaveDisplay(); };
    const auto spectrum = [] (LiveProduct& l) -> FFTProcessor& { return l.p.getFilterView().getSpectrumDisplay(); };
    const auto follower = [] (LiveProduct& l) -> EnvFollowerProcessor::Displays& { return l.p.getFollowerDisplays(); };
    const auto drain = [] (DisplayFifo& fifo) {
        std::vector<float> values ((size_t) juce::jmax (1, fifo.getNumReady()));
        fifo.read (values.data(), fifo.getNumReady());
    };
    for (auto* l : { &watched, &unwatched })
        for (auto* fifo : { &lfoTrace (*l), &follower (*l).level, &follower (*l).envelope })
            drain (*fifo);

    // Both play the same loop block for block; the outputs are compared as they go.
    const auto play = [&] (int blocks) {
        juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
        for (int i = 0; i < blocks; ++i)
        {
            watchedLoop.fill (a);
            unwatchedLoop.fill (b);
            watched.p.processBlock (a, watched.midi);
            unwatched.p.processBlock (b, unwatched.midi);
            watched.playHead.advance (blockSize, loopRate);
            unwatched.playHead.advance (blockSize, loopRate);
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (0, std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) blockSize)) << i;
        }
    };
    const auto nothingArrived = [&] (LiveProduct& l) {
        EXPECT_EQ (lfoTrace (l).getNumReady(), 0);
        EXPECT_EQ (follower (l).level.getNumReady(), 0);
        EXPECT_EQ (follower (l).envelope.getNumReady(), 0);
    };

    play (4);
    nothingArrived (watched);
    EXPECT_EQ (spectrum (watched).getAnalyser().getNumReady(), 0);
    EXPECT_EQ (spectrum (watched).getBlockCount(), 0u);

    {
        WaveGeneratorGraph trace (&watched.p.getLfoView());
        FFTGraphView analyser (&spectrum (watched));
        EnvGraph envelope (&follower (watched), nullptr);
        trace.setSize (400, 60);
        play (4);
        // About one value of the trace per 20 samples; the spectrum queues every sample it can
        // use; the follower gives one level and one envelope value a block.
        EXPECT_NEAR (lfoTrace (watched).getNumReady(), 4 * blockSize / 20, 4);
        EXPECT_EQ (spectrum (watched).getAnalyser().getNumReady(), 4 * blockSize);
        EXPECT_EQ (spectrum (watched).getBlockCount(), 4u);
        EXPECT_TRUE (spectrum (watched).isActive());
        EXPECT_EQ (follower (watched).level.getNumReady(), 4);
        EXPECT_EQ (follower (watched).envelope.getNumReady(), 4);
        EXPECT_GT (trace.advanceTrace(), 0);
    }

    // Closed again: nothing more arrives.
    for (auto* fifo : { &lfoTrace (watched), &follower (watched).level, &follower (watched).envelope })
        drain (*fifo);
    const int spectrumQueued = spectrum (watched).getAnalyser().getNumReady();
    play (4);
    nothingArrived (watched);
    EXPECT_EQ (spectrum (watched).getAnalyser().getNumReady(), spectrumQueued);
    nothingArrived (unwatched);
    EXPECT_EQ (spectrum (unwatched).getBlockCount(), 0u);
}
