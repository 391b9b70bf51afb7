#include "parameters/Quantisation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct BeatCase
{
    int mode;
    double in;
    double out;
};

struct ScaleCase
{
    int baseKey;
    int mask;
    double in;
    double out;
};

constexpr double third = 1.0 / 3.0;
constexpr double fourThirds = 4.0 / 3.0;
} // namespace

TEST (Quantisation, BeatModesMoveValuesOntoTheirGrid)
{
    const BeatCase cases[] = {
        { 3, 0.3, 0.25 }, { 3, -0.3, -0.25 }, { 3, 0.002, 0.0 }, { 3, 1.5, 2.0 },
        { 2, 0.3, 0.375 }, { 2, 1.05, 0.75 },
        { 4, 0.3, third }, { 4, 1.2, fourThirds },
        { 5, 0.3, third }, { 5, 0.37, 0.375 }, { 5, 0.45, 0.5 }, { 5, 1.2, fourThirds }, { 5, 3.0, 3.0 },
        { 6, 2.5, 3.0 }, { 9, -2.4, -2.0 },
        { 7, 0.0, 2.0 }, { 7, 0.5, 2.0 }, { 7, 1.5, 2.0 }, { 7, 2.5, 4.0 }, { 7, 3.5, 4.0 }, { 7, 7.3, 8.0 },
        { 8, 0.0, 2.0 }, { 8, 0.5, 1.0 }, { 8, 1.5, 2.0 }, { 8, 2.5, 2.0 }, { 8, 3.5, 4.0 }, { 8, 4.5, 4.0 },
        { 11, 0.0, 1.0 }, { 11, 4.9, 1.0 }, { 11, 7.3, 6.0 },
        { 10, 0.3, (double) (float) third }, { 10, 0.45, 0.5 }, { 10, 1.5, 2.0 }, { 10, 0.002, 0.0 },
        { 1, -0.3, -0.3 }, { 1, 0.002, 0.002 }, { 12, -0.3, -0.3 }, { 12, 0.002, 0.002 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (quantiseValue (c.in, c.mode), c.out, 1e-12) << "mode " << c.mode << " value " << c.in;
}

TEST (Quantisation, NearestPowerOfTwoRoundsTheExponent)
{
    EXPECT_EQ (nearestPowerOfTwo (0.0), 0.0);
    EXPECT_EQ (nearestPowerOfTwo (0.3), 0.25);
    EXPECT_EQ (nearestPowerOfTwo (1.5), 2.0);
    EXPECT_EQ (nearestPowerOfTwo (-3.0), 4.0);
}

TEST (Quantisation, ScaleMasksSnapUpToTheNextAllowedDegree)
{
    const ScaleCase cases[] = {
        { 0, 2741, 1.7, 2.0 }, { 0, 2741, 6.2, 7.0 }, { 0, 2741, 11.5, 11.0 },
        { 0, 2741, -0.5, 0.0 }, { 0, 2741, -1.5, -1.0 },
        { 0, 661, 10.0, 12.0 }, { 7, 1453, 3.0, 3.0 }, { 0, 4095, 5.9, 5.0 },
        { 0, 1, 5.9, 5.9 }, { 3, 0, -7.25, -7.25 }, { 0, -5, 2.5, 2.5 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (snapToScale (c.baseKey, c.mask, c.in), c.out)
            << "key " << c.baseKey << " mask " << c.mask << " value " << c.in;
}

TEST (Quantisation, ScaleSnappingOfExtremeValuesEndsAtOnce)
{
    // A base key far above the value is moved down in one step, not octave by octave.
    EXPECT_DOUBLE_EQ (snapToScale (0, 2741, -1.2e12), -1.2e12);
    EXPECT_DOUBLE_EQ (snapToScale (0, 2741, -1.2e12 + 3.5), -1.2e12 + 4.0);
    EXPECT_DOUBLE_EQ (snapToScale (1000000000, 4095, -5.5), -5.0);

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE (std::isnan (snapToScale (0, 2741, nan)));
    EXPECT_TRUE (std::isinf (snapToScale (0, 2741, -std::numeric_limits<double>::infinity())));
}
