// The built bundle's editor used as a musician uses it, with the real pointer and keyboard
// (XTEST) on an X display of its own, a case after another on one plug-in: the theme pop-up, the
// parameter page's monitor, the favourite slots, typed values, fine drags, a click on the filter
// chart, pages closing with the editor and with Escape.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/HostedScreenSupport.h"
#include "frame/PlovixProcessor.h"
#include "parameters/ParameterTestProcessor.h"
#include "support/HostedBundle.h"
#include "support/XWindowTree.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include <poll.h>

using namespace plovix::test;

namespace
{
using Report = ParameterTestProcessor::Report;

// What the host hears from the plug-in's controller, in order.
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
    bool heard (Report::Kind kind, int index)
    {
        const std::scoped_lock hold (lock);
        return std::any_of (reports.begin(), reports.end(), [&] (const Report& r) { return r.kind == kind && r.index == index; });
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override { add ({ Report::valueChange, i, v, true }); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { add ({ Report::gestureBegin, i, 0.0f, true }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { add ({ Report::gestureEnd, i, 0.0f, true }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

// A whole number of the plug-in's text of a value ("440 Hz", "1 kHz", "8.0 kHz").
double numberIn (const juce::String& text)
{
    return text.getDoubleValue() * (text.contains (" k") ? 1000.0 : 1.0);
}

// The plug-in on the screen, with what the cases share.
struct Rig
{
    std::unique_ptr<juce::AudioPluginInstance> plugin = loadBundle();
    FakePlayHead playHead;
    juce::Array<juce::AudioProcessorParameter*> params;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::vector<XWindowBox> before; // the screen's windows with the editor shown
    HostEars ears;

    void open()
    {
        movePointerTo (1270, 1010);
        editor = showEditorOnScreen (*plugin);
        ASSERT_NE (editor, nullptr);
        // Painted: the Mix control at the right edge is not one flat colour.
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            const auto pixels = screenPixels (area (489, 30, 15, 300));
            return std::any_of (pixels.begin(), pixels.end(), [&] (std::uint32_t p) { return p != pixels.front(); });
        }));
        before = shownTopLevelWindows();
    }

    Surface surface() const { return { *editor }; }
    // The plug-in's own window inside the host's, on the screen.
    XWindowBox view() const
    {
        auto* peer = editor->getPeer();
        return peer != nullptr ? largestWindowBelow ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle()) : XWindowBox {};
    }
    // Waits until two looks at an area, with the posted messages delivered between them, agree:
    // what was asked to be drawn there has been drawn.
    std::vector<std::uint32_t> settled (const XWindowBox& area) const
    {
        std::vector<std::uint32_t> last;
        pumpMessagesUntil ([&] {
            auto now = screenPixels (area);
            const bool same = now == last;
            last = std::move (now);
            return same && deliverPostedMessages() && screenPixels (area) == last;
        });
        return last;
    }
    juce::Point<int> at (float x, float y) const { return surface().toScreen (x, y); }
    // An area of the design surface on the screen.
    XWindowBox area (float x, float y, float w, float h) const
    {
        const auto a = at (x, y), b = at (x + w, y + h);
        return { 0, a.x, a.y, b.x - a.x, b.y - a.y };
    }

    // One block through the plug-in, with MIDI if given.
    void play (const juce::MidiBuffer& midi = {})
    {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        auto copy = midi;
        plugin->processBlock (buffer, copy);
        playHead.advance (512, 48000.0);
    }

    juce::ValueTree ownState()
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        return plovix::test::ownState (state);
    }

    // The new windows of the screen of at least a size: pages (their covers, or floating) and
    // menus, never the tooltips that come and go where the pointer rests.
    std::vector<XWindowBox> shownAtLeast (int w, int h) const
    {
        std::vector<XWindowBox> result;
        for (const auto& window : newWindows (before))
            if (window.width >= w && window.height >= h)
                result.push_back (window);
        return result;
    }
    std::vector<XWindowBox> pages() const { return shownAtLeast (400, 300); }
    std::vector<XWindowBox> menus() const
    {
        auto result = shownAtLeast (60, 50);
        result.erase (std::remove_if (result.begin(), result.end(), [] (const XWindowBox& w) { return w.width >= 400 && w.height >= 300; }),
                      result.end());
        return result;
    }

    // Opens the main menu and chooses one of its four rows.
    bool chooseFromMainMenu (int row)
    {
        if (! clickUntil ([&] { return surface().click (495.0f, 13.0f); }, [&] { return menus().size() == 1; }, 10000))
            return false;
        const auto menu = menus().front();
        const auto rowHeight = menu.height / 4;
        return clickUntil ({ menu.x + menu.width / 2, menu.y + rowHeight * row + rowHeight / 2 }, [&] { return menus().empty(); });
    }

    bool openAutomationPage()
    {
        return chooseFromMainMenu (2) && pumpMessagesUntil ([&] { return pages().size() == 1; });
    }
};

//==============================================================================
void themePopUpShowsAndRecolours (Rig& rig)
{
    // The pop-up sits at the top centre of the surface over the panel; the bar beside the preset
    // controls shows the theme's background.
    const auto popUp = rig.area (183.0f, 30.0f, 142.0f, 100.0f), bar = rig.area (250.0f, 5.0f, 150.0f, 16.0f);
    const auto popUpBefore = screenPixels (popUp), barBefore = screenPixels (bar);

    ASSERT_TRUE (rig.chooseFromMainMenu (1));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screenPixels (popUp) != popUpBefore; })) << "the pop-up never showed";

    // It is still there to be used: its hue slider drags the whole theme round.
    const auto from = rig.at (200.0f, 28.0f), to = rig.at (300.0f, 28.0f);
    movePointerTo (from.x, from.y);
    pressLeftButton (true);
    for (int step = 1; step <= 8; ++step)
        movePointerTo (from.x + (to.x - from.x) * step / 8, from.y);
    pressLeftButton (false);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return screenPixels (bar) != barBefore; })) << "the editor kept its colours";

    // A press outside it closes it.
    const auto popUpShown = screenPixels (popUp);
    ASSERT_TRUE (rig.surface().click (420.0f, 13.0f));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return screenPixels (popUp) != popUpShown; })) << "the pop-up stayed";
}

// The inner area of the parameter page's monitor on the screen: the page is centred on the
// display (1280 x 1024), the monitor 202 x 200 at (4, 120) of the page inside its 10-unit frame.
XWindowBox monitorRows()
{
    constexpr int windowW = 440, windowH = 440;
    const int x = (1280 - windowW) / 2 + 10 + 4, y = (1024 - windowH) / 2 + 30 + 120;
    return { 0, x + 4, y + 3, 202 - 8, 200 - 6 };
}

size_t distinctColours (std::vector<std::uint32_t> pixels)
{
    std::sort (pixels.begin(), pixels.end());
    return (size_t) (std::unique (pixels.begin(), pixels.end()) - pixels.begin());
}

bool hasInk (const std::vector<std::uint32_t>& pixels)
{
    return std::any_of (pixels.begin(), pixels.end(), [&] (std::uint32_t p) { return p != pixels.front(); });
}

void monitorIsEmptyUntilMidiArrives (Rig& rig)
{
    // "Parameter…", the last row of the "Res" bar's menu, opens its page.
    const auto res = rig.at (283.0f, 100.0f);
    ASSERT_TRUE (clickUntil ([&] { return clickOnScreen (res.x, res.y, 3); }, [&] { return ! rig.menus().empty(); }, 10000));
    // The menu opens at the pointer; a sub-menu its first row opens lies to its right.
    auto shown = rig.menus();
    const auto menu = *std::min_element (shown.begin(), shown.end(), [] (const XWindowBox& a, const XWindowBox& b) { return a.x < b.x; });
    ASSERT_TRUE (clickUntil ({ menu.x + menu.width / 2, menu.y + menu.height - 12 }, [&] { return rig.pages().size() == 1; }));

    const auto rows = monitorRows();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! screenPixels (rows).empty() && rig.pages().front().width >= 1000; }));
    // Drawn, and empty: the monitor repaints every 100 ms; none of its rows has text.
    ASSERT_TRUE (deliverPostedMessages());
    const auto empty = screenPixels (rows);
    EXPECT_FALSE (hasInk (empty)) << "rows of MIDI that never came";

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    rig.play (note);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return hasInk (screenPixels (rows)); })) << "the note did not show";

    // Escape closes the page.
    ASSERT_TRUE (pressKeyOnScreen ("Escape"));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return rig.pages().empty(); })) << "Escape left the page open";
}

void noEmptyFavouriteSlotIsLit (Rig& rig)
{
    // Nothing is loaded yet: the empty slots show " - set - " as they do once a preset is loaded.
    ASSERT_TRUE (rig.ownState().getProperty ("name").toString().isEmpty());
    // The text of the second slot (x 106, y 29, 98 x 27 on the surface).
    const auto text = rig.area (116.0f, 33.0f, 59.0f, 19.0f);
    const auto barOnly = rig.view().height;
    ASSERT_TRUE (rig.surface().click (229.0f, 13.0f));
    // Shown once the text, drawn with its edges smoothed, is there.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.view().height > barOnly && distinctColours (screenPixels (text)) >= 8; }));
    const auto unloaded = rig.settled (text);

    // ">" loads the first preset; the slot stays as it was.
    ASSERT_TRUE (rig.surface().click (171.0f, 13.0f));
    ASSERT_TRUE (pumpMessagesUntil ([&] { rig.play(); return rig.ownState().getProperty ("name").toString() == "Alpha"; }));
    const auto loadedPixels = rig.settled (text);
    EXPECT_TRUE (loadedPixels == unloaded) << "the empty slot was lit as the loaded preset";

    ASSERT_TRUE (rig.surface().click (229.0f, 13.0f));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.view().height == barOnly; }));
}

void typedCutoffsReadTheSameInPlugInAndHost (Rig& rig)
{
    auto& freq = *rig.params[PlovixProcessor::freqIndex];
    ASSERT_EQ (freq.getName (64), "Freq");
    // The "Base" bar under the filter chart.
    const auto bar = rig.at (388.0f, 231.0f);
    for (const auto typed : { 40.0, 440.0, 1000.0, 8000.0 })
    {
        SCOPED_TRACE (typed);
        // Control-click types into the bar's label; its whole text is selected.
        holdKeyOnScreen ("Control_L", true);
        ASSERT_TRUE (clickOnScreen (bar.x, bar.y));
        holdKeyOnScreen ("Control_L", false);
        ASSERT_TRUE (deliverPostedMessages());
        ASSERT_TRUE (pressWithControlOnScreen ('a'));
        ASSERT_TRUE (typeOnScreen (juce::String ((int) typed).toRawUTF8()));

        double held = 0.0;
        const auto stored = [&] {
            rig.play();
            held = (double) rig.ownState().getChildWithName ("AutoFilter").getChildWithName ("Freq")["value"];
            return std::abs (held - typed) < typed * 1.0e-4;
        };
        EXPECT_TRUE (pumpMessagesUntil (stored, 10000)) << "the plug-in holds " << held << " Hz";
        const auto hostText = freq.getText (freq.getValue(), 64);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return std::abs (numberIn (freq.getText (freq.getValue(), 64)) - typed) < 0.5; }, 10000))
            << "the host reads " << hostText;
    }
}

void shiftMidDragGoesOnFromTheValue (Rig& rig)
{
    // The "Mix Mod" knob: 300 pixels of upward drag span its range, a tenth of that with Shift.
    auto& depth = *rig.params[PlovixProcessor::mixModIndex];
    depth.setValueNotifyingHost (0.5f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { rig.play(); return std::abs (depth.getValue() - 0.5f) < 1.0e-4f; }));

    const auto centre = rig.at (230.0f, 58.0f);
    const auto scale = (float) rig.editor->getWidth() / (float) Surface::designWidth;
    const auto up = [&] (int fromPixels, int toPixels) {
        for (int p = fromPixels + 5; p <= toPixels; p += 5)
            movePointerTo (centre.x, centre.y - juce::roundToInt ((float) p * scale));
    };
    movePointerTo (centre.x, centre.y);
    pressLeftButton (true);
    up (0, 60);
    float coarse = 0.0f;
    EXPECT_TRUE (pumpMessagesUntil ([&] { coarse = depth.getValue(); return coarse > 0.65f; })) << coarse;

    holdKeyOnScreen ("Shift_L", true);
    up (60, 90);
    pressLeftButton (false);
    holdKeyOnScreen ("Shift_L", false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.ears.heard (Report::gestureEnd, depth.getParameterIndex()); }));
    ASSERT_TRUE (deliverPostedMessages());
    // 30 pixels of fine drag on from where the value was: a tenth of 30 / 300.
    EXPECT_NEAR (depth.getValue(), coarse + 0.01f, 0.006f);
    rig.ears.take();
}

void chartClickChangesInsideItsGesture (Rig& rig)
{
    rig.ears.take();
    const auto& freq = *rig.params[PlovixProcessor::freqIndex];
    const auto& res = *rig.params[PlovixProcessor::resIndex];
    const auto valuesBefore = std::pair { freq.getValue(), res.getValue() };
    ASSERT_TRUE (rig.surface().click (330.0f, 100.0f));
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        return rig.ears.heard (Report::gestureEnd, freq.getParameterIndex()) && rig.ears.heard (Report::gestureEnd, res.getParameterIndex());
    }));
    // Anything late would arrive with the next deliveries.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (deliverPostedMessages());
    EXPECT_NE (std::pair (freq.getValue(), res.getValue()), valuesBefore);

    const auto reports = rig.ears.take();
    for (const auto* param : { &freq, &res })
    {
        SCOPED_TRACE (param->getName (64));
        const int index = param->getParameterIndex();
        bool open = false, changed = false;
        for (const auto& r : reports)
        {
            if (r.index != index)
                continue;
            if (r.kind == Report::gestureBegin)
                open = true;
            else if (r.kind == Report::gestureEnd)
                open = false;
            else
            {
                EXPECT_TRUE (open) << "a change of " << r.value << " outside the gesture";
                changed = true;
            }
        }
        EXPECT_TRUE (changed);
    }
}

void escapeClosesTheTopPageAndAFloatedPageIsAnOrdinaryWindow (Rig& rig)
{
    // The automation page, floated by its title strip: its cover goes.
    ASSERT_TRUE (rig.openAutomationPage());
    const auto cover = rig.pages().front();
    ASSERT_TRUE (clickUntil ({ cover.width / 2 - 200, cover.height / 2 - 170 }, [&] {
        const auto shown = rig.pages();
        return shown.size() == 1 && shown.front().width < 1000;
    }));
    const auto floated = rig.pages().front();
    EXPECT_FALSE (staysAboveOtherWindows (floated.id)) << "a floated page stays above every application";

    // The preset browser on its cover over it; Escape closes that one, the top one.
    ASSERT_TRUE (rig.surface().click (211.0f, 13.0f));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.pages().size() == 2; }));
    ASSERT_TRUE (pressKeyOnScreen ("Escape"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.pages().size() == 1; })) << "Escape closed nothing";
    EXPECT_EQ (rig.pages().front().id, floated.id);
}

void closingTheEditorClosesItsPages (Rig& rig)
{
    // Still open from the case before: the floated automation page; and one on its cover.
    if (rig.pages().empty())
    {
        ASSERT_TRUE (rig.openAutomationPage());
    }
    ASSERT_TRUE (rig.surface().click (193.0f, 13.0f));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! rig.pages().empty(); }));

    rig.editor.reset();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return newWindows (rig.before).empty(); })) << newWindows (rig.before).size() << " windows stayed";
}

// A host pumping its message loop from inside one of its own callbacks, as some hosts do: its
// ready file descriptors dispatched one by one. (JUCE's own dispatch cannot be entered again from
// inside itself: the outer dispatch goes on walking a list of callbacks that the inner one empties
// and refills, and calls a callback freed meanwhile.)
bool pumpInsideCallbackUntil (const std::function<bool()>& condition)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) patienceMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        std::vector<pollfd> polled;
        for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            polled.push_back ({ fd, POLLIN, 0 });
        if (::poll (polled.data(), (nfds_t) polled.size(), 5) > 0)
            for (const auto& p : polled)
                if (p.revents != 0)
                    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (p.fd);
    }
    return true;
}

// Opens and closes a page of each kind (and the theme pop-up) by hand.
void openAndCloseEveryPageKind (Rig& rig)
{
    const auto closeWithEscape = [&] {
        ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.pages().size() == 1; }));
        ASSERT_TRUE (clickUntil ([] { return pressKeyOnScreen ("Escape"); }, [&] { return rig.pages().empty(); }));
    };
    for (const auto button : { 193.0f, 211.0f }) // save, browse
    {
        SCOPED_TRACE (button);
        ASSERT_TRUE (rig.surface().click (button, 13.0f));
        closeWithEscape();
    }
    for (const int row : { 0, 2, 3 }) // "My Account", "Automation", "Get Updates"
    {
        SCOPED_TRACE (row);
        ASSERT_TRUE (rig.chooseFromMainMenu (row));
        closeWithEscape();
    }
    monitorIsEmptyUntilMidiArrives (rig); // the parameter page, closed by Escape
    themePopUpShowsAndRecolours (rig);
}
} // namespace

// Run by the next test on an X display of its own.
TEST (HostedEditorInUse, CasesInAChildProcess)
{
    if (! isChildTest())
        GTEST_SKIP() << "run by ThePointerAndKeyboardGetWhatTheyShow";
    GlobalScaleGuard scale;
    savePresetWithFreq ("Alpha", 0.3f);

    Rig rig;
    ASSERT_NE (rig.plugin, nullptr);
    prepareBundle (*rig.plugin, rig.playHead);
    rig.params = productParameters (*rig.plugin);
    ASSERT_EQ (rig.params.size(), 20);
    rig.open();
    rig.plugin->addListener (&rig.ears);
    // Switched on by its power button, so nothing of the panel is dimmed.
    const auto panel = rig.area (60.0f, 280.0f, 100.0f, 40.0f);
    const auto off = screenPixels (panel);
    ASSERT_TRUE (clickUntil ([&] { return rig.surface().click (13.0f, 13.0f); }, [&] { return screenPixels (panel) != off; }));

    const std::pair<const char*, void (*) (Rig&)> cases[] = {
        { "the theme pop-up shows and recolours the editor", themePopUpShowsAndRecolours },
        { "the parameter page's monitor is empty until MIDI comes", monitorIsEmptyUntilMidiArrives },
        { "no empty favourite slot is lit as the loaded preset", noEmptyFavouriteSlotIsLit },
        { "typed cutoffs read the same in the plug-in and the host", typedCutoffsReadTheSameInPlugInAndHost },
        { "Shift in the middle of a drag goes on from the value", shiftMidDragGoesOnFromTheValue },
        { "a click on the chart changes inside its gesture", chartClickChangesInsideItsGesture },
        { "Escape closes the top page; a floated page is an ordinary window", escapeClosesTheTopPageAndAFloatedPageIsAnOrdinaryWindow },
        { "closing the editor closes its pages", closingTheEditorClosesItsPages },
    };
    for (const auto& [what, run] : cases)
    {
        SCOPED_TRACE (what);
        run (rig);
        // The pointer out of the way of the next case.
        movePointerTo (1270, 1010);
        ASSERT_TRUE (deliverPostedMessages());
    }

    rig.plugin->removeListener (&rig.ears);
    rig.plugin->releaseResources();
}

TEST (HostedEditorInUse, ThePointerAndKeyboardGetWhatTheyShow)
{
    const auto output = runChildTest ("HostedEditorInUse.CasesInAChildProcess", true);
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_FALSE (output.contains ("JUCE Assertion fail")) << output;
}

// Run by the next test on an X display of its own.
TEST (HostedEditorInUse, ReopenedFiftyTimesInHostCallbacksInAChildProcess)
{
    if (! isChildTest())
        GTEST_SKIP() << "run by ClosedAndReopenedFiftyTimesInsideHostCallbacks";
    GlobalScaleGuard scale;

    Rig rig;
    ASSERT_NE (rig.plugin, nullptr);
    prepareBundle (*rig.plugin, rig.playHead);
    const auto withoutEditor = shownTopLevelWindows();
    rig.open();
    openAndCloseEveryPageKind (rig);
    ASSERT_FALSE (testing::Test::HasFailure());

    // Each tick of a host timer closes the editor, lets the loop run until the plug-in's windows
    // have gone, opens it again and lets the loop run until it shows.
    struct Reopener : juce::Timer
    {
        explicit Reopener (Rig& r) : rig (r) {}
        void timerCallback() override
        {
            rig.editor.reset();
            failed = failed || ! pumpInsideCallbackUntil ([&] { return shownTopLevelWindows() == without; });
            rig.editor.reset (rig.plugin->createEditorIfNeeded());
            rig.editor->setTopLeftPosition (40, 40);
            rig.editor->addToDesktop (0);
            rig.editor->setVisible (true);
            failed = failed || ! pumpInsideCallbackUntil ([&] {
                auto* peer = rig.editor->getPeer();
                return peer != nullptr && countXDescendants ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle()) >= 2;
            });
            rig.play();
            if (++reopened == 50 || failed)
                stopTimer();
        }
        Rig& rig;
        std::vector<XWindowBox> without;
        int reopened = 0;
        bool failed = false;
    } reopener (rig);
    reopener.without = withoutEditor;
    reopener.startTimer (10);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! reopener.isTimerRunning(); }));
    EXPECT_FALSE (reopener.failed);
    EXPECT_EQ (reopener.reopened, 50);

    // Nothing is left behind on the screen once the host closes the editor for good.
    rig.editor.reset();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return shownTopLevelWindows() == withoutEditor; }));
    rig.plugin->releaseResources();
    rig.plugin.reset();
}

TEST (HostedEditorInUse, ClosedAndReopenedFiftyTimesInsideHostCallbacks)
{
    const auto output = runChildTest ("HostedEditorInUse.ReopenedFiftyTimesInHostCallbacksInAChildProcess", true);
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_FALSE (output.contains ("JUCE Assertion fail")) << output;
    EXPECT_FALSE (output.contains ("Leaked objects")) << output;
}
