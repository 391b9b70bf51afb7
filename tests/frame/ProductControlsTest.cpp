// What the sound depends on reaches the sections in the block it is written: every host parameter
// automated from the host's audio thread, with the message thread never run, plays as if each
// value had been set (and every message delivered) before its block; and an automated render is
// the same whenever the message thread happens to run.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/FrameTestProcessor.h"
#include "frame/PlovixProcessor.h"
#include "parameters/ParameterNotifier.h"
#include "support/TestHelpers.h"
#include "support/TestServices.h"

#include <cmath>
#include <thread>
#include <vector>

namespace
{
using P = PlovixProcessor;

constexpr double sampleRate = 48000.0;
constexpr int preparedBlock = 256;
constexpr int blockSizes[] = { 256, 64, 1, 37, 128, 200, 16, 256 };
constexpr int numBlocks = 160;

// A kick every 100 ms over quiet noise, the right channel a little different from the left.
float inputSample (int channel, int i, juce::Random& random)
{
    const int t = i % 4800;
    const auto kick = 0.8f * std::exp (-(float) t / 1500.0f) * std::sin (0.008f * (float) t * (1.0f + 2.0f * std::exp (-(float) t / 400.0f)));
    const auto noise = 0.05f * (random.nextFloat() * 2.0f - 1.0f);
    return channel == 0 ? kick + noise : 0.9f * kick - noise;
}

// The value the host's automation lane holds for a parameter before a block.
float lane (int index, int block)
{
    if (index == P::modeIndex)
        return (block / 7) % 2 == 0 ? 1.0f : 0.0f;
    return 0.1f + 0.8f * (float) ((block * 7 + index * 3) % numBlocks) / (float) numBlocks;
}

struct Rig
{
    enum class Lfo { free, synced, off };

    explicit Rig (Lfo lfo = Lfo::free)
    {
        p.setPlayConfigDetails (2, 2, sampleRate, preparedBlock);
        p.prepareToPlay (sampleRate, preparedBlock);
        p.setPlayHead (&playHead);
        // The settings read a new product starts with, and the default preset asked for by the
        // first block (which would otherwise load later, in the middle of a render).
        p.getPresetStepper().markDefaultPresetRequested();
        EXPECT_TRUE (plovix::test::waitUntilIdle (p));

        p.getBuiltIns().getEnabled().setRealValue (1.0f);
        const std::pair<int, float> settings[] = {
            { P::modeIndex, 1.0f },      { P::thresholdIndex, -20.0f }, { P::attackIndex, 20.0f },
            { P::decayIndex, 30.0f },    { P::sustainIndex, 40.0f },    { P::releaseIndex, 40.0f },
            { P::freqIndex, 900.0f },    { P::resIndex, 1.3f },         { P::lfoFreqIndex, 3.0f },
            { P::lfoAmountIndex, 40.0f }, { P::resModIndex, 30.0f },    { P::lfoFreqModIndex, 40.0f },
            { P::lfoAmpModIndex, -30.0f },
        };
        for (const auto& [index, value] : settings)
            p.getParam (index)->setRealValue (value);

        if (lfo == Lfo::synced)
        {
            auto* rate = p.getParam (P::lfoFreqIndex);
            rate->setUnits ("meas");
            rate->setRealValue (0.25f);
        }
        if (lfo == Lfo::off)
            p.getParam (P::lfoAmountIndex)->setRealValue (0.0f);
    }

    void block (int b, juce::Random& random, std::vector<float>& out)
    {
        const int n = blockSizes[(size_t) b % std::size (blockSizes)];
        juce::AudioBuffer<float> buffer (2, n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, inputSample (c, position + i, random));
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        playHead.advance (n, sampleRate);
        position += n;
        for (int c = 0; c < 2; ++c)
            out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
    }

    plovix::test::FakePlayHead playHead;
    PlovixProcessor p { plovix::test::sharedServices() };
    int position = 0;
};

// The host automates one parameter (none for -1) from its audio thread, writing before each block
// as a wrapper hands values over; no message is delivered meanwhile.
std::vector<float> automatedOnTheAudioThread (int index)
{
    Rig rig;
    std::vector<float> out;
    std::thread audio ([&] {
        juce::Random random (17);
        for (int b = 0; b < numBlocks; ++b)
        {
            if (index >= 0)
                rig.p.getParameters()[index]->setValue (lane (index, b));
            rig.block (b, random, out);
        }
    });
    audio.join();
    return out;
}

// The same values set before each block from the message thread, with every message they ask
// for delivered before the block plays.
std::vector<float> setAndDeliveredBeforeEachBlock (int index)
{
    Rig rig;
    std::vector<float> out;
    juce::Random random (17);
    for (int b = 0; b < numBlocks; ++b)
    {
        rig.p.getParameters()[index]->setValueNotifyingHost (lane (index, b));
        ParameterNotifier::deliverNow();
        EXPECT_TRUE (plovix::test::deliverPostedMessages());
        rig.block (b, random, out);
    }
    return out;
}
} // namespace

TEST (ProductControlsConcurrency, EveryParameterReachesTheSoundInTheBlockItIsWrittenWithoutTheMessageThread)
{
    const auto unautomated = automatedOnTheAudioThread (-1);
    for (int index = 0; index < P::numParams; ++index)
    {
        SCOPED_TRACE (index);
        const auto played = automatedOnTheAudioThread (index);
        const auto reference = setAndDeliveredBeforeEachBlock (index);
        ASSERT_EQ (played.size(), reference.size());
        float worst = 0.0f;
        for (size_t i = 0; i < played.size(); ++i)
            worst = juce::jmax (worst, std::abs (played[i] - reference[i]));
        EXPECT_LE (worst, 1.0e-6f);

        // The lane really moves the sound.
        EXPECT_FALSE (played == unautomated);
    }
}

// The render of an automated session is a function of its input: run three times, with the
// message thread running at random moments meanwhile, or never, it comes out the same to the bit.
TEST (ProductControlsConcurrency, AnAutomatedRenderIsTheSameWheneverTheMessageThreadRuns)
{
    // "Res" and "Res Mod" automated, with the LFO free, tied to the tempo or off.
    for (const auto lfo : { Rig::Lfo::free, Rig::Lfo::synced, Rig::Lfo::off })
    {
        std::vector<std::vector<float>> renders;
        for (int run = 0; run < 3; ++run)
        {
            Rig rig (lfo);
            std::vector<float> out;
            std::atomic<bool> done { false };
            std::thread audio ([&] {
                juce::Random random (5);
                for (int b = 0; b < numBlocks; ++b)
                {
                    rig.p.getParameters()[P::resIndex]->setValue (lane (P::resIndex, b));
                    rig.p.getParameters()[P::resModIndex]->setValue (lane (P::resModIndex, b));
                    rig.block (b, random, out);
                    if (run > 0)
                        std::this_thread::yield();
                }
                done = true;
            });

            // Run 0: the message thread never runs; others: it runs in bursts at random moments.
            juce::Random when (run);
            while (! done.load())
            {
                if (run > 0 && when.nextInt (3) == 0)
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                else
                    std::this_thread::yield();
            }
            audio.join();
            renders.push_back (std::move (out));
        }

        for (int run = 1; run < 3; ++run)
            EXPECT_TRUE (renders[(size_t) run] == renders[0]) << "run " << run << " with the LFO " << (int) lfo;
    }
}
