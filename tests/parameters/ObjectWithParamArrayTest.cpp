#include "parameters/MidiParam.h"
#include "parameters/ObjectWithParamArray.h"

#include <gtest/gtest.h>

TEST (ObjectWithParamArray, CreatesNamedParametersOnDemandAndGuardsIndices)
{
    ObjectWithParamArray array;
    EXPECT_EQ (array.getArrayName(), juce::String ("gah"));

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
    EXPECT_EQ (array.getOrCreateParam (-1), nullptr);
    EXPECT_EQ (array.getOrCreateParam (1), array.getParam (1));
    EXPECT_EQ (array.getNumParams(), 4);

    array.groups.add ({ 0, 2, "Filter" });
    array.groups.add ({ 2, 3, "Env" });
    EXPECT_EQ (array.getGroupName (1), juce::String ("Filter"));
    EXPECT_EQ (array.getGroupName (2), juce::String ("Env"));
    EXPECT_EQ (array.getGroupName (7), juce::String());
}

TEST (ObjectWithParamArray, ParameterMenuTicksEverythingSharingTheStore)
{
    ObjectWithParamArray array;
    auto* a = array.getOrCreateParam (0);
    auto* b = array.getOrCreateParam (1);
    auto* twin = array.addParam (new MidiParam ("Twin", a));

    const auto menu = fillParameterMenu (array, a);
    std::vector<std::tuple<int, juce::String, bool>> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.emplace_back (it.getItem().itemID, it.getItem().text, it.getItem().isTicked);

    const std::vector<std::tuple<int, juce::String, bool>> expected {
        { 30000, "Parameter0", true },
        { 30001, "Parameter1", false },
        { 30002, "Parameter0", true }, // the twin shows the name it shares
    };
    EXPECT_EQ (items, expected);
    EXPECT_EQ (twin->getIdentifier().toString(), "Twin");

    const auto plain = fillParameterMenu (array, nullptr);
    juce::PopupMenu::MenuItemIterator none (plain);
    while (none.next())
        EXPECT_FALSE (none.getItem().isTicked);

    // Released parameters are no longer the array's to delete.
    array.releaseParams();
    EXPECT_EQ (array.getNumParams(), 0);
    std::unique_ptr<MidiParam> owned[] { std::unique_ptr<MidiParam> (twin), std::unique_ptr<MidiParam> (b), std::unique_ptr<MidiParam> (a) };
}
