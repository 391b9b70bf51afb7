#pragma once

#include <JuceHeader.h>

class MidiLearner;

// The MIDI-learn menu of a control's parameter: "Add Midi Trigger", "Clear Shortcuts" and, under
// "Mapped:", the learnt messages newest first. It works on the learner through its public
// interface only. Message thread.
namespace LearnMenu
{
enum MenuIds
{
    addTriggerId = 221,
    clearShortcutsId = 222,
    firstEntryId = 3 // + the entry's index in the map
};

// The menu's items, plain, for a control to add to its own menu. A menu with commands of its own
// near 3 moves the mapping rows to a block of their own with firstEntry.
juce::PopupMenu addLearnItems (const MidiLearner& learner, int firstEntry = firstEntryId);

// On a right click (judged from the current mouse buttons): shows the menu, entries tinted, at
// the target and returns true; a choice made after the learner is gone does nothing. Otherwise
// returns false and shows nothing, so the control handles the click itself.
bool showLearnMenu (MidiLearner& learner, juce::Component* target);

// Carries out a chosen item: learn the next message, or forget every mapping.
void handleMenuResult (MidiLearner& learner, int id);
} // namespace LearnMenu
