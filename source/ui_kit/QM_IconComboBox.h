#pragma once

#include <JuceHeader.h>

#include "ui_kit/ColourShiftingComponent.h"

// A selector that shows only a picture: the selected icon on a themed tile. A click pops up one row
// per icon; choosing one selects it and broadcasts a change message. The selected index is the
// selector's value (the filter type, the wave shape). Message thread.
class QM_IconComboBox : public ColourShiftingComponent,
                        public juce::ChangeBroadcaster
{
public:
    explicit QM_IconComboBox (const juce::String& name);
    ~QM_IconComboBox() override;

    // Appends a copy of the drawable, drawn as an outline in the selector's tone.
    void addItem (const juce::DrawablePath& icon);

    // Stores the index (any value; outside the list nothing is drawn), repaints and broadcasts a
    // change message. The same index again does nothing. Selections that follow a processor pass
    // dontSendNotification, so that they are never taken for a user's choice and written back.
    void setSelectedIndex (int index, juce::NotificationType notification = juce::sendNotificationAsync);
    int getSelectedIndex() const noexcept { return selectedIndex; }

    int getNumIcons() const noexcept { return icons.size(); }
    const juce::DrawablePath* getIcon (int index) const noexcept { return icons[index]; }

    // The menu a click shows: one icon row per icon, item id = position + 1.
    juce::PopupMenu createMenu() const;
    // What a choice from that menu does: 0 (dismissed) nothing, else selects result - 1.
    void handleMenuResult (int result);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;
    void lookAndFeelChanged() override;

protected:
    // A selector is at most half as high as it is wide.
    void limitHeight();
    void clearIcons() { icons.clear(); }

private:
    int selectedIndex = std::numeric_limits<int>::min();
    juce::OwnedArray<juce::DrawablePath> icons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QM_IconComboBox)
};
