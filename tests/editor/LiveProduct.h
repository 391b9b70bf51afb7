#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/FrameTestProcessor.h"
#include "plugin/PlovixPlugin.h"
#include "parameters/ParameterNotifier.h"
#include "support/TestHelpers.h"
#include "support/TestServices.h"

#include <cmath>
#include <utility>

namespace plovix::test
{
constexpr double loopRate = 48000.0;
constexpr int blockSize = 512;

// Kick on every beat at 120 BPM, a closed hat on the off-beats: a decaying low sine with a click,
// and short bright noise.
struct DrumLoop
{
    juce::Random random { 7 };
    juce::int64 position = 0;

    void fill (juce::AudioBuffer<float>& block)
    {
        const double rate = loopRate;
        const int beat = (int) (rate / 2.0);
        for (int i = 0; i < block.getNumSamples(); ++i, ++position)
        {
            const int t = (int) (position % beat);
            const int h = (int) ((position + beat / 2) % beat);
            const auto kick = 0.8f * std::exp (-(float) t / (float) (rate * 0.06))
                              * std::sin (juce::MathConstants<float>::twoPi * 55.0f * (float) t / (float) rate);
            const auto noise = random.nextFloat() * 2.0f - 1.0f;
            const auto click = t < 150 ? 0.3f * noise : 0.0f;
            const auto hat = 0.25f * std::exp (-(float) h / (float) (rate * 0.015)) * noise;
            block.setSample (0, i, kick + click + hat);
            block.setSample (1, i, kick + click + 0.8f * hat);
        }
    }
};

// Feeds blocks of the loop to a processing step, moving the transport on after each.
template <typename Process>
void runLoop (DrumLoop& loop, FakePlayHead& playHead, int blocks, Process&& process)
{
    juce::AudioBuffer<float> block (2, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        loop.fill (block);
        process (block);
        playHead.advance (blockSize, loopRate);
    }
}

// A prepared, switched-on product in trigger mode with a low threshold, the given cutoff and LFO,
// and no envelope depths on the LFO and the cutoff, so the loop keeps its envelope moving.
struct LiveProduct
{
    PlovixPlugin p { plovix::test::sharedServices() };
    FakePlayHead playHead;
    juce::MidiBuffer midi;

    LiveProduct (float cutoffHz, float lfoHz, float lfoAmount)
    {
        prepare (p, playHead, loopRate, blockSize);
        // The first block asks for the default preset; its load would undo the settings below.
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        p.processBlock (silence, midi);
        EXPECT_TRUE (deliverPostedMessages());
        EXPECT_TRUE (waitUntilIdle (p));
        p.getBuiltIns().getEnabled().setRealValue (1.0f);
        const std::pair<int, float> settings[] = {
            { PlovixProcessor::modeIndex, 1.0f },      { PlovixProcessor::thresholdIndex, -24.0f },
            { PlovixProcessor::attackIndex, 8.0f },    { PlovixProcessor::decayIndex, 120.0f },
            { PlovixProcessor::sustainIndex, 30.0f }, { PlovixProcessor::releaseIndex, 150.0f },
            { PlovixProcessor::freqIndex, cutoffHz },  { PlovixProcessor::resIndex, 1.2f },
            { PlovixProcessor::lfoFreqIndex, lfoHz },  { PlovixProcessor::lfoAmountIndex, lfoAmount },
            { PlovixProcessor::lfoFreqModIndex, 0.0f }, { PlovixProcessor::lfoAmpModIndex, 0.0f },
            { PlovixProcessor::freqModIndex, 0.0f },
        };
        for (const auto& [index, value] : settings)
            p.getParam (index)->setRealValue (value);
        ParameterNotifier::deliverNow();
        EXPECT_TRUE (deliverPostedMessages());
    }

    void run (DrumLoop& loop, int blocks)
    {
        runLoop (loop, playHead, blocks, [this] (auto& block) { p.processBlock (block, midi); });
    }
};
} // namespace plovix::test
