// The automation page: the list of automated parameters with its add menu, selection and delete
// key, the sliders and graph bound to the selected automator, and its layout.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/AutomationControl.h"
#include "editor/EditorTestSupport.h"
#include "parameters/ParameterAutomator.h"
#include "support/DisplayCheck.h"
#include "ui_kit/PageWindows.h"

using namespace plovix::test;

namespace
{
// A processor (Gain, SessionOnly, SettingsOnly) with the page set to it.
struct Page
{
    Page()
    {
        installStyleSheet();
        control.setProcessor (&p);
    }

    AutomationList& list() { return control.getList(); }

    // The choice of parameter index from the add menu.
    void add (int index) { AutomationList::addMenuFinished (index + 1, &list()); }

    // Waits until the page edits the automator of the parameter.
    testing::AssertionResult boundTo (MidiParam& target)
    {
        auto* a = p.getAutomators().find (target);
        if (a == nullptr)
            return testing::AssertionFailure() << target.getName() << " has no automator";
        const auto bound = [&] {
            return control.getCurrentBaseParam() == &target && &control.getBaseSlider().getParam() == &target
                   && control.getRangeSlider().getParam().getValueObject() == a->getDepthStore()
                   && control.getFreqSlider().getParam().getValueObject() == a->getRateStore()
                   && control.getSkewSlider().getParam().getValueObject() == a->getSkewStore()
                   && control.getPhaseSlider().getParam().getValueObject() == a->getPhaseStore()
                   && control.getGraph().getSource() == &a->getWaveView();
        };
        if (pumpMessagesUntil (bound))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the page is not bound to " << target.getName();
    }

    EditorTestProcessor p { false };
    AutomationControl control;
};

bool runs (MidiParam* param)
{
    return param->isAutomated();
}
} // namespace

TEST (AutomationControl, ANewPageLaysOutItsControlsAndNeverGrowsTallerThanTwoThirdsOfItsWidth)
{
    installStyleSheet();
    AutomationControl control;
    auto& list = control.getList();

    EXPECT_EQ (control.getName(), "Automation");
    EXPECT_EQ (control.getTooltip(), "Automation Control\nAutomate this parameter");
    EXPECT_TRUE (list.getRows().isEmpty());
    EXPECT_EQ (list.getSelectedAutomator(), nullptr);
    EXPECT_EQ (control.getCurrentBaseParam()->getName(), "Base");
    EXPECT_EQ (control.getBaseSlider().getName(), "Value");
    EXPECT_EQ (control.getRangeSlider().getName(), "%");
    EXPECT_EQ (control.getRangeSlider().getParam().getName(), "Spectrum");
    EXPECT_EQ (control.getRangeSlider().getParam().getFullRange().end, 100.0f);
    EXPECT_EQ (control.getPhaseSlider().getParam().getFullRange().start, -180.0f);
    EXPECT_EQ (control.getGraph().xParam, &control.getFreqSlider().getParam());
    EXPECT_EQ (control.getGraph().yParam, &control.getRangeSlider().getParam());

    struct Row { const char* name; juce::Component& c; juce::Rectangle<int> bounds; };
    const Row rows[] = {
        // A slider is never lower than 14: the 13 asked of Freq moves the row under it down by one.
        { "graph", control.getGraph(), { 17, 4, 288, 192 } },      { "freq", control.getFreqSlider(), { 17, 196, 288, 14 } },
        { "range", control.getRangeSlider(), { 4, 4, 13, 192 } },  { "base", control.getBaseSlider(), { 4, 214, 302, 52 } },
        { "skew", control.getSkewSlider(), { 4, 266, 151, 52 } },  { "phase", control.getPhaseSlider(), { 155, 266, 151, 52 } },
        { "list", list, { 309, 4, 303, 312 } },
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.c.getBounds(), row.bounds) << row.name;
    // No rows: the add button sits in the middle, above the centre line.
    EXPECT_EQ (list.getAddButton().getBounds(), juce::Rectangle<int> (303 / 2 - 7, 312 / 2 - 23, 15, 15));
    EXPECT_EQ (list.getAddButton().getName(), "add");

    // Without a processor the add button opens nothing.
    list.getAddButton().triggerClick();
    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    struct Size { int w, h; juce::Rectangle<int> expected; };
    const Size sizes[] = { { 620, 500, { 0, 0, 620, 409 } }, { 100, 100, { 0, 0, 100, 66 } } };
    for (const auto& s : sizes)
    {
        control.setSize (s.w, s.h);
        EXPECT_EQ (control.getBounds(), s.expected) << s.w << " x " << s.h;
    }
    // Too small to lay out: everything stays where it was.
    const auto graphBefore = control.getGraph().getBounds();
    control.setSize (60, 30);
    EXPECT_EQ (control.getBounds(), juce::Rectangle<int> (0, 0, 60, 30));
    EXPECT_EQ (control.getGraph().getBounds(), graphBefore);
}

TEST (AutomationControl, AddingSelectingAndDeletingRowsRunsStopsAndBindsAutomators)
{
    Page page;
    auto& list = page.list();
    auto& p = page.p;

    const auto menu = list.createAddMenu();
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);
    EXPECT_EQ (items.joinIntoString (", "), "1 Gain, 2 SessionOnly, 3 SettingsOnly"); // whole names

    // The first row added is selected and the page edits its automator at its defaults.
    page.add (0);
    EXPECT_EQ (list.getRows(), juce::StringArray ({ "Gain" }));
    EXPECT_TRUE (runs (p.gain));
    EXPECT_EQ (list.getSelectedRowIndex(), 0);
    ASSERT_TRUE (page.boundTo (*p.gain));
    EXPECT_EQ (page.control.getBaseSlider().getName(), "Gain");
    EXPECT_EQ (page.control.getRangeSlider().getParam().getRealValue(), 50.0f);
    EXPECT_EQ (page.control.getFreqSlider().getParam().getRealValue(), 1.0f);
    EXPECT_EQ (page.control.getSkewSlider().getParam().getRealValue(), 0.0f);
    EXPECT_EQ (page.control.getPhaseSlider().getParam().getRealValue(), 0.0f);
    EXPECT_EQ (list.getAddButton().getBounds().getY(), list.getRowHeight() + 4);

    // A second one is appended and selected; clicking the first row goes back to it.
    page.add (1);
    EXPECT_EQ (list.getRows(), juce::StringArray ({ "Gain", "SessionOnly" }));
    EXPECT_EQ (list.getSelectedRowIndex(), 1);
    ASSERT_TRUE (page.boundTo (*p.session));
    list.selectRow (0);
    ASSERT_TRUE (page.boundTo (*p.gain));

    // Adding a listed parameter again selects its own row, not the last one.
    page.add (1);
    list.selectRow (0);
    ASSERT_TRUE (page.boundTo (*p.gain));
    page.add (0);
    EXPECT_EQ (list.getRows().size(), 2);
    EXPECT_EQ (list.getSelectedRow(), 0);
    ASSERT_TRUE (page.boundTo (*p.gain));

    // The delete key stops the row's automator; the page stays with the selected one.
    list.deleteKeyPressed (1);
    EXPECT_EQ (list.getRows(), juce::StringArray ({ "Gain" }));
    EXPECT_FALSE (runs (p.session));
    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (page.boundTo (*p.gain));
    list.deleteKeyPressed (0);
    EXPECT_TRUE (list.getRows().isEmpty());
    EXPECT_FALSE (runs (p.gain));
    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (page.boundTo (*p.gain));
}

TEST (AutomationControl, WithoutASelectedAutomatorTheSettingSlidersHaveNoStore)
{
    // A processor with nothing automated leaves nothing selected.
    Page page;
    EXPECT_EQ (page.list().getSelectedAutomator(), nullptr);
    EXPECT_EQ (page.control.getCurrentBaseParam()->getName(), "Base");
    EXPECT_EQ (&page.control.getBaseSlider().getParam(), page.control.getCurrentBaseParam());
    for (auto* slider : { &page.control.getRangeSlider(), &page.control.getFreqSlider(), &page.control.getSkewSlider(),
                          &page.control.getPhaseSlider() })
        EXPECT_EQ (slider->getParam().getValueObject(), nullptr) << slider->getName();
    EXPECT_EQ (page.control.getGraph().getSource(), nullptr);
    EXPECT_EQ (page.control.getGraph().xParam, nullptr);
    // Painting and dragging an unbound page is harmless.
    snapshot (page.control);
    auto& graph = page.control.getGraph();
    graph.mouseDown (mouseAt (graph, { 10.0f, 10.0f }));
    graph.mouseUp (mouseAt (graph, { 10.0f, 10.0f }));

    page.add (2);
    EXPECT_TRUE (page.boundTo (*page.p.settingsOnly));
}

TEST (AutomationControl, TheWaveSelectorFollowsAndSetsTheSelectedOscillator)
{
    Page page;
    page.p.getAutomators().getOrCreate (*page.p.gain)->getOscillator().setWaveType (WaveGenerator::triangle);
    page.add (0);
    ASSERT_TRUE (page.boundTo (*page.p.gain));
    auto& selector = page.control.getGraph().waveSelector;
    EXPECT_EQ (selector.getSelectedIndex(), (int) WaveGenerator::triangle);

    selector.setSelectedIndex (WaveGenerator::square);
    auto& oscillator = page.p.getAutomators().find (*page.p.gain)->getOscillator();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return oscillator.getWaveType() == (int) WaveGenerator::square; }));
}

TEST (AutomationControl, ProcessorChangesShowExactlyTheRunningAutomators)
{
    Page page;
    auto& p = page.p;
    page.add (0);

    // A host state with Gain and SessionOnly automated: Gain keeps its row, SessionOnly follows it.
    EditorTestProcessor source (false);
    for (auto* param : { source.gain, source.session })
        source.getAutomators().getOrCreate (*param)->setEnabled (true);
    const auto state = stateOf (source);
    p.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (waitUntilIdle (p));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return page.list().getRows() == juce::StringArray ({ "Gain", "SessionOnly" }); }))
        << page.list().getRows().joinIntoString (", ");

    // An automator stopped elsewhere loses its row at the processor's next change message.
    p.getAutomators().find (*p.gain)->setEnabled (false);
    p.sendChangeMessage();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return page.list().getRows() == juce::StringArray ({ "SessionOnly" }); }))
        << page.list().getRows().joinIntoString (", ");
    EXPECT_FALSE (runs (p.gain));
    // The page was on Gain's row: no other row is lit while it still edits Gain.
    EXPECT_EQ (page.list().getSelectedRow(), -1);

    // A parameter renamed while automated (as the product's Mode is when it switches) keeps one
    // row, under its new name.
    page.add (0);
    p.gain->setName ("Level");
    p.sendChangeMessage();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return page.list().getRows() == juce::StringArray ({ "SessionOnly", "Level" }); }))
        << page.list().getRows().joinIntoString (", ");
}

TEST (AutomationControl, AnAutomatorAddedOnThePageMovesItsParameterAtTheRateSetThereUntilRemoved)
{
    Page page;
    auto& p = page.p;
    p.setMainProcessor (true);
    p.getPresetStepper().markDefaultPresetRequested();
    FakePlayHead playHead;
    constexpr int blockSize = 256;
    prepare (p, playHead, 48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto runBlock = [&] {
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        playHead.advance (blockSize, 48000.0);
        return p.gain->getRealValue();
    };
    runBlock();

    // Set after the page made its (stopped) automators: the swing is still centred on it.
    p.gain->setValue (0.5f);
    page.add (0);
    ASSERT_TRUE (page.boundTo (*p.gain));
    page.control.getRangeSlider().getParam().setRealValue (100.0f);
    // Half a measure at 120 BPM in 4/4: one cycle a second, 187.5 blocks.
    page.control.getFreqSlider().getParam().setRealValue (0.5f);
    ASSERT_EQ (p.getAutomators().find (*p.gain)->getRateStore()->getValue(), 0.5f);

    std::vector<int> rising;
    auto previous = runBlock();
    for (int block = 0; block < 600; ++block)
    {
        const auto value = runBlock();
        if (previous < 5.0f && value >= 5.0f)
            rising.push_back (block);
        previous = value;
    }
    ASSERT_GE (rising.size(), 3u);
    EXPECT_NEAR (rising[2] - rising[0], 375, 2);

    // The delete key stops it: the value stands still from the next block on.
    page.list().deleteKeyPressed (0);
    runBlock();
    const auto stopped = runBlock();
    for (int block = 0; block < 100; ++block)
        ASSERT_EQ (runBlock(), stopped) << block;
}

TEST (AutomationControl, ParameterPagesOfItsOwnSlidersCloseWithThePage)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    installStyleSheet();
    EditorTestProcessor p { false };
    auto control = std::make_unique<AutomationControl>();
    control->setProcessor (&p);

    // One page floating on the desktop, one still on its cover.
    control->getFreqSlider().openParameterPage();
    ASSERT_EQ (Screen::getOpenScreens().size(), 1);
    auto* floating = dynamic_cast<SettingsWindow*> (Screen::getOpenScreens().getFirst()->getContent());
    ASSERT_NE (floating, nullptr);
    EXPECT_EQ (floating->getTitle(), "Parameter");
    floating->floatOnDesktop();
    control->getBaseSlider().openParameterPage();
    ASSERT_TRUE (pumpMessagesUntil ([] { return Screen::getOpenScreens().size() == 1 && floatingWindows.size() == 1; }));

    // The sliders' parameters are the page's own: nothing may show them once it is gone.
    control.reset();
    EXPECT_TRUE (pumpMessagesUntil ([] { return Screen::getOpenScreens().isEmpty() && floatingWindows.isEmpty(); }, 10000));
}
