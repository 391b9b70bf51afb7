// Parameter automators inside a processor: run by the block pipeline, kept in the host state.

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/FrameTestProcessor.h"
#include "platform/StateReader.h"
#include "parameters/ParameterAutomator.h"
#include "support/AllocationCounter.h"

#include <thread>

using namespace plovix::test;

namespace
{
// A main processor at 48 kHz and 120 BPM in 4/4 whose Gain (0..10) swings fully around its middle.
struct AutomatedProcessor
{
    AutomatedProcessor()
    {
        p.setMainProcessor (true);
        p.getPresetStepper().markDefaultPresetRequested(); // no default preset load here
        prepare (p, playHead, 48000.0, blockSize);
        runBlock();

        automator = p.getAutomators().getOrCreate (*p.gain);
        automator->getDepthStore()->setValue (100.0f);
        automator->setEnabled (true);
        p.gain->setValue (0.5f);
    }

    void runBlock()
    {
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        playHead.advance (blockSize, 48000.0);
    }

    static constexpr int blockSize = 256;
    FrameTestProcessor p;
    FakePlayHead playHead;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    ParameterAutomator* automator = nullptr;
};
} // namespace

TEST (AutomationPipeline, OneMeasureAt120BpmTakesTwoSeconds)
{
    AutomatedProcessor a;

    // Blocks at which the gain rises through its middle; 375 blocks of 256 samples are 2 s.
    std::vector<int> rising;
    a.runBlock();
    float previous = a.p.gain->getRealValue();
    for (int block = 0; block < 800; ++block)
    {
        a.runBlock();
        const auto value = a.p.gain->getRealValue();
        if (previous < 5.0f && value >= 5.0f)
            rising.push_back (block);
        previous = value;
    }

    ASSERT_EQ (rising.size(), 2u);
    EXPECT_NEAR (rising[1] - rising[0], 375, 1);

    // The host sees the base, not the swing.
    EXPECT_FLOAT_EQ (a.p.gain->getValue(), 0.5f);
}

TEST (AutomationPipeline, AutomatorsSwitchedOffAndOnWhilePlayingAreFollowed)
{
    // Blocks visit only the parameters that had work when last listed; switching an automator
    // must change that list at the next block, both ways.
    AutomatedProcessor a;
    const auto swingOver = [&a] (int blocks) {
        float low = 10.0f, high = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            a.runBlock();
            low = std::min (low, a.p.gain->getRealValue());
            high = std::max (high, a.p.gain->getRealValue());
        }
        return high - low;
    };

    EXPECT_GT (swingOver (200), 5.0f);

    a.automator->setEnabled (false);
    a.runBlock();
    a.p.gain->setValue (0.3f);
    EXPECT_FLOAT_EQ (swingOver (200), 0.0f);
    EXPECT_NEAR (a.p.gain->getRealValue(), 3.0f, 1e-4f);

    a.automator->setEnabled (true);
    EXPECT_GT (swingOver (200), 5.0f);
}

TEST (AutomationPipelineConcurrency, BlocksWithARunningAutomatorAllocateNothing)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    AutomatedProcessor a;
    std::size_t allocations = 0;

    std::thread audio ([&]
    {
        a.runBlock();

        const AllocationCounter counter;
        for (int i = 0; i < 200; ++i)
        {
            a.playHead.bpm = 100.0 + i % 3; // each new tempo recomputes the rate
            a.runBlock();
            a.p.gain->setValue ((float) (i % 10) / 10.0f);
        }
        allocations = counter.count();
    });
    audio.join();

    EXPECT_EQ (allocations, 0u);
}

TEST (AutomationPipeline, HostStateKeepsARunningAutomator)
{
    AutomatedProcessor a;
    a.automator->getPhaseStore()->setValue (45.0f);
    a.automator->getSkewStore()->setValue (20.0f);
    a.automator->getOscillator().setWaveType (WaveGenerator::triangle);
    a.p.gain->setValue (0.3f);
    for (int i = 0; i < 40; ++i)
        a.runBlock();

    juce::MemoryBlock saved;
    a.p.getStateInformation (saved);

    FrameTestProcessor fresh;
    fresh.gain->setRealValue (8.0f);
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (waitUntilIdle (fresh));

    ASSERT_TRUE (fresh.gain->isAutomated());
    auto* restored = fresh.getAutomators().find (*fresh.gain);
    EXPECT_FLOAT_EQ (restored->getBaseValue(), 0.3f);
    EXPECT_FLOAT_EQ (fresh.gain->getValue(), 0.3f);
    EXPECT_EQ (restored->getPhaseStore()->getValue(), 45.0f);
    EXPECT_EQ (restored->getSkewStore()->getValue(), 20.0f);
    EXPECT_EQ (restored->getOscillator().getWaveType(), (int) WaveGenerator::triangle);
    // The saved base went to the automator: the value itself is untouched by the load.
    EXPECT_EQ (fresh.gain->getRealValue(), 8.0f);

    // A state saved after the automator stopped stops it again.
    a.automator->setEnabled (false);
    a.p.getStateInformation (saved);
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (waitUntilIdle (fresh));
    EXPECT_FALSE (fresh.gain->isAutomated());
}
