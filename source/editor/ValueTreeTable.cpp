/*
 * Shows the children of a value tree as table rows, with columns named after their properties or
 * by setColumns. A click copies the row into focusedItem, and a double click also tells the change
 * listeners. Changes to the tree are gathered into one asynchronous refresh, which may first build
 * the columns from a newly added row. Reaching the end of the list by wheel or drag asks the
 * library for the next page. Purchases go through the web client, and their outcome is handed to
 * the caller's callback.
 */
#include "editor/ValueTreeTable.h"

#include "editor/CellComponent.h"
#include "frame/SharedProcessData.h"
#include "online/OnlineSession.h"
#include "platform/PathSegments.h"
#include "presets/LibraryManager.h"
#include "ui_kit/DisplayWindow.h"
#include "ui_kit/ThemeColourId.h"

namespace
{
int textWidth (const juce::String& text)
{
    return (int) std::ceil (juce::Font().getStringWidthFloat (text));
}

juce::Colour contrasting (juce::Colour c, float amount)
{
    return c.overlaidWith ((c.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white)
                               .withAlpha (amount));
}
} // namespace

ValueTreeTable::ValueTreeTable (juce::ValueTree rowsToShow, SharedProcessData& services, OnlineSession& online)
    : rows (std::move (rowsToShow)),
      webClient (online.getClient()),
      sharedData (services)
{
    table.setModel (this);

    // An empty tree gives no columns yet; handleAsyncUpdate builds them from the first row that
    // arrives if setColumns has not done so.
    if (rows.getNumChildren() > 0)
    {
        const auto first = rows.getChild (0);
        for (int i = 0; i < first.getNumProperties(); ++i)
            table.getHeader().addColumn (first.getPropertyName (i).toString(), i + 1, 150, 150, 300);
    }

    table.setHeaderHeight (20);
    table.setOutlineThickness (2);
    table.setColour (juce::ListBox::outlineColourId,
                     findColour (panelBackgroundColourId).interpolatedWith (findColour (panelToneColourId), 0.5f));
    table.setOpaque (false);
    table.setMultipleSelectionEnabled (false);
    table.setRowSelectedOnMouseDown (true);
    addAndMakeVisible (table);

    comparator.setSortKey ("title", true);
    table.getHeader().setSortColumnId (1, true);
    table.updateContent();

    setRepaintsOnMouseActivity (true);
    // Listening to nested children too brings in wheel and drag events that happen over the
    // table's rows and cells.
    addMouseListener (this, true);

    focusedItem.addListener (this);
    rows.addListener (this);
}

ValueTreeTable::~ValueTreeTable()
{
    cancelPendingUpdate();
    focusedItem.removeListener (this);
    rows.removeListener (this);
    removeMouseListener (this);
    // Detaches the table while this object is still whole, so it asks nothing more of its model
    // during destruction.
    table.setModel (nullptr);
}

//==============================================================================
juce::String ValueTreeTable::cutColumnName (const juce::String& name)
{
    return name.containsChar ('_') ? name.upToFirstOccurrenceOf ("_", false, false) : name;
}

int ValueTreeTable::columnWidthForName (const juce::String& name)
{
    const int w = textWidth (name);
    const int b = (int) (w * 1.5);
    const auto lower = name.toLowerCase();
    int d = w + 8;
    if (lower == "name") d = 85;
    else if (lower == "title") d = 100;
    else if (lower == "group") d = 40;
    else if (lower == "price") d = 70; // room for the buy button beside "Owned"
    else if (lower == "artist" || lower == "producer") d = 200;
    else if (lower == "user") d = 100;
    // An unlisted name 40 pixels wide gives d 48 and b 60, so the column is 70; "title" takes d
    // 100 and becomes 110 as long as b is no larger. The limit of 200 applies to d alone, so a
    // long name still gets its full width.
    return (d < b ? b : juce::jmin (d, 200)) + 10;
}

int ValueTreeTable::columnWidthForProperty (const juce::String& name, const juce::var& value)
{
    const int b = (int) (textWidth (name) * 1.5);
    static const juce::StringArray wide { "name", "title", "artist", "producer", "user" };
    // A listed column gets 108 unless its name needs more; another follows its value, from one and
    // a half times the name's width up to 200. A 20-pixel name with a 300-pixel value gives b 30
    // and base 308, so 200.
    const int base = (wide.contains (name, true) ? 100 : textWidth (value.toString())) + 8;
    return base < b ? b : juce::jmin (base, 200);
}

void ValueTreeTable::setColumns (const juce::StringArray& names)
{
    auto& header = table.getHeader();
    header.removeAllColumns();
    for (int i = 0; i < names.size(); ++i)
    {
        // Measured by the name the column shows: "user_name" is as wide as "user".
        const auto name = cutColumnName (names[i]);
        const int width = columnWidthForName (name);
        header.addColumn (name, i + 1, width, width, 250);
    }

    // Preferred widths for the first three positions, whatever their names; the header keeps them
    // within each column's own limits. With fewer than three names the missing ids are skipped.
    const int widths[] { 120, 65, 70 };
    for (int id = 1; id <= 3; ++id)
        if (header.getIndexOfColumnId (id, false) >= 0)
            header.setColumnWidth (id, widths[id - 1]);
    table.updateContent();
}

void ValueTreeTable::addColumnsFromRow (const juce::ValueTree& row)
{
    auto& header = table.getHeader();
    // Adds from the last property to the first, so three properties appear left to right as ids 3,
    // 2, 1. Nothing is removed first, so the header must be empty when this runs.
    for (int i = row.getNumProperties(); --i >= 0;)
    {
        const auto name = row.getPropertyName (i).toString();
        const int width = columnWidthForProperty (name, row.getProperty (row.getPropertyName (i)));
        header.addColumn (cutColumnName (name), i + 1, width, width, 250);
    }
}

//==============================================================================
void ValueTreeTable::setFocusedItem (const juce::ValueTree& row, bool notify)
{
    focusedItem.removeAllChildren (nullptr);
    // A tree node can have just one parent, so the row is copied rather than moved out of rows. An
    // invalid row adds nothing and leaves focusedItem without children.
    focusedItem.appendChild (row.createCopy(), nullptr);

    // The list may not have heard of rows added since its last refresh.
    table.updateContent();
    // Looks for this very node, not an equal one: given a copy, it finds -1 and the selection
    // stays as it was.
    const int index = rows.indexOf (row);
    if (index >= 0)
    {
        table.selectRow (index);
        table.scrollToEnsureRowIsOnscreen (index);
    }

    if (notify)
        sendChangeMessage();
    refresh();
}

juce::ValueTree ValueTreeTable::getFocusedItem() const
{
    // The child is the copy made by setFocusedItem, so writing to it does not change the table's
    // row. With nothing in focus, the childless holder is returned.
    return focusedItem.getNumChildren() > 0 ? focusedItem.getChild (0) : focusedItem;
}

juce::ValueTree ValueTreeTable::getSelectedRow() const
{
    return rows.getChild (table.getSelectedRow (0));
}

void ValueTreeTable::cellClicked (int, int, const juce::MouseEvent&)
{
    setFocusedItem (getSelectedRow(), false);
}

void ValueTreeTable::cellDoubleClicked (int, int, const juce::MouseEvent&)
{
    setFocusedItem (getSelectedRow(), true);
}

void ValueTreeTable::refresh()
{
    table.updateContent();
    table.repaint();
}

//==============================================================================
bool ValueTreeTable::isListAtEnd() const
{
    auto* viewport = table.getViewport();
    if (viewport == nullptr || viewport->getViewedComponent() == nullptr)
        return false;
    // How far the view can scroll: content 600 high in a view of 400 gives 200, and the end is
    // position 200. A list that fits gives 0 or less and returns false, which also avoids dividing
    // by zero.
    const int range = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();
    return range > 0 && (double) viewport->getViewPositionY() / range >= 1.0;
}

void ValueTreeTable::requestNextPage()
{
    auto* library = sharedData.library.getLibraryManager();
    // A page already being loaded blocks another request, as one scroll gesture can send many
    // events at the end of the list.
    if (library == nullptr || library->adaptor.isWorking())
        return;

    library->adaptor.loadNextPage();

    if (auto* viewport = table.getViewport(); viewport != nullptr && viewport->getViewedComponent() != nullptr)
    {
        // Steps back from the end, for example from 200 to 190, so that another page is asked for
        // only after the user has scrolled down again.
        const int range = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();
        viewport->setViewPosition (viewport->getViewPositionX(), juce::jmax (0, juce::roundToInt (0.95 * range)));
    }
}

void ValueTreeTable::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    if (isListAtEnd())
        requestNextPage();
}

juce::String ValueTreeTable::getRowMediaText (const juce::ValueTree& row)
{
    for (const auto* key : { "path", "download_link", "preview_link" })
        if (const auto text = row.getProperty (key).toString(); text.isNotEmpty())
            return text;
    return {};
}

void ValueTreeTable::mouseDrag (const juce::MouseEvent& e)
{
    if (isListAtEnd())
    {
        requestNextPage();
        return;
    }

    if (isDragAndDropActive() || e.getDistanceFromDragStart() <= 9)
        return;

    // The event may come from a nested cell, so its press point is converted to table coordinates
    // before being compared with the scroll bars and header.
    const auto press = e.getEventRelativeTo (&table).getMouseDownPosition();
    const int bar = table.getViewport() != nullptr ? table.getViewport()->getScrollBarThickness() : 0;
    if (table.getHorizontalScrollBar().isVisible() && press.y >= table.getHeight() - bar)
        return;
    if (table.getVerticalScrollBar().isVisible() && press.x >= table.getWidth() - bar)
        return;
    if (press.y < table.getHeaderHeight())
        return;

    if (const auto file = fileForExternalDrag (getSelectedRow()); file != juce::File())
        performExternalDragDropOfFiles ({ file.getFullPathName() }, false, this);
}

juce::File ValueTreeTable::fileForExternalDrag (const juce::ValueTree& row)
{
    // Other programs get only a file of ours that exists, never a path a reply made up.
    const auto text = getRowMediaText (row);
    if (text.isEmpty() || juce::URL::isProbablyAWebsiteURL (text) || ! juce::File::isAbsolutePath (text))
        return {};
    const juce::File file (text);
    return file.existsAsFile() && PathSegments::isInside (file, userSupportFolder) ? file : juce::File();
}

juce::var ValueTreeTable::getDragSourceDescription (const juce::SparseSet<int>& selected)
{
    // Web links are dragged inside the program, files through mouseDrag. A void result starts no
    // drag, which is also what an empty selection gives, as -1 leads to an invalid row and empty
    // text.
    const auto text = getRowMediaText (rows.getChild (selected.isEmpty() ? -1 : selected[0]));
    return juce::URL::isProbablyAWebsiteURL (text) ? juce::var (text) : juce::var();
}

//==============================================================================
void ValueTreeTable::sortOrderChanged (int columnId, bool)
{
    if (columnId == 0)
        return;

    // The direction is kept here, not taken from the header: a second click on a column flips it,
    // and a different column starts with the direction last used.
    if (columnId == lastSortColumnId)
        sortForwards = ! sortForwards;
    lastSortColumnId = columnId;

    comparator.setSortKey (table.getHeader().getColumnName (columnId).toLowerCase(), sortForwards);
    // Sorts the tree itself, so anyone else holding it sees the new order; equal rows may change
    // places.
    rows.sort (comparator, nullptr, false);

    if (rows.getNumChildren() > 1)
        refresh();
}

int ValueTreeTable::getColumnAutoSizeWidth (int columnId)
{
    const auto name = table.getHeader().getColumnName (columnId);
    if (name.containsIgnoreCase ("artist"))
        return 100;
    if (name.containsIgnoreCase ("title"))
        return 130;
    return 28;
}

int ValueTreeTable::getNumRows()
{
    return rows.isValid() ? rows.getNumChildren() : 0;
}

juce::Component* ValueTreeTable::refreshComponentForCell (int rowNumber, int columnId, bool,
                                                          juce::Component* existing)
{
    const auto columnName = table.getHeader().getColumnName (columnId);
    // The list keeps cells by column id, which setColumns gives to other names.
    if (auto* cell = dynamic_cast<CellComponent*> (existing); cell != nullptr && cell->columnName == columnName)
    {
        cell->setRow (rows.getChild (rowNumber));
        return cell;
    }
    // The table hands over existing and takes whatever is returned, so a cell that is not reused
    // must be deleted here.
    delete existing;
    return new CellComponent (this, rows.getChild (rowNumber), columnName);
}

void ValueTreeTable::paintRowBackground (juce::Graphics& g, int rowNumber, int, int, bool selected)
{
    const auto c = findColour (panelBackgroundColourId);
    if (selected)
        g.fillAll (c.interpolatedWith (findColour (accentColourId), 0.5f));
    else
        g.fillAll (rowNumber % 2 == 1 ? c : contrasting (c, 0.1f));
}

void ValueTreeTable::paint (juce::Graphics& g)
{
    updateColours();
    g.fillAll (juce::Colour (0xff008000));
}

void ValueTreeTable::paintOverChildren (juce::Graphics& g)
{
    // Shows that a drag is over the table; a drop changes nothing.
    if (dragHovering)
    {
        g.setColour (findColour (accentColourId).withAlpha (0.6f));
        g.drawRect (getLocalBounds(), 2);
    }
}

void ValueTreeTable::resized()
{
    table.setBounds (getLocalBounds());
    repaint();
}

void ValueTreeTable::itemDragEnter (const SourceDetails&)
{
    dragHovering = true;
    repaint();
}

void ValueTreeTable::itemDragExit (const SourceDetails&)
{
    dragHovering = false;
    repaint();
}

void ValueTreeTable::itemDropped (const SourceDetails&)
{
    dragHovering = false;
    repaint();
}

//==============================================================================
void ValueTreeTable::buyPreset (int presetId, Bought bought)
{
    webClient.purchasePreset (presetId, [bought] (const RequestOutcome& outcome)
                              {
                                  showMessageIfAny (outcome.message);
                                  if (bought)
                                      bought (outcome.succeeded);
                              });
}

void ValueTreeTable::buyClip (int clipId, Bought bought)
{
    webClient.purchaseClip (clipId, [this, clipId, bought] (const RequestOutcome& outcome)
                            {
                                showMessageIfAny (outcome.message);
                                // The market counts a sale only once it happened.
                                if (outcome.succeeded)
                                    webClient.reportMarketAssetPurchased (clipId);
                                // Asked for whether or not the purchase succeeded; the reply comes
                                // under this view's requester.
                                webClient.requestAudioInfoById (clipId, false, false, requester);
                                if (bought)
                                    bought (outcome.succeeded);
                            });
}

//==============================================================================
void ValueTreeTable::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    {
        const juce::SpinLock::ScopedLockType sl (columnSourceLock);
        // focusedItem reports its children here too and is excluded by the parent test. The first
        // row of a burst is kept, and later ones are ignored until handleAsyncUpdate takes it.
        if (parent == rows && ! columnSourceRow.isValid())
            columnSourceRow = child;
    }
    treeChanged();
}

void ValueTreeTable::treeChanged()
{
    // Coalesces a burst of changes (a merge of a whole reply, a cell writing its row while it
    // paints) into one refresh, always on the message thread.
    triggerAsyncUpdate();
}

void ValueTreeTable::handleAsyncUpdate()
{
    juce::ValueTree firstAdded;
    {
        const juce::SpinLock::ScopedLockType sl (columnSourceLock);
        // Takes the row and clears the field under one lock, so a row added later can be recorded
        // for the next update.
        std::swap (firstAdded, columnSourceRow);
    }
    if (firstAdded.isValid())
    {
        // Columns must exist before refresh creates cells for them; ones set by setColumns are
        // left alone.
        if (table.getHeader().getNumColumns (false) == 0)
            addColumnsFromRow (firstAdded);
        refresh();
        resized();
        return;
    }
    refresh();
}
