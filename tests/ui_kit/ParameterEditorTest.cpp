// The parameter's page: the MIDI monitor, learning the picked message, the mapping list and the
// range slider.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/InternalPlugin.h"
#include "frame/SharedProcessData.h"
#include "parameters/MidiParam.h"
#include "parameters/ParameterLearners.h"
#include "parameters/RecentMidiHistory.h"
#include "support/HostedBundle.h"
#include "support/TestHelpers.h"
#include "ui_kit/ParameterEditor.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"


namespace
{

juce::MouseEvent clickAt (juce::Component& c, float y) { return plovix::test::mouseAt (c, { 10.0f, y }); }

struct PageRig
{
    PageRig() { plovix::test::installStyleSheet(); }

    void receive (const juce::MidiMessage& m) { recentMidi.add (m.getRawData(), m.getRawDataSize(), 0); }

    std::shared_ptr<SharedProcessData> shared = plovix::test::sharedServices();
    MidiParam param { "Freq", juce::NormalisableRange<float> (20.0f, 20000.0f) };
    MidiLearner learner;
    RecentMidiHistory recentMidi;
    ParameterEditor page { &param, &learner, &recentMidi };
};
} // namespace

TEST (ParameterEditor, TheMonitorListsTheNewestFirstAndPicksARow)
{
    PageRig rig;
    auto& monitor = rig.page.monitor;
    EXPECT_EQ (rig.page.getBounds(), juce::Rectangle<int> (0, 0, 420, 400));
    EXPECT_EQ (monitor.getBounds(), juce::Rectangle<int> (4, 120, 202, 200));
    EXPECT_EQ (rig.page.mapList.getBounds(), juce::Rectangle<int> (210, 120, 202, 200));

    // Before any MIDI every row is empty, and a click on one picks nothing.
    for (int row = 0; row < MidiMonitor::numRows; ++row)
        EXPECT_FALSE (monitor.getRowMessage (row).has_value()) << row;
    monitor.mouseDown (clickAt (monitor, 5.0f));
    EXPECT_TRUE (monitor.getSelectedMessage().isSysEx());

    rig.receive (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 90));
    rig.receive (juce::MidiMessage::controllerEvent (3, 74, 64));
    ASSERT_TRUE (monitor.getRowMessage (0).has_value() && monitor.getRowMessage (1).has_value());
    EXPECT_TRUE (monitor.getRowMessage (0)->isController());
    EXPECT_TRUE (monitor.getRowMessage (1)->isNoteOn());
    EXPECT_FALSE (monitor.getRowMessage (2).has_value());

    monitor.mouseDown (clickAt (monitor, 45.0f)); // the third row, still empty
    EXPECT_TRUE (monitor.getSelectedMessage().isSysEx());
    monitor.mouseDown (clickAt (monitor, 25.0f)); // the second row
    EXPECT_TRUE (monitor.getSelectedMessage().isNoteOn());
    EXPECT_TRUE (monitor.isSelected (juce::MidiMessage::noteOff (2, 60)));
    EXPECT_FALSE (monitor.isSelected (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90)));
    EXPECT_FALSE (monitor.isSelected (*monitor.getRowMessage (0)));
}

TEST (ParameterEditor, LearnTakesOnlyNotesAndControllers)
{
    PageRig rig;
    auto& monitor = rig.page.monitor;

    rig.page.learnSelectedMessage(); // nothing picked yet
    for (const auto& m : { juce::MidiMessage::programChange (1, 5), juce::MidiMessage::pitchWheel (1, 9000) })
    {
        rig.receive (m);
        monitor.mouseDown (clickAt (monitor, 5.0f));
        rig.page.learnSelectedMessage();
    }
    EXPECT_FALSE (rig.learner.hasMappings());

    // A controller at 3 or less is learnt as 0.
    for (int value : { 2, 64 })
    {
        rig.receive (juce::MidiMessage::controllerEvent (1, 20 + value, value));
        monitor.mouseDown (clickAt (monitor, 5.0f));
        rig.page.learnSelectedMessage();
    }
    const auto entries = rig.learner.getEntries();
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].learntValue, 0.0f);
    EXPECT_EQ (entries[1].learntValue, 64.0f);
}

TEST (ParameterEditor, AClickOnAMappingSwitchesItsNumberBetweenCoarseAndFine)
{
    PageRig rig;
    rig.learner.addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 7, 64)));
    rig.learner.addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (2, 8, 64)));
    rig.learner.addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (5, 7, 64)));
    auto& list = rig.page.mapList;

    list.mouseDown (clickAt (list, 10.0f));
    auto entries = rig.learner.getEntries();
    EXPECT_TRUE (entries[0].fine);
    EXPECT_FALSE (entries[1].fine);
    EXPECT_TRUE (entries[2].fine); // the same controller on another channel

    list.mouseDown (clickAt (list, 50.0f));
    EXPECT_TRUE (rig.learner.getEntries()[2].fine == false);
    list.mouseDown (clickAt (list, 120.0f)); // below the rows: nothing
    EXPECT_EQ (rig.learner.getEntries().size(), 3u);
}

TEST (ParameterEditor, TheThumbsNarrowTheCurrentRange)
{
    struct Case { double min, max; float lo, hi; };
    const Case cases[] = {
        { 20.0, 20000.0, 0.0f, 1.0f },
        { 20000.0, 20000.0, 0.99f, 1.0f },  // both at the right
        { 20.0, 20.0, 0.0f, 0.1f },         // both at the left
        { 5014.0, 15006.0, 0.25f, 0.75f },
    };
    for (const auto& c : cases)
    {
        PageRig rig;
        rig.page.rangeSlider.setMinAndMaxValues (c.min, c.max, juce::dontSendNotification);
        rig.page.applyRangeFromThumbs();
        const auto& full = rig.param.getNormalisableRange();
        EXPECT_NEAR (rig.param.getCurrentRange().start, full.convertFrom0to1 (c.lo), 1.0f) << c.min;
        EXPECT_NEAR (rig.param.getCurrentRange().end, full.convertFrom0to1 (c.hi), 1.0f) << c.max;
    }

    // The slider's own set-up and changes without a mouse leave the range alone.
    PageRig rig;
    rig.page.rangeSlider.setMinAndMaxValues (1000.0, 2000.0, juce::sendNotificationSync);
    EXPECT_EQ (rig.param.getCurrentRange().start, 20.0f);
}

TEST (ParameterEditor, AMessagePickedAndLearntMovesTheParameterAlsoThroughTheBundle)
{
    plovix::test::FakePlayHead playHead;
    const auto cc = [] (int value) { return juce::MidiMessage::controllerEvent (1, 21, value); };
    const auto play = [&] (juce::AudioProcessor& p, const juce::MidiMessage& m)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (m, 0);
        p.processBlock (buffer, midi);
        playHead.advance (512, 48000.0);
    };

    {
        std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilter());
        plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
        plugin->prepareToPlay (48000.0, 512);
        plugin->setPlayHead (&playHead);
        auto* mix = dynamic_cast<MidiParam*> (plugin->getParameters()[0]);
        ASSERT_NE (mix, nullptr);
        // Settings are written back only once they were read: a save returns after the reading.
        juce::MemoryBlock before;
        plugin->getStateInformation (before);

        // The controller comes in; the user picks it in the monitor and clicks "learn".
        play (*plugin, cc (90));
        // The page lists the MIDI of the processor it was opened from.
        auto& processor = dynamic_cast<InternalPlugin&> (*plugin);
        ParameterEditor page (mix, processor.getLearners().find (*mix), &processor.getTransport().recentMidiMessages);
        ASSERT_TRUE (page.monitor.getRowMessage (0).has_value() && page.monitor.getRowMessage (0)->isController());
        page.monitor.mouseDown (clickAt (page.monitor, 5.0f));
        page.learnButton.triggerClick();
        ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return processor.getLearners().find (*mix)->hasMappings(); }));

        play (*plugin, cc (64));
        EXPECT_NEAR (mix->getValue(), 64.0f / 127.0f, 1.0e-3f);
        plugin->releaseResources();
    } // the processor keeps its maps in its settings file

    auto bundle = plovix::test::loadBundle();
    ASSERT_NE (bundle, nullptr);
    plovix::test::prepareBundle (*bundle, playHead);
    auto* hostMix = plovix::test::productParameters (*bundle)[0];
    // A save returns only once the settings file, with the mapping, has been read.
    juce::MemoryBlock state;
    bundle->getStateInformation (state);
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&]
    {
        play (*bundle, cc (30));
        return std::abs (hostMix->getValue() - 30.0f / 127.0f) < 1.0e-3f;
    }, 60000));
    bundle->releaseResources();
}
