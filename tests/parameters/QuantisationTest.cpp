/*
 * Checks the functions that move a value onto a beat grid, a scale given as a bit mask, or a power
 * of two. One table drives quantiseValue and snapToScale, and a field in each row picks the
 * function. Separate tests cover nearestPowerOfTwo and the behaviour of snapToScale far from zero
 * and on input that is not finite.
 */
#include "parameters/Quantisation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
enum Rule
{
    beat,  // quantiseValue (in, setting)
    scale  // snapToScale (baseKey, setting, in)
};

struct Case
{
    Rule rule;
    int setting; // beat mode or scale mask
    double in;
    double out;
    int baseKey = 0;
};

// Kept in double because results are compared to within 1e-12. A third rounded to float is about
// 1e-8 away, which is why the mode 10 row casts its expected value.
constexpr double third = 1.0 / 3.0;
constexpr double fourThirds = 4.0 / 3.0;
} // namespace

TEST (Quantisation, BeatModesAndScaleMasksMoveValuesOntoTheirGrid)
{
    // Mask bit n stands for n steps above the base key. The scale rows agree with dropping the
    // fraction toward zero, then climbing to the next set bit: 661 has bits 0, 2, 4, 7 and 9, so
    // 10.0 passes 10 and 11 and ends at 12. From base key 7, 3.0 is step 8 of the octave below,
    // which 1453 contains, so it stays. Masks 1, 0 and -5 leave the value alone.
    const Case cases[] = {
        { beat, 3, 0.3, 0.25 }, { beat, 3, -0.3, -0.25 }, { beat, 3, 0.002, 0.0 }, { beat, 3, 1.5, 2.0 },
        { beat, 2, 0.3, 0.375 }, { beat, 2, 1.05, 0.75 },
        { beat, 4, 0.3, third }, { beat, 4, 1.2, fourThirds },
        { beat, 5, 0.3, third }, { beat, 5, 0.37, 0.375 }, { beat, 5, 0.45, 0.5 }, { beat, 5, 1.2, fourThirds }, { beat, 5, 3.0, 3.0 },
        { beat, 6, 2.5, 3.0 }, { beat, 9, -2.4, -2.0 },
        { beat, 7, 0.0, 2.0 }, { beat, 7, 0.5, 2.0 }, { beat, 7, 1.5, 2.0 }, { beat, 7, 2.5, 4.0 }, { beat, 7, 3.5, 4.0 }, { beat, 7, 7.3, 8.0 },
        { beat, 8, 0.0, 2.0 }, { beat, 8, 0.5, 1.0 }, { beat, 8, 1.5, 2.0 }, { beat, 8, 2.5, 2.0 }, { beat, 8, 3.5, 4.0 }, { beat, 8, 4.5, 4.0 },
        { beat, 11, 0.0, 1.0 }, { beat, 11, 4.9, 1.0 }, { beat, 11, 7.3, 6.0 },
        { beat, 10, 0.3, (double) (float) third }, { beat, 10, 0.45, 0.5 }, { beat, 10, 1.5, 2.0 }, { beat, 10, 0.002, 0.0 },
        { beat, 1, -0.3, -0.3 }, { beat, 1, 0.002, 0.002 }, { beat, 12, -0.3, -0.3 }, { beat, 12, 0.002, 0.002 },
        { scale, 2741, 1.7, 2.0 }, { scale, 2741, 6.2, 7.0 }, { scale, 2741, 11.5, 11.0 },
        { scale, 2741, -0.5, 0.0 }, { scale, 2741, -1.5, -1.0 },
        { scale, 661, 10.0, 12.0 }, { scale, 1453, 3.0, 3.0, 7 }, { scale, 4095, 5.9, 5.0 },
        { scale, 1, 5.9, 5.9 }, { scale, 0, -7.25, -7.25, 3 }, { scale, -5, 2.5, 2.5 },
    };

    for (const auto& c : cases)
    {
        const auto out = c.rule == beat ? quantiseValue (c.in, c.setting) : snapToScale (c.baseKey, c.setting, c.in);
        EXPECT_NEAR (out, c.out, 1e-12) << (c.rule == beat ? "mode " : "mask ") << c.setting << " key " << c.baseKey << " value " << c.in;
    }
}

TEST (Quantisation, NearestPowerOfTwoRoundsTheExponent)
{
    EXPECT_EQ (nearestPowerOfTwo (0.0), 0.0);
    EXPECT_EQ (nearestPowerOfTwo (0.3), 0.25);
    // log2 of 1.5 is about 0.58, which rounds to 1 and gives 2. The sign is dropped, so -3.0 below
    // gives 4.
    EXPECT_EQ (nearestPowerOfTwo (1.5), 2.0);
    EXPECT_EQ (nearestPowerOfTwo (-3.0), 4.0);
}

TEST (Quantisation, ScaleSnappingOfExtremeValuesEndsAtOnce)
{
    // A base key far above the value is moved down in one step, not octave by octave.
    EXPECT_DOUBLE_EQ (snapToScale (0, 2741, -1.2e12), -1.2e12);
    // -1.2e12 is a multiple of 12, so this value lies 3.5 steps into an octave; the mask lacks
    // step 3 and has step 4.
    EXPECT_DOUBLE_EQ (snapToScale (0, 2741, -1.2e12 + 3.5), -1.2e12 + 4.0);
    EXPECT_DOUBLE_EQ (snapToScale (1000000000, 4095, -5.5), -5.0);

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE (std::isnan (snapToScale (0, 2741, nan)));
    EXPECT_TRUE (std::isinf (snapToScale (0, 2741, -std::numeric_limits<double>::infinity())));
}
