#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "dsp/BezierCacher.h"

#include <thread>

namespace
{
// Slope in percent (-100..100) to the control's normalised value.
float slopeControl (float percent) { return (percent + 100.0f) / 200.0f; }
} // namespace

TEST (BezierCacher, ShapeFollowsTheSlope)
{
    struct Case
    {
        float slopePercent;
        bool inverted;
        float (*expected) (float c);
    };
    const auto linear = [] (float c) { return c; };
    const auto square = [] (float c) { return c * c; };
    const auto arch = [] (float c) { return 2.0f * c - c * c; };

    const Case cases[] = {
        { 0.0f, false, linear },   { 0.0f, true, linear },
        { 100.0f, true, square },  { -100.0f, true, arch }, // the attack's curve is inverted
        { 100.0f, false, arch },   { -100.0f, false, square },
    };

    for (const auto& k : cases)
    {
        BezierCacher cacher (k.inverted);
        cacher.setLength (100.0f);
        cacher.setControl (slopeControl (k.slopePercent));
        for (int ms = 0; ms <= 99; ms += 11)
            EXPECT_NEAR (cacher.sample ((float) ms), k.expected ((float) ms / 100.0f), 1e-6f)
                << "slope " << k.slopePercent << " inverted " << k.inverted << " at " << ms;
    }
}

TEST (BezierCacher, ReadsInterpolateAndGiveOneAtTheTableEnd)
{
    BezierCacher cacher;
    cacher.setControl (slopeControl (100.0f)); // c * (2 - c), bent, so interpolation shows
    cacher.setLength (100.0f);
    ASSERT_EQ (cacher.getNumPoints(), 101);

    const auto at = [] (float ms) { const auto c = ms / 100.0f; return 2.0f * c - c * c; };
    EXPECT_NEAR (cacher.sample (10.25f), at (10.0f) + (at (11.0f) - at (10.0f)) * 0.25f, 1e-6f);
    EXPECT_NEAR (cacher.sample (99.0f), at (99.0f), 1e-6f);

    // ceil(x) + 1 reaches the 101 points: the end value, also beyond the table.
    EXPECT_EQ (cacher.sample (99.5f), 1.0f);
    EXPECT_EQ (cacher.sample (100.0f), 1.0f);
    EXPECT_EQ (cacher.sample (5000.0f), 1.0f);
    EXPECT_EQ (cacher.sample (20000.0f), 1.0f);
    EXPECT_EQ (cacher.sample (std::numeric_limits<float>::infinity()), 1.0f);

    // Times before the start read the start.
    EXPECT_EQ (cacher.sample (-3.0f), 0.0f);

    // The table has a point for every millisecond of the longest segment, 10 s; a curve said to
    // be longer is read as far as that.
    BezierCacher longest;
    longest.setLength (10000.0f);
    EXPECT_EQ (longest.getNumPoints(), WaveformCacher::maxPoints);
    EXPECT_NEAR (longest.sample (9999.0f), 0.9999f, 1e-6f);
    longest.setLength (25000.0f);
    EXPECT_EQ (longest.getNumPoints(), WaveformCacher::maxPoints);
    EXPECT_NEAR (longest.sample (5000.0f), 0.2f, 1e-6f);
    EXPECT_EQ (longest.sample (10000.0f), 1.0f);
}

// A read depends on the curve alone: the lengths a curve had before leave no trace. (A table that
// only grew gave a shorter segment another value in its last millisecond.)
TEST (BezierCacher, AReadDependsOnTheCurveNotOnTheLengthsBefore)
{
    const float lengths[] { 10.5f, 5.2f, 71.0f, 0.3f, 4999.9f, 10000.0f };
    for (const auto length : lengths)
    {
        SCOPED_TRACE (length);
        BezierCacher fresh;
        fresh.setControl (slopeControl (-60.0f));
        fresh.setLength (length);

        BezierCacher used;
        used.setControl (slopeControl (-60.0f));
        for (const auto before : { 10000.0f, 37.0f, length * 3.0f + 1.0f })
        {
            used.setLength (before);
            for (int ms = 0; ms < 200; ms += 7)
                used.sample ((float) ms + 0.3f);
        }
        used.setLength (length);
        EXPECT_EQ (used.getNumPoints(), fresh.getNumPoints());

        for (float ms = 0.0f; ms < juce::jmin (length + 3.0f, 10001.0f); ms += 0.0625f)
            ASSERT_EQ (used.sample (ms), fresh.sample (ms)) << ms;
    }
}

TEST (BezierCacher, ShapeChangesReachCachedPoints)
{
    BezierCacher cacher;
    cacher.setLength (100.0f);
    EXPECT_NEAR (cacher.sample (50.0f), 0.5f, 1e-6f); // cached as a straight line

    cacher.setControl (slopeControl (-100.0f));
    EXPECT_NEAR (cacher.sample (50.0f), 0.25f, 1e-6f);

    cacher.setLength (200.0f);
    EXPECT_NEAR (cacher.sample (50.0f), 0.0625f, 1e-6f);

    // A segment of no length is already over.
    cacher.setLength (0.0f);
    EXPECT_EQ (cacher.sample (0.0f), 1.0f);
}

// One thread reads as the audio thread does while another keeps reshaping the curve: every read is a
// value within 0..1, and once the writer stops the reads show its last shape.
TEST (BezierCacherConcurrency, ReshapingWhileReadingIsSafe)
{
    BezierCacher cacher;
    cacher.setLength (1000.0f);

    std::atomic<bool> stop { false };
    std::atomic<int> badReads { 0 };
    std::thread reader ([&]
    {
        for (int i = 0; ! stop.load(); i = (i + 37) % 1500)
        {
            const auto v = cacher.sample ((float) i * 0.7f);
            if (! (v >= 0.0f && v <= 1.0f))
                badReads.fetch_add (1);
        }
    });

    for (int i = 0; i < 20000; ++i)
    {
        cacher.setControl ((float) (i % 11) / 10.0f);
        cacher.setLength ((float) (100 + (i % 7) * 150));
    }
    cacher.setControl (slopeControl (100.0f));
    cacher.setLength (1000.0f);
    stop = true;
    reader.join();

    EXPECT_EQ (badReads.load(), 0);
    for (int ms = 0; ms < 1000; ms += 97)
    {
        const auto c = (float) ms / 1000.0f;
        EXPECT_NEAR (cacher.sample ((float) ms), 2.0f * c - c * c, 1e-6f);
    }
}
