#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "parameters/MidiLearner.h"
#include "ui_kit/LearnMenu.h"

#include <vector>

TEST (LearnMenu, ItemsAndResults)
{
    using juce::MidiMessage;
    const auto cc = MidiMessage::controllerEvent (1, 7, 64);
    const auto note = MidiMessage::noteOn (1, 60, (juce::uint8) 100);

    MidiLearner learner;
    learner.setIdentifier ("Cutoff");
    learner.addMapping (MidiMapEntry (cc));
    learner.addMapping (MidiMapEntry (note));

    const auto menu = LearnMenu::addLearnItems (learner);
    std::vector<std::pair<int, juce::String>> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.emplace_back (it.getItem().itemID, it.getItem().isSectionHeader ? "[" + it.getItem().text + "]" : it.getItem().text);

    const std::vector<std::pair<int, juce::String>> expected {
        { 221, "Add Midi Trigger" },
        { 222, "Clear Shortcuts" },
        { 0, "[Mapped:]" },
        { 4, note.getDescription() },
        { 3, cc.getDescription() },
    };
    EXPECT_EQ (items, expected);

    EXPECT_FALSE (LearnMenu::showLearnMenu (learner, nullptr)); // no right button down

    LearnMenu::handleMenuResult (learner, 3);
    EXPECT_TRUE (learner.hasMappings());
    LearnMenu::handleMenuResult (learner, 221);
    EXPECT_TRUE (learner.isLearning());
    LearnMenu::handleMenuResult (learner, 222);
    EXPECT_FALSE (learner.hasMappings());
    EXPECT_FALSE (learner.isLearning());
}
