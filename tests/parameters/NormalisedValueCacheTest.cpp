#include "parameters/NormalisedValueCache.h"

#include <gtest/gtest.h>

TEST (NormalisedValueCache, FollowsTheValueTheRangesAndTheStore)
{
    MidiParam p ("Level", { 0.0f, 10.0f });
    NormalisedValueCache cache;

    p.setRealValue (2.5f);
    EXPECT_FLOAT_EQ (cache.get (p), p.getNormalisedValue());
    EXPECT_FLOAT_EQ (cache.get (p), 0.25f);

    p.getValueObject()->setValue (5.0f);
    EXPECT_FLOAT_EQ (cache.get (p), 0.5f);

    // The same units under new ranges are a new proportion.
    p.getValueObject()->setRangeLimits (0.0f, 20.0f);
    EXPECT_FLOAT_EQ (cache.get (p), p.getNormalisedValue());
    EXPECT_FLOAT_EQ (cache.get (p), 0.25f);

    MidiParam other ("Other", { 0.0f, 1.0f });
    other.setRealValue (0.75f);
    p.setValueObject (other.getValueObject());
    EXPECT_FLOAT_EQ (cache.get (p), 0.75f);
}
