#pragma once

#include <JuceHeader.h>

class InternalPlugin;
class MidiParam;
class ParameterAutomator;

// The parameters of a processor whose automators run, one row each, with an "add" button that
// offers every parameter. A row stands for the first parameter whose name is the row's text. Adding a row starts that parameter's automator, the delete key stops it, and
// every change message of the processor brings the rows in line with the running automators.
// Selecting a row makes its automator the selected one and broadcasts a change message.
// Message thread, except setProcessor.
class AutomationList : public juce::ListBoxModel,
                       public juce::ListBox,
                       public juce::ChangeBroadcaster,
                       public juce::ChangeListener,
                       public juce::Button::Listener
{
public:
    AutomationList();
    ~AutomationList() override;

    // Any thread: waits for the message-manager lock.
    void setProcessor (InternalPlugin* p);
    InternalPlugin* getProcessor() const noexcept { return processor.get(); }

    // Shows exactly the parameters whose automators run; rows already there keep their place.
    void refreshRows();
    // Shows (starting its automator) or hides (stopping it) parameter index's row.
    void setParameterRow (int index, bool show);

    ParameterAutomator* getSelectedAutomator() const noexcept;
    int getSelectedRowIndex() const noexcept { return selectedRow; }
    const juce::StringArray& getRows() const noexcept { return rows; }

    // The menu of every parameter of the processor: item id = parameter index + 1.
    juce::PopupMenu createAddMenu() const;
    void showAddMenu();
    // What a choice from that menu does; nothing once the list is gone or for 0 (dismissed).
    static void addMenuFinished (int result, AutomationList* list);

    juce::DrawableButton& getAddButton() noexcept { return addButton; }

    // A parameter's name as a row shows it.
    static juce::String rowName (const MidiParam& param);

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool isSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int row) override;
    void deleteKeyPressed (int lastRowSelected) override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    // A new theme rebuilds the sheet's icons: the add button takes the new plus.
    void lookAndFeelChanged() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;

private:
    void showSheetsAddIcon();
    MidiParam* firstParamNamed (const juce::String& name) const;
    void selectRowsAutomator (int row);
    void showEditedRow();

    juce::StringArray rows;
    juce::DrawableButton addButton { "add", juce::DrawableButton::ImageOnButtonBackground };
    juce::WeakReference<ParameterAutomator> selectedAutomator;
    int selectedRow = -1;
    juce::WeakReference<InternalPlugin> processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationList)
};
