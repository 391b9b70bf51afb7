// The product's output for a fixed input and fixed host automation, against recorded numbers: the
// sanitising, dry copy, dry/wet and strip stages may be fused or skipped for speed, but the sound
// may not change. What is written before a block is what that block plays, with no message
// delivered between the two.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/FrameTestProcessor.h"
#include "frame/PlovixProcessor.h"
#include "parameters/ParameterNotifier.h"
#include "support/TestHelpers.h"
#include "support/TestServices.h"

#include "frame/ProductOutputReference.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
using P = PlovixProcessor;

constexpr double sampleRate = 48000.0;
constexpr int preparedBlock = 512;

// Block sizes the render cycles through: odd, tiny, prepared and longer than prepared.
constexpr int blockSizes[] = { 512, 64, 1, 37, 128, 300, 16, 700, 512, 5, 256, 480 };

// What the host or the user changes before a given block: a host parameter (host value) or, for
// negative indices, Enabled (-1) and the strip's Volume (-2) and Pan (-3).
struct Change
{
    int block;
    int param;
    float value;
};

constexpr Change changes[] = {
    { 6, P::resIndex, 0.8f },         { 9, P::mixIndex, 0.6f },          { 12, P::lfoAmountIndex, 0.7f },
    { 12, P::lfoFreqIndex, 0.4f },    { 15, P::resModIndex, 0.9f },      { 18, -1, 0.0f },
    { 21, -1, 1.0f },                 { 24, P::mixModIndex, 0.2f },      { 27, -2, 0.6f },
    { 30, -3, 0.2f },                 { 33, P::mixIndex, 1.0f },         { 36, P::thresholdIndex, 0.3f },
    { 39, P::lfoAmpModIndex, 0.85f }, { 42, P::lfoFreqModIndex, 0.1f },  { 45, P::warpIndex, 0.8f },
    { 48, P::mixIndex, 0.0f },        { 51, P::mixIndex, 1.0f },         { 54, -2, 0.93f },
};

constexpr int numBlocks = 72;

// A kick every 100 ms over quiet noise, the right channel a little different from the left.
float inputSample (int channel, int i, juce::Random& random)
{
    const int t = i % 4800;
    const auto kick = 0.8f * std::exp (-(float) t / 1500.0f) * std::sin (0.008f * (float) t * (1.0f + 2.0f * std::exp (-(float) t / 400.0f)));
    const auto noise = 0.05f * (random.nextFloat() * 2.0f - 1.0f);
    return channel == 0 ? kick + noise : 0.9f * kick - noise;
}

// Renders the fixed input and automation through a fresh product; both channels, end to end.
std::vector<float> render()
{
    plovix::test::FakePlayHead playHead;
    PlovixProcessor p { plovix::test::sharedServices() };
    p.setPlayConfigDetails (2, 2, sampleRate, preparedBlock);
    p.prepareToPlay (sampleRate, preparedBlock);
    p.setPlayHead (&playHead);

    // The settings read a new product starts with; nothing else waits: what is written before a
    // block is what that block plays.
    EXPECT_TRUE (plovix::test::waitUntilIdle (p));

    p.getBuiltIns().getEnabled().setRealValue (1.0f);
    const std::pair<int, float> settings[] = {
        { P::modeIndex, 1.0f },     { P::thresholdIndex, -30.0f }, { P::attackIndex, 5.0f },
        { P::decayIndex, 100.0f },  { P::sustainIndex, 30.0f },    { P::releaseIndex, 80.0f },
        { P::freqIndex, 500.0f },
    };
    for (const auto& [index, value] : settings)
        p.getParam (index)->setRealValue (value);

    std::vector<float> left, right;
    juce::Random random (31);
    int position = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        for (const auto& change : changes)
        {
            if (change.block != b)
                continue;
            auto& strip = p.getBuiltIns().getChannelStrip();
            switch (change.param)
            {
                case -1: p.getBuiltIns().getEnabled().setRealValue (change.value); break;
                case -2: strip.volume->setNormalisedValue (change.value, true, 0.0); break;
                case -3: strip.pan->setNormalisedValue (change.value, true, 0.0); break;
                default: p.getParameters()[change.param]->setValue (change.value); break;
            }
        }

        const int n = blockSizes[(size_t) b % std::size (blockSizes)];
        juce::AudioBuffer<float> block (2, n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, inputSample (c, position + i, random));

        juce::MidiBuffer midi;
        p.processBlock (block, midi);
        playHead.advance (n, sampleRate);
        position += n;

        left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
        right.insert (right.end(), block.getReadPointer (1), block.getReadPointer (1) + n);
    }

    p.releaseResources();
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

// Every stride-th sample, and the energy of each window, of the rendered channels.
std::vector<float> pickSamples (const std::vector<float>& out)
{
    std::vector<float> picked;
    for (size_t i = 0; i < out.size(); i += productOutputReference::stride)
        picked.push_back (out[i]);
    return picked;
}

std::vector<double> windowEnergies (const std::vector<float>& out)
{
    std::vector<double> energies;
    for (size_t start = 0; start < out.size(); start += productOutputReference::window)
    {
        double sum = 0.0;
        for (size_t i = start; i < std::min (out.size(), start + productOutputReference::window); ++i)
            sum += (double) out[i] * (double) out[i];
        energies.push_back (sum);
    }
    return energies;
}
} // namespace

TEST (ProductOutput, FixedInputAndAutomationRenderAsRecorded)
{
    const auto out = render();
    const auto picked = pickSamples (out);
    const auto energies = windowEnergies (out);

    ASSERT_EQ (picked.size(), std::size (productOutputReference::samples));
    ASSERT_EQ (energies.size(), std::size (productOutputReference::energies));

    for (size_t i = 0; i < picked.size(); ++i)
        ASSERT_NEAR (picked[i], productOutputReference::samples[i], 1.0e-6f) << "sample " << i * productOutputReference::stride;

    for (size_t w = 0; w < energies.size(); ++w)
        ASSERT_NEAR (energies[w], productOutputReference::energies[w], 1.0e-5 * (1.0 + productOutputReference::energies[w]))
            << "window " << w;

    // The render really exercises the effect: something louder than silence came out.
    EXPECT_GT (*std::max_element (energies.begin(), energies.end()), 1.0);
}

// Writes the reference header from the current code; run by hand with
// --gtest_also_run_disabled_tests --gtest_filter=ProductOutput.DISABLED_Record > header.
TEST (ProductOutput, DISABLED_Record)
{
    const auto out = render();
    std::printf ("// Recorded by ProductOutput.DISABLED_Record.\n#pragma once\n\n#include <cstddef>\n\nnamespace productOutputReference\n{\n");
    std::printf ("constexpr size_t stride = %d;\nconstexpr size_t window = %d;\n\n", (int) productOutputReference::stride, (int) productOutputReference::window);
    std::printf ("constexpr float samples[] = {\n");
    for (const auto s : pickSamples (out))
        std::printf ("    %.9ef,\n", (double) s);
    std::printf ("};\n\nconstexpr double energies[] = {\n");
    for (const auto e : windowEnergies (out))
        std::printf ("    %.17g,\n", e);
    std::printf ("};\n} // namespace productOutputReference\n");
}
