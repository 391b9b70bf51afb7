#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "dsp/BlockLevel.h"

#include <limits>
#include <vector>

namespace
{
// The four running sums sample by sample, as the level was first computed.
float scalarRms (const float* samples, int n)
{
    if (n <= 0)
        return 0.0f;
    double sums[4] {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int j = 0; j < 4; ++j)
            sums[j] += samples[i + j] * samples[i + j];
    for (; i < n; ++i)
        sums[0] += samples[i] * samples[i];
    return (float) std::sqrt (((sums[0] + sums[1]) + (sums[2] + sums[3])) / n);
}
} // namespace

// Every length around the groups of four, on odd offsets (unaligned reads), with loud, tiny and
// mixed-sign samples: one channel, two channels in one pass and the sample-by-sample sums agree to
// the bit, and JUCE's own level to float precision.
TEST (BlockLevel, OneAndTwoChannelLevelsMatchTheRunningSumsExactly)
{
    juce::Random random (7);
    std::vector<float> left (2100), right (2100);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = (random.nextFloat() * 2.0f - 1.0f) * (i % 7 == 0 ? 1.0e-20f : 3.0f);
        right[i] = random.nextFloat() * 2.0f - 1.0f;
    }

    for (int n : { 0, 1, 2, 3, 4, 5, 7, 8, 63, 64, 65, 67, 512, 2047 })
        for (int offset : { 0, 1, 3 })
        {
            const float* l = left.data() + offset;
            const float* r = right.data() + offset;
            float twoLeft = -1.0f, twoRight = -1.0f;
            rmsLevels (l, r, n, twoLeft, twoRight);

            EXPECT_EQ (rmsLevel (l, n), scalarRms (l, n)) << n << " " << offset;
            EXPECT_EQ (twoLeft, scalarRms (l, n)) << n << " " << offset;
            EXPECT_EQ (twoRight, scalarRms (r, n)) << n << " " << offset;

            if (n > 0)
            {
                const float* channels[] = { l, r };
                const juce::AudioBuffer<float> buffer (const_cast<float* const*> (channels), 2, n);
                EXPECT_FLOAT_EQ (twoLeft, buffer.getRMSLevel (0, 0, n));
                EXPECT_FLOAT_EQ (twoRight, buffer.getRMSLevel (1, 0, n));
            }
        }
}

// The level measured on the way to the limit check is rmsLevel's to the bit, and one sample beyond
// the limit or not a number, wherever it sits (in a group of four or the tail), shows. Two channels
// measured and checked together give what each gives alone, an outlier showing on its channel only.
TEST (BlockLevel, LevelWithinTheLimitMeasuresAsRmsLevelAndFindsEveryOutlier)
{
    constexpr float limit = 20.0f;
    juce::Random random (11);
    std::vector<float> samples (600);
    for (auto& x : samples)
        x = (random.nextFloat() * 2.0f - 1.0f) * limit;
    samples[5] = limit;
    samples[6] = -limit;

    for (int n : { 0, 1, 3, 4, 5, 7, 64, 67, 512 })
        for (int offset : { 0, 1, 3 })
        {
            const float* x = samples.data() + offset;
            float level = -1.0f;
            EXPECT_TRUE (rmsLevelWithin (x, n, limit, level)) << n << " " << offset;
            EXPECT_EQ (level, rmsLevel (x, n)) << n << " " << offset;

            const float* y = samples.data() + 80 + offset;
            float levels[2] = { -1.0f, -1.0f };
            bool within[2] = {};
            rmsLevelsWithin (x, y, n, limit, levels[0], levels[1], within[0], within[1]);
            EXPECT_TRUE (within[0] && within[1]) << n << " " << offset;
            EXPECT_EQ (levels[0], level) << n << " " << offset;
            EXPECT_EQ (levels[1], rmsLevel (y, n)) << n << " " << offset;
        }

    struct Outlier
    {
        float value;
        const char* what;
    };
    const Outlier outliers[] = { { 20.001f, "above" },
                                 { -21.0f, "below" },
                                 { std::numeric_limits<float>::quiet_NaN(), "not a number" },
                                 { -std::numeric_limits<float>::infinity(), "infinite" } };
    for (const auto& o : outliers)
        for (int n : { 1, 4, 7, 64, 67 })
            for (int at : { 0, n / 2, n - 1 })
            {
                auto copy = samples;
                copy[(size_t) at] = o.value;
                float level = 0.0f;
                EXPECT_FALSE (rmsLevelWithin (copy.data(), n, limit, level)) << o.what << " " << n << " " << at;

                for (int side = 0; side < 2; ++side)
                {
                    const float* clean = samples.data() + 80;
                    float levels[2];
                    bool within[2];
                    rmsLevelsWithin (side == 0 ? copy.data() : clean, side == 0 ? clean : copy.data(), n, limit,
                                     levels[0], levels[1], within[0], within[1]);
                    EXPECT_FALSE (within[side]) << o.what << " " << n << " " << at << " " << side;
                    EXPECT_TRUE (within[1 - side]) << o.what << " " << n << " " << at << " " << side;
                    EXPECT_EQ (levels[1 - side], rmsLevel (clean, n)) << o.what << " " << n << " " << at << " " << side;
                }
            }
}
