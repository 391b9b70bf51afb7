/*
 * Turns one row of a value tree into a line of text and a colour, and passes clicks, drags and
 * purchases on to the table. paint works out text and colour afresh each time, so a change to the
 * row shows at the next repaint. The row is a shared reference: marking it owned or giving it a
 * path changes it for everyone who holds it. Staff actions are asynchronous: showStaffMenu queues
 * a request, changeListenerCallback collects the reply and opens the menu, and
 * handleStaffMenuResult acts on the choice.
 */
#include "editor/CellComponent.h"

#include "editor/ValueTreeTable.h"
#include "frame/SharedProcessData.h"
#include "online/API_Adaptor.h"
#include "ui_kit/DisplayWindow.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/ThemeColourId.h"
#include "ui_kit/IconId.h"

namespace
{
// The order of the keys is their priority. A property that exists but is empty still wins over
// later keys.
juce::String firstPresent (const juce::ValueTree& row, std::initializer_list<const char*> keys, const juce::String& otherwise)
{
    for (const auto* key : keys)
        if (row.hasProperty (key))
            return row.getProperty (key).toString();
    return otherwise;
}

juce::String twoDigits (int n)
{
    return juce::String (n).paddedLeft ('0', 2);
}

// Takes whole seconds: 65 gives "01:05" and 3725 gives "1:02:05". Hours appear from 3600 on and
// are not padded.
juce::String lengthText (int t)
{
    const int s = t % 60, m = (t / 60) % 60, h = t / 3600;
    return h == 0 ? twoDigits (m) + ":" + twoDigits (s) : juce::String (h) + ":" + twoDigits (m) + ":" + twoDigits (s);
}

// Text without a number parses as 0, so a missing price reads "Owned" just like a price of zero.
// Otherwise 5.0 gives "$5" and 4.5 gives "$4.50".
juce::String priceText (const juce::ValueTree& row, const juce::String& value)
{
    const double price = value.getDoubleValue();
    if ((bool) row.getProperty ("owned") || value == "-" || price == 0.0)
        return "Owned";
    const bool whole = price == std::floor (price);
    return "$" + (whole ? juce::String ((juce::int64) price) : juce::String (price, 2));
}

juce::Colour withBrightnessScaled (juce::Colour c, float factor)
{
    return c.withBrightness (juce::jmin (1.0f, c.getBrightness() * factor));
}
} // namespace

bool looksLikeAbsolutePath (const juce::String& text)
{
    // A drive letter needs its separator too, so a time such as "1:02:05" is no path.
    return text.startsWithChar ('\\') || text.startsWithChar ('/')
           || (text.length() > 2 && juce::CharacterFunctions::isLetter (text[0]) && text[1] == ':'
               && (text[2] == '\\' || text[2] == '/'));
}

// For example, "C:\loops\kick.wav" becomes "../kick.wav". The later of the two kinds of separator
// counts, so mixed paths work too.
juce::String shortenedPathText (const juce::String& text)
{
    if (! looksLikeAbsolutePath (text))
        return text;
    const int separator = juce::jmax (text.lastIndexOfChar ('\\'), text.lastIndexOfChar ('/'));
    return "../" + (separator < 0 ? text : text.substring (separator + 1));
}

//==============================================================================
CellComponent::CellComponent (ValueTreeTable* owner, const juce::ValueTree& rowToShow, const juce::String& column)
    : row (rowToShow), columnName (column), table (owner), sharedData (owner->getServices()), requester (API_Adaptor::newRequester())
{
    setInterceptsMouseClicks (true, true);
    // The text colour depends on the pointer, so entering and leaving must repaint the cell.
    setRepaintsOnMouseActivity (true);

    if (isPriceColumn())
    {
        // In other columns the button is never made visible, and paint relies on that to decide
        // whether to indent the text.
        addAndMakeVisible (buyButton);
        // The fourth image is the disabled one: when paint disables the button for an owned row,
        // the icon changes to the owned mark.
        if (auto* sheet = dynamic_cast<StyleSheet*> (&getLookAndFeel()))
            buyButton.setImages (sheet->icons[IconId::buy], sheet->icons[IconId::buyHover], nullptr,
                                 sheet->icons[IconId::owned], sheet->icons[IconId::buy]);
        buyButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        buyButton.setColour (panelToneColourId, juce::Colours::transparentBlack);
        buyButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        buyButton.addListener (this);
    }
}

CellComponent::~CellComponent()
{
    buyButton.removeListener (this);
    // The client belongs to the table, so it must forget this cell before the cell goes, or its
    // next broadcast would call a dead object.
    if (staffClient != nullptr)
        staffClient->removeChangeListener (this);
}

void CellComponent::setRow (const juce::ValueTree& newRow)
{
    // Value trees compare by identity, not by content: another row with equal properties still
    // counts as new, and an edit inside the same row causes no repaint here.
    if (row != newRow)
    {
        row = newRow;
        repaint();
    }
}

// Prefers the local path to the links. The first property present is returned even when it is
// empty, so an empty "path" hides a link.
juce::String CellComponent::getMediaLocation() const
{
    for (const auto* key : { "path", "download_link", "preview_link" })
        if (row.hasProperty (key))
            return row.getProperty (key).toString();
    return {};
}

// Prefers links to the local path, the reverse of getMediaLocation, and skips values that are not
// web addresses. Failing those, a positive id yields the service's download address; the last
// resort is the raw path, which may be empty.
juce::String CellComponent::getDownloadUrl() const
{
    for (const auto* key : { "download_link", "preview_link", "path" })
        if (const auto text = row.getProperty (key).toString(); juce::URL::isProbablyAWebsiteURL (text))
            return text;
    if (const int id = (int) row.getProperty ("id", 0); id > 0)
        return API_Adaptor::getApiAddress ("audioclip/download/" + juce::String (id)).toString (false);
    return row.getProperty ("path").toString();
}

juce::String CellComponent::getCellText() const
{
    auto key = columnName;
    if (key.equalsIgnoreCase ("user"))
        key = "user_name";

    // The dash stands for "no value", and the branches below test for it before they try other
    // properties.
    juce::String value = "-";
    if (key.isNotEmpty())
    {
        // Looks for a property first, then for a child of that name, whose first property is taken
        // as the value.
        const juce::Identifier id (key);
        if (row.hasProperty (id))
            value = row.getProperty (id).toString();
        else if (const auto child = row.getChildWithName (id); child.isValid() && child.getNumProperties() > 0)
            value = child.getProperty (child.getPropertyName (0)).toString();
    }

    // The lookup above used the column's own spelling, since identifiers are case-sensitive; from
    // here on case is ignored. A missing tempo becomes 0 and a missing length "00:00", because the
    // dash parses as zero. For pack and group the listed properties take precedence over a value
    // already found.
    const auto lower = key.toLowerCase();
    if (lower == "name")
    {
        // With neither a name nor a title the cell is left empty rather than showing the dash.
        if (value == "-")
            value = row.getProperty ("title").toString();
    }
    else if (lower == "preset")
    {
        if (value == "-")
            value = firstPresent (row, { "preset", "preset_name", "presetName" }, value);
    }
    else if (lower == "bpm")
        value = juce::String ((int) value.getDoubleValue());
    else if (lower == "price")
        value = priceText (row, value);
    else if (lower == "length")
        value = lengthText ((int) value.getDoubleValue());
    else if (juce::StringArray { "creator", "user", "user_name", "producer", "artist" }.contains (lower))
    {
        if (value == "-")
            value = firstPresent (row, { "producer", "artist", "producer_name", "username", "user_name" }, value);
    }
    else if (lower == "pack")
        value = firstPresent (row, { "pack_name", "pack_subdir" }, value);
    else if (lower == "group")
        value = firstPresent (row, { "group_subdir", "group_name", "group" }, value);

    return capitaliseFirstLetter (value);
}

//==============================================================================
juce::Colour CellComponent::getTextColour()
{
    // The colour is built in steps whose order matters: the kind of row, where its content is, the
    // pointer, and last the mark for a downloaded file, which replaces everything before it.
    auto c = findColour (foregroundColourId);
    if (row.hasProperty ("download_link"))
    {
        c = withBrightnessScaled (c, 1.2f);
        c = c.withHue (c.getHue() - 0.15f);
    }
    else
    {
        c = c.withSaturation (juce::jmin (1.0f, c.getSaturation() * 0.5f));
    }

    const auto location = getMediaLocation();
    // A location holding the word "null" counts as missing, like an empty one, and gives a pale
    // red.
    if (location.isEmpty() || location == "null")
    {
        const juce::Colour red (0xffff0000);
        c = juce::Colour::fromHSV (red.getHue(), 0.3f, red.getBrightness(), 1.0f);
    }
    else if (! looksLikeAbsolutePath (location) && juce::URL::isProbablyAWebsiteURL (location))
    {
        // A link's file may already have been downloaded: the row then points at it.
        const auto candidate = API_Adaptor::getLocalFileForUrl (urlFromText (location));
        if (row.hasProperty ("download_link") && candidate.existsAsFile())
        {
            // Once this is set, getMediaLocation returns the file instead of the link, so later
            // calls skip this branch, and a drag carries the file.
            if (row.getProperty ("path").toString() != candidate.getFullPathName())
                row.setProperty ("path", candidate.getFullPathName(), nullptr);
            c = withBrightnessScaled (c, 1.2f);
        }
        else
        {
            c = withBrightnessScaled (c, 0.66f);
        }
    }

    // The argument includes child components, so the highlight stays while the pointer is over the
    // buy button.
    if (isMouseOverOrDragging (true))
    {
        c = c.withHue (c.getHue() + 0.125f);
        c = withBrightnessScaled (c, 1.25f);
    }

    // Asks by download address rather than by location, so a row whose path is already local is
    // still recognised through its link.
    if (const auto local = API_Adaptor::getLocalFileForUrl (urlFromText (getDownloadUrl()));
        local != juce::File() && local.existsAsFile())
        c = juce::Colour (0xffadff2f);

    // The pale marks are made for dark rows; light rows need them deeper to stay readable.
    if (isLightTheme() && (c == juce::Colour (0xffadff2f) || location.isEmpty() || location == "null"))
        c = c.withSaturation (juce::jmax (0.7f, c.getSaturation())).withBrightness (0.6f);

    return c;
}

void CellComponent::paint (juce::Graphics& g)
{
    // Comes before the text because it may set the row's path, which a path column then shows in
    // the same paint.
    const auto colour = getTextColour();
    const auto text = shortenedPathText (getCellText());

    if (isPriceColumn())
        buyButton.setEnabled (! (bool) row.getProperty ("owned")
                              && row.getProperty ("price").toString().getDoubleValue() > 0.0);

    // The button is a square as wide as the cell is high: in a 20 pixel row the text starts at 24
    // with a button and at 4 without.
    const int x = buyButton.isVisible() ? getHeight() + 4 : 4;
    g.setColour (colour);
    g.setFont (14.0f);
    g.drawText (text, x, 4, getWidth() - x - 4, getHeight() - 8, juce::Justification::centredLeft, true);

    // The cast picks the 0 to 255 overload of withAlpha; a plain int would be ambiguous between
    // that and the float one.
    g.setColour (findColour (panelBackgroundColourId).withAlpha ((juce::uint8) 0xcc));
    g.fillRect (getWidth() - 1, 0, 1, getHeight());
}

void CellComponent::resized()
{
    buyButton.setBounds (0, 0, getHeight(), getHeight());
}

//==============================================================================
void CellComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    table->setFocusedItem (row, true);
}

void CellComponent::mouseDown (const juce::MouseEvent& e)
{
    // Any mouse button focuses the row, so it is already the focused one when the staff menu
    // opens.
    table->setFocusedItem (row, false);
    if (e.mods.isRightButtonDown() && sharedData.account.isAdminUser())
        showStaffMenu();
}

// The request and the search for its reply both use this address, so the two must stay identical
// for the reply to be found.
juce::URL CellComponent::packListAddress() const
{
    return API_Adaptor::getApiAddress ("presets/list_packs/").withParameter ("product", getProductName());
}

// The pointer doubles as the record that the cell is registered as a listener; the destructor
// reads it to know whether to unregister.
API_Adaptor& CellComponent::getStaffClient()
{
    // The table's client; the cell listens only once it has asked something.
    if (staffClient == nullptr)
    {
        staffClient = &table->webClient;
        staffClient->addChangeListener (this);
    }
    return *staffClient;
}

void CellComponent::showStaffMenu()
{
    getStaffClient().enqueueRequest (packListAddress(), ApiRequestKind::fetch, {}, requester);
}

void CellComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The broadcast does not say which request it is about, so the cell looks for a reply to its
    // own address and requester number, and returns if there is none yet.
    const auto reply = staffClient->getCachedReply (packListAddress(), requester);
    if (reply.url.toString (false).isEmpty())
        return;
    // Taken out before the menu opens, or the next broadcast would find the same reply and open
    // the menu again.
    staffClient->removeReply (reply);

    // The menu returns at once and the choice comes later, when the cell may be gone.
    juce::Component::SafePointer<CellComponent> safe (this);
    makeStaffMenu (reply.tree).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                              [safe] (int result)
                                              {
                                                  if (auto* c = safe.getComponent())
                                                      c->handleStaffMenuResult (result);
                                              });
}

// Item numbers carry the meaning for handleStaffMenuResult: 1 deletes, 1000 plus a pack's id files
// the preset there, and 2000 upwards lists the row's properties. Pack 37 is item 1037. The pack
// range ends at 1999, so it holds ids 0 to 999. A reply without "packs" gives an empty submenu.
juce::PopupMenu CellComponent::makeStaffMenu (const juce::ValueTree& packList) const
{
    juce::PopupMenu packs;
    const auto currentPack = row.getProperty ("pack").toString();
    for (const auto& pack : packList.getChildWithName ("packs"))
    {
        const auto name = pack.getProperty ("name").toString();
        packs.addItem (1000 + (int) pack.getProperty ("id"), name, true, name == currentPack);
    }

    juce::PopupMenu menu;
    menu.addSubMenu ("Packs", packs);
    menu.addItem (1, "Delete");
    if (row.isValid())
    {
        menu.addSeparator();
        // These lines are for reading: choosing one has no effect, as the handler ignores numbers
        // from 2000 up.
        for (int i = 0; i < row.getNumProperties(); ++i)
        {
            const auto name = row.getPropertyName (i);
            menu.addItem (2000 + i, name.toString() + ": " + row.getProperty (name).toString());
        }
    }
    return menu;
}

// A dismissed menu reports 0, which matches neither branch.
void CellComponent::handleStaffMenuResult (int result)
{
    if (result == 1)
        deletePresetOnline();
    else if (result >= 1000 && result < 2000)
        table->webClient.addPresetToPack ((int) row.getProperty ("id", -1), result - 1000);
}

void CellComponent::deletePresetOnline()
{
    const auto url = API_Adaptor::getApiAddress ("presets/delete/")
                         .withParameter ("id", row.getProperty ("id").toString())
                         .withParameter ("preset_name", row.getProperty ("name").toString())
                         .withParameter ("email", sharedData.account.getUserEmail());

    // Posted on the client's own thread: the message thread never waits for the service. The
    // answer blanks the row that was deleted, if the cell still shows it.
    getStaffClient().postInBackground (url, deleteTimeoutMs, false,
                                       [safe = juce::Component::SafePointer<CellComponent> (this), deleted = row] (const PostAnswer& reply)
                                       {
                                           // The order matters: an empty text means no answer
                                           // arrived, and an answer may still carry an error. The
                                           // row is blanked when neither applies.
                                           if (reply.result.text.isEmpty())
                                               showMessage ("Network Error");
                                           else if (reply.tree.hasProperty ("error_message"))
                                               showMessage (reply.tree.getProperty ("error_message").toString());
                                           else if (auto* cell = safe.getComponent(); cell != nullptr && cell->row == deleted)
                                           {
                                               // Detaches this cell from the row; the tree itself
                                               // and others holding it are unchanged.
                                               cell->row = {};
                                               cell->repaint();
                                           }
                                       });
}

//==============================================================================
void CellComponent::buttonClicked (juce::Button*)
{
    if (! isPriceColumn())
        return;

    const int id = row.getProperty ("id", -1);
    // The row bought is marked, whatever the cell shows by the time the answer comes.
    auto bought = [safeThis = juce::Component::SafePointer<CellComponent> (this), boughtRow = row] (bool owned) mutable
    {
        if (! owned)
            return;
        // The captured handle shares its data with the table's row, so the next paint shows
        // "Owned" and disables the button.
        boughtRow.setProperty ("owned", true, nullptr);
        if (safeThis != nullptr)
            safeThis->repaint();
    };

    // A search result names its own kind, and a kind other than these two buys nothing. A row
    // without that property is bought as a clip if it has an id.
    if (row.hasProperty ("searchtype"))
    {
        const auto type = row.getProperty ("searchtype").toString();
        if (type == "presets")
            table->buyPreset (id, bought);
        else if (type == "clips")
            table->buyClip (id, bought);
    }
    else if (row.hasProperty ("id"))
    {
        table->buyClip (id, bought);
    }
}

//==============================================================================
void CellComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Movement of up to 9 pixels still counts as a click, so a shaky press does not start a drag.
    if (table->isDragAndDropActive() || e.getDistanceFromDragStart() <= 9)
        return;

    // Takes the first text that is not empty, unlike getMediaLocation: with an empty "path" and a
    // filled "download_link" the drag carries the link.
    juce::String description;
    for (const auto* key : { "path", "download_link", "preview_link" })
        if (description = row.getProperty (key).toString(); description.isNotEmpty())
            break;
    // Drag events keep coming while the button is held; without the second test each would try to
    // start another drag.
    if (description.isEmpty() || isDragAndDropActive())
        return;

    // The cell is its own drag container. The final argument puts the drag image on the desktop;
    // otherwise it would be a child of this cell and clipped to it.
    startDragging (description, this, juce::ScaledImage (createDragImage(), 1.0), true);
}

juce::Image CellComponent::createDragImage() const
{
    juce::Image image (juce::Image::RGB, 200, 20, true);
    juce::Graphics g (image);
    drawRoundedBox (g, image.getBounds().toFloat(), findColour (panelBackgroundColourId));

    // The title comes before the name here, whereas the name column tries them the other way
    // round.
    auto title = row.getProperty ("title").toString();
    if (title.isEmpty())
        title = row.getProperty ("name").toString();
    g.setColour (findColour (foregroundColourId));
    g.setFont (juce::Font());
    g.drawText (title, 4, 4, image.getWidth() - 8, image.getHeight() - 8, juce::Justification::centredLeft, true);

    g.setColour (findColour (panelToneColourId));
    g.drawRect (image.getBounds(), 1);
    return image;
}
