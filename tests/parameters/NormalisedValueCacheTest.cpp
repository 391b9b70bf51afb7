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

TEST (NormalisedValueCache, ConvertsUnitsTheReaderHoldsUnderTheStoresRanges)
{
    MidiParam p ("Level", { 0.0f, 10.0f });
    p.setRealValue (1.0f);
    NormalisedValueCache cache;

    // The units given (a modulated value), not the stored one.
    EXPECT_FLOAT_EQ (cache.get (p, 7.5f), 0.75f);
    EXPECT_FLOAT_EQ (cache.get (p, 2.0f), 0.2f);

    // The same units under new ranges are a new proportion.
    p.getValueObject()->setRangeLimits (0.0f, 20.0f);
    EXPECT_FLOAT_EQ (cache.get (p, 2.0f), 0.1f);
}
