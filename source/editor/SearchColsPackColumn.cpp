/*
 * Draws and drives a column of pack tiles. updatePacks turns a tree of packs into items and
 * selects the first one when nothing is selected yet. selectPack then marks the chosen item, and
 * resized gives it a tile twice as high as the rest. Each item reads its texts, price and links
 * from its own pack tree and sends purchases, downloads and pack searches through the library
 * client, which can be null. Artwork arrives in two stages: requestPackImage starts the download,
 * and paint keeps trying loadArtwork until the file is on disk.
 */
#include "editor/SearchCols.h"

#include "editor/SearchLayout.h"
#include "frame/SharedProcessData.h"
#include "online/API_Adaptor.h"
#include "platform/PathSegments.h"
#include "platform/SharedGlobals.h"
#include "presets/LibraryManager.h"
#include "ui_kit/DisplayWindow.h"
#include "ui_kit/IconId.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/ThemeColourId.h"

namespace
{
API_Adaptor* obtainLibraryClient (SharedProcessData& shared)
{
    // Without a library manager there is no client, so the result can be null and is tested before
    // each use.
    auto* library = shared.library.getLibraryManager();
    return library != nullptr ? &library->adaptor : nullptr;
}

void setButtonImages (juce::DrawableButton& button, int normal, int over, int normalOn)
{
    // The PackItem constructor calls this before the buttons have a parent, so a button without a
    // look and feel of its own answers with the default one. If that is not a StyleSheet, the
    // button keeps no images.
    auto* sheet = dynamic_cast<StyleSheet*> (&button.getLookAndFeel());
    if (sheet == nullptr)
        return;
    // A negative id means no image for that state, and the test also keeps it from being used as
    // an index into the icons.
    const auto icon = [sheet] (int id) { return id >= 0 ? sheet->icons[id] : nullptr; };
    button.setImages (icon (normal), icon (over), nullptr, nullptr, icon (normalOn));
}

bool isImageDrop (const juce::String& path)
{
    // Compares only the end of the text, ignoring case, so "cover.PNG" passes. The content of the
    // file is not looked at.
    for (auto extension : { "png", "jpeg", "jpg" })
        if (path.endsWithIgnoreCase (extension))
            return true;
    return false;
}
} // namespace

//==============================================================================
SearchCols::PackColumn::PackItem::PackItem (juce::ValueTree pack, SharedProcessData& services)
    : sharedData (services), packTree (std::move (pack))
{
    setButtonImages (viewButton, IconId::explore, -1, IconId::exploreHover);
    viewButton.setTooltip ("Explore");
    viewButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    setButtonImages (buyButton, IconId::buy, IconId::buyHover, IconId::buy);
    buyButton.setTooltip ("Unlock");
    buyButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    setButtonImages (downloadButton, IconId::download, -1, -1);
    downloadButton.setTooltip ("Download");

    for (auto [button, colour] : { std::pair { &viewButton, 0xffffd700u }, { &buyButton, 0xff008000u } })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (colour));
        button->setColour (panelToneColourId, juce::Colour (colour));
    }
    for (auto* button : { &viewButton, &downloadButton, &buyButton })
        addAndMakeVisible (button);

    // Must be set before requestPackImage at the end of the constructor, which gives up when the
    // client is null.
    libraryClient = obtainLibraryClient (sharedData);
    viewButton.onClick = [this] { explore(); };
    buyButton.onClick = [this] {
        // The reply handler captures nothing, so it holds no pointer to this item should the
        // answer arrive after the item has gone.
        if (libraryClient != nullptr)
            libraryClient->purchasePack ((int) packTree["id"], [] (const RequestOutcome& outcome)
                                        { showMessageIfAny (outcome.message); });
    };
    downloadButton.onClick = [this] { downloadInstaller(); };

    requestPackImage();
}

juce::String SearchCols::PackColumn::PackItem::getArtworkLink() const
{
    auto link = packTree["image_link"].toString();
    return link.isNotEmpty() ? link : packTree["artwork_link"].toString();
}

void SearchCols::PackColumn::PackItem::requestPackImage()
{
    // Clearing the path makes the next paint call loadArtwork again, so this also serves to reload
    // a picture.
    imagePath = {};
    artworkRequested = false;
    const auto link = getArtworkLink();
    if (link.isEmpty() || libraryClient == nullptr)
        return;

    const auto file = API_Adaptor::getLocalFileForUrl (urlFromText (link));
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        libraryClient->downloadToLocalFile (urlFromText (link));
    // Set even when the file was already there. It tells loadArtwork that this link has been dealt
    // with, so that repeated paints do not queue the same download again and again.
    artworkRequested = true;
}

void SearchCols::PackColumn::PackItem::explore()
{
    if (libraryClient == nullptr)
        return;
    const int id = packTree["id"];
    // The "producer" property marks a pack of audio clips, which is searched from page 1 of its
    // audio. Other packs need an "id" to list their presets, and a tree with neither property does
    // nothing.
    if (packTree.hasProperty ("producer"))
        libraryClient->searchAudioInPack (id, 1);
    else if (packTree.hasProperty ("id"))
        libraryClient->requestPackPresets (id);
}

void SearchCols::PackColumn::PackItem::downloadInstaller()
{
    // Without the property the URL stays empty and fails the website test below, so the click has
    // no effect.
    const auto url = packTree.hasProperty ("installer_link_win") ? urlFromText (packTree["installer_link_win"].toString())
                                                                : juce::URL();
    // Only stored in the downloads folder; nothing downloaded is ever run.
    if (libraryClient != nullptr && juce::URL::isProbablyAWebsiteURL (url.toString (true)))
        libraryClient->downloadToLocalFile (url);
}

juce::String SearchCols::PackColumn::PackItem::getDisplayName() const
{
    auto name = packTree["name"].toString();
    return name.isNotEmpty() ? name : packTree["pack_name"].toString();
}

bool SearchCols::PackColumn::PackItem::isAllOrUser() const
{
    const auto name = packTree["name"].toString();
    return name == "All" || name == "User";
}

juce::String SearchCols::PackColumn::PackItem::getPriceText() const
{
    // A missing price reads as 0 and so shows as "FREE", as does a negative one.
    const double price = packTree["price"];
    if (price <= 0.0)
        return "FREE";
    // Rounding to whole cents first keeps floating point noise out of the test for a round amount.
    // A price of 5.0 gives 500 cents and "$5", while 4.5 gives 450 cents and "$4.50".
    const auto cents = juce::roundToInt (price * 100.0);
    return "$" + (cents % 100 == 0 ? juce::String (cents / 100) : juce::String (cents / 100.0, 2));
}

int SearchCols::PackColumn::PackItem::getPresetCount() const
{
    // A stored count of 0 is treated like a missing one, and the rows under "presets" are counted
    // instead. Without that child the result is 0.
    const int count = packTree["preset_count"];
    return count != 0 ? count : packTree.getChildWithName ("presets").getNumChildren();
}

void SearchCols::PackColumn::PackItem::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Three square buttons share the width with four equal gaps. At w = 240, s is 40 and f is 30,
    // which puts them at x = 30, 100 and 170 and leaves 30 on the right.
    const int s = w / 6;
    const float f = (float) (w - 3 * s) / 4.0f;
    // The row is placed from the centre of a w by w square, not from the item's own height. With w
    // = 240 a selected item has h = 240 and y = 196, so the buttons end 4 pixels above the bottom.
    // An unselected one has h = 120 and y = 136, which is below its edge, so the buttons are
    // clipped away without being hidden.
    const int y = h / 2 + w / 2 - s - 4;
    viewButton.setBounds ((int) f, y, s, s);
    downloadButton.setBounds ((int) (2 * f + (float) s), y, s, s);
    buyButton.setBounds ((int) (3 * f + 2.0f * (float) s), y, s, s);

    if (isAllOrUser())
        for (auto* button : { &viewButton, &downloadButton, &buyButton })
            button->setVisible (false);
}

// Called from paint as long as imagePath is empty. Until the download has landed it returns with
// the path still empty, so each later paint looks at the disk again.
void SearchCols::PackColumn::PackItem::loadArtwork()
{
    const auto link = getArtworkLink();
    if (link.isEmpty())
        return;

    const auto file = API_Adaptor::getLocalFileForUrl (urlFromText (link));
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        // Asks for the file only if requestPackImage has not done so, for instance because the
        // tree had no link at that time.
        if (! artworkRequested && libraryClient != nullptr)
        {
            libraryClient->downloadToLocalFile (urlFromText (link));
            artworkRequested = true;
        }
        return;
    }

    auto* format = juce::ImageFileFormat::findImageFormatForFileExtension (file);
    if (format == nullptr)
        return;

    // Set before decoding, so a file that cannot be decoded is tried once and not at every paint.
    imagePath = file.getFullPathName();
    packImage = juce::ImageFileFormat::loadFrom (file);
    if (packImage.isValid())
        packImage.multiplyAllAlphas (0.5f);
    else if (PathSegments::isInside (file, downloadsFolder))
        file.deleteFile(); // a broken download; the next requestPackImage fetches it anew
}

void SearchCols::PackColumn::PackItem::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    // Three shades tell the states apart: lighter when selected, the plain colour under the mouse,
    // darker otherwise. Passing true to isMouseOver counts the buttons as part of the item, so it
    // does not darken when the mouse moves onto one.
    auto c = findColour (panelBackgroundColourId);
    if (isSelected)
        c = c.withLightness (juce::jmin (1.0f, c.getLightness() * 1.25f));
    else if (! isMouseOver (true))
        c = c.withLightness (c.getLightness() * 0.66f);
    g.fillAll (c);

    if (imagePath.isEmpty())
        loadArtwork();
    // The picture is fitted into a w by w square centred on the item. At w = 240 and h = 120 the
    // square starts at y = -60, so the middle band shows, and selecting the item uncovers the rest
    // without moving the picture's scale.
    if (packImage.isValid())
        g.drawImageWithin (packImage, 0, -((w - h) / 2), w, w, juce::RectanglePlacement::onlyReduceInSize);

    const auto name = getDisplayName();
    if (name == "All")
    {
        const auto tone = findColour (backgroundVariantColourId);
        g.setGradientFill (juce::ColourGradient (tone.withAlpha ((juce::uint8) 0xcc), 0.52f * (float) w, 0.52f * (float) h,
                                                 tone.withAlpha ((juce::uint8) 0x73), 0.85f * (float) w, 0.85f * (float) h, true));
        g.fillAll();
    }

    g.setColour (findColour (foregroundColourId));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 20.0f, juce::Font::bold));
    g.drawText (name, 0, 0, w, h, juce::Justification::centred, true);

    if (name != "All" && name != "User")
    {
        // Mirrors the button row: measured from the centre of the same square, this is 4 in a
        // selected item but -56 at w = 240 and h = 120, so the count and price show only when
        // selected.
        const int top = h / 2 - w / 2 + 4;
        g.setFont (14.0f);
        g.drawText (juce::String (getPresetCount()) + " presets", 4, top, w / 2, 10, juce::Justification::centredLeft, true);
        g.setColour (juce::Colour (0xff008000));
        g.drawText (getPriceText(), w / 2, top, w / 2 - 8, 10, juce::Justification::centredRight, true);
    }

    // Read at each paint, so a link added to the tree later shows its button at the next repaint.
    // setVisible does nothing when the state is unchanged, so this does not set off endless
    // repaints.
    downloadButton.setVisible (packTree.hasProperty ("installer_link_win"));

    drawPanelFrame (g, *this);
    drawGraphFrame (g, *this);

    if (isSelected)
    {
        g.setColour (findColour (foregroundColourId).withAlpha (0.33f));
        // The limit at 0 keeps the rectangle from getting a negative size while the item is
        // narrower than its border.
        g.drawRect (juce::Rectangle<int> (1, 1, juce::jmax (0, w - 2), juce::jmax (0, h - 2)), 2);
    }
}

bool SearchCols::PackColumn::PackItem::isInterestedInFileDrag (const juce::StringArray&)
{
    return sharedData.account.isAdminUser();
}

void SearchCols::PackColumn::PackItem::filesDropped (const juce::StringArray& files, int, int)
{
    // The account is tested again here because its state may have changed since the drag began.
    // Only the first file counts; the others are ignored.
    if (! sharedData.account.isAdminUser() || files.isEmpty() || ! isImageDrop (files[0]) || libraryClient == nullptr)
        return;

    // The same "producer" test as in explore picks the address for the upload and, further down,
    // the request that asks for the changed pack again.
    const bool clipPack = packTree.hasProperty ("producer");
    const int id = packTree["id"];
    const juce::File image (files[0]);
    const auto url = API_Adaptor::getApiAddress (clipPack ? "clips/pack/update/" : "presets/pack/update/")
                         .withParameter ("id", juce::String (id))
                         .withFileToUpload ("pack_image", image, "image");
    libraryClient->enqueueRequest (url, ApiRequestKind::fetch, {});

    if (clipPack)
        libraryClient->requestPackInfoById (id);
    else
        libraryClient->requestPackById (id);
}

//==============================================================================
void SearchCols::PackColumn::updatePacks (juce::ValueTree packs)
{
    // Held for the whole merge, including the selection and layout at the end.
    const juce::ScopedLock lock (searchResultsLock);

    for (const auto& pack : packs)
    {
        const auto name = pack["name"].toString();
        // Packs are matched by name, so a second pack with a name already shown is left out, and
        // an existing item keeps the tree it was made with. Items are only added here, not
        // removed.
        const bool shown = std::any_of (items.begin(), items.end(),
                                        [&name] (auto* item) { return item->packTree["name"].toString() == name; });
        if (! shown)
            addAndMakeVisible (items.add (new PackItem (pack, services)));
    }

    // Only applies while nothing is selected, so later arrivals do not move the user's selection.
    if (! selectedPack.isValid() && ! items.isEmpty())
        selectPack (items[0]->packTree);

    resized();
    repaint();
}

void SearchCols::PackColumn::selectPack (juce::ValueTree pack)
{
    selectedPack = pack;
    // Comparing trees tests whether both refer to the same node, not whether their contents are
    // equal. An invalid tree clears the selection.
    for (auto* item : items)
        item->isSelected = pack.isValid() && item->packTree == pack;
    // Needed because the selected item is w high and the others w / 2, so every item below the
    // change moves.
    resized();
    repaint();
}

void SearchCols::PackColumn::exploreSelectedPack()
{
    for (auto* item : items)
        if (item->isSelected)
        {
            item->explore();
            return;
        }
}

void SearchCols::PackColumn::resized()
{
    const int w = getWidth();
    float y = 0.0f;
    for (auto* item : items)
    {
        const int h = item->isSelected ? w : w / 2;
        item->setBounds (0, (int) y, w, h);
        y += (float) h + 2.0f;
    }
    // A changed size calls resized again. The width is kept, so the second pass works out the same
    // height and it ends there. Three items at w = 200 with one selected take 202 + 102 + 102 =
    // 406, plus 16 below.
    setSize (w, (int) (y + 16.0f));
}
