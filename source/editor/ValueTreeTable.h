#pragma once

#include <JuceHeader.h>

#include "editor/RowComparator.h"
#include "online/API_Adaptor.h"
#include "ui_kit/ColourShiftingComponent.h"

#include <memory>

class OnlineSession;
class SharedProcessData;

// The browser's results table: the children of one result tree as the rows of a sortable list,
// one CellComponent per cell. It keeps a copy of the row last clicked in `focusedItem`, sends a
// change message when a row is double-clicked, asks the library's web client for the next page
// when the list is scrolled to its end, and buys presets and clips through a client of its own.
//
// Message thread. Tree changes coming from another thread only schedule a refresh there.
class ValueTreeTable : public ColourShiftingComponent,
                       public juce::TableListBoxModel,
                       public juce::DragAndDropTarget,
                       public juce::FileDragAndDropTarget,
                       public juce::DragAndDropContainer,
                       public juce::ValueTree::Listener,
                       public juce::ChangeListener,
                       public juce::ChangeBroadcaster,
                       private juce::AsyncUpdater
{
public:
    ValueTreeTable (juce::ValueTree rowsToShow, SharedProcessData& services, OnlineSession& online);
    SharedProcessData& getServices() const noexcept { return sharedData; }
    ~ValueTreeTable() override;

    // One column per name, ids 1, 2, 3 ... in order; a name is cut at its first "_".
    void setColumns (const juce::StringArray& names);
    // One column per property of the row, from the last property to the first.
    void addColumnsFromRow (const juce::ValueTree& row);

    // Copies the row into focusedItem and selects it; with notify a change message follows.
    void setFocusedItem (const juce::ValueTree& row, bool notify);
    // The focused row's copy, or focusedItem itself when nothing is focused.
    juce::ValueTree getFocusedItem() const;

    // The next page of the library's current online search, unless its client is busy.
    void requestNextPage();
    void refresh();

    // The purchases run in the background and show their outcome; `bought` hears on the message
    // thread whether the item is owned now.
    using Bought = std::function<void (bool owned)>;
    void buyPreset (int presetId, Bought bought);
    void buyClip (int clipId, Bought bought);

    // The file a drag of the row may hand to other programs: only an existing file of ours.
    static juce::File fileForExternalDrag (const juce::ValueTree& row);

    // True when the list is scrolled to the end of a content taller than its view.
    bool isListAtEnd() const;

    // The preferred widths of the columns made by setColumns and addColumnsFromRow.
    static int columnWidthForName (const juce::String& name);
    static int columnWidthForProperty (const juce::String& name, const juce::var& value);
    static juce::String cutColumnName (const juce::String& name);

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    int getColumnAutoSizeWidth (int columnId) override;
    void deleteKeyPressed (int) override {}
    juce::var getDragSourceDescription (const juce::SparseSet<int>& currentlySelectedRows) override;

    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void filesDropped (const juce::StringArray&, int, int) override {}

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { treeChanged(); }
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { treeChanged(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { treeChanged(); }
    void valueTreeRedirected (juce::ValueTree&) override {}

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    //==============================================================================
    juce::ValueTree rows;
    bool sortForwards = true;
    int lastSortColumnId = 1;
    RowComparator comparator;
    juce::TableListBox table;
    // The instance's client; this view's replies come under its own requester.
    API_Adaptor& webClient;
    const int requester = API_Adaptor::newRequester();
    SharedProcessData& sharedData;
    juce::ValueTree focusedItem { "focusedItem" };
    bool dragHovering = false;

private:
    void treeChanged();
    void handleAsyncUpdate() override;
    juce::ValueTree getSelectedRow() const;
    static juce::String getRowMediaText (const juce::ValueTree& row);

    // The first row added while there was no column, whose properties name the columns.
    juce::ValueTree columnSourceRow;
    juce::SpinLock columnSourceLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeTable)
};
