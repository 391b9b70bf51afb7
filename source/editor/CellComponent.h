#pragma once

#include <JuceHeader.h>

#include <memory>

class API_Adaptor;
class SharedProcessData;
class ValueTreeTable;

// One cell of the results table: the row's value for its column as one line, coloured by whether
// the content is on this machine, with a buy button in a price column. It focuses its row on a
// click, starts an internal drag of the row's file or link, and gives staff accounts a right-click
// menu that files the preset into a pack or deletes it from the web service. Message thread.
class CellComponent : public juce::Component,
                      public juce::DragAndDropContainer,
                      public juce::Button::Listener,
                      private juce::ChangeListener
{
public:
    CellComponent (ValueTreeTable* owner, const juce::ValueTree& rowToShow, const juce::String& column);
    ~CellComponent() override;

    void setRow (const juce::ValueTree& newRow);

    juce::String getCellText() const;
    juce::String getMediaLocation() const;
    juce::String getDownloadUrl() const;
    // The colour the text is drawn in; may set the row's "path" to its downloaded file.
    juce::Colour getTextColour();

    // Staff only: asks the service to delete the row's preset, in the background (within
    // deleteTimeoutMs). The cell is blanked only when the service agreed; otherwise the user sees
    // why. A cell that goes meanwhile cancels the request.
    void deletePresetOnline();
    static constexpr int deleteTimeoutMs = 5000;
    // Staff only: asks the service for its pack list on the cell's own client, then shows the
    // menu. A cell that goes meanwhile cancels the request and waits for it.
    void showStaffMenu();
    // The staff menu for a pack list reply ("packs" children with "id" and "name").
    juce::PopupMenu makeStaffMenu (const juce::ValueTree& packList) const;
    void handleStaffMenuResult (int result);

    bool isPriceColumn() const { return columnName.equalsIgnoreCase ("price"); }

    void mouseMove (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    juce::ValueTree row;
    juce::String columnName;
    ValueTreeTable* table = nullptr;
    juce::DrawableButton buyButton { "buy", juce::DrawableButton::ImageFitted };
    SharedProcessData& sharedData;

private:
    juce::Image createDragImage() const;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    juce::URL packListAddress() const;
    API_Adaptor& getStaffClient();

    // The table's client once the cell has asked it something, and the cell's requester there.
    API_Adaptor* staffClient = nullptr;
    const int requester;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CellComponent)
};

// "../" and the file's name for a text that is an absolute path, else the text.
juce::String shortenedPathText (const juce::String& text);
// A Windows or POSIX absolute path ("\...", "C:...", "/...").
bool looksLikeAbsolutePath (const juce::String& text);
