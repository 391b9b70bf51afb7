// The browser's pack column: tile layout and selection, the tiles' texts and buttons, artwork,
// exploring and the staff image upload.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/SearchCols.h"
#include "frame/SharedProcessData.h"
#include "platform/SharedGlobals.h"
#include "online/API_Adaptor.h"
#include "online/OnlineTestSupport.h"
#include "support/TestHelpers.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

using namespace plovix::test;
using PackColumn = SearchCols::PackColumn;

namespace
{
// Small pack trees are turned into tiles, and the tiles' fields, bounds and pixels are checked
// along with the requests that reached the test server. This helper makes one tree from pairs of
// name and value. updatePacks makes the tiles of a column, on which selectPack and
// exploreSelectedPack then act, while other tests build a single PackItem without a column.
// Requests go out through the message loop, so messages are pumped before they are counted. Some
// snapshots are taken only to make a tile paint, and their image is dropped.
juce::ValueTree pack (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree tree ("pack");
    for (const auto& [name, value] : properties)
        tree.setProperty (name, value, nullptr);
    return tree;
}

class PackTiles : public SharedDataOnlineTest
{
protected:
    void SetUp() override
    {
        SharedDataOnlineTest::SetUp();
        // An ordinary account, not a staff one; the upload test changes to staff by itself.
        signIn ("ann@example.com");
    }
};
} // namespace

TEST_F (PackTiles, SelectedTileIsSquareOthersHalfHeightAndNamesAreAddedOnce)
{
    PackColumn column { plovix::test::services() };
    column.setBounds (0, 0, 100, 10);
    juce::ValueTree packs ("packs");
    packs.appendChild (pack ({ { "name", "All" } }), nullptr);
    packs.appendChild (pack ({ { "name", "Bass" }, { "id", 3 } }), nullptr);
    column.updatePacks (packs);
    // Packs are told apart by name and not by id, so this second "Bass" gets no tile. From here on
    // the indices differ: tile 2 belongs to child 3.
    packs.appendChild (pack ({ { "name", "Bass" }, { "id", 4 } }), nullptr);
    packs.appendChild (pack ({ { "name", "Keys" }, { "id", 5 } }), nullptr);
    column.updatePacks (packs);

    ASSERT_EQ (column.items.size(), 3);
    // Nothing has called selectPack yet. updatePacks picked the first pack by itself, and it is
    // still selected after the second update.
    EXPECT_EQ (column.selectedPack, packs.getChild (0));
    // The selected tile is as high as the column is wide, the others half of that, with gaps of 2:
    // the second starts at 100 + 2 = 102 and the third at 102 + 50 + 2 = 154.
    EXPECT_EQ (column.items[0]->getBounds(), juce::Rectangle<int> (0, 0, 100, 100));
    EXPECT_EQ (column.items[1]->getBounds(), juce::Rectangle<int> (0, 102, 100, 50));
    EXPECT_EQ (column.items[2]->getBounds(), juce::Rectangle<int> (0, 154, 100, 50));
    // The last tile ends at 204, which leaves 18 pixels free below it.
    EXPECT_EQ (column.getHeight(), 222);

    column.selectPack (packs.getChild (3));
    EXPECT_FALSE (column.items[0]->isSelected);
    EXPECT_TRUE (column.items[2]->isSelected);
    // With both tiles above at half height, the third starts at 2 * (50 + 2) = 104.
    EXPECT_EQ (column.items[2]->getBounds(), juce::Rectangle<int> (0, 104, 100, 100));

    // A copy of the selected tree is another pack.
    column.selectPack (packs.getChild (3).createCopy());
    // Trees are equal only when they share the same data, so a copy with equal contents matches no
    // tile and the old selection is dropped.
    EXPECT_FALSE (column.items[2]->isSelected);
}

TEST_F (PackTiles, TilesShowCountPriceAndTheRightButtons)
{
    struct Case
    {
        // A void value stands for a pack without the property, which is a different case from a
        // price of 0.
        juce::var price;
        const char* text;
    };
    // Whole prices are shown without decimals and others with two. A price given as text is read
    // as a number, so "7.5" becomes "$7.50".
    const Case prices[] = { { juce::var(), "FREE" }, { 0, "FREE" }, { 12, "$12" }, { 4.99, "$4.99" }, { "7.5", "$7.50" } };
    for (const auto& c : prices)
    {
        auto tree = pack ({ { "name", "P" } });
        if (! c.price.isVoid())
            tree.setProperty ("price", c.price, nullptr);
        EXPECT_EQ (PackColumn::PackItem (tree, plovix::test::services()).getPriceText(), c.text) << c.price.toString();
    }

    auto counted = pack ({ { "name", "P" } });
    juce::ValueTree rows ("presets");
    rows.appendChild (juce::ValueTree ("object"), nullptr);
    rows.appendChild (juce::ValueTree ("object"), nullptr);
    counted.appendChild (rows, nullptr);
    EXPECT_EQ (PackColumn::PackItem (counted, plovix::test::services()).getPresetCount(), 2);
    // An explicit count wins over the rows inside the tree, here 9 against the two that were
    // counted before.
    counted.setProperty ("preset_count", 9, nullptr);
    EXPECT_EQ (PackColumn::PackItem (counted, plovix::test::services()).getPresetCount(), 9);

    installStyleSheet();
    PackColumn::PackItem user (pack ({ { "name", "User" }, { "installer_link_win", "http://127.0.0.1/i.exe" } }), plovix::test::services());
    PackColumn::PackItem bass (pack ({ { "name", "Bass" } }), plovix::test::services());
    for (auto* item : { &user, &bass })
    {
        item->setBounds (0, 0, 120, 120);
        // Set directly, without a column to select the tile, so each tile is drawn once before its
        // buttons are looked at.
        item->isSelected = true;
        EXPECT_TRUE (item->createComponentSnapshot (item->getLocalBounds()).isValid());
    }
    EXPECT_FALSE (user.viewButton.isVisible());
    EXPECT_FALSE (user.buyButton.isVisible());
    EXPECT_TRUE (user.downloadButton.isVisible());
    EXPECT_TRUE (bass.viewButton.isVisible());
    EXPECT_FALSE (bass.downloadButton.isVisible());
    // Three equal squares along the bottom edge of the selected tile.
    EXPECT_EQ (bass.viewButton.getBounds(), juce::Rectangle<int> (15, 96, 20, 20));
    // On a tile 120 wide, view covers 15 to 35 and buy 85 to 105, so both keep 15 from their side.
    // This leaves x = 50 for the square between them, and 4 pixels stay free below the row.
    EXPECT_EQ (bass.buyButton.getBounds(), juce::Rectangle<int> (85, 96, 20, 20));
}

TEST_F (PackTiles, ArtworkIsFetchedOnceAndDrawnAtHalfAlpha)
{
    installStyleSheet();
    // The answer is JSON and not a picture, so the download ends without anything to draw.
    server.setJson ("art/missing.png", "{}");
    PackColumn::PackItem missing (pack ({ { "name", "M" }, { "image_link", server.getBaseAddress() + "art/missing.png" } }), plovix::test::services());
    missing.setBounds (0, 0, 80, 80);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests ("art/missing.png") >= 1; }));
    // Each repaint is a chance to ask again. If a failed download were repeated on painting, a
    // visible tile would keep sending requests.
    for (int i = 0; i < 3; ++i)
        missing.createComponentSnapshot (missing.getLocalBounds());
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (server.getNumRequests ("art/missing.png"), 1);

    // Artwork already on disk (only "artwork_link" given) is loaded with its alpha halved.
    const auto link = juce::String ("https://example.invalid/art/cover.PNG");
    // A file stored under the name that belongs to the link counts as downloaded, so the host,
    // which cannot be reached, is not needed. The link's ending is in capitals and is accepted as
    // well.
    const auto file = API_Adaptor::getLocalFileForUrl (juce::URL (link));
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    juce::Image opaque (juce::Image::ARGB, 4, 4, true);
    opaque.clear (opaque.getBounds(), juce::Colours::red);
    {
        // The block closes the stream before the tile reads the file. FileOutputStream appends to
        // a file that exists, so going to 0 and truncating drops what an earlier run left.
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (opaque, out));
    }
    PackColumn::PackItem art (pack ({ { "name", "A" }, { "artwork_link", link } }), plovix::test::services());
    art.setBounds (0, 0, 80, 40);
    art.createComponentSnapshot (art.getLocalBounds());
    EXPECT_EQ (art.imagePath, file.getFullPathName());
    // Opaque is 255, and half of that cut to a whole number is 127, or 0x7f.
    EXPECT_EQ (art.packImage.getPixelAt (1, 1).getAlpha(), 0x7f);

    // A file that does not decode is deleted, being in the downloads folder.
    ASSERT_TRUE (file.replaceWithText ("not an image"));
    // The tile already holds the picture from the good file, so it is told to look at its artwork
    // again.
    art.requestPackImage();
    art.createComponentSnapshot (art.getLocalBounds());
    EXPECT_FALSE (file.exists());
}

// Artwork links that decode to no text, name a home folder or reach the user's files through a
// "~" host: the tile draws without them and asks for nothing.
TEST_F (PackTiles, ArtworkLinksThatNameNoFileAreNeitherShownNorFetched)
{
    installStyleSheet();
    // Requests made during set-up are dropped, so that the zero at the end speaks for the tiles
    // alone.
    server.clearRequests();
    // %AF and %C3 are broken UTF-8: the first is a continuation byte without a start, the second a
    // start without its continuation. One of them sits in the query and not in the path. The 5000
    // letters make an overlong name after the "~".
    const juce::String links[] = {
        server.getBaseAddress() + "art/%AF.png",
        server.getBaseAddress() + "art/~root/cover.png",
        server.getBaseAddress() + "art/" + "~" + juce::String::repeatedString ("a", 5000) + ".png",
        "https://~root/cover.png",
        server.getBaseAddress() + "art/cover.png?size=%C3",
    };
    for (const auto& link : links)
    {
        PackColumn::PackItem tile (pack ({ { "name", "A" }, { "image_link", link } }), plovix::test::services());
        tile.setBounds (0, 0, 80, 80);
        tile.createComponentSnapshot (tile.getLocalBounds());
        // Asked for directly as well as by drawing, so that neither way leads to a fetch.
        tile.requestPackImage();
        tile.createComponentSnapshot (tile.getLocalBounds());
        ASSERT_TRUE (deliverPostedMessages());
        // Only the first 80 characters go into a failure message, because one of the links is over
        // 5000 long.
        EXPECT_TRUE (tile.imagePath.isEmpty()) << link.substring (0, 80);
        EXPECT_FALSE (tile.packImage.isValid()) << link.substring (0, 80);
    }
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (server.getNumRequests(), 0);
}

TEST_F (PackTiles, ExploreAsksForTheSelectedPacksContents)
{
    PackColumn column { plovix::test::services() };
    column.setBounds (0, 0, 100, 10);
    juce::ValueTree packs ("packs");
    // The producer marks a clip pack, which is searched for at the audio service with "pack". The
    // pack without one is asked for as presets, with "pack_id".
    packs.appendChild (pack ({ { "name", "Clips" }, { "id", 8 }, { "producer", "Q" } }), nullptr);
    packs.appendChild (pack ({ { "name", "Presets" }, { "id", 9 } }), nullptr);
    column.updatePacks (packs);

    // No selectPack is needed before this, as updatePacks has selected the first pack already.
    column.exploreSelectedPack();
    // A new pack search stops the one still on its way, so the second waits until the first is out.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests ("audioclip/search_audio/") >= 1; }));
    column.selectPack (packs.getChild (1));
    column.exploreSelectedPack();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests ("presets/get_presets/") >= 1; }));
    ASSERT_EQ (server.getNumRequests ("audioclip/search_audio/"), 1);
    EXPECT_EQ (server.getRequests ("audioclip/search_audio/").front().field ("pack"), "8");
    EXPECT_EQ (server.getRequests ("presets/get_presets/").front().field ("pack_id"), "9");
}

TEST_F (PackTiles, OnlyStaffDropImagesAndTheUploadFollowsThePackKind)
{
    // The content is no real JPEG and the ending is in capitals: the drag is accepted all the
    // same, so the file is not decoded to judge it.
    const auto image = juce::File::createTempFile (".JPG");
    ASSERT_TRUE (image.replaceWithText ("jpeg data"));
    PackColumn::PackItem clipPack (pack ({ { "name", "C" }, { "id", 12 }, { "producer", "Q" } }), plovix::test::services());

    EXPECT_FALSE (clipPack.isInterestedInFileDrag ({ image.getFullPathName() }));
    // The drop is made although the drag was refused, to show that filesDropped checks the account
    // itself and does not rely on the drag.
    clipPack.filesDropped ({ image.getFullPathName() }, 0, 0);

    // Staff are known by their email, so the account signed in next uses one from this list.
    UserAccount::setStaffEmails ({ "staff@example.com" });
    signIn ("staff@example.com");
    EXPECT_TRUE (clipPack.isInterestedInFileDrag ({ image.getFullPathName() }));
    clipPack.filesDropped ({ "/tmp/readme.txt", image.getFullPathName() }, 0, 0);
    clipPack.filesDropped ({ image.getFullPathName() }, 0, 0);

    // The upload, then the pack's information for its new image link, queued behind it.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests ("pack/get_pack_info/") >= 1; }));
    ASSERT_EQ (server.getNumRequests ("clips/pack/update/"), 1);
    const auto upload = server.getRequests ("clips/pack/update/").front();
    EXPECT_EQ (upload.field ("id"), "12");
    EXPECT_EQ (upload.partNames(), juce::StringArray ({ "id", "pack_image" }));
    EXPECT_EQ (server.getRequests ("pack/get_pack_info/").front().field ("id"), "12");
    // The temporary file is kept until the server has received the upload, in case it is read
    // late.
    image.deleteFile();
}
