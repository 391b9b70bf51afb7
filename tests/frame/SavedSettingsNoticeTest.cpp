// Every change to what the host's saved state keeps reaches the host: a setting that no host
// parameter carries tells it, once, that its project changed (it then asks to save on closing).
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/PreparedProduct.h"
#include "parameters/ParameterAutomator.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <functional>

namespace
{
using P = PlovixProcessor;

// What a host hears: notices that the state changed, and on which thread.
struct StateNotices : juce::AudioProcessorListener
{
    explicit StateNotices (juce::AudioProcessor& p) : plugin (p) { plugin.addListener (this); }
    ~StateNotices() override { plugin.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! details.nonParameterStateChanged)
            return;
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++offMessageThread;
        ++count;
    }

    juce::AudioProcessor& plugin;
    std::atomic<int> count { 0 }, offMessageThread { 0 };
};

juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

TEST (SavedSettingsNotice, EachEditOfASettingTheStateKeepsTellsTheHostOnce)
{
    plovix::test::PreparedProduct t;
    auto& p = t.p;
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return editor->isShowing(); }));
    StateNotices notices (p);

    struct Edit
    {
        const char* what;
        std::function<void()> make;
    };
    auto& rate = *p.getParam (P::lfoFreqIndex);
    auto& res = *p.getParam (P::resIndex);
    const Edit edits[] {
        { "the decay's curve", [&] { p.setDecaySlope (40.0f); } },
        { "the filter's response", [&] { p.setFilterType (AutoFilterEngine::highPass); } },
        { "the LFO's shape", [&] { p.setLfoWave (WaveGenerator::triangle); } },
        { "a narrowed range", [&] { res.setRange (0.5f, 1.5f); } },
        { "the rate tied to the tempo", [&] { rate.getValueObject()->setBeatQuantisation (3); } },
        { "an automator switched on", [&] { p.getAutomators().getOrCreate (res)->setEnabled (true); } },
        { "the automator's shape", [&] { p.getAutomators().find (res)->getOscillator().setWaveType (WaveGenerator::square); } },
        { "the automator's phase", [&] { p.getAutomators().find (res)->getPhaseStore()->setValue (90.0f); } },
        { "the automator switched off", [&] { p.getAutomators().find (res)->setEnabled (false); } },
    };

    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.what);
        const auto before = stateOf (p);
        const auto heard = notices.count.load();
        edit.make();
        EXPECT_NE (stateOf (p), before) << "the edit changes the host's state";
        EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return notices.count.load() > heard; }));
    }

    // None for what the host hears of otherwise or what its state does not keep: a parameter's
    // value, a state the host restores itself, a learnt controller (kept with the plug-in's own
    // settings). A last edit's notice comes after any they would have brought.
    const auto heard = notices.count.load();
    p.getParam (P::freqIndex)->setValueNotifyingHost (0.3f);
    const auto restored = stateOf (p);
    p.setFilterType (AutoFilterEngine::bandStop);
    p.setStateInformation (restored.getData(), (int) restored.getSize());
    ASSERT_EQ (p.getFilterType(), AutoFilterEngine::highPass);
    const auto withoutMap = stateOf (p);
    p.getLearners().find (res)->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 21, 0)));
    EXPECT_EQ (stateOf (p), withoutMap);
    p.setDecaySlope (-30.0f);
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return notices.count.load() > heard; }));
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return ! p.getLoadSave().isBusy(); }));
    EXPECT_EQ (notices.count.load(), heard + 1);
    EXPECT_EQ (notices.offMessageThread.load(), 0);
    EXPECT_EQ (notices.count.load(), (int) std::size (edits) + 1);

    // A preset the user chose is an edit of the project like any other: one notice (a last edit's
    // notice shows that no second one follows).
    const auto preset = stateOf (p);
    p.setFilterType (AutoFilterEngine::bandStop);
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return notices.count.load() == (int) std::size (edits) + 2; }));
    p.getLoadSave().loadStateFromData (preset.getData(), (int) preset.getSize(), false);
    ASSERT_EQ (p.getFilterType(), AutoFilterEngine::highPass);
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return notices.count.load() > (int) std::size (edits) + 2; }));
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return ! p.getLoadSave().isBusy(); }));
    p.setDecaySlope (10.0f);
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return notices.count.load() > (int) std::size (edits) + 3; }));
    EXPECT_EQ (notices.count.load(), (int) std::size (edits) + 4);
    EXPECT_EQ (notices.offMessageThread.load(), 0);

    p.editorBeingDeleted (editor.get());
    editor.reset();
}
