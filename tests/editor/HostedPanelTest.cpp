// The product's panel played through the built VST3 bundle with the real pointer, as a musician
// in a DAW would: every control changes its parameter inside one host gesture per drag, the host
// hears every change, and a host automation of each parameter redraws its control.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "parameters/ParameterTestProcessor.h"
#include "support/HostedBundle.h"
#include "support/TestHelpers.h"
#include "support/XWindowTree.h"

#include <mutex>

using namespace plovix::test;

namespace
{
using Report = ParameterTestProcessor::Report;
using P = juce::Point<int>;

// What the host hears from the plug-in's controller.
struct HostEars : juce::AudioProcessorListener
{
    std::mutex lock;
    std::vector<Report> reports;

    void add (Report r)
    {
        const std::scoped_lock hold (lock);
        reports.push_back (r);
    }
    std::vector<Report> take()
    {
        const std::scoped_lock hold (lock);
        return std::exchange (reports, {});
    }
    bool heardGestureEnd (int index)
    {
        const std::scoped_lock hold (lock);
        return std::any_of (reports.begin(), reports.end(), [index] (const Report& r) { return r.kind == Report::gestureEnd && r.index == index; });
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override { add ({ Report::valueChange, i, v, true }); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { add ({ Report::gestureBegin, i, 0.0f, true }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { add ({ Report::gestureEnd, i, 0.0f, true }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

// A drag on the panel, in its own units at its opening size (500 x 320), and the parameters it edits.
struct Drag
{
    const char* what;
    P from, to;
    std::vector<int> params;
};

// The panel's areas (its own units at 500 x 320) that show each parameter.
const juce::Rectangle<int> controlAreas[] = {
    { 485, 0, 15, 320 },   { 0, 217, 181, 15 },   { 0, 0, 15, 213 },     { 0, 305, 45, 15 },    { 45, 305, 45, 15 },
    { 90, 305, 45, 15 },   { 135, 305, 45, 15 },  { 0, 232, 181, 73 },   { 0, 232, 181, 73 },   { 185, 0, 83, 64 },
    { 185, 64, 83, 64 },   { 185, 128, 83, 64 },  { 185, 192, 83, 64 },  { 185, 256, 83, 64 },  { 287, 198, 194, 15 },
    { 272, 0, 15, 198 },   { 287, 290, 194, 15 }, { 272, 217, 15, 73 },  { 287, 305, 97, 15 },  { 384, 305, 97, 15 },
};

// The editor as the bundle shows it: the panel sits 4 units in and 26 down on a 508-unit surface.
struct Screen
{
    XWindowBox window;
    float scale = 1.0f;

    P toRoot (P panelPoint) const
    {
        return { window.x + juce::roundToInt ((float) (panelPoint.x + 4) * scale), window.y + juce::roundToInt ((float) (panelPoint.y + 26) * scale) };
    }

    XWindowBox area (juce::Rectangle<int> r) const
    {
        const auto a = toRoot (r.getTopLeft()), b = toRoot (r.getBottomRight());
        return { 0, a.x + 1, a.y + 1, b.x - a.x - 2, b.y - a.y - 2 };
    }
};

void drag (const Screen& screen, const Drag& d)
{
    const auto from = screen.toRoot (d.from), to = screen.toRoot (d.to);
    movePointerTo (from.x - 1, from.y);
    movePointerTo (from.x, from.y);
    pumpMessagesUntil ([] { return true; });
    pressLeftButton (true);
    for (int step = 1; step <= 6; ++step)
    {
        const auto p = from + (to - from) * step / 6;
        movePointerTo (p.x, p.y);
    }
    pressLeftButton (false);
}
} // namespace

// Run by the next test on an X display of its own.
TEST (HostedPanel, PlayedWithThePointerInAChildProcess)
{
    if (! isChildTest())
        GTEST_SKIP() << "run by EveryControlDragsItsParameterInOneGestureAndFollowsHostAutomation";
    GlobalScaleGuard scale;
    ScopedEnvironment openGL ("PLOVIX_OPENGL", "off");
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    FakePlayHead playHead;
    prepareBundle (*plugin, playHead);
    const auto params = productParameters (*plugin);
    ASSERT_EQ (params.size(), 20);

    // Trigger mode (Decay and Sustain can be edited) and stages long enough to grab in the ADSR graph.
    params[1]->setValueNotifyingHost (1.0f);
    const std::pair<int, float> stages[] = { { 3, 0.9f }, { 4, 0.3f }, { 6, 0.6f } };
    for (const auto& [index, value] : stages)
        params[index]->setValueNotifyingHost (value);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (100, 100);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // The plug-in maps its embedded view some time after the host's window shows: a press that
    // came before it would reach the host's window and move nothing.
    Screen screen;
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        auto* peer = editor->getPeer();
        if (peer == nullptr)
            return false;
        const auto hostWindow = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
        screen.window = largestWindowBelow (hostWindow);
        return screen.window.id != hostWindow && screen.window.width > 400;
    }, 30000));
    screen.scale = (float) screen.window.width / 508.0f;
    // And has painted its panel: the Mix control is not one flat colour.
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        const auto pixels = screenPixels (screen.area (controlAreas[0]));
        return ! pixels.empty() && std::any_of (pixels.begin(), pixels.end(), [&] (std::uint32_t p) { return p != pixels.front(); });
    }, 30000));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return std::abs (params[3]->getValue() - 0.9f) < 0.02f && params[1]->getValue() == 1.0f; }));
    // Let the panel's first paints settle before pointing at it.
    ASSERT_TRUE (deliverPostedMessages());

    HostEars ears;
    plugin->addListener (&ears);

    const Drag drags[] = {
        { "Mix", { 492, 250 }, { 492, 90 }, { 0 } },
        { "Threshold", { 7, 160 }, { 7, 60 }, { 2 } },
        { "A", { 8, 312 }, { 38, 312 }, { 3 } },
        { "D", { 52, 312 }, { 84, 312 }, { 4 } },
        { "S", { 96, 312 }, { 130, 312 }, { 5 } },
        { "R", { 141, 312 }, { 175, 312 }, { 6 } },
        { "Attack Slope", { 8, 250 }, { 8, 280 }, { 7 } },
        { "Release Slope", { 176, 250 }, { 176, 280 }, { 8 } },
        { "Mix Mod", { 226, 40 }, { 226, 10 }, { 9 } },
        { "Freq Mod", { 226, 104 }, { 226, 74 }, { 10 } },
        { "Res Mod", { 226, 168 }, { 226, 138 }, { 11 } },
        { "LFO F Mod", { 226, 232 }, { 226, 202 }, { 12 } },
        { "LFO Amp Mod", { 226, 296 }, { 226, 266 }, { 13 } },
        { "Base", { 320, 205 }, { 440, 205 }, { 14 } },
        { "Res", { 279, 170 }, { 279, 40 }, { 15 } },
        { "LFO Freq", { 320, 297 }, { 440, 297 }, { 16 } },
        { "LFO Amp", { 279, 280 }, { 279, 230 }, { 17 } },
        { "Warp", { 300, 312 }, { 370, 312 }, { 18 } },
        { "Phase", { 395, 312 }, { 470, 312 }, { 19 } },
        { "mode button", { 90, 224 }, { 90, 224 }, { 1 } },
        { "level graph", { 98, 170 }, { 98, 110 }, { 2 } },
        { "filter chart", { 384, 120 }, { 330, 60 }, { 14, 15 } },
        { "LFO graph", { 384, 260 }, { 330, 240 }, { 16, 17 } },
    };

    for (const auto& d : drags)
    {
        SCOPED_TRACE (d.what);
        std::vector<float> before;
        for (int index : d.params)
            before.push_back (params[index]->getValue());

        drag (screen, d);
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            return std::all_of (d.params.begin(), d.params.end(), [&] (int index) { return ears.heardGestureEnd (params[index]->getParameterIndex()); });
        }, 30000));
        ASSERT_TRUE (deliverPostedMessages());
        const auto reports = ears.take();

        for (size_t k = 0; k < d.params.size(); ++k)
        {
            const int hostIndex = params[d.params[k]]->getParameterIndex();
            EXPECT_EQ (gesturesAround (reports, hostIndex), 1) << d.params[k];
            EXPECT_TRUE (std::any_of (reports.begin(), reports.end(), [&] (const Report& r) { return r.kind == Report::valueChange && r.index == hostIndex; }))
                << d.params[k];
            EXPECT_NE (params[d.params[k]]->getValue(), before[k]) << d.params[k];
        }
        // Nothing else was touched.
        for (const auto& r : reports)
            EXPECT_TRUE (std::any_of (d.params.begin(), d.params.end(), [&] (int index) { return params[index]->getParameterIndex() == r.index; }))
                << "parameter " << r.index;
    }

    // Out of the way, so hovering draws nothing.
    movePointerTo (screen.window.x + screen.window.width + 50, screen.window.y + screen.window.height + 50);
    ASSERT_TRUE (deliverPostedMessages());

    for (int i = 0; i < 20; ++i)
    {
        SCOPED_TRACE (params[i]->getName (64));
        const auto area = screen.area (controlAreas[i]);
        const auto pixels = screenPixels (area);
        const float held = params[i]->getValue();
        const float value = held < 0.5f ? 0.85f : 0.15f;
        const float written = i == 1 ? (value > 0.5f ? 1.0f : 0.0f) : value;
        params[i]->beginChangeGesture();
        params[i]->setValueNotifyingHost (written);
        params[i]->endChangeGesture();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return screenPixels (area) != pixels; }, 30000))
            << "held " << held << ", wrote " << written << ", holds " << params[i]->getValue() << " now";
    }

    plugin->removeListener (&ears);
    editor.reset();
}

TEST (HostedPanel, EveryControlDragsItsParameterInOneGestureAndFollowsHostAutomation)
{
    const auto output = runChildTest ("HostedPanel.PlayedWithThePointerInAChildProcess", true);
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_FALSE (output.contains ("JUCE Assertion fail")) << output;
}
