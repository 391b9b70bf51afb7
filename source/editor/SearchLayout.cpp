/*
 * Puts the search page together: a search box, two buttons, a result table and the pack and preset
 * columns. The table and the columns work on the same results tree. A changed text or a click ends
 * in refreshSearch, which empties the results, builds the local ones and then sends the query to
 * the library client if there is one. The query lives in that client, so its kind, page and pack
 * outlast a single search. While offline and idle, an animated sign is painted over the page.
 */
#include "editor/SearchLayout.h"

#include "presets/PresetSession.h"
#include "frame/SharedProcessData.h"
#include "presets/LibraryManager.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/ThemeColourId.h"

namespace
{
// Returns null when the look and feel is not a StyleSheet or has no such icon, which setImages
// accepts as no image.
std::unique_ptr<juce::Drawable> iconCopy (juce::Component& c, int iconId)
{
    if (auto* sheet = dynamic_cast<StyleSheet*> (&c.getLookAndFeel()))
        if (auto* icon = sheet->icons[iconId])
            return icon->createCopy();
    return {};
}
} // namespace

SearchLayout::SearchLayout (const EditorContext& contextToUse)
    : sharedData (contextToUse.services),
      table (results, contextToUse.services, contextToUse.online),
      columns (&contextToUse, contextToUse.services),
      context (contextToUse)
{
    setName ("search layout");

    // Fetched before anything else because the setup below depends on it. A null client leaves a
    // page that searches only locally.
    if (auto* library = sharedData.library.getLibraryManager())
        libraryClient = &library->adaptor;

    addAndMakeVisible (columns);
    columns.setResultTree (results);

    // Has to be in place before refreshSearch at the end of the constructor, which sends a copy of
    // the query.
    if (libraryClient != nullptr)
        libraryClient->searchQuery.productName = context.model.getProductName();

    addAndMakeVisible (searchBox);
    // A single click starts editing, a double click is not needed, and text is kept when the box
    // loses focus.
    searchBox.setEditable (true, false, false);
    searchBox.addListener (this);
    addAndMakeVisible (table);
    table.setColumns ({ "name", "user_name" });

    setAlwaysOnTop (true);
    setRepaintsOnMouseActivity (true);
    toFront (false);

    addAndMakeVisible (modeButton);
    modeButton.setButtonText ("Presets");
    modeButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    modeButton.setTooltip ("Search Audio or Presets");
    modeButton.setToggleState (false, juce::dontSendNotification);
    modeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff00008b));
    modeButton.setColour (panelToneColourId, juce::Colour (0xff0000ff).withAlpha (0.2f));
    modeButton.addListener (this);

    addAndMakeVisible (libraryButton);
    // The button makes its own copies of the images, so these may go at the end of the
    // constructor.
    const auto normal = iconCopy (libraryButton, IconId::onlineMedia);
    const auto on = iconCopy (libraryButton, IconId::search);
    libraryButton.setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
    libraryButton.setTooltip ("Search online or local presets");
    libraryButton.setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    libraryButton.setClickingTogglesState (true);
    libraryButton.setToggleState (false, juce::dontSendNotification);
    libraryButton.addListener (this);
    libraryButton.setColour (panelToneColourId, juce::Colour (0x00000000));
    libraryButton.setVisible (false);

    if (libraryClient != nullptr)
        libraryClient->addChangeListener (this);
    table.addChangeListener (this);
    // Listeners belong to the ValueTree object they were added to, not to the node behind it. The
    // tree is therefore held in a member, and the destructor removes the listener from that same
    // object.
    focused = table.focusedItem;
    focused.addListener (this);

    showModeButton = context.model.showsBrowserModeButton();
    updateModeButton();
    addMouseListener (this, true);

    // The kind must be settled before refreshSearch runs the first search: 2 by default, 0 for the
    // pack info product.
    if (libraryClient != nullptr)
    {
        libraryClient->searchQuery.kind = 2;
        if (context.model.getProductName() == LibraryManager::packInfoProduct)
        {
            showModeButton = true;
            updateModeButton();
            libraryClient->searchQuery.kind = 0;
            modeButton.setButtonText ("Audio");
            modeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff4500));
            modeButton.setVisible (false);
        }
    }

    refreshSearch();
    updateModeButton();
}

SearchLayout::~SearchLayout()
{
    // The client belongs to the library manager, not to this layout, so it would go on calling a
    // destroyed listener if it were not removed here.
    stopTimer();
    if (libraryClient != nullptr)
        libraryClient->removeChangeListener (this);
    table.removeChangeListener (this);
    focused.removeListener (this);
    searchBox.removeListener (this);

    // A build checks this signal between two entries, so the wait is at most one entry long.
    ++buildGeneration;
    searchThread.signalThreadShouldExit();
    // Waits without a time limit, so the members are destroyed only after the thread has ended.
    searchThread.waitForThreadToExit (-1);
}

void SearchLayout::refreshSearch()
{
    // Comes first so that the rows of the previous search do not mix with the new ones.
    resetResults();
    buildLocalResults();
    if (libraryClient != nullptr)
        libraryClient->runSearch (ApiSearchQuery (libraryClient->searchQuery));
    updateModeButton();
}

void SearchLayout::updateModeButton()
{
    // Kinds 2 and 3 count as presets and everything else as audio. Without a client only local
    // presets are left, hence the 2.
    const int kind = libraryClient != nullptr ? libraryClient->searchQuery.kind : 2;
    if (kind == 2 || kind == 3)
    {
        modeButton.setButtonText ("Presets");
        modeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff4500));
    }
    else
    {
        modeButton.setButtonText ("Audio");
        modeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff008080));
    }
    modeButton.setVisible (! libraryButton.getToggleState() && showModeButton);
    resized();
}

//==============================================================================
void SearchLayout::labelTextChanged (juce::Label* label)
{
    if (label != &searchBox || libraryClient == nullptr)
        return;

    auto& query = libraryClient->searchQuery;
    if (! searchBox.holdsNoSearch())
    {
        // A new text starts at the first page and drops the pack of the last search, which would
        // otherwise still narrow the results.
        query.search = searchBox.getText();
        query.page = 1;
        query.packId = -1;
    }
    else if (query.search.isEmpty())
    {
        // The box was empty before and still is, so the results stand and no search is sent.
        return;
    }
    else
    {
        query.search = {};
    }
    refreshSearch();
}

void SearchLayout::buttonClicked (juce::Button* button)
{
    if (button == &modeButton)
    {
        refreshSearch();
    }
    else if (button == &libraryButton)
    {
        // The button toggles itself before its listeners are called, so getToggleState already
        // gives the new state here.
        updateModeButton();
        refreshSearch();
    }
}

//==============================================================================
void SearchLayout::resized()
{
    const int w = getWidth(), h = getHeight();
    // Laid out at no size, the narrow layout would hide the table for good.
    if (w == 0 && h == 0)
        return;

    // Wide layout: the controls take the left quarter and the table the rest. At w = 808, inner is
    // 800 and quarter 200: the search box runs from 79 to 196 and the table from 208 to 804, which
    // leaves a margin of 4.
    if (w > 2 * h)
    {
        const float inner = (float) (w - 8);
        const float quarter = inner * 0.25f;
        libraryButton.setBounds (4, 4, 30, 20);
        if (showModeButton)
            modeButton.setVisible (true);
        modeButton.setBounds (libraryButton.getRight(), 4, 45, 20);
        searchBox.setBounds (modeButton.getRight(), 4, (int) (quarter - (float) modeButton.getRight() - 4.0f), 20);
        table.setBounds ((int) (quarter + 8.0f), 4, (int) (inner * 3.0f * 0.25f - 4.0f), h - 8);
    }
    else
    {
        if (libraryButton.isVisible())
            libraryButton.setBounds (0, 0, 25, 20);
        searchBox.setBounds (w / 4, 0, w / 2, 20);
        modeButton.setBounds (searchBox.getRight() + 4, 0, 40, 20);
        const int y = searchBox.getBottom() + 4;
        // Table and columns get the same area below the search box, so only one can be seen; the
        // table is hidden in favour of the columns.
        table.setBounds (0, y, w, h - y);
        columns.setBounds (0, y, w, h - y);
        table.setVisible (false);
    }
}

bool SearchLayout::showsOfflineSign() const
{
    // A busy client suppresses the sign, so it appears only once requests have come to rest.
    return libraryClient != nullptr && ! libraryClient->isWorking() && ! SharedProcessData::online.load();
}

juce::String SearchLayout::offlineText (int millisecondOfSecond)
{
    // Expects 0 to 999. The whole division gives one dot up to 299, two from 300 and four from
    // 900, so the sign grows and starts over each second.
    const auto dots = juce::String::repeatedString (".", 1 + millisecondOfSecond / 300);
    return dots + " Offline " + dots;
}

void SearchLayout::paintOverChildren (juce::Graphics& g)
{
    if (! showsOfflineSign())
        return;

    const juce::Rectangle<int> sign (getWidth() / 2 - 60, getHeight() / 2 - 20, 120, 40);
    g.setColour (findColour (baseBackgroundColourId).withAlpha ((juce::uint8) 230));
    g.fillRoundedRectangle (sign.toFloat(), 3.0f);

    g.setFont (juce::Font (14.0f));
    g.setColour (findColour (foregroundColourId));
    g.drawFittedText (offlineText (juce::Time::getCurrentTime().getMilliseconds()), sign, juce::Justification::centred, 1, 1.0f);

    // Each paint of the sign makes sure that another one follows. A running timer is left alone,
    // since restarting it at every paint would put off its next tick.
    if (! isTimerRunning())
        startTimer (100);
}

void SearchLayout::timerCallback()
{
    repaint();
    // With an idle client the timer stops after one tick, but the repaint just asked for starts it
    // again if the sign is still due. Once back online, no paint restarts it and the animation
    // ends by itself.
    if (libraryClient == nullptr || ! libraryClient->isWorking())
        stopTimer();
}
