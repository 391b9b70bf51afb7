#include "dsp/BlepMixer.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST (BlepMixer, TablesAreTheMinimumPhaseStepAndRamp)
{
    BlepMixer mixer;
    const auto& blep = BlepMixer::getBlepTable();
    const auto& blamp = BlepMixer::getBlampTable();

    ASSERT_EQ (blep.size(), 161);
    ASSERT_EQ (blamp.size(), 161);

    // The step correction starts just below 1, is settled within about 26 points, rings slightly
    // below 0 and ends at 0.
    EXPECT_NEAR (blep[0], 0.9995f, 0.0005f);
    const int settled = (int) (std::find_if (blep.begin(), blep.end(), [] (float v) { return v < 0.01f; }) - blep.begin());
    EXPECT_NEAR (settled, 26, 3);
    EXPECT_NEAR (*std::min_element (blep.begin(), blep.end()), -0.034f, 0.005f);
    EXPECT_NEAR (blep.getLast(), 0.0f, 1.0e-5f);

    // The ramp correction starts and ends at 0 and dips in between.
    EXPECT_NEAR (blamp[0], 0.0f, 1.0e-5f);
    EXPECT_NEAR (blamp.getLast(), 0.0f, 1.0e-5f);
    EXPECT_NEAR (*std::min_element (blamp.begin(), blamp.end()), -0.11f, 0.01f);
    EXPECT_LE (*std::max_element (blamp.begin(), blamp.end()), 1.0e-5f);
}

TEST (BlepMixer, LaterMixersShareTheFirstTables)
{
    const auto* first = &BlepMixer::getBlepTable();
    BlepMixer a, b;
    EXPECT_EQ (&BlepMixer::getBlepTable(), first);
    EXPECT_EQ (BlepMixer::getBlepTable().size(), 161);
}

TEST (BlepMixer, CutoffRatioIsKeptWithinItsRange)
{
    const struct { float asked, kept; } cases[] = {
        { 0.0f, 0.001f }, { 0.0005f, 0.001f }, { -3.0f, 0.001f }, { 0.3f, 0.3f }, { 1.0f, 1.0f }, { 5.0f, 1.0f },
    };

    BlepMixer mixer;
    for (const auto& c : cases)
    {
        mixer.setCutoffRatio (c.asked);
        EXPECT_FLOAT_EQ (mixer.getCutoffRatio(), c.kept) << c.asked;
    }
}

TEST (BlepMixer, EventStartsAtItsSampleAndReadsTheTableAtItsRate)
{
    BlepMixer mixer;
    mixer.setCutoffRatio (0.3f); // 2.4 table points per sample
    mixer.addStep ({ 0.25f - 10.0f, 0.0f, -2.0f, 0.0f });
    ASSERT_EQ (mixer.getNumPending(), 1);
    EXPECT_FLOAT_EQ (mixer.getPendingEvents()[0].tableRate, 2.4f);

    float block[64] {};
    mixer.mixSteps (block, 64);

    const auto& blep = BlepMixer::getBlepTable();
    for (int e = 0; e < 10; ++e)
        EXPECT_EQ (block[e], 0.0f) << e;

    const float f = 0.25f * 2.4f;
    EXPECT_NEAR (block[10], (blep[0] + (blep[1] - blep[0]) * f) * -2.0f, 1.0e-6f);

    const float f11 = 1.25f * 2.4f;
    EXPECT_NEAR (block[11], (blep[3] + (blep[4] - blep[3]) * (f11 - 3.0f)) * -2.0f, 1.0e-5f);

    // Still within its table after this block: carried on with the position moved by the block.
    ASSERT_EQ (mixer.getNumPending(), 1);
    EXPECT_FLOAT_EQ (mixer.getPendingEvents()[0].position, 0.25f - 10.0f + 64.0f);
}

TEST (BlepMixer, StepCorrectionTurnsAJumpIntoASmoothRise)
{
    // A naive rise from -1 to +1 at sample 8, corrected: starts at the old value, ends at the new
    // one, and never jumps by more than half the step between two samples.
    BlepMixer mixer;
    mixer.setCutoffRatio (0.5f);
    mixer.addStep ({ 0.0f - 8.0f, 0.0f, -2.0f, 0.0f });

    float block[64];
    for (int i = 0; i < 64; ++i)
        block[i] = i < 8 ? -1.0f : 1.0f;
    mixer.mixSteps (block, 64);

    EXPECT_NEAR (block[8], -1.0f, 0.01f);
    EXPECT_NEAR (block[63], 1.0f, 0.01f);
    for (int i = 1; i < 64; ++i)
        EXPECT_LT (std::abs (block[i] - block[i - 1]), 1.0f) << i;
}

TEST (BlepMixer, EventsRetireOnceTheirStepTableIsReadToTheEnd)
{
    // At cutoff ratio 1 the step table is read at 8 points per sample: 161 points last 20 samples.
    // An event with no amounts is carried just as long.
    BlepMixer mixer;
    mixer.setCutoffRatio (1.0f);
    mixer.addStep ({ 0.0f, 0.0f, 0.0f, 0.0f });
    mixer.addStep ({ 0.0f, 0.0f, -2.0f, 0.0f });

    float block[16] {};
    mixer.mixSteps (block, 16);
    EXPECT_EQ (mixer.getNumPending(), 2);
    mixer.mixSteps (block, 16);
    EXPECT_EQ (mixer.getNumPending(), 0);
}

TEST (BlepMixer, ResetDropsPendingEventsAndTheListFillsAgain)
{
    BlepMixer mixer;
    for (int i = 0; i < 5; ++i)
        mixer.addStep ({ (float) -i, 0.0f, 2.0f, 0.0f });

    mixer.reset();
    EXPECT_EQ (mixer.getNumPending(), 0);

    mixer.addStep ({ 0.0f, 0.0f, 2.0f, 0.0f });
    EXPECT_EQ (mixer.getNumPending(), 1);
}

TEST (BlepMixer, AFullListDropsNewEventsInsteadOfGrowing)
{
    BlepMixer mixer;
    for (int i = 0; i < BlepMixer::eventCapacity + 40; ++i)
        mixer.addStep ({ (float) -i, 0.0f, 2.0f, 0.0f });

    const auto events = mixer.getPendingEvents();
    ASSERT_EQ ((int) events.size(), BlepMixer::eventCapacity);
    EXPECT_EQ (events.back().position, (float) -(BlepMixer::eventCapacity - 1));
}
