#pragma once

#include <JuceHeader.h>

#include "ui_kit/ColourShiftingComponent.h"

#include <memory>

class SharedProcessData;

// A row of the preset menu: the preset's name, tinted green when it is free or owned. Shares the
// preset's entry with the processor's presets tree. Message thread.
class PresetMenuItem : public juce::PopupMenu::CustomComponent
{
public:
    PresetMenuItem (juce::ValueTree presetEntry, SharedProcessData& services);

    void paint (juce::Graphics&) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    // The colour the row's text is drawn in, from the row's foreground colour and its place on
    // the screen.
    juce::Colour getTextColour() const;
    juce::String getText() const;

    const juce::ValueTree entry;

private:
    SharedProcessData& sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenuItem)
};

// The preset field of the editor's top bar: the current preset's name, between "*" when modified,
// with the combo box arrows; a click pops up the product's presets grouped by pack, and choosing
// one loads it. It follows the processor's change messages and processor-changed notifications.
// Message thread, except audioProcessorChanged.
class PresetsComboBox : public ColourShiftingComponent,
                        public juce::AudioProcessorListener,
                        public juce::ChangeListener,
                        private juce::AsyncUpdater
{
public:
    // The processor may be null: the field is then disabled and faded.
    PresetsComboBox (juce::AudioProcessor* processor, SharedProcessData& services);
    ~PresetsComboBox() override;

    // Recomputes the shown text and the menu from the processor.
    void rebuildMenu();
    const juce::String& getDisplayText() const noexcept { return displayText; }
    const juce::PopupMenu& getMenu() const noexcept { return menu; }

    // What choosing a menu row does: a result above 0 loads the preset at result - 1 of the name
    // list the menu was built from (the processor's list may have changed while the menu was
    // open, when a download arrived); 0 (dismissed) does nothing.
    void menuResultChosen (int result);
    void menuResultChosen (int result, const juce::StringArray& namesShown);
    // The processor's name list as the menu was last built from it.
    const juce::StringArray& getMenuNames() const noexcept { return menuNames; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override { rebuildMenu(); }
    void handleAsyncUpdate() override { rebuildMenu(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

private:
    juce::PopupMenu menu;
    juce::StringArray menuNames;
    juce::AudioProcessor* processor;
    juce::String displayText;
    SharedProcessData& sharedData;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetsComboBox)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsComboBox)
};
