/*
 * Keeps a list of parameter names in step with the automators that are enabled. The processor's
 * change messages, the add menu and the delete key all end in the same two effects: an automator
 * is switched on or off, and the names are edited to match. Selecting a row looks its parameter up
 * by name, remembers the automator and broadcasts, which is how a listener learns what to edit.
 * The processor and the selected automator are held weakly, so either may disappear while the list
 * is open.
 */
#include "editor/AutomationList.h"

#include "frame/InternalPlugin.h"
#include "parameters/ParameterAutomator.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ReadableColours.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/ThemeColourId.h"

AutomationList::AutomationList()
    : juce::ListBox ({}, nullptr)
{
    showSheetsAddIcon();

    addAndMakeVisible (addButton);
    addButton.setToggleState (true, juce::dontSendNotification);
    addButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffffff00));
    addButton.setColour (panelToneColourId, juce::Colour (0xffffff00));
    addButton.addListener (this);

    setColour (juce::ListBox::outlineColourId, findColour (listOutlineColourId));
    setOutlineThickness (1);
    // The list is its own model. It is attached here because the ListBox constructor runs before
    // rows exists, and getNumRows reads rows.
    setModel (this);
}

AutomationList::~AutomationList()
{
    addButton.removeListener (this);
    // The weak reference is null once the processor has been deleted, and then there is nothing to
    // unregister from.
    if (auto* p = processor.get())
        p->removeChangeListener (this);
    // The base class outlives this part of the object during destruction and must not call back
    // into a model whose rows are gone.
    setModel (nullptr);
}

juce::String AutomationList::rowName (const MidiParam& param)
{
    // Whole: a row has room for any of the product's names ("LFO Amp Mod"), and a longer one
    // ends in an ellipsis where it is drawn.
    return param.getName (1024);
}

//==============================================================================
void AutomationList::setProcessor (InternalPlugin* p)
{
    const juce::MessageManagerLock lock;

    // Leaves the old processor first; otherwise its change messages would go on refreshing a list
    // that shows another one.
    if (auto* old = processor.get())
        old->removeChangeListener (this);

    processor = p;

    if (p != nullptr)
        p->addChangeListener (this); // message thread

    refreshRows();
}

// Asks with find whether an automator exists and runs, then lets setParameterRow do the change.
// Rows are matched by name, so calling this again for an unchanged processor adds no second row.
void AutomationList::refreshRows()
{
    auto* p = processor.get();
    if (p == nullptr)
        return;

    for (int i = 0; i < p->getNumParams(); ++i)
    {
        auto* param = p->getParam (i);
        auto* automator = param != nullptr ? p->getAutomators().find (*param) : nullptr;
        setParameterRow (i, automator != nullptr && automator->getTarget() != nullptr && automator->isEnabled());
    }

    // A parameter renamed since (the product's Mode) leaves a row under its old name.
    bool removed = false;
    // Runs backwards so that removing a row does not shift one that has still to be checked.
    for (int r = rows.size(); --r >= 0;)
    {
        if (firstParamNamed (rows[r]) == nullptr)
        {
            rows.remove (r);
            removed = true;
        }
    }
    if (removed)
        showEditedRow();
}

void AutomationList::showEditedRow()
{
    // The highlight stays on the row of the automator the page edits, or on none.
    const auto* editing = selectedAutomator.get();
    auto* target = editing != nullptr && editing->isEnabled() ? editing->getTarget() : nullptr;
    selectedRow = target != nullptr ? rows.indexOf (rowName (*target)) : -1;

    // The list box must learn the new row count first, as it ignores a selection beyond the count
    // it knows.
    updateContent();
    if (selectedRow >= 0)
        selectRow (selectedRow, true, true);
    else
        deselectAllRows();
    repaint();
}

void AutomationList::setParameterRow (int index, bool show)
{
    auto* p = processor.get();

    // An index of -1, or having no processor, empties the list and forgets the selected automator.
    // No change message is sent for this.
    if (p == nullptr || index == -1)
    {
        selectedAutomator = nullptr;
        rows.clear();
        selectedRow = -1;
        return;
    }

    auto* param = p->getParam (index);
    if (param == nullptr)
        return;

    const auto name = rowName (*param);

    if (show)
    {
        auto* automator = p->getAutomators().getOrCreate (*param);
        // Automators are made (stopped) for every parameter the list hides, long before one is
        // started: it starts from where the parameter stands now, as a new one would.
        if (! automator->isEnabled())
            automator->setBaseValue (param->getNormalisedValue());
        automator->setEnabled (true);
        // A second parameter of the same name starts its own automator but shares the existing
        // row, which stands for the first of them.
        rows.addIfNotAlreadyThere (name);

        // With nothing selected yet, the row just shown becomes the edited one and listeners are
        // told. An automator already selected is kept, so adding a parameter does not pull the
        // page away from it.
        if (selectedAutomator.get() == nullptr)
        {
            selectedRow = rows.size() - 1;
            // The search finds this parameter or an earlier one of the same name, hence the direct
            // dereference.
            selectedAutomator = p->getAutomators().getOrCreate (*firstParamNamed (name));
            sendChangeMessage();
        }
    }
    else
    {
        rows.removeString (name);
        p->getAutomators().getOrCreate (*param)->setEnabled (false);
        // When the edited row went, none is highlighted, as after the delete key.
        showEditedRow();
        // The add button sits below the last row, so it has to move whenever the number of rows
        // changes.
        resized();
        return;
    }

    updateContent();
    selectRow (selectedRow, true, true);
    resized();
    repaint();
}

ParameterAutomator* AutomationList::getSelectedAutomator() const noexcept
{
    return selectedAutomator.get();
}

MidiParam* AutomationList::firstParamNamed (const juce::String& name) const
{
    if (auto* p = processor.get())
        for (int i = 0; i < p->getNumParams(); ++i)
            if (auto* param = p->getParam (i); param != nullptr && rowName (*param) == name)
                return param;
    return nullptr;
}

//==============================================================================
juce::PopupMenu AutomationList::createAddMenu() const
{
    // Ids start at 1 because a dismissed menu reports 0. Picking the parameter at index 2 returns
    // 3, and addMenuFinished takes the 1 off again. A null parameter leaves a gap in the ids
    // rather than shifting those after it.
    juce::PopupMenu menu;
    if (auto* p = processor.get())
        for (int i = 0; i < p->getNumParams(); ++i)
            if (auto* param = p->getParam (i))
                menu.addItem (i + 1, rowName (*param), true, false);
    return menu;
}

void AutomationList::showAddMenu()
{
    if (processor.get() == nullptr)
        return;

    // The menu outlives this call and the list may be deleted while it is open. The safe pointer
    // then yields null, which the static callback checks before it touches anything.
    createAddMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addButton),
                                   [safe = juce::Component::SafePointer<AutomationList> (this)] (int result)
                                   { addMenuFinished (result, safe.getComponent()); });
}

void AutomationList::addMenuFinished (int result, AutomationList* list)
{
    if (list == nullptr || result <= 0)
        return;

    // Looked up afresh, since the processor may have gone or been replaced while the menu was
    // open.
    auto* p = list->processor.get();
    auto* param = p != nullptr ? p->getParam (result - 1) : nullptr;
    if (param == nullptr)
        return;

    list->setParameterRow (result - 1, true);
    // A parameter that was listed already keeps its row: select that one, not the last.
    list->selectRow (list->rows.indexOf (rowName (*param)), true, true);
}

void AutomationList::buttonClicked (juce::Button* button)
{
    if (button == &addButton)
        showAddMenu();
}

void AutomationList::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshRows();
}

//==============================================================================
int AutomationList::getNumRows()
{
    return rows.size();
}

// Reached from a click and from a change of selection. Clicking the row that is already selected
// changes no selection, so the click has to report by itself. The processor can be used unchecked
// below because firstParamNamed finds nothing without one.
void AutomationList::selectRowsAutomator (int row)
{
    selectedRow = row;

    // A row that names no parameter (or no row) leaves the selection as it is.
    if (auto* param = row >= 0 ? firstParamNamed (rows[row]) : nullptr)
        selectedAutomator = processor->getAutomators().getOrCreate (*param);

    sendChangeMessage();
}

void AutomationList::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    selectRowsAutomator (row);
    // Key presses go to the focused component, so the delete key works on the row just clicked.
    grabKeyboardFocus();
}

void AutomationList::selectedRowsChanged (int row)
{
    selectRowsAutomator (row);
}

void AutomationList::deleteKeyPressed (int row)
{
    if (row < 0)
        return;

    // The highlight index is dropped, but selectedAutomator keeps pointing at its automator, now
    // stopped if this was its row.
    selectedRow = -1;

    if (auto* param = firstParamNamed (rows[row]))
    {
        processor->getAutomators().getOrCreate (*param)->setEnabled (false);
        param->sendChangeMessage();
    }

    rows.remove (row);
    updateContent();
    repaint();
}

//==============================================================================
void AutomationList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected)
{
    // A ListBox may ask for rows beyond the last one to fill its visible area.
    if (row >= rows.size())
        return;

    const auto mix = findColour (foregroundColourId).interpolatedWith (findColour (accentColourId), 0.5f);
    auto ground = findColour (juce::ListBox::backgroundColourId);

    if (isSelected)
    {
        ground = mix.withBrightness (0.2f);
        g.setColour (ground);
        g.fillRect (0, 0, width, height);
    }

    auto text = findColour (foregroundColourId);
    if (isSelected)
        text = text.withBrightness (0.8f);
    // On a light list an unselected name takes the theme's dark text; the dimmed foreground
    // all but vanishes there.
    if (isLightTheme())
        text = isSelected ? text.withBrightness (0.66f) : findColour (juce::Label::textColourId);

    // The text is checked against the ground actually used, which is the dark mix when selected
    // and the list's background otherwise.
    g.setColour (ReadableColours::readableOn (ground, text));
    g.drawText (rows[row], 10, 0, width - 20, height, juce::Justification::centredLeft, true);
}

void AutomationList::lookAndFeelChanged()
{
    juce::ListBox::lookAndFeelChanged();
    showSheetsAddIcon();
}

void AutomationList::showSheetsAddIcon()
{
    // Under another look and feel, or with no add icon in the sheet, the button keeps the images
    // it has.
    if (auto* sheet = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        if (sheet->addIcon != nullptr)
            addButton.setImages (sheet->addIcon.get());
}

void AutomationList::resized()
{
    juce::ListBox::resized();

    const auto w = getWidth(), h = getHeight();
    // An empty list has the button in the middle, just above the "Add Automation" text: at 303 by
    // 312 it goes to 144, 133. Otherwise it follows the rows: three rows of 22 pixels put it at y
    // 70.
    if (rows.isEmpty())
        addButton.setBounds (w / 2 - 7, h / 2 - 23, 15, 15);
    else
        addButton.setBounds (w - 19, rows.size() * getRowHeight() + 4, 15, 15);
}

void AutomationList::paint (juce::Graphics& g)
{
    // Read again on each paint, so a changed theme colour reaches the outline without a separate
    // notification.
    setColour (juce::ListBox::outlineColourId, findColour (listOutlineColourId));
    if (getWidth() > 49)
        juce::ListBox::paint (g);
}

void AutomationList::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);
    drawGraphFrame (g, *this);
    drawGraphCurve (g, *this);

    if (! rows.isEmpty())
        return;

    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::italic));
    // The face tone a light theme once used here is nearly the list's own ground.
    g.setColour (ReadableColours::readableOn (findColour (juce::ListBox::backgroundColourId),
                                              findColour (foregroundColourId).withAlpha ((juce::uint8) 178)));
    g.drawText ("Add Automation", juce::Rectangle<int> (5, 4, getWidth() - 10, getHeight() - 4), juce::Justification::centred, false);
}
