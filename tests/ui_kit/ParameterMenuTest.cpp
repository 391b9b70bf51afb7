/*
 * Fills a popup menu from an array of parameters and reads it back item by item. Ids count up from
 * 30000 in array order, and the tick depends on the value store, not on the object: a second
 * parameter built on the first is ticked with it. Passing no current parameter ticks nothing.
 */
#include "parameters/MidiParam.h"
#include "parameters/ObjectWithParamArray.h"
#include "ui_kit/ParameterMenu.h"

#include <gtest/gtest.h>

TEST (ParameterMenu, TicksEverythingSharingTheStore)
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
    // The shared name is only what the menu shows; the twin keeps its own identifier.
    EXPECT_EQ (twin->getIdentifier().toString(), "Twin");

    const auto plain = fillParameterMenu (array, nullptr);
    juce::PopupMenu::MenuItemIterator none (plain);
    while (none.next())
        EXPECT_FALSE (none.getItem().isTicked);

    // Released parameters are no longer the array's to delete.
    array.releaseParams();
    EXPECT_EQ (array.getNumParams(), 0);
    // Array elements are destroyed in reverse order, so a goes first and the twin that shares its
    // store goes last.
    std::unique_ptr<MidiParam> owned[] { std::unique_ptr<MidiParam> (twin), std::unique_ptr<MidiParam> (b), std::unique_ptr<MidiParam> (a) };
}
