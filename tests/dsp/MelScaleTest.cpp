/*
 * Holds the mel conversions to stored numbers in both directions, then checks that
 * melSpectrumRange and the free functions give identical results.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "dsp/MelScale.h"

TEST (MelScale, MelConversionsKeepTheirStoredValues)
{
    struct Case { float hz, normalised, backToHz; };
    const Case cases[] = {
        { 20.0f, 0.008318f, 40.4f },
        { 440.0f, 0.144001f, 467.8f },
        { 1000.0f, 0.261988f, 1036.0f },
        { 8000.0f, 0.744063f, 8060.0f },
        { 20000.0f, 1.0f, 20000.0f },
    };
    for (const auto& c : cases)
    {
        // The two directions are not exact inverses: 20 Hz maps to 0.008318, which maps back to
        // 40.4 Hz, and 1000 Hz returns as 1036. Replacing either formula with a true inverse would
        // fail here.
        const auto x = convertSpectrumNormalized_Mel (20.0f, 20000.0f, c.hz);
        EXPECT_NEAR (x, c.normalised, 2.0e-6f) << c.hz;
        EXPECT_NEAR (convertSpectrumFullRange_Mel (20.0f, 20000.0f, x), c.backToHz, c.backToHz * 1.0e-3f) << c.hz;
    }
}

TEST (MelScale, MelFullRangeFromProportion)
{
    struct Case { float x, hz; };
    const Case cases[] = { { 0.0f, 20.0f }, { 0.25f, 967.0f }, { 0.5f, 3160.0f }, { 0.75f, 8240.0f }, { 1.0f, 20000.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (convertSpectrumFullRange_Mel (0.0f, 1.0f, c.x), c.hz, c.hz * 2.0e-3f) << c.x;
    // The relative tolerance above already allows 0.04 Hz at 20 Hz; the lower end is held to
    // 0.001.
    EXPECT_NEAR (convertSpectrumFullRange_Mel (0.0f, 1.0f, 0.0f), 20.0f, 1.0e-3f);
}

TEST (MelScale, MelConversionsIgnoreTheRangeArgumentsAndRangeUsesThem)
{
    for (auto hz : { 20.0f, 1000.0f, 15000.0f })
    {
        // Deliberately odd limits: the result must depend on the frequency alone.
        EXPECT_EQ (convertSpectrumNormalized_Mel (0.0f, 1.0f, hz), convertSpectrumNormalized_Mel (-5.0f, 99.0f, hz));
        EXPECT_EQ (melSpectrumRange.convertTo0to1 (hz), convertSpectrumNormalized_Mel (20.0f, 20000.0f, hz));
    }
    for (auto x : { 0.0f, 0.3f, 1.0f })
    {
        EXPECT_EQ (convertSpectrumFullRange_Mel (0.0f, 1.0f, x), convertSpectrumFullRange_Mel (3.0f, 7.0f, x));
        EXPECT_EQ (melSpectrumRange.convertFrom0to1 (x), convertSpectrumFullRange_Mel (20.0f, 20000.0f, x));
    }
    EXPECT_EQ (melSpectrumRange.start, 20.0f);
    EXPECT_EQ (melSpectrumRange.end, 20000.0f);
}
