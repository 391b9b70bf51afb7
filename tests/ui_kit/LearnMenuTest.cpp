/*
 * Checks the menu that maps MIDI to a parameter, from building its items to acting on the chosen
 * id. The first test passes ids straight to the result handler and reads the learner's state, so
 * no menu has to open. The second follows one mapping from the menu choice, through a controller
 * message on another thread, to the notices shown on the message thread.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "parameters/MidiLearner.h"
#include "parameters/ParameterNotifier.h"
#include "support/DisplayCheck.h"
#include "support/TestHelpers.h"
#include "ui_kit/DisplayWindow.h"
#include "ui_kit/LearnMenu.h"
#include "ui_kit/UiTestHelpers.h"

#include <thread>
#include <vector>

using plovix::test::openTexts;

namespace
{
void closePopUps()
{
    // The list is fetched afresh on each pass, since deleting a window takes it out of the list.
    while (! DisplayWindow::getOpenWindows().isEmpty())
        delete DisplayWindow::getOpenWindows().getFirst();
}
} // namespace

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

    // The newest mapping comes first: the controller was added before the note, yet the note
    // stands above it with the higher id, 4 against 3.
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
    // Clearing drops the mappings and also ends the learning that id 221 started.
    LearnMenu::handleMenuResult (learner, 222);
    EXPECT_FALSE (learner.hasMappings());
    EXPECT_FALSE (learner.isLearning());
}

TEST (LearnMenuConcurrency, AddingATriggerTellsTheUserInPopUps)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    plovix::test::installStyleSheet();
    closePopUps();
    MidiLearner learner;
    learner.setIdentifier ("Cutoff");

    LearnMenu::handleMenuResult (learner, LearnMenu::addTriggerId);
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([] { return openTexts().contains (" Waiting for Midi "); }));

    // The controller arrives on the audio thread; the entry and its notice come on the message thread.
    const auto cc = juce::MidiMessage::controllerEvent (2, 21, 99);
    juce::MidiBuffer block;
    block.addEvent (cc, 0);
    // Joined at once, so the learner is not read while the thread is still working on it.
    std::thread ([&learner, &block] { learner.processMidi (block, {}, 0.0f); }).join();
    ParameterNotifier::deliverNow();
    EXPECT_TRUE (learner.hasMappings());
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&cc] { return openTexts().contains ("Mapped " + cc.getDescription()); }));
    closePopUps();
}
