// The browser's preset column: row layout and reuse, focus, the row states and icons, the hover
// fade and row drags, one of them with the real pointer.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/BrowserTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "editor/SearchCols.h"
#include "platform/SharedGlobals.h"
#include "support/DisplayCheck.h"
#include "support/TestHelpers.h"
#include "support/XWindowTree.h"
#include "ui_kit/IconId.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

using namespace plovix::test;
using Column = SearchCols::PresetColumn;

namespace
{
// Builds a "presets" tree with one child per name, in the order given. The rows hold a name and
// neither path nor link, which is enough for layout, reuse and focus.
juce::ValueTree listOf (std::initializer_list<const char*> names)
{
    juce::ValueTree list ("presets");
    for (auto* name : names)
        list.appendChild (resultRow ({ { "name", name } }), nullptr);
    return list;
}

// The local copy of a link to example.invalid, in place.
juce::File downloaded (const juce::String& relativePath)
{
    // The place comes from the client's own link mapping, so a row that carries the same link, or
    // this file's path, finds the file.
    const auto file = API_Adaptor::getLocalFileForUrl (juce::URL ("https://example.invalid/" + relativePath));
    // The folder has to exist first: replaceWithText() does not create missing parents.
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("x");
    return file;
}
} // namespace

TEST (PresetColumn, RowsAre24ApartWithTheMoreButtonBelow)
{
    Column column { plovix::test::services() };
    // The height of 10 is only a starting value. showItems() keeps the width of 150, passes it to
    // the rows and sets the height from the row count.
    column.setBounds (0, 0, 150, 10);
    column.showItems (listOf ({ "a", "b", "c" }));

    ASSERT_EQ (column.items.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (column.items[i]->getBounds(), juce::Rectangle<int> (0, 24 * i, 150, 20));
    EXPECT_EQ (column.moreButton.getParentComponent(), &column);
    // Three rows at a pitch of 24 take 72 pixels and the button sits 8 below that, at 80. The
    // column ends 36 pixels under the button's top, at 116. With no rows the same sums give 8 and
    // 44.
    EXPECT_EQ (column.moreButton.getY(), 80);
    EXPECT_FALSE (column.moreButton.isVisible());
    EXPECT_EQ (column.getHeight(), 116);

    // An empty list drops every row and the button; the next layout adds the button back, hidden.
    column.moreButton.setVisible (true);
    column.showItems (juce::ValueTree ("presets"));
    EXPECT_TRUE (column.items.isEmpty());
    EXPECT_EQ (column.moreButton.getY(), 8);
    EXPECT_EQ (column.getHeight(), 44);
    // The one child left is the button; a hidden component still counts as a child.
    EXPECT_EQ (column.getNumChildComponents(), 1);
}

TEST (PresetColumn, ShowingAnotherListReusesRowsAndInsertKeepsTheTreeOrder)
{
    Column column { plovix::test::services() };
    column.setBounds (0, 0, 100, 10);
    auto list = listOf ({ "a", "b", "c" });
    column.showItems (list);
    // Kept to compare addresses later: the row component itself must survive the switch to another
    // list.
    auto* first = column.items[0];

    // A shorter list of other trees: the first row object takes the new tree, the rest go.
    juce::ValueTree mixed ("presets");
    // createCopy() makes a separate tree with equal contents. ValueTree's == compares the shared
    // object and not the contents, so the check on itemTree below fails if the row still holds the
    // old tree.
    mixed.appendChild (list.getChild (0).createCopy(), nullptr);
    column.showItems (mixed);
    ASSERT_EQ (column.items.size(), 1);
    EXPECT_EQ (column.items[0], first);
    EXPECT_EQ (column.items[0]->itemTree, mixed.getChild (0));
    // One row plus the "more" button.
    EXPECT_EQ (column.getNumChildComponents(), 2);

    // A row added in the middle of the shown list lands at its index; a loose row, a row of
    // another list and a row shown already (the list was shown again since it came) are ignored.
    auto row = resultRow ({ { "name", "between" } });
    mixed.appendChild (resultRow ({ { "name", "last" } }), nullptr);
    column.showItems (mixed);
    // The tree changes first and the column is told afterwards, because insertItem() takes the
    // position from the row's place in the shown list. With "a" and "last" shown, index 1 puts
    // "between" in the middle.
    mixed.addChild (row, 1, nullptr);
    column.insertItem (row);
    column.insertItem (row);
    column.insertItem (resultRow ({ { "name", "loose" } }));
    // This row has a valid parent, but it is the first list and not the one now shown.
    column.insertItem (list.getChild (1));
    ASSERT_EQ (column.items.size(), 3);
    EXPECT_EQ (column.items[1]->itemTree, row);
    // "last" moved from 24 to 48, so an insertion lays out the rows after it again.
    EXPECT_EQ (column.items[2]->getY(), 48);
}

TEST (PresetColumn, FocusMarksOnlyTheSameTreeObject)
{
    Column column { plovix::test::services() };
    auto list = listOf ({ "a", "b" });
    column.showItems (list);

    column.setCurrentItem (list.getChild (1));
    EXPECT_FALSE (column.items[0]->isFocused);
    EXPECT_TRUE (column.items[1]->isFocused);

    // The copy has the same name as the focused row but is another tree. No row matches it, so the
    // old focus is cleared and nothing takes its place.
    column.setFocusedItem (list.getChild (1).createCopy());
    EXPECT_FALSE (column.items[1]->isFocused);
    // An invalid tree is accepted and focuses no row.
    column.setFocusedItem ({});
    EXPECT_FALSE (column.items[1]->isFocused);
}

TEST (PresetColumn, MediaUrlPrefersTheAssetsLinks)
{
    struct Case
    {
        juce::ValueTree row;
        const char* url;
    };
    // Both asset rows also have a link of their own. Once a row has an "asset" child, only that
    // child's links count: the first gives the asset's preview link, and the second, whose asset
    // has no links, gives an empty URL instead of falling back to own.wav.
    auto withAsset = resultRow ({ { "download_link", "http://127.0.0.1/own.wav" } });
    juce::ValueTree asset ("asset");
    asset.setProperty ("preview_link", "http://127.0.0.1/asset_p.wav", nullptr);
    withAsset.appendChild (asset, nullptr);
    auto emptyAsset = resultRow ({ { "download_link", "http://127.0.0.1/own.wav" } });
    emptyAsset.appendChild (juce::ValueTree ("asset"), nullptr);

    // Without an asset the download link wins over the preview link, and a row with just a path
    // has no media URL.
    const Case cases[] = {
        { resultRow ({ { "download_link", "http://127.0.0.1/d.wav" }, { "preview_link", "http://127.0.0.1/p.wav" } }),
          "http://127.0.0.1/d.wav" },
        { resultRow ({ { "preview_link", "http://127.0.0.1/p.wav" } }), "http://127.0.0.1/p.wav" },
        { resultRow ({ { "path", "/tmp/x.wav" } }), "" },
        { withAsset, "http://127.0.0.1/asset_p.wav" },
        { emptyAsset, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (getMediaUrl (c.row).toString (true), c.url) << c.row.toXmlString();
}

TEST (PresetColumn, RowsShowWhetherTheirMediaIsHereOnlineOrGone)
{
    installStyleSheet();
    const auto onDisk = downloaded ("media/here.wav");

    Column::PresetItem present (resultRow ({ { "name", "Here" }, { "download_link", "https://example.invalid/media/here.wav" } }), plovix::test::services());
    Column::PresetItem online (resultRow ({ { "name", "Online" }, { "download_link", "https://example.invalid/media/not.wav" } }), plovix::test::services());
    Column::PresetItem gone (resultRow ({ { "name", "Gone" }, { "path", "/nowhere/gone.fx" } }), plovix::test::services());
    Column::PresetItem local (resultRow ({ { "name", "Local" }, { "path", onDisk.getFullPathName() } }), plovix::test::services());

    // A preset filed in the user presets folder counts as here even without a link.
    const auto filed = userPresetsFolder.getChildFile ("Prod/Pack/Filed.fx");
    filed.getParentDirectory().createDirectory();
    filed.replaceWithText ("x");
    Column::PresetItem userPreset (resultRow ({ { "name", "Filed" }, { "pack", "Pack" }, { "product_name", "Prod" } }), plovix::test::services());
    // Joined to Prod/Pack, this name leads back to the very file written above. It exists, so the
    // empty result expected below comes from the name climbing out of its folder and not from a
    // missing file.
    Column::PresetItem escaping (resultRow ({ { "name", "../../Prod/Pack/Filed" }, { "pack", "Pack" }, { "product_name", "Prod" } }), plovix::test::services());

    for (auto* item : { &present, &online, &gone, &local, &userPreset, &escaping })
    {
        // The hover test is replaced so that the position of the real pointer cannot change the
        // colours compared below.
        item->isHovered = [] { return false; };
        item->setSize (200, 20);
    }

    EXPECT_EQ (present.findLocalFile(), onDisk);
    EXPECT_EQ (local.findLocalFile(), onDisk);
    EXPECT_EQ (userPreset.findLocalFile(), filed);
    EXPECT_EQ (escaping.findLocalFile(), juce::File());

    // Media that is here gives an opaque fill. The other two states use alpha 0x40, about a
    // quarter: black for media that is only online, red for a path that leads nowhere.
    EXPECT_EQ (present.getFillColour().getAlpha(), 0xff);
    EXPECT_EQ (online.getFillColour(), juce::Colour (0x40000000));
    EXPECT_EQ (gone.getFillColour(), juce::Colour (0x40ff0000));

    EXPECT_EQ (online.getStoreIconId(), IconId::onlineMedia);
    // -1 means that no icon is drawn in the corner.
    EXPECT_EQ (present.getStoreIconId(), -1);
    EXPECT_EQ (gone.getStoreIconId(), -1);

    // Every state renders offscreen.
    for (auto* item : { &present, &online, &gone })
        EXPECT_TRUE (item->createComponentSnapshot (item->getLocalBounds()).isValid());
}

TEST (PresetColumn, ClipRowsOfferBuyingOrShowOwnership)
{
    installStyleSheet();
    downloaded ("clips/loop.wav");

    auto buyable = resultRow ({ { "title", "Loop" }, { "preview_link", "https://example.invalid/clips/loop.wav" } });
    // Copied before the asset is added, so the first row stays without one. Both links name the
    // file written above, which leaves the asset as the only difference between the rows.
    auto owned = buyable.createCopy();
    juce::ValueTree asset ("asset");
    asset.setProperty ("download_link", "https://example.invalid/clips/loop.wav", nullptr);
    owned.appendChild (asset, nullptr);

    Column::PresetItem buy (buyable, plovix::test::services()), mine (owned, plovix::test::services());
    juce::Point<int> mouse { 10, 10 };
    bool over = true;
    for (auto* item : { &buy, &mine })
    {
        item->setSize (200, 20);
        // The lambdas capture by reference, so later changes to over and mouse reach both rows
        // without setting them again.
        item->isHovered = [&] { return over; };
        item->hoverPosition = [&] { return mouse; };
    }

    EXPECT_EQ (mine.getStoreIconId(), IconId::owned);
    EXPECT_EQ (buy.getStoreIconId(), IconId::buy);
    // In a row 200 wide, x = 185 lies in the store corner and x = 10 does not. The highlighted
    // icon needs both the position and the hover: with over set to false, the same position gives
    // the plain icon again.
    mouse = { 185, 10 };
    EXPECT_EQ (buy.getStoreIconId(), IconId::buyHover);
    over = false;
    EXPECT_EQ (buy.getStoreIconId(), IconId::buy);

    EXPECT_TRUE (buy.showsPlayMarker());
    EXPECT_FALSE (Column::PresetItem (resultRow ({ { "name", "preset" }, { "path", "/x.fx" } }), plovix::test::services()).showsPlayMarker());
}

TEST (PresetColumn, HoverFadesOutOverFiftyTicks)
{
    installStyleSheet();
    const auto file = downloaded ("media/fade.wav");
    Column::PresetItem item (resultRow ({ { "name", "x" }, { "path", file.getFullPathName() } }), plovix::test::services());
    item.setSize (100, 20);
    bool over = true;
    item.isHovered = [&] { return over; };

    // A fadeStep of 100 is past the end of the fade at 50, so this reads the resting colour. It
    // has to come before the hovered read, which restarts the fade.
    const auto plain = [&] { over = false; item.fadeStep = 100; return item.getFillColour(); }();
    over = true;
    // Reading the colour has side effects: while the pointer is over the row, getFillColour() sets
    // fadeStep back to 0 and starts the timer.
    const auto hovered = item.getFillColour();
    EXPECT_EQ (item.fadeStep, 0);
    EXPECT_TRUE (item.isTimerRunning());
    EXPECT_GT (hovered.getBrightness(), plain.getBrightness());

    over = false;
    // The timer counts fadeStep up once the pointer has left and stops itself at 50, where the
    // colour equals the resting one exactly.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! item.isTimerRunning(); }));
    EXPECT_EQ (item.fadeStep, 50);
    EXPECT_EQ (item.getFillColour(), plain);

    // Focus outshines hover, even with the pointer away and the fade finished.
    item.isFocused = true;
    EXPECT_GT (item.getFillColour().getBrightness(), hovered.getBrightness());
}

TEST (PresetColumn, DragsCarryThePathOrLinkAndNeedTenPixels)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    installStyleSheet();
    juce::Component window;
    window.setBounds (0, 0, 300, 100);
    window.addToDesktop (0);

    struct Case
    {
        juce::ValueTree row;
        const char* payload;
    };
    // The payload is the first of path, download link and preview link that the row has; each case
    // removes the one that won before.
    const Case cases[] = {
        { resultRow ({ { "name", "a" }, { "path", "/p/a.fx" }, { "download_link", "http://127.0.0.1/a" } }), "/p/a.fx" },
        { resultRow ({ { "title", "b" }, { "download_link", "http://127.0.0.1/b" }, { "preview_link", "http://127.0.0.1/bp" } }),
          "http://127.0.0.1/b" },
        { resultRow ({ { "title", "c" }, { "preview_link", "http://127.0.0.1/cp" } }), "http://127.0.0.1/cp" },
    };
    for (const auto& c : cases)
    {
        Column::PresetItem item (c.row, plovix::test::services());
        item.setBounds (0, 0, 200, 20);
        window.addAndMakeVisible (item);

        // The button went down at x = 10 and the pointer is at 19. That is 9 pixels, one short of
        // a drag.
        item.mouseDrag (mouseEventOn (item, { 19.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier, 1, { 10.0f, 10.0f }));
        EXPECT_FALSE (item.isDragAndDropActive());

        EXPECT_EQ (item.getDragPayload(), c.payload);
        const auto image = item.createDragImage ("Title");
        // The drag image has no alpha channel and is exactly as large as the row.
        EXPECT_EQ (image.getFormat(), juce::Image::RGB);
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (200, 20));
        window.removeChildComponent (&item);
    }
}

// Run by the next test on an X display of its own, where no other test moves the pointer.
TEST (PresetColumn, PointerDragOnTheScreenInAChildProcess)
{
    // In an ordinary run of the suite this test skips itself, so the shared pointer stays where it
    // is.
    if (! isChildTest())
        GTEST_SKIP() << "run by ARealDragStartsAtTenPixels";
    installStyleSheet();
    juce::Component window;
    // The window's origin is at (100, 100) and the row fills its top left, so screen point (150,
    // 110) is (50, 10) inside the row.
    window.setBounds (100, 100, 300, 100);
    window.addToDesktop (0);
    window.setVisible (true);
    Column::PresetItem item (resultRow ({ { "name", "a" }, { "path", "/p/a.fx" } }), plovix::test::services());
    item.setBounds (0, 0, 200, 20);
    window.addAndMakeVisible (item);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.getPeer() != nullptr && window.isShowing(); }));

    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    // Moves the pointer, then waits until JUCE reports the new position. Without the wait, the
    // checks after a move could run before its events are handled. It returns false if the
    // position never arrives.
    const auto pointerAt = [&mouse] (int x, int y) {
        movePointerTo (x, y);
        return pumpMessagesUntil ([&] { return mouse.getScreenPosition().roundToInt() == juce::Point<int> (x, y); }, 10000);
    };

    ASSERT_TRUE (pointerAt (150, 110));
    pressLeftButton (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return item.isMouseButtonDown(); }, 10000));
    // 159 is 9 pixels from the press at 150 and must not start a drag; 160 is the tenth pixel and
    // must.
    ASSERT_TRUE (pointerAt (159, 110));
    EXPECT_FALSE (item.isDragAndDropActive());
    ASSERT_TRUE (pointerAt (160, 110));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return item.isDragAndDropActive(); }, 10000));
    EXPECT_EQ (item.getCurrentDragDescription().toString(), "/p/a.fx");
    pressLeftButton (false);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! item.isDragAndDropActive(); }, 10000));
    window.removeAllChildren();
}

TEST (PresetColumn, ARealDragStartsAtTenPixels)
{
    const auto output = runChildTest ("PresetColumn.PointerDragOnTheScreenInAChildProcess", true);
    // A skipped child reports 0 passed tests, so this line proves that the child really ran its
    // test and passed.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    // A JUCE assertion prints a message without failing the gtest case, so the output is searched
    // for it as well.
    EXPECT_FALSE (output.contains ("JUCE Assertion fail")) << output;
}
