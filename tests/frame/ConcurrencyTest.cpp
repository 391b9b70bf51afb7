// Two plug-in instances in one host process, each played by its own audio thread at once. Under
// ThreadSanitizer (tools/test-tsan.sh) this must run without a report.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/PlovixProcessor.h"
#include "parameters/ProcessTransport.h"
#include "support/TestHelpers.h"
#include "support/TestServices.h"

#include <atomic>
#include <cmath>
#include <latch>
#include <thread>

namespace
{
struct Instance
{
    Instance (double rate, int block) : sampleRate (rate), blockSize (block)
    {
        p.setPlayConfigDetails (2, 2, rate, block);
        p.prepareToPlay (rate, block);
        p.setPlayHead (&playHead);
        p.getBuiltIns().getEnabled().setRealValue (1.0f);
    }

    ~Instance() { p.releaseResources(); }

    // The instance's audio thread: blocks of a noisy tone, with a controller and a note in every
    // block. Returns the number of MIDI messages it sent.
    int play (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random random (blockSize);
        int sent = 0;

        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.4f * (random.nextFloat() * 2.0f - 1.0f) * (float) ((b / 8) % 2));

            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, b % 128), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b % 12, (juce::uint8) 100), blockSize / 2);
            sent += midi.getNumEvents();

            p.processBlock (buffer, midi);
            playHead.advance (blockSize, sampleRate);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;
        }
        return sent;
    }

    double sampleRate;
    int blockSize;
    plovix::test::FakePlayHead playHead;
    PlovixProcessor p { plovix::test::sharedServices() };
    bool finite = true;
};
} // namespace

TEST (Concurrency, TwoProductInstancesPlayOnTwoThreadsAtOnce)
{
    Instance a (44100.0, 256), b (96000.0, 512);
    ProcessTransport* const shared = &a.p.getTransport();
    ASSERT_EQ (shared, &b.p.getTransport()); // one per process

    // Each instance runs at its own rate: a modulation ramp lasts 50 ms of its own samples.
    auto& aRes = *a.p.getParam (PlovixProcessor::resIndex);
    auto& bRes = *b.p.getParam (PlovixProcessor::resIndex);
    EXPECT_EQ (ParameterModulations::getRampLength (aRes), 2205);
    EXPECT_EQ (ParameterModulations::getRampLength (bRes), 4800);
    EXPECT_EQ (a.p.getEnvelopeView().getSampleRate(), 44100.0);
    EXPECT_EQ (b.p.getLfoSampleRate(), 96000.0);

    const int historyBefore = shared->recentMidiMessages.getNextIndex();
    constexpr int blocks = 300;
    std::latch start (2);
    std::atomic<int> sent { 0 }, finished { 0 };

    const auto audioThread = [&] (Instance& instance) {
        return std::thread ([&] {
            start.arrive_and_wait();
            sent += instance.play (blocks);
            ++finished;
        });
    };
    auto first = audioThread (a);
    auto second = audioThread (b);

    // Meanwhile the message thread delivers what the audio threads ask of it, and the user turns
    // a knob on each instance.
    int turn = 0;
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] {
        a.p.getParam (PlovixProcessor::freqIndex)->setValueNotifyingHost ((float) (turn % 10) / 10.0f);
        b.p.getParam (PlovixProcessor::lfoFreqIndex)->setValueNotifyingHost ((float) (turn % 7) / 7.0f);
        ++turn;
        return finished.load() == 2;
    }));

    first.join();
    second.join();

    EXPECT_TRUE (a.finite);
    EXPECT_TRUE (b.finite);
    // Every message of both threads went into the shared history, none lost to the other writer.
    EXPECT_EQ (shared->recentMidiMessages.getNextIndex(), (historyBefore + sent.load()) % RecentMidiHistory::capacity);
}
