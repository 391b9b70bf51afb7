// The audio thread's promise: no heap allocation in processBlock for blocks up to the prepared size.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/FrameTestProcessor.h"
#include "support/AllocationCounter.h"

#include <thread>

using namespace plovix::test;

TEST (RealtimeConcurrency, ProcessBlockAllocatesNothing)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";

    FrameTestProcessor p;
    p.setMainProcessor (true);
    FakePlayHead playHead;
    prepare (p, playHead, 48000.0, 256);
    p.getLearners().find (*p.gain)->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 7, 64)));
    p.getBuiltIns().setLive (true);
    p.hook = [] (auto& buffer, auto&) { buffer.applyGain (0.5f); };

    // Every block's MIDI is made before counting; the processor may only use what it reserved.
    struct Block { int numSamples; int numChannels; std::vector<juce::MidiMessage> events; };
    const std::vector<Block> blocks = {
        { 256, 2, {} },
        { 256, 2, { juce::MidiMessage::noteOn (1, 60, 0.8f), juce::MidiMessage::controllerEvent (1, 7, 100) } },
        { 100, 2, { juce::MidiMessage::programChange (1, 4), juce::MidiMessage::programChange (1, 7) } },
        { 512, 2, { juce::MidiMessage::programChange (1, 50), juce::MidiMessage::noteOff (1, 60) } },
        { 1, 2, { juce::MidiMessage::controllerEvent (1, 7, 3) } },
        { 256, 1, {} },
    };

    std::vector<juce::AudioBuffer<float>> buffers;
    std::vector<juce::MidiBuffer> midis;
    for (const auto& b : blocks)
    {
        buffers.emplace_back (b.numChannels, b.numSamples);
        for (int c = 0; c < b.numChannels; ++c)
            juce::FloatVectorOperations::fill (buffers.back().getWritePointer (c), 0.25f, b.numSamples);
        midis.emplace_back();
        int position = 0;
        for (const auto& e : b.events)
            midis.back().addEvent (e, position++);
        midis.back().ensureSize (1024);
    }

    // Warm up once (first-use work of the parameters and the transport), then count.
    {
        juce::AudioBuffer<float> warm (2, 256);
        warm.clear();
        juce::MidiBuffer midi;
        p.processBlock (warm, midi);
    }

    // On a thread of its own, as a host's audio thread: what must wait for the message thread is
    // handed over, not done there and then.
    std::size_t allocations = 0;
    std::thread audioThread ([&]
    {
        const AllocationCounter counter;
        for (int round = 0; round < 3; ++round)
        {
            for (size_t i = 0; i < blocks.size(); ++i)
            {
                p.processBlock (buffers[i], midis[i]);
                p.getParameterListener().parameterGestureChanged (0, true);  // live mode: Enabled follows the touch
                p.getParameterListener().parameterGestureChanged (0, false);
            }
        }
        allocations = counter.count();
    });
    audioThread.join();
    EXPECT_EQ (allocations, 0u);

    // The default preset was asked for all the same (its load is left to the message thread).
    EXPECT_TRUE (p.getPresetStepper().isDefaultPresetRequested());
}
