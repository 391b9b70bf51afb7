// What a parameter tells the host, and from which thread.

#include "parameters/MidiParam.h"
#include "parameters/ParameterLearners.h"
#include "parameters/ParameterModulations.h"
#include "parameters/ParameterNotifier.h"

#include "parameters/ParameterTestProcessor.h"
#include "support/TestHelpers.h"
#include "ui_kit/DisplayWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <thread>

namespace
{
using Report = plovix::test::ParameterTestProcessor::Report;

struct HostRig
{
    plovix::test::ParameterTestProcessor processor;
    MidiParam* cutoff = new MidiParam ("Cutoff", juce::NormalisableRange<float> (0.0f, 100.0f));
    MidiParam* twin = new MidiParam ("CutoffTwin", cutoff);
    ParameterModulations modulations;
    ParameterLearners learners;

    HostRig()
    {
        processor.addParameter (cutoff);
        processor.addParameter (twin);
        modulations.add (*cutoff);
        learners.add (*cutoff);
    }

    ~HostRig() { directGestureFlag.store (true); }

    template <typename Fn>
    void onAudioThread (Fn&& fn)
    {
        std::thread audio (std::forward<Fn> (fn));
        audio.join();
    }

    std::vector<Report> deliver()
    {
        ParameterNotifier::deliverNow();
        auto r = processor.reports;
        processor.reports.clear();
        return r;
    }
};

bool allOnMessageThread (const std::vector<Report>& reports)
{
    return std::all_of (reports.begin(), reports.end(), [] (const Report& r) { return r.onMessageThread; });
}
} // namespace

TEST (MidiParamHost, AudioThreadChangesReachTheHostFromTheMessageThread)
{
    HostRig rig;
    rig.deliver();

    // A change made on the audio thread by something other than the host (learnt MIDI, a
    // processor) is told from the message thread, by both parameters that show the store.
    rig.onAudioThread ([&] { rig.cutoff->setNormalisedValue (0.25f, true, 0.0); });
    EXPECT_TRUE (rig.processor.reports.empty()); // nothing is sent from the audio thread

    const auto reports = rig.deliver();
    EXPECT_TRUE (allOnMessageThread (reports));
    ASSERT_EQ (reports.size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (reports[(size_t) i].kind, Report::valueChange);
        EXPECT_EQ (reports[(size_t) i].index, i);
        EXPECT_FLOAT_EQ (reports[(size_t) i].value, 0.25f);
    }
}

TEST (MidiParamHost, StoreWritesThatLeaveTheHostValueAloneReportNothing)
{
    HostRig rig;
    rig.cutoff->setRealValue (20.0f);
    rig.deliver();

    rig.onAudioThread ([&]
    {
        rig.modulations.setDepth (*rig.cutoff, 1.0f);
        for (int i = 0; i < 10; ++i)
            rig.modulations.modulate (*rig.cutoff, (float) i / 10.0f, 512);
    });

    // The modulation moves what the DSP plays, never the store: nothing reaches the host.
    EXPECT_NE (rig.modulations.getModulatedRealValue (*rig.cutoff), 20.0f);
    EXPECT_EQ (rig.cutoff->getRealValue(), 20.0f);
    EXPECT_TRUE (rig.deliver().empty());

    // A rounded host write whose result differs from what the host sent is reported back, to
    // nearest whole number.
    rig.modulations.reset (*rig.cutoff);
    rig.deliver();
    rig.cutoff->getValueObject()->setIntegerRounding (true);
    rig.onAudioThread ([&] { rig.cutoff->setValue (0.555f); });
    const auto reports = rig.deliver();
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_FLOAT_EQ (reports[0].value, 0.56f);
    EXPECT_FLOAT_EQ (reports[1].value, 0.56f);
}

// A host takes whatever it is sent for a user's edit (it records automation and marks the
// project): its own writes never come back to it. The twin, another host parameter showing the
// same store, tells the host what the write did to it.
TEST (MidiParamHost, TheHostsOwnWritesAreNeverReportedBackToIt)
{
    HostRig rig;
    rig.deliver();

    for (int i = 0; i < 100; ++i)
    {
        const auto v = 0.5f + 0.4f * std::sin ((float) i * 0.37f);
        rig.onAudioThread ([&] { rig.cutoff->setValue (v); });
        EXPECT_EQ (rig.cutoff->getValue(), v);
        for (const auto& r : rig.deliver())
        {
            EXPECT_EQ (r.index, 1) << "the host's write " << v << " came back to it";
            EXPECT_EQ (r.kind, Report::valueChange);
            EXPECT_FLOAT_EQ (r.value, v);
        }
    }
}

// A write the parameter's ranges, rounding or quantisation move is answered once with the value it
// became; a write that stands as written is not, and the host reads back exactly what it wrote.
TEST (MidiParamHost, OnlyAWriteThatWasMovedIsReportedOnceWithTheValueItBecame)
{
    struct Case
    {
        const char* what;
        std::function<void (MidiParam&)> shape;
        float written, held;
    };
    const Case cases[] {
        { "a plain value", [] (MidiParam&) {}, 0.555f, 0.555f },
        { "rounded to a whole number", [] (MidiParam& p) { p.getValueObject()->setIntegerRounding (true); }, 0.555f, 0.56f },
        { "a whole number's own host value", [] (MidiParam& p) { p.getValueObject()->setIntegerRounding (true); }, 0.56f, 0.56f },
        { "clamped into a narrowed range", [] (MidiParam& p) { p.setRange (20.0f, 50.0f); }, 0.9f, 0.5f },
        { "onto a note value", [] (MidiParam& p)
          {
              p.getValueObject()->setRangeSet (ParameterValueObject::beatSet, { 1.0f / 64.0f, 2.0f });
              p.getValueObject()->setBeatQuantisation (3);
          }, 0.3f, (0.5f - 1.0f / 64.0f) / (2.0f - 1.0f / 64.0f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostRig rig;
        c.shape (*rig.cutoff);
        rig.deliver();

        rig.onAudioThread ([&] { rig.cutoff->setValue (c.written); });
        EXPECT_FLOAT_EQ (rig.cutoff->getValue(), c.held);
        if (c.held == c.written)
            EXPECT_EQ (rig.cutoff->getValue(), c.written) << "read back as written";

        // The same write passed on again (as a wrapper does from its controller and with the next
        // block) changes nothing and is not answered again.
        rig.onAudioThread ([&] { rig.cutoff->setValue (c.written); });

        int cutoffReports = 0;
        for (const auto& r : rig.deliver())
            if (r.index == 0)
            {
                ++cutoffReports;
                EXPECT_EQ (r.kind, Report::valueChange);
                EXPECT_EQ (r.value, rig.cutoff->getValue());
            }
        EXPECT_EQ (cutoffReports, c.held == c.written ? 0 : 1);

        // The host writing back what it was told changes nothing either.
        rig.onAudioThread ([&] { rig.cutoff->setValue (rig.cutoff->getValue()); });
        EXPECT_TRUE (rig.deliver().empty());
    }
}

// The host sends each report back as a write with a later block. A report overtaken by another
// change (a state load on its thread) must not come back and undo that change; a host that
// really writes the old value again, after hearing of the new one, is followed.
TEST (MidiParamHost, AReportOvertakenByALoadDoesNotComeBackAsAWrite)
{
    HostRig rig;
    rig.cutoff->setRealValue (30.0f); // a control's edit, reported
    ASSERT_FALSE (rig.deliver().empty());

    std::thread ([&] { rig.cutoff->setRealValue (70.0f); }).join(); // the load
    rig.onAudioThread ([&] { rig.cutoff->setValue (0.3f); });      // the echo of the old report
    EXPECT_FLOAT_EQ (rig.cutoff->getValue(), 0.7f);

    const auto reports = rig.deliver();
    ASSERT_FALSE (reports.empty());
    EXPECT_FLOAT_EQ (reports.back().value, 0.7f);
    rig.onAudioThread ([&] { rig.cutoff->setValue (0.7f); });
    rig.onAudioThread ([&] { rig.cutoff->setValue (0.3f); });
    EXPECT_FLOAT_EQ (rig.cutoff->getValue(), 0.3f);

    // Host writes that flip between two values faster than reports go out are each applied.
    rig.deliver();
    for (const float v : { 0.5f, 0.3f, 0.5f })
    {
        rig.onAudioThread ([&] { rig.cutoff->setValue (v); });
        EXPECT_FLOAT_EQ (rig.cutoff->getValue(), v);
    }
}

// A VST3 host can send a value from before a state load back as a write after the load's own
// report has gone out (its wrapper re-reads the values while the load runs on its thread). That
// copy is not applied and the host hears the loaded value again; the host's own writes after it,
// of the old value too, are followed.
TEST (MidiParamHost, AValueFromBeforeALoadComingBackAfterTheLoadsReportIsNotApplied)
{
    struct Case
    {
        const char* what;
        bool reportedBeforeLoad;                     // else only held (set, not yet reported)
        std::vector<std::pair<float, float>> writes; // host write after the load, value then held
    };
    const Case cases[] = {
        { "reported", true, { { 0.3f, 0.7f }, { 0.5f, 0.5f }, { 0.3f, 0.3f } } },
        { "held", false, { { 0.3f, 0.7f }, { 0.3f, 0.7f }, { 0.3f, 0.3f } } },
        { "host's own value first", true, { { 0.4f, 0.4f }, { 0.3f, 0.3f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostRig rig;
        juce::ValueTree loaded ("State");
        rig.cutoff->setRealValue (70.0f);
        rig.cutoff->saveState (loaded);

        if (c.reportedBeforeLoad)
        {
            rig.cutoff->setRealValue (30.0f);
            ASSERT_FALSE (rig.deliver().empty());
        }
        else
        {
            rig.cutoff->setRealValue (30.0f);
        }

        std::thread ([&] { rig.cutoff->loadState (loaded); }).join();
        const auto loadReports = rig.deliver(); // before the stale copy arrives
        ASSERT_FALSE (loadReports.empty());
        EXPECT_FLOAT_EQ (loadReports.back().value, 0.7f);

        for (const auto& [write, held] : c.writes)
        {
            rig.onAudioThread ([&] { rig.cutoff->setValue (write); });
            EXPECT_FLOAT_EQ (rig.cutoff->getValue(), held) << "after a write of " << write;
            // The host then holds what the parameter holds: told of it unless it wrote it.
            const auto reports = rig.deliver();
            for (const auto& r : reports)
                EXPECT_FLOAT_EQ (r.value, held);
            EXPECT_EQ (std::count_if (reports.begin(), reports.end(), [] (const Report& r) { return r.index == 0; }), write == held ? 0 : 1)
                << "after a write of " << write;
        }
    }
}

// The host's copy from before a load comes with its next blocks, however late the first one is
// (a session restored before playback starts). Once those blocks and a while have passed, the
// host setting the value from before the load again (automation going back to it) is the host's
// own write, not an echo.
TEST (MidiParamHost, TheHostSetsAValueFromBeforeALoadAgainOnceTheLoadIsPast)
{
    HostRig rig;
    const auto playback = std::make_shared<PlaybackContext>();
    rig.cutoff->setPlaybackContext (playback);
    rig.twin->setPlaybackContext (playback);
    juce::ValueTree loaded ("State");
    rig.cutoff->setRealValue (70.0f);
    rig.cutoff->saveState (loaded);
    rig.onAudioThread ([&] { rig.cutoff->setValue (0.3f); });
    rig.deliver();

    std::thread ([&] { rig.cutoff->loadState (loaded); }).join();
    const auto loadEnded = juce::Time::getMillisecondCounter();
    rig.deliver();

    // No block yet, long after the load: the first block's copy is still an echo.
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return juce::Time::getMillisecondCounter() - loadEnded > MidiParam::echoCheckMs; }));
    EXPECT_TRUE (rig.cutoff->isCheckingEchoesOfLoad());
    rig.onAudioThread ([&] { rig.cutoff->setValue (0.3f); });
    EXPECT_FLOAT_EQ (rig.cutoff->getValue(), 0.7f);

    for (juce::uint32 block = 0; block < MidiParam::echoCheckBlocks; ++block)
        playback->noteBlockStarted();
    EXPECT_FALSE (rig.cutoff->isCheckingEchoesOfLoad());
    rig.onAudioThread ([&] { rig.cutoff->setValue (0.3f); });
    EXPECT_FLOAT_EQ (rig.cutoff->getValue(), 0.3f);
}

TEST (MidiParamHost, LearntMidiOnTheAudioThreadArrivesAsOneGesture)
{
    HostRig rig;
    rig.learners.find (*rig.cutoff)->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 74, 0)));
    rig.deliver();

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 127), 0);
    rig.onAudioThread ([&] { rig.learners.processMidi (*rig.cutoff, midi); });
    EXPECT_EQ (rig.cutoff->getRealValue(), 100.0f);

    const auto reports = rig.deliver();
    EXPECT_TRUE (allOnMessageThread (reports));
    std::vector<Report::Kind> cutoffSequence;
    int twinValues = 0;
    for (const auto& r : reports)
        if (r.index == 0)
            cutoffSequence.push_back (r.kind);
        else
            twinValues += r.kind == Report::valueChange ? 1 : 0;

    EXPECT_EQ (cutoffSequence, (std::vector<Report::Kind> { Report::gestureBegin, Report::valueChange, Report::gestureEnd }));
    EXPECT_EQ (twinValues, 1);
    EXPECT_FALSE (rig.cutoff->isChanging());
}

// A learnt controller moving the parameter while its control is being dragged leaves the drag's
// gesture open: a host in touch mode would otherwise take the parameter back mid-drag.
TEST (MidiParamHost, LearntMidiDuringADragLeavesTheDragsGestureOpen)
{
    HostRig rig;
    rig.learners.find (*rig.cutoff)->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 74, 0)));
    rig.deliver();
    const auto cutoffGestures = [] (const std::vector<Report>& reports)
    {
        std::vector<Report::Kind> kinds;
        for (const auto& r : reports)
            if (r.index == 0 && r.kind != Report::valueChange)
                kinds.push_back (r.kind);
        return kinds;
    };

    rig.cutoff->beginGesture();
    EXPECT_EQ (cutoffGestures (rig.deliver()), (std::vector<Report::Kind> { Report::gestureBegin }));

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 127), 0);
    rig.onAudioThread ([&] { rig.learners.processMidi (*rig.cutoff, midi); });
    EXPECT_EQ (rig.cutoff->getRealValue(), 100.0f);
    EXPECT_TRUE (cutoffGestures (rig.deliver()).empty());
    EXPECT_TRUE (rig.cutoff->isChanging());

    rig.cutoff->endGesture();
    EXPECT_EQ (cutoffGestures (rig.deliver()), (std::vector<Report::Kind> { Report::gestureEnd }));
}

TEST (MidiParamHost, ControlGesturesGoOutAtOnceOnTheMessageThread)
{
    HostRig rig;
    rig.deliver();

    rig.cutoff->beginGesture();
    ASSERT_EQ (rig.processor.reports.size(), 1u);
    EXPECT_EQ (rig.processor.reports[0].kind, Report::gestureBegin);
    rig.cutoff->beginGesture(); // already changing: nothing more
    rig.twin->beginGesture();   // shares the flag: nothing more
    EXPECT_EQ (rig.processor.reports.size(), 1u);
    EXPECT_TRUE (rig.twin->isChanging());
    EXPECT_TRUE (rig.twin->isEnabled());

    // The value set inside the gesture reaches the host before its end.
    rig.cutoff->setNormalisedValue (0.5f, true, 0.0);
    rig.cutoff->endGesture();
    std::vector<Report::Kind> cutoff;
    for (const auto& r : rig.deliver())
        if (r.index == 0)
            cutoff.push_back (r.kind);
    EXPECT_EQ (cutoff, (std::vector<Report::Kind> { Report::gestureBegin, Report::valueChange, Report::gestureEnd }));
}

TEST (MidiParamHost, WithoutDirectGesturesEveryLinkedParameterEndsAfterAHundredMilliseconds)
{
    HostRig rig;
    directGestureFlag.store (false);
    rig.deliver();

    rig.cutoff->beginGesture();
    const auto beforeLastSet = juce::Time::getMillisecondCounter();
    rig.cutoff->setNormalisedValue (0.4f, true, 0.0);
    rig.cutoff->endGesture();

    std::vector<Report::Kind> gestures[2];
    juce::uint32 endTimes[2] {};
    plovix::test::pumpMessagesUntil ([&]
    {
        for (const auto& r : rig.processor.reports)
            if (r.kind != Report::valueChange)
            {
                EXPECT_TRUE (r.onMessageThread);
                gestures[r.index].push_back (r.kind);
                if (r.kind == Report::gestureEnd)
                    endTimes[r.index] = juce::Time::getMillisecondCounter();
            }
        rig.processor.reports.clear();
        return gestures[0].size() + gestures[1].size() >= 4;
    });

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (gestures[i], (std::vector<Report::Kind> { Report::gestureBegin, Report::gestureEnd })) << i;
        EXPECT_GE (endTimes[i] - beforeLastSet, 100u) << i;
    }
}

TEST (MidiParamHost, ParametersTheHostNeverSeesStillLearnAndKeepTheirMaps)
{
    // Like a processor's "Enabled": not registered, toggled by a learnt footswitch.
    MidiParam enabled ("intPlugEnabled", juce::NormalisableRange<float> (0.0f, 1.0f));
    enabled.setName ("Enabled");
    enabled.setMidiApplyMode (MidiApplyMode::toggle);
    enabled.persistence = ParamPersistence::sessionAndSettings;
    juce::ValueTree settings ("settings");
    ParameterLearners learners;
    learners.add (enabled);
    learners.loadMappings (enabled, settings);
    enabled.loadSettings (settings);

    learners.find (enabled)->startLearning();
    juce::MidiBuffer press;
    press.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    std::thread audio ([&] { learners.processMidi (enabled, press); });
    audio.join();
    ParameterNotifier::deliverNow();
    ASSERT_TRUE (learners.find (enabled)->hasMappings());

    std::thread audio2 ([&] { learners.processMidi (enabled, press); });
    audio2.join();
    EXPECT_EQ (enabled.getRealValue(), 1.0f);

    enabled.saveSettings (settings);
    MidiParam restored ("intPlugEnabled", juce::NormalisableRange<float> (0.0f, 1.0f));
    restored.setName ("Enabled");
    restored.setMidiApplyMode (MidiApplyMode::toggle);
    ParameterLearners restoredLearners;
    restoredLearners.add (restored);
    restoredLearners.loadMappings (restored, settings);
    restored.loadSettings (settings);
    ASSERT_TRUE (restoredLearners.find (restored)->hasMappings());
    restoredLearners.processMidi (restored, press);
    EXPECT_EQ (restored.getRealValue(), 1.0f);
    EXPECT_TRUE (settings.getChildWithName ("intPlugEnabled").getChildWithName ("intPlugEnabled").getChildWithName ("midiMap").isValid());

    while (! DisplayWindow::getOpenWindows().isEmpty())
        delete DisplayWindow::getOpenWindows().getFirst();
}

TEST (MidiParamHost, AReportAListenerThrowsAtIsTriedAgainOnTheNextRound)
{
    // As a VST3 wrapper does while it still builds its parameter list.
    struct NotReadyYet : juce::AudioProcessorListener
    {
        int calls = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            if (++calls == 1)
                throw std::out_of_range ("no such parameter yet");
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } listener;

    HostRig rig;
    rig.deliver();
    rig.processor.addListener (&listener);

    rig.onAudioThread ([&] { rig.cutoff->setNormalisedValue (0.25f, true, 0.0); });
    rig.deliver();
    const auto reports = rig.deliver();
    rig.processor.removeListener (&listener);

    const auto cutoffReport = std::find_if (reports.begin(), reports.end(), [] (const Report& r) { return r.index == 0; });
    ASSERT_NE (cutoffReport, reports.end());
    EXPECT_FLOAT_EQ (cutoffReport->value, 0.25f);
    EXPECT_GE (listener.calls, 2);
}
