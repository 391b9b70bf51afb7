// The value path the audio thread uses must neither allocate nor race with the message thread.

#include "parameters/MidiParam.h"
#include "parameters/ParameterLearners.h"
#include "parameters/ParameterModulations.h"
#include "parameters/ParameterNotifier.h"
#include "parameters/RealtimeGrace.h"

#include "parameters/ParameterTestProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// The parameters are raw pointers that this struct never deletes: addParameter hands them to the
// processor. As the first member the processor is destroyed last, so the parameters outlive the
// modulation and learner sets that were given references to them.
struct Rig
{
    plovix::test::ParameterTestProcessor processor;
    MidiParam* freq;
    MidiParam* twin;
    MidiParam* steps;
    juce::MidiBuffer midi;
    ParameterModulations modulations;
    ParameterLearners learners;

    Rig()
    {
        freq = new MidiParam ("Freq", juce::NormalisableRange<float> (20.0f, 20000.0f));
        freq->getValueObject()->setSkewForCentre (1000.0f);
        freq->getValueObject()->setRangeSet (ParameterValueObject::beatSet, { 1.0f / 64.0f, 4.0f });
        freq->getValueObject()->setRangeSet (ParameterValueObject::pitchSet, { -24.0f, 24.0f });
        twin = new MidiParam ("FreqTwin", freq);
        steps = new MidiParam ("Steps", juce::NormalisableRange<float> (0.0f, 16.0f));
        steps->getValueObject()->setBeatQuantisation (6);

        for (auto* p : { freq, twin, steps })
        {
            processor.addParameter (p);
            modulations.add (*p);
            learners.add (*p);
        }

        // By the MIDI standard controller 39 carries the fine half of controller 7 (7 + 32), so
        // the two entries and setFine let the block below run the fine path as well as the coarse
        // one.
        learners.find (*freq)->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 7, 64)));
        learners.find (*freq)->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 39, 0)));
        learners.find (*freq)->setFine (juce::MidiMessage::controllerEvent (1, 39, 0), true);
        learners.find (*steps)->addMapping (MidiMapEntry (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
        steps->setMidiApplyMode (MidiApplyMode::toggle);

        // One event for each mapped entry, the note's release, and a pitch wheel move that no map
        // has an entry for, so the path that finds no match runs too.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 90), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 39, 30), 3);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 9);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 11);
        midi.ensureSize (4096);
    }

    // One block's worth of what the audio thread does with parameters.
    void audioBlock (int i)
    {
        const auto x = (float) (i % 100) / 100.0f;
        freq->setValue (x);
        twin->setValue (1.0f - x);
        steps->setValue (x);
        learners.processMidi (*freq, midi);
        learners.processMidi (*steps, midi);
        modulations.modulate (*freq, x * 0.5f, 512);
        twin->setNormalisedInCurrentRange (x);
        steps->beginGesture();
        steps->setNormalisedValue (x, true, 0.0);
        steps->endGesture();

        // The block after this one calls modulate while the fade is still ending, so taking a
        // modulation back is part of the measured path.
        if (i % 7 == 0)
            modulations.clear (*freq, true);

        juce::ignoreUnused (freq->getValue(), freq->getNormalisedValue(), twin->getRealValue(), learners.find (*steps)->hasEntryAtMax());
    }
};
} // namespace

TEST (ParameterRealtimeConcurrency, AudioThreadValuePathAllocatesNothing)
{
    if (! plovix::test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    Rig rig;
    // A plain integer is enough: the audio thread writes it before it ends and this thread reads
    // it after join, which orders the two.
    std::size_t allocations = 0;

    std::thread audio ([&]
    {
        rig.audioBlock (0); // first use of thread-local and lazily built state outside the count

        // Built after the warm-up block and read before the lambda returns, so the thread's own
        // start and exit stay out of the count.
        const plovix::test::AllocationCounter counter;

        for (int i = 1; i < 400; ++i)
            rig.audioBlock (i);

        allocations = counter.count();
    });
    audio.join();

    EXPECT_EQ (allocations, 0u);

    // What the audio thread asked for still reaches the host, from the message thread.
    ParameterNotifier::deliverNow();
    // Without a report the loop below would pass while checking nothing.
    ASSERT_FALSE (rig.processor.reports.empty());
    for (const auto& r : rig.processor.reports)
        EXPECT_TRUE (r.onMessageThread);
}

TEST (ParameterRealtimeConcurrency, AudioThreadHammeringWhileTheMessageThreadReshapesIsRaceFree)
{
    Rig rig;
    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
            rig.audioBlock (i);
    });

    // Bounded by time and not by rounds: a slow build gets through fewer changes, but the two
    // threads still overlap for 1.5 seconds.
    const auto end = juce::Time::getMillisecondCounter() + 1500;

    for (int i = 0; juce::Time::getMillisecondCounter() < end; ++i)
    {
        auto* store = rig.freq->getValueObject();

        switch (i % 8)
        {
            case 0: rig.freq->setRange (100.0f + (float) (i % 50), 5000.0f); break;
            // i / 8 counts the full turns of the switch, so the modes come in order: i = 1 gives
            // 0, i = 41 gives 5 and i = 49 starts again at 0.
            case 1: store->setBeatQuantisation ((i / 8) % 6); break;
            case 2: rig.freq->getValueObject()->setPitchScale ((i / 8) % 2 == 0 ? 2741 : 1); break;
            case 3: store->setCurrentRange (1.0f / 32.0f, 2.0f); break;
            case 4: store->resetCurrentRange(); break;
            case 5: rig.freq->getValueObject()->setSkewForCentre (500.0f + (float) (i % 100)); break;
            case 6: rig.steps->getValueObject()->setRangeLimits (0.0f, (float) (8 + i % 8)); break;
            case 7: store->setUnitsText (i % 16 == 7 ? "Hz" : "kHz"); break;
        }

        if (i % 50 == 0)
        {
            EXPECT_TRUE (plovix::test::deliverPostedMessages());
        }
    }

    stop.store (true);
    audio.join();
    ParameterNotifier::deliverNow();
    EXPECT_TRUE (plovix::test::deliverPostedMessages());

    // Where the two threads leave the value is a matter of timing, so the test can ask only that
    // it is finite. A data race itself shows up under a thread sanitizer.
    const auto v = rig.freq->getRealValue();
    EXPECT_TRUE (std::isfinite (v));
}

// The message thread reads ranges without a scope (paints, the controls' attachments): what a
// load replaces on its own thread stays readable until the message thread has come by.
TEST (ParameterRealtimeConcurrency, ShapesALoadReplacesWhileTheMessageThreadReadsStayUntilItComesBy)
{
    std::atomic<bool> released { false };
    std::thread ([&] {
        RealtimeGrace::retire ([&] { released = true; });
        RealtimeGrace::collect();
    }).join();
    // This is the message thread and it has not pumped since the retire, so the collect on the
    // other thread must have held the release back. The pump that follows is what lets it through.
    EXPECT_FALSE (released.load());
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return released.load(); }));

    Rig rig;
    auto* store = rig.freq->getValueObject();
    std::atomic<bool> loaded { false };
    std::thread load ([&] {
        for (int i = 0; i < 400; ++i)
        {
            // Both calls change something in each round, the skew by its step and the start by
            // switching between 20 and 21, so the load keeps replacing what the reader may hold.
            store->setSkew (0.3f + 0.001f * (float) (i % 100));
            store->setCurrentRange (20.0f + (float) (i % 2), 20000.0f);
        }
        loaded = true;
    });

    // As a chart rebuilds its curve: one range read across many conversions.
    float sum = 0.0f;
    while (! loaded.load())
    {
        // The reference is held over 65 conversions while the load may replace the range behind
        // it. No messages are pumped inside the loop, so the old range has to stay readable for
        // that long.
        const auto& range = store->getFullRange();
        for (int k = 0; k <= 64; ++k)
            sum += range.convertFrom0to1 ((float) k / 64.0f);
    }
    load.join();
    EXPECT_TRUE (std::isfinite (sum));
    EXPECT_TRUE (plovix::test::deliverPostedMessages());
}
