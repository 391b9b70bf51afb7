#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "dsp/MelScale.h"
#include "dsp/PlovixEngine.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using plovix::test::AllocationCounter;

namespace
{
constexpr double rate = 48000.0;
constexpr int fadeLength = 240; // 5 ms at 48 kHz

// Hands the engine the same filter controls and wet share for every piece, and notes the pieces.
struct FixedModulation final : PlovixEngine::Modulation
{
    FixedModulation()
    {
        // The LFO moves nothing: the filter depends on its input and controls alone.
        modulated.filter.lfoAmount = 0.0f;
        modulated.filter.freqHz = 2000.0f;
    }

    const PlovixEngine::Modulated& modulate (float, int numSamples) noexcept override
    {
        if (pieces.size() < pieces.capacity())
            pieces.push_back (numSamples);
        return modulated;
    }

    PlovixEngine::Modulated modulated;
    std::vector<int> pieces;
};

// A prepared engine playing at unity strip gains that reach their targets at once.
struct Engine
{
    explicit Engine (int maxBlock = 256)
    {
        engine.prepare (rate, maxBlock, 2, modulation.modulated.filter);
        controls.modulation = &modulation;
        controls.strip = { 1.0f, 1.0f, 0 };
    }

    juce::AudioBuffer<float> play (const juce::AudioBuffer<float>& input)
    {
        juce::AudioBuffer<float> out;
        out.makeCopyOf (input);
        engine.process (out, controls);
        return out;
    }

    PlovixEngine engine;
    FixedModulation modulation;
    PlovixEngine::Controls controls;
};

// A stereo tone of 0.5, continuing from the given sample.
juce::AudioBuffer<float> tone (int numSamples, int from)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < numSamples; ++k)
            buffer.setSample (c, k, 0.5f * (float) std::sin (0.0576 * (from + k) + c));
    return buffer;
}
} // namespace

TEST (PlovixEngine, MixesDryAndWetAndCrossfadesAChangeOverOneBlock)
{
    constexpr int n = 256;
    Engine wet, changing, off;
    off.controls.enabled = false;

    for (int block = 0; block < 4; ++block)
    {
        const auto in = tone (n, block * n);
        if (block == 2)
            changing.modulation.modulated.wetShare = 0.25f;
        const auto w = wet.play (in), m = changing.play (in), d = off.play (in);

        // Switched off, the dry input only.
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < n; ++k)
                ASSERT_EQ (d.getSample (c, k), in.getSample (c, k)) << block << " " << k;

        if (block < 2)
            continue;
        // From all wet to a quarter over the block of the change, then a quarter.
        for (int c = 0; c < 2; ++c)
            for (int k : { 0, 1, 100, 255 })
            {
                const float share = block == 2 ? 1.0f - 0.75f * (float) k / n : 0.25f;
                EXPECT_NEAR (m.getSample (c, k), w.getSample (c, k) * share + in.getSample (c, k) * (1.0f - share), 1e-6f)
                    << block << " " << k;
            }
        ASSERT_GT (std::abs (w.getSample (0, 100) - in.getSample (0, 100)), 1e-3f) << "the filter is heard";
    }
}

TEST (PlovixEngine, StripGainsRampOverTheirLengthPerChannel)
{
    constexpr int n = 256;
    Engine e;
    e.controls.enabled = false;
    e.play (tone (n, 0));

    e.controls.strip = { 0.5f, 0.25f, 480 };
    const float targets[] = { 0.5f, 0.25f };
    for (int block = 1; block < 4; ++block)
    {
        const auto in = tone (n, block * n);
        const auto out = e.play (in);
        for (int c = 0; c < 2; ++c)
            for (int k : { 0, 128, 255 })
            {
                // 1 → target over 480 samples: the first block moves 256 of them, the second arrives.
                const float step = (targets[c] - 1.0f) / 480.0f;
                const float gain = block == 1 ? 1.0f + (float) k * step
                                 : block == 2 ? (1.0f + n * step) + (float) k * (targets[c] - (1.0f + n * step)) / n
                                              : targets[c];
                EXPECT_NEAR (out.getSample (c, k), in.getSample (c, k) * gain, 1e-5f) << block << " " << c << " " << k;
            }
    }
    EXPECT_EQ (e.engine.getStripGain (0), 0.5f);
    EXPECT_EQ (e.engine.getStripGain (1), 0.25f);
}

TEST (PlovixEngine, BypassFadesTheSoundOutOverTheInputAndBackInFromARestartedFilter)
{
    constexpr int n = 256;
    Engine e, twin;
    int at = 0;
    for (; at < 4 * n; at += n)
        e.play (tone (n, at)), twin.play (tone (n, at));

    // Bypass begins: from the sound to the input over 5 ms.
    e.controls.playing = false;
    {
        const auto in = tone (n, at);
        const auto sound = twin.play (in), out = e.play (in);
        at += n;
        for (int k : { 0, 1, 120, 239, 240, 255 })
        {
            const float share = juce::jmax (0.0f, 1.0f - (float) (k + 1) / fadeLength);
            EXPECT_NEAR (out.getSample (0, k), in.getSample (0, k) + (sound.getSample (0, k) - in.getSample (0, k)) * share, 1e-5f) << k;
        }
    }
    EXPECT_TRUE (e.engine.isBypassed());

    // Bypassed: the input as it came.
    {
        const auto in = tone (n, at);
        twin.play (in);
        const auto out = e.play (in);
        at += n;
        for (int k = 0; k < n; ++k)
            ASSERT_EQ (out.getSample (1, k), in.getSample (1, k)) << k;
    }

    // Back: from the input to the sound of a filter that starts clean.
    e.controls.playing = true;
    twin.engine.reset();
    const auto in = tone (n, at);
    const auto restarted = twin.play (in), out = e.play (in);
    for (int k : { 0, 1, 120, 239, 240, 255 })
    {
        const float share = juce::jmin (1.0f, (float) (k + 1) / fadeLength);
        EXPECT_NEAR (out.getSample (0, k), in.getSample (0, k) + (restarted.getSample (0, k) - in.getSample (0, k)) * share, 1e-5f) << k;
    }
    EXPECT_NEAR (out.getSample (0, 0), in.getSample (0, 0), 0.01f) << "no step where the fade starts";
    EXPECT_FALSE (e.engine.isBypassed());
}

TEST (PlovixEngine, ABlockLongerThanPreparedPlaysInPreparedPiecesWithoutAllocating)
{
    // Prepared for 64, the engine plays up to 128 at once.
    Engine whole (64), pieces (64);
    whole.modulation.pieces.reserve (16);
    const auto in = tone (300, 0);

    auto out = in;
    whole.engine.process (out, whole.controls); // warm
    out.makeCopyOf (in);
    whole.modulation.pieces.clear();
    std::size_t allocations = 0;
    {
        const AllocationCounter counter;
        whole.engine.process (out, whole.controls);
        allocations = counter.count();
    }
    if (AllocationCounter::isAvailable())
        EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (whole.modulation.pieces, (std::vector<int> { 128, 128, 44 })) << "the envelope moves the filter piece by piece";

    juce::AudioBuffer<float> expected (2, 300);
    for (int round = 0; round < 2; ++round)
        for (int start = 0; start < 300; start += 128)
        {
            const int length = juce::jmin (128, 300 - start);
            juce::AudioBuffer<float> piece (2, length);
            for (int c = 0; c < 2; ++c)
                piece.copyFrom (c, 0, in, c, start, length);
            pieces.engine.process (piece, pieces.controls);
            for (int c = 0; c < 2; ++c)
                expected.copyFrom (c, start, piece, c, 0, length);
        }
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 300; ++k)
            ASSERT_EQ (out.getSample (c, k), expected.getSample (c, k)) << c << " " << k;
}

TEST (PlovixEngine, SilencesAChannelBeyondTheLimitOrNotANumber)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case { float bad; bool enabled; float gain; bool silenced; const char* what; };
    const Case cases[] = {
        { 20.0f, false, 1.0f, false, "at the limit" },
        { 25.0f, false, 1.0f, true, "beyond it" },
        { nan, false, 1.0f, true, "not a number" },
        { -inf, false, 1.0f, true, "infinite" },
        { nan, true, 1.0f, true, "not a number, filtered" },
        { 25.0f, true, 1.0f, true, "beyond it, filtered" },
        { 15.0f, false, 2.0f, true, "taken beyond it by the strip" },
    };

    for (const auto& c : cases)
    {
        // A new engine: its filter has nothing from before to ring with.
        Engine e;
        e.controls.enabled = c.enabled;
        e.controls.strip = { c.gain, c.gain, 0 };

        auto in = tone (256, 0);
        in.setSample (0, 7, c.bad);
        const auto out = e.play (in);
        if (c.silenced)
            EXPECT_EQ (out.getMagnitude (0, 0, 256), 0.0f) << c.what;
        else
            EXPECT_EQ (out.getSample (0, 7), 20.0f) << c.what;
        EXPECT_GT (out.getMagnitude (1, 0, 256), 0.1f) << c.what << ": the other channel plays on";
        for (int k = 0; k < 256; ++k)
            ASSERT_TRUE (std::isfinite (out.getSample (1, k))) << c.what;
    }
}

// With the wet share and the strip's gains held, each sample is the filter's output times the wet
// share times the gain, to the bit; a channel that goes beyond the limit, in the filter or through
// the gain, is silenced alone.
TEST (PlovixEngine, HeldSharesGiveTheFilterTimesTheGainWithinTheLimit)
{
    constexpr int n = 254; // groups of four and a tail
    for (const float gain : { 1.0f, 0.7079458f, 1.5f })
    {
        Engine e;
        e.controls.strip = { gain, gain, 0 };
        AutoFilterProcessor filter;
        filter.prepare (rate, n, e.modulation.modulated.filter);

        for (int block = 0; block < 3; ++block)
        {
            const auto in = tone (n, block * n);
            auto alone = in;
            filter.process (alone, e.modulation.modulated.filter);
            const auto out = e.play (in);
            // The first block fades the wet share in from nothing.
            if (block == 0)
                continue;
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < n; ++k)
                    ASSERT_EQ (out.getSample (c, k), alone.getSample (c, k) * 1.0f * gain) << gain << " " << block << " " << k;
        }
    }

    // From silence on the left to a step at a 2 kHz cutoff, which peaks near 1.16 times the step:
    // beyond the limit as the filter gives it, or only once the strip's gain is applied.
    for (const auto& [level, gain] : { std::pair { 19.9f, 1.0f }, std::pair { 15.0f, 1.5f } })
    {
        Engine stepped;
        stepped.controls.strip = { gain, gain, 0 };
        stepped.modulation.modulated.filter.freqNormalised = melSpectrumRange.convertTo0to1 (2000.0f);
        for (int block = 0; block < 2; ++block)
        {
            auto in = tone (n, block * n);
            juce::FloatVectorOperations::fill (in.getWritePointer (0), block == 0 ? 0.0f : level, n);
            const auto out = stepped.play (in);
            if (block == 0)
                continue;
            EXPECT_EQ (out.getMagnitude (0, 0, n), 0.0f) << level << " " << gain;
            EXPECT_GT (out.getMagnitude (1, 0, n), 0.1f) << level << " " << gain;
        }
    }
}

TEST (PlovixEngine, SilenceStaysSilentAndABusyBlockIsSilent)
{
    Engine e;
    for (int block = 0; block < 3; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        e.engine.process (buffer, e.controls);
        EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f) << block;
    }

    e.controls.silent = true;
    auto out = e.play (tone (256, 0));
    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);

    // Nothing to yield the filter's controls: the dry input alone.
    e.controls.silent = false;
    e.controls.modulation = nullptr;
    e.play (tone (256, 256));
    const auto in = tone (256, 512);
    out = e.play (in);
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ (out.getSample (0, k), in.getSample (0, k)) << k;
}
