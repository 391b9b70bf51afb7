/*
 * Builds the learn menu from the learner's entries and turns a chosen id into a call on the
 * learner. The items added to a control's own menu and the right-click menu come from one builder.
 * The right-click choice arrives asynchronously, after showLearnMenu has returned.
 */
#include "ui_kit/LearnMenu.h"

#include "parameters/MidiLearner.h"
#include "ui_kit/DisplayWindow.h"

namespace
{
juce::PopupMenu buildLearnMenu (const MidiLearner& learner, bool colouredEntries, int firstEntry)
{
    juce::PopupMenu menu;
    menu.addItem (LearnMenu::addTriggerId, "Add Midi Trigger");
    menu.addItem (LearnMenu::clearShortcutsId, "Clear Shortcuts");

    const auto entries = learner.getEntries();

    // Without mappings the heading is left out too.
    if (! entries.empty())
    {
        menu.addSectionHeader ("Mapped:");

        // Counts down so the last entry comes first, while each id stays tied to its index: three
        // entries with firstEntry 3 give the ids 5, 4, 3.
        for (int i = (int) entries.size(); --i >= 0;)
        {
            const auto text = entries[(size_t) i].message.getDescription();

            if (colouredEntries)
                menu.addColouredItem (i + firstEntry, text, juce::Colour (0xff008000));
            else
                menu.addItem (i + firstEntry, text);
        }
    }

    return menu;
}
} // namespace

juce::PopupMenu LearnMenu::addLearnItems (const MidiLearner& learner, int firstEntry)
{
    return buildLearnMenu (learner, false, firstEntry);
}

bool LearnMenu::showLearnMenu (MidiLearner& learner, juce::Component* target)
{
    if (! juce::ModifierKeys::getCurrentModifiersRealtime().isRightButtonDown())
        return false;

    buildLearnMenu (learner, true, firstEntryId).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (target),
                                                  [alive = learner.getLifetimeToken(), &learner] (int id)
                                                  {
                                                      // The learner may be destroyed while the menu is
                                                      // open, which would leave the captured reference
                                                      // dangling, so the token is tested before it is
                                                      // used.
                                                      if (alive.lock() != nullptr)
                                                          handleMenuResult (learner, id);
                                                  });
    return true;
}

void LearnMenu::handleMenuResult (MidiLearner& learner, int id)
{
    // A dismissed menu reports 0, which matches neither branch, so nothing happens.
    if (id == addTriggerId)
        learner.startLearning (showMessage); // the learning's notices pop up
    else if (id == clearShortcutsId)
        learner.clearMappings();
}
