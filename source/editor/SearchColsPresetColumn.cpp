/*
 * Shows a list of presets or audio rows, where each item displays one tree node and can be dragged
 * elsewhere. showItems matches the items to a whole list and reuses those it has, while insertItem
 * adds a single late row if its list is still the one shown. An item works out its look at each
 * paint: findLocalFile and getMediaUrl decide between a local, a downloadable and an unavailable
 * row, which sets the fill and the icon. Hovering starts a timer that fades the highlight after
 * the mouse has left. Rows are compared by node identity throughout.
 */
#include "editor/SearchCols.h"

#include "frame/SharedProcessData.h"
#include "platform/SharedGlobals.h"
#include "online/API_Adaptor.h"
#include "presets/PresetFiles.h"
#include "ui_kit/IconId.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/ThemeColourId.h"

juce::URL getMediaUrl (const juce::ValueTree& row)
{
    // A valid "asset" child replaces the row altogether, so links on the row itself are then
    // ignored. A download link goes before a preview, and its mere presence decides, even if its
    // text is empty.
    const auto asset = row.getChildWithName ("asset");
    const auto& t = asset.isValid() ? asset : row;
    if (t.hasProperty ("download_link"))
        return urlFromText (t["download_link"].toString());
    if (t.hasProperty ("preview_link"))
        return urlFromText (t["preview_link"].toString());
    return {};
}

namespace
{
// The timer ticks every 10 ms, so 50 steps fade the highlight in about half a second.
constexpr int fadeSteps = 50;

bool isEmptyUrl (const juce::URL& url) { return url.toString (true).isEmpty(); }

void drawIcon (juce::Component& c, juce::Graphics& g, int iconId, juce::Rectangle<float> area)
{
    // The id must be a valid index here; paint filters out the -1 of getStoreIconId before
    // calling.
    if (auto* sheet = dynamic_cast<StyleSheet*> (&c.getLookAndFeel()))
        if (auto* icon = sheet->icons[iconId])
            icon->drawWithin (g, area, juce::RectanglePlacement::onlyReduceInSize, 0.5f);
}
} // namespace

//==============================================================================
SearchCols::PresetColumn::PresetItem::PresetItem (juce::ValueTree row, SharedProcessData& services)
    : itemTree (std::move (row)), sharedData (services)
{
}

// Returns an existing file or an empty File, nothing in between. One paint calls it for both the
// fill and the icon, so a finished download shows at the next repaint without any notice to the
// item.
juce::File SearchCols::PresetColumn::PresetItem::findLocalFile() const
{
    const auto url = getMediaUrl (itemTree);
    juce::File local = isEmptyUrl (url) ? juce::File() : API_Adaptor::getLocalFileForUrl (url);

    // Stored paths count only when the row has no media link. The loop does not stop at the first
    // hit, so a later key wins: an existing "originalFile" replaces "source", which replaces
    // "path".
    if (isEmptyUrl (url) && itemTree.hasProperty ("path"))
        for (auto key : { "path", "source", "originalFile" })
        {
            const auto text = itemTree[key].toString();
            if (juce::File::isAbsolutePath (text) && juce::File (text).existsAsFile())
                local = juce::File (text);
        }

    auto name = itemTree["name"].toString();
    // A title replaces the name even if it is empty, in which case the preset lookup below is
    // skipped.
    if (itemTree.hasProperty ("title"))
        name = itemTree["title"].toString();
    const auto pack = itemTree["pack"].toString();
    const auto product = itemTree["product_name"].toString();
    if (product.isNotEmpty() && pack.isNotEmpty() && name.isNotEmpty())
    {
        // Names become files only as preset files do, so a row's text can never point the probe
        // outside the presets folder ("~root" is a home folder to juce::File).
        const auto file = PresetFiles::presetFile (PresetFiles::productFolder (product), pack, name);
        // An existing preset file takes precedence over whatever the link or the paths gave.
        if (file != juce::File() && file.existsAsFile())
            local = file;
    }
    return local.getFullPathName().isNotEmpty() && local.existsAsFile() ? local : juce::File();
}

int SearchCols::PresetColumn::PresetItem::getStoreIconId() const
{
    const bool missing = findLocalFile() == juce::File();
    // Comes first, so a row that could be fetched shows the online icon whether or not it has a
    // title.
    if (missing && ! isEmptyUrl (getMediaUrl (itemTree)))
        return IconId::onlineMedia;
    if (! itemTree.hasProperty ("title"))
        return -1;
    if (itemTree.getChildWithName ("asset").hasProperty ("download_link"))
        return IconId::owned;
    // Items are 20 pixels high and the icon sits in the square at the right end, so the last 20
    // pixels are the area that lights up.
    return isHovered() && hoverPosition().x > getWidth() - 20 ? IconId::buyHover : IconId::buy;
}

bool SearchCols::PresetColumn::PresetItem::showsPlayMarker() const
{
    return (itemTree.hasProperty ("title") && (itemTree.hasProperty ("path") || itemTree.hasProperty ("preview_link")))
           || itemTree.getChildWithName ("asset").hasProperty ("preview_link");
}

// Not const because painting a hovered item also restarts the fade.
juce::Colour SearchCols::PresetColumn::PresetItem::getFillColour()
{
    auto colour = findColour (panelBackgroundColourId);
    colour = colour.withLightness (juce::jmin (1.0f, colour.getLightness() * 0.75f));

    // A row without a local file gets a faint tint in place of the panel colour: red if there is
    // no link to fetch it from, black if there is.
    if (findLocalFile() == juce::File())
        colour = (isEmptyUrl (getMediaUrl (itemTree)) ? juce::Colour (0xffff0000) : juce::Colour (0xff000000))
                     .withAlpha ((juce::uint8) 0x40);

    float factor = 1.0f;
    if (isFocused)
        factor = 2.0f;
    else if (isHovered())
    {
        // Each paint under the mouse puts the fade back to its start, so the countdown only gets
        // going once the mouse has left.
        fadeStep = 0;
        startTimer (10);
        factor = 1.5f;
    }
    else if (fadeStep < fadeSteps)
        factor = 1.5f - (float) fadeStep * 0.5f / (float) fadeSteps;

    return colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * factor));
}

void SearchCols::PresetColumn::PresetItem::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.fillAll (getFillColour());

    if (const auto icon = getStoreIconId(); icon >= 0)
        drawIcon (*this, g, icon, { w - h, 0.1f * h, 0.8f * h, 0.8f * h });

    const bool play = showsPlayMarker();
    if (play)
        drawIcon (*this, g, IconId::preview, { 4.0f, 4.0f, h - 8.0f, h - 8.0f });

    const auto text = itemTree.hasProperty ("title") ? itemTree["title"].toString() : itemTree["name"].toString();
    g.setColour (findColour (foregroundColourId));
    // Both areas leave room for the icon on the right. At 200 by 20 the text runs from 20 to 175
    // beside a play marker and from 2 to 177 without one.
    const auto area = play ? juce::Rectangle<int> (getHeight(), 0, getWidth() - 25 - getHeight(), getHeight())
                           : juce::Rectangle<int> (2, 0, getWidth() - 25, getHeight());
    g.drawText (text, area, juce::Justification::centredLeft, true);
}

void SearchCols::PresetColumn::PresetItem::timerCallback()
{
    // Ends the timer once the fade is complete, so an idle row causes no more repaints.
    if (fadeStep >= fadeSteps)
    {
        stopTimer();
        return;
    }
    ++fadeStep;
    repaint();
}

juce::String SearchCols::PresetColumn::PresetItem::getDragPayload() const
{
    // The first non-empty text wins, so a local path is preferred to a link. The keys are read
    // from the row itself, not from its "asset" child.
    for (auto key : { "path", "download_link", "preview_link" })
        if (auto text = itemTree[key].toString(); text.isNotEmpty())
            return text;
    return {};
}

juce::Image SearchCols::PresetColumn::PresetItem::createDragImage (const juce::String& text) const
{
    juce::Image image (juce::Image::RGB, 200, 20, true);
    juce::Graphics g (image);
    drawRoundedBox (g, image.getBounds().toFloat(), findColour (panelBackgroundColourId));
    g.setColour (findColour (foregroundColourId));
    g.drawText (text, juce::Rectangle<int> (4, 4, 192, 12), juce::Justification::centredLeft, true);
    g.setColour (findColour (panelToneColourId));
    g.drawRect (image.getBounds(), 1);
    return image;
}

void SearchCols::PresetColumn::PresetItem::mouseDrag (const juce::MouseEvent& e)
{
    // Called for every mouse movement, so a running drag must not be started twice. The 10 pixel
    // threshold keeps a slightly shaky click from becoming a drag.
    if (isDragAndDropActive() || juce::roundToInt (e.getDistanceFromDragStart()) < 10)
        return;

    auto text = itemTree["title"].toString();
    if (text.isEmpty())
        text = itemTree["name"].toString();

    // The flag after the image lets the drag leave this window, and the source ties it to the
    // pointer that began it.
    startDragging (getDragPayload(), this, juce::ScaledImage (createDragImage (text), 1.0), true, nullptr,
                   &e.source);
}

//==============================================================================
SearchCols::PresetColumn::PresetColumn (SharedProcessData& servicesToUse)
    : services (servicesToUse)
{
    moreButton.setButtonText ("more");
    moreButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff008000));
    moreButton.setVisible (false);
}

void SearchCols::PresetColumn::showItems (juce::ValueTree list)
{
    // removeAllChildren also takes out moreButton, which resized puts back.
    if (! list.isValid() || list.getNumChildren() == 0)
    {
        removeAllChildren();
        items.clear();
    }

    // Remembered so that insertItem can tell whether a late row still belongs to the list on
    // display.
    listTree = list;

    for (int i = 0; i < list.getNumChildren(); ++i)
    {
        const auto child = list.getChild (i);
        // Past the existing items a new one is added at each step, so i never gets ahead of
        // items.size().
        if (i == items.size())
            addAndMakeVisible (items.add (new PresetItem (child, services)));
        else if (items[i]->itemTree != child)
        {
            // The item is reused for another row, so its focus mark has to be worked out anew from
            // focusedItem.
            items[i]->itemTree = child;
            items[i]->isFocused = child == focusedItem;
            items[i]->repaint();
        }
    }

    // Runs backwards so that removing an item does not shift those still to be visited. With 5
    // items and 3 rows it removes index 4, then 3.
    for (int i = items.size(); --i >= list.getNumChildren();)
    {
        removeChildComponent (items[i]);
        items.remove (i);
    }

    resized();
    repaint();
}

void SearchCols::PresetColumn::insertItem (juce::ValueTree row)
{
    // Posted when the row arrived: the list shown since may be another one, or may hold the row
    // already (a pack arriving with its rows refreshes the whole list first).
    const auto parent = row.getParent();
    if (! parent.isValid() || parent != listTree || findItem (row) != nullptr)
        return;

    auto* item = new PresetItem (row, services);
    addAndMakeVisible (item);
    // Uses the row's place in the tree, not the end of the list, because showItems matches items
    // and rows by index.
    items.insert (parent.indexOf (row), item);
    resized();
    repaint();
}

void SearchCols::PresetColumn::setFocusedItem (juce::ValueTree row)
{
    // Kept even if no item shows the row yet, so showItems can mark it when a reused item receives
    // it. An invalid row clears every mark.
    focusedItem = row;
    for (auto* item : items)
        item->isFocused = row.isValid() && item->itemTree == row;
    repaint();
}

SearchCols::PresetColumn::PresetItem* SearchCols::PresetColumn::findItem (const juce::ValueTree& row) const
{
    for (auto* item : items)
        if (item->itemTree == row)
            return item;
    return nullptr;
}

void SearchCols::PresetColumn::resized()
{
    const int w = getWidth();
    int y = 0;
    for (auto* item : items)
    {
        item->setBounds (0, y, w, 20);
        y += 24;
    }

    // addChildComponent leaves the visibility as it is, so a hidden button stays hidden when it is
    // put back.
    if (moreButton.getParentComponent() != this)
        addChildComponent (moreButton);
    // The argument asks for keyboard focus, which makes sense only for a button that is on screen.
    moreButton.toFront (moreButton.isShowing());
    moreButton.setBounds (0, y + 8, w, 20);
    // Three rows put y at 72, the button at 80 to 100 and the height at 116. The space is kept
    // even if the button is hidden. The nested resized call from a new height finds the same
    // values and ends.
    setSize (w, moreButton.getBottom() + 16);
}
