// Writes the browser into the build's "gallery" folder: the two-column view with five packs (one
// with artwork) and rows in every state, the whole preset browser page with results, its offline
// sign, and the search box in each of its states; dark and light themes.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorContext.h"
#include "editor/BrowserTestSupport.h"
#include "editor/PresetBrowserLayout.h"
#include "editor/SearchBox.h"
#include "editor/SearchCols.h"
#include "frame/FrameTestProcessor.h"
#include "online/OnlineTestSupport.h"
#include "presets/LibraryTestSupport.h"
#include "ui_kit/GalleryPanel.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

using namespace plovix::test;

namespace
{
// The first string ends each picture's file name and the colour seeds the style sheet, so an entry
// added here gives a further set of pictures.
const std::pair<const char*, juce::Colour> themes[] = { { "dark", productSeed() }, { "light", lightSeed() } };

// A warm gradient cover with a few circles, saved where the pack's artwork link maps to.
juce::String writeArtwork()
{
    // The .invalid domain is reserved and never resolves, so the cover has to come from the local
    // file that this link maps to.
    const juce::String link ("https://example.invalid/art/night-drive.png");
    const auto file = API_Adaptor::getLocalFileForUrl (juce::URL (link));
    file.getParentDirectory().createDirectory();
    juce::Image art (juce::Image::ARGB, 200, 200, true);
    {
        // The graphics context ends with this block, so the drawing is finished before the image
        // is encoded.
        juce::Graphics g (art);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffff6a3d), 0, 0, juce::Colour (0xff5b2a86), 200, 200, false));
        g.fillAll();
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        // Each circle moves 20 right and 8 up: the last starts at x 90, y 36 and ends at x 180,
        // still inside the 200 pixel image.
        for (int i = 0; i < 4; ++i)
            g.drawEllipse (30.0f + 20.0f * (float) i, 60.0f - 8.0f * (float) i, 90.0f, 90.0f, 3.0f);
    }
    // The stream opens an existing file at its end. Going back to 0 and truncating makes a
    // repeated run replace the picture instead of appending a second one.
    juce::FileOutputStream out (file);
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (art, out);
    return link;
}

// Creates the preset on disk, overwriting one of the same pack and name, and returns it so that
// callers can put its path in a row. The pack is part of the path, so equal names in different
// packs stay separate files.
juce::File localPreset (const juce::String& pack, const juce::String& name)
{
    const auto file = userPresetsFolder.getChildFile ("Plovix/" + pack + "/" + name + ".fx");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<Preset/>");
    return file;
}

// Five packs; the selected one holds a row in every state.
juce::ValueTree fivePacks (const juce::String& artLink)
{
    juce::ValueTree results ("Results");
    auto packs = results.getOrCreateChildWithName ("packs", nullptr);
    // Copies the properties into a node of type "pack", whatever type resultRow gives its own. The
    // returned tree is a handle to the appended node, so children added to it later appear in the
    // results as well.
    const auto addPack = [&packs] (std::initializer_list<std::pair<const char*, juce::var>> properties) {
        auto pack = resultRow (properties);
        juce::ValueTree typed ("pack");
        typed.copyPropertiesFrom (pack, nullptr);
        packs.appendChild (typed, nullptr);
        return typed;
    };

    auto night = addPack ({ { "name", "Night Drive" }, { "id", 7 }, { "price", 4.99 }, { "preset_count", 24 }, { "image_link", artLink } });
    addPack ({ { "name", "All" }, { "id", -1 } });
    addPack ({ { "name", "User" } });
    addPack ({ { "name", "Dub Gates" }, { "id", 8 }, { "price", 0 }, { "preset_count", 12 } });
    addPack ({ { "name", "Vocal FX" }, { "id", 9 }, { "price", 2.5 }, { "preset_count", 8 } });

    juce::ValueTree rows ("presets");
    // Returns the row just appended, so that a child can still be attached to it.
    const auto add = [&rows] (std::initializer_list<std::pair<const char*, juce::var>> properties) {
        rows.appendChild (resultRow (properties), nullptr);
        return rows.getChild (rows.getNumChildren() - 1);
    };
    // The properties a row has decide its state: a path to an existing file, a download link
    // alone, or neither. The order matters too, because the test picks rows by index: 3 is the
    // owned clip and 5 is Glass Ripple.
    add ({ { "name", "Acid Sweep" }, { "path", localPreset ("Night Drive", "Acid Sweep").getFullPathName() } });
    add ({ { "name", "Neon Wah (online)" }, { "download_link", "https://example.invalid/p/neon.fx" } });
    add ({ { "name", "Lost Preset (gone)" } });
    auto owned = add ({ { "title", "Kick Loop (owned)" }, { "preview_link", "https://example.invalid/c/kick_p.wav" } });
    // The asset child, with its full download link, is what sets the owned clip apart from the one
    // to buy, which has just a preview link.
    juce::ValueTree asset ("asset");
    asset.setProperty ("download_link", "https://example.invalid/c/kick.wav", nullptr);
    asset.setProperty ("preview_link", "https://example.invalid/c/kick_p.wav", nullptr);
    owned.appendChild (asset, nullptr);
    add ({ { "title", "Pad Swell (buy)" }, { "preview_link", "https://example.invalid/c/pad_p.wav" } });
    add ({ { "name", "Glass Ripple" }, { "path", localPreset ("Night Drive", "Glass Ripple").getFullPathName() } });
    // Both clips' media are here, so their store icons show.
    for (const auto* link : { "https://example.invalid/c/kick.wav", "https://example.invalid/c/pad_p.wav" })
    {
        // For the owned clip this is the full download, for the other its preview, the one link
        // that row has.
        const auto file = API_Adaptor::getLocalFileForUrl (juce::URL (link));
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("RIFF");
    }
    night.appendChild (rows, nullptr);
    return results;
}

// A few of the product's presets in three packs, listed as the plug-in lists them.
void addLocalPresets (InternalPlugin& plugin)
{
    const char* const presets[][2] = {
        { "Acid Sweep", "Core" },  { "Breathing Pad", "Pads" }, { "Dub Chord Gate", "Core" }, { "Funk Wah", "User" },
        { "Glass Ripple", "Pads" }, { "Night Drive", "Core" },  { "Squelch Bass", "Core" },   { "Vowel Shift", "Pads" },
    };
    for (const auto& [name, pack] : presets)
    {
        juce::ValueTree entry ("Preset");
        entry.setProperty ("name", name, nullptr);
        entry.setProperty ("pack", pack, nullptr);
        entry.setProperty ("product_name", "Plovix", nullptr);
        entry.setProperty ("path", localPreset (pack, name).getFullPathName(), nullptr);
        // Entries go straight into the catalogue's tree, so this has to run before a page is built
        // that should list them.
        plugin.getPresetSession().getCatalogue().getPresetsTree().appendChild (entry, nullptr);
    }
}

class BrowserGallery : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        // Starts from empty library folders, so presets left by other tests can't add rows to the
        // pictures.
        clearLibraryFolders();
        // Held as a member so that the shared services outlive the components a test creates.
        shared = plovix::test::sharedServices();
    }

    void TearDown() override
    {
        // The flag is static and outlives the fixture. It is set back because the offline picture
        // works against a server that can't be reached.
        SharedProcessData::online = true;
        OnlineTest::TearDown();
    }

    // A failed ASSERT leaves just this helper, not the test that called it.
    static void waitUntilIdle (SearchLayout& area)
    {
        ASSERT_TRUE (pumpMessagesUntil ([&area] {
            // A request still in the queue counts as work, even when the client isn't busy with
            // one at that moment.
            return ! area.isBuildPending() && ! area.libraryClient->isWorking() && area.libraryClient->getNumWaitingRequests() == 0;
        }));
        ASSERT_TRUE (deliverPostedMessages());
    }

    std::shared_ptr<SharedProcessData> shared;
};
} // namespace

TEST_F (BrowserGallery, TwoColumnsWithFivePacksAndEveryRowState)
{
    auto& sheet = installStyleSheet();
    const auto art = writeArtwork();
    for (const auto& [name, seed] : themes)
    {
        // The scheme is set before the components exist, so they are built with the theme's
        // colours.
        sheet.setColourScheme (seed, 1.0f, 0.0f);
        GalleryPanel panel;
        SearchCols cols (nullptr, plovix::test::services());
        panel.addAndMakeVisible (cols);
        panel.setSize (420, 640);
        cols.setBounds (panel.getLocalBounds().reduced (8));
        auto results = fivePacks (art);
        cols.setResultTree (results);
        cols.refreshColumns();
        ASSERT_EQ (cols.packColumn.items.size(), 5);
        // The pack rows are there right after the refresh, while the six preset rows need the
        // message loop to run.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return cols.presetColumn.items.size() == 6; }));
        cols.presetColumn.setFocusedItem (cols.presetColumn.listTree.getChild (5));
        // The owned clip's row half-way through its hover fade.
        cols.presetColumn.items[3]->fadeStep = 20;
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_TRUE (writeGalleryPng (snapshot (panel), juce::String ("browser-columns-") + name + ".png"));
    }
}

TEST_F (BrowserGallery, ThePresetBrowserPageWithResultsAndOffline)
{
    auto& sheet = installStyleSheet();
    // The web page waits until the local results are filed, so both land in "All".
    TestWebServer::Reply reply;
    // The reply says page 1 of 1, so these two presets are the whole web result. Their pack
    // differs from those of the local presets.
    const juce::String json (R"({"presets":[{"id":301,"name":"Night Drive Wah","pack":"Synthwave","download_link":"https://example.invalid/p/301.fx"},)"
                             R"({"id":302,"name":"Tape Flutter","pack":"Synthwave","download_link":"https://example.invalid/p/302.fx"}],"pagination":{"page":1,"pages":1}})");
    reply.body.append (json.toRawUTF8(), json.getNumBytesAsUTF8());
    reply.holdBeforeReply = true;
    server.setReply ("presets/get_presets/", reply);
    FrameTestProcessor plugin;
    addLocalPresets (plugin);

    for (const auto& [name, seed] : themes)
    {
        sheet.setColourScheme (seed, 1.0f, 0.0f);
        // Closes the gate again before the page can send its search; otherwise the release from
        // the first theme would let the second theme's reply through at once.
        server.clearRelease();
        PresetBrowserLayout page (EditorContext::of (plugin));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! page.searchLayout.isBuildPending(); }));
        // Released only now that the build is done, which keeps the order of local results first,
        // web results second.
        server.releaseHeld();
        waitUntilIdle (page.searchLayout);
        auto& shown = page.searchLayout.columns.presetColumn;
        // "All": the local presets and the web page's two.
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            // Tape Flutter is the last preset in the reply, so finding it shows that the reply was
            // filed. Comparing the counts then waits until the column has a row component for each
            // entry.
            return shown.listTree.getChildWithProperty ("name", "Tape Flutter").isValid() && shown.items.size() == shown.listTree.getNumChildren();
        }, 10000))
            << shown.items.size() << " rows of " << shown.listTree.getParent()["name"].toString() << ": "
            << page.searchLayout.results.toXmlString();
        page.searchLayout.columns.presetColumn.setFocusedItem (page.searchLayout.columns.presetColumn.listTree.getChild (2));
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_TRUE (writeGalleryPng (snapshot (page), juce::String ("browser-page-") + name + ".png"));
    }

    // No server: the sign covers the area while the client is idle.
    sheet.setColourScheme (productSeed(), 1.0f, 0.0f);
    // Nothing listens on this port, so requests fail. It has to be set before the new page starts
    // searching.
    pointAt (closedPortAddress());
    PresetBrowserLayout page (EditorContext::of (plugin));
    waitUntilIdle (page.searchLayout);
    ASSERT_TRUE (page.searchLayout.showsOfflineSign());
    EXPECT_TRUE (writeGalleryPng (snapshot (page), "browser-page-offline.png"));
}

TEST (SearchBoxGallery, EveryState)
{
    const auto shared = plovix::test::sharedServices();
    auto& sheet = installStyleSheet();
    for (const auto& [name, seed] : themes)
    {
        sheet.setColourScheme (seed, 1.0f, 0.0f);
        GalleryPanel panel;
        // Five boxes at a pitch of 32 below a margin of 8 make 168; the last box starts at 136 and
        // ends at 156.
        panel.setSize (360, 5 * 32 + 8);
        // Declared after the panel, so the boxes are deleted first and leave their parent while it
        // still exists.
        juce::OwnedArray<SearchBox> boxes;
        const std::pair<const char*, const char*> states[] = {
            { "search", "placeholder" }, { " ", "clicked (blank)" }, { "SEARCH", "placeholder in capitals" },
            { "Research", "a word holding it" }, { "dark pad", "a search" },
        };
        int y = 8;
        for (const auto& [text, caption] : states)
        {
            auto* box = boxes.add (new SearchBox ("search", "search"));
            panel.addAndMakeVisible (box);
            box->setBounds (8, y, 200, 20);
            // Without a notification the text is just shown, and no listener takes it for typing.
            box->setText (text, juce::dontSendNotification);
            panel.captions.push_back ({ caption, { 216, y, 140, 20 }, juce::Justification::centredLeft });
            y += 32;
        }
        EXPECT_TRUE (writeGalleryPng (snapshot (panel), juce::String ("search-box-") + name + ".png"));
    }
}
