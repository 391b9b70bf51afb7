/*
 * Checks that an array of parameters grows when a higher index is requested, answers bad indices
 * with null, and maps indices to group names.
 */
#include "parameters/MidiParam.h"
#include "parameters/ObjectWithParamArray.h"

#include <gtest/gtest.h>

TEST (ObjectWithParamArray, CreatesNamedParametersOnDemandAndGuardsIndices)
{
    ObjectWithParamArray array;
    EXPECT_EQ (array.getArrayName(), juce::String ("gah"));

    // Asking an empty array for index 3 also fills 0 to 2, hence four parameters.
    auto* fourth = array.getOrCreateParam (3);
    ASSERT_EQ (array.getNumParams(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (array.getParam (i)->getName(), "Parameter" + juce::String (i));
    EXPECT_EQ (fourth, array.getParam (3));
    EXPECT_FALSE (fourth->isRegistered());

    EXPECT_EQ (array.getParam (-1), nullptr);
    EXPECT_EQ (array.getParam (4), nullptr);
    EXPECT_EQ (array.getValueObject (4), nullptr);
    EXPECT_EQ (array.getValueObject (0), array.getParam (0)->getValueObject());
    // Neither a negative index nor an existing one may add a parameter, so the count stays at 4.
    EXPECT_EQ (array.getOrCreateParam (-1), nullptr);
    EXPECT_EQ (array.getOrCreateParam (1), array.getParam (1));
    EXPECT_EQ (array.getNumParams(), 4);

    // Index 2 appears in both groups and must resolve to Env; 7 is in neither.
    array.groups.add ({ 0, 2, "Filter" });
    array.groups.add ({ 2, 3, "Env" });
    EXPECT_EQ (array.getGroupName (1), juce::String ("Filter"));
    EXPECT_EQ (array.getGroupName (2), juce::String ("Env"));
    EXPECT_EQ (array.getGroupName (7), juce::String());
}
