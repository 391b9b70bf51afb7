// The preset browser opened from the product's editor while a host runs the built VST3 bundle:
// the browse button opens the page, a typed name finds a local preset and a double click on its
// row loads it, with real clicks and keys on the screen.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/HostedScreenSupport.h"
#include "frame/PlovixProcessor.h"
#include "support/HostedBundle.h"
#include "support/XWindowTree.h"
#include "ui_kit/UiTestHelpers.h"

#include <algorithm>
#include <set>

using namespace plovix::test;

// Run by the next test on an X display of its own, where no other test's windows or pointer are.
TEST (HostedBrowser, OnTheScreenInAChildProcess)
{
    if (! isChildTest())
        GTEST_SKIP() << "run by TheBrowseButtonsPageFindsAndLoadsAPreset";
    GlobalScaleGuard scale;
    savePresetWithFreq ("Bravo", 0.2f);
    const auto alpha = savePresetWithFreq ("Alpha", 0.7f);

    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    FakePlayHead playHead;
    prepareBundle (*plugin, playHead);
    auto* freq = parameterNamed (productParameters (*plugin), "Freq");
    ASSERT_NE (freq, nullptr);

    auto editor = showEditorOnScreen (*plugin);
    ASSERT_NE (editor, nullptr);
    const auto before = shownTopLevelWindows();

    // The browse button.
    const Surface surface { *editor };
    ASSERT_TRUE (clickUntil ([&] { return surface.click (211.0f, 13.0f); }, [&] { return ! newWindows (before).empty(); }));
    const auto opened = newWindows (before);
    ASSERT_EQ (opened.size(), 1u);

    // The cover holds the framed page (450 x 700 inside a 10 px margin and a 30 px title) centred.
    const auto cover = opened.front();
    const juce::Point<int> page (cover.x + (cover.width - 470) / 2 + 10, cover.y + (cover.height - 740) / 2 + 30);
    // The search box is centred at the top of the search area, which starts at (4, 30).
    const auto searchBox = page + juce::Point<int> (4 + 221, 30 + 10);
    // The rows: the right column of the area, below the box.
    const auto firstRow = page + juce::Point<int> (4 + 221 + 4 + 60, 30 + 24 + 10);

    // A row shows a name: its fill and the text's edges give it many colours, the page behind
    // it has one.
    const auto rowShowsText = [&] (int row) {
        const auto picture = screenPicture ({ 0, firstRow.x - 50, firstRow.y + 24 * row - 4, 150, 8 });
        std::set<juce::uint32> colours;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                colours.insert (picture.getPixelAt (x, y).getARGB());
        return colours.size() > 4;
    };
    // The first search lists the presets.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rowShowsText (0); }, 20000));

    // The click opens the box's editor, which hides the hint.
    const XWindowBox boxArea { 0, searchBox.x - 100, searchBox.y - 8, 200, 16 };
    const auto hint = screenPicture (boxArea);
    ASSERT_TRUE (clickOnScreen (searchBox.x, searchBox.y));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! samePixels (screenPicture (boxArea), hint); }, 10000));
    ASSERT_TRUE (typeOnScreen ("Alpha"));

    // Found: one row left.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rowShowsText (0) && ! rowShowsText (1); }, 20000));
    writeGalleryPng (screenPicture (cover), "hosted-browser-found.png");

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::String lastName;
    const auto loaded = [&] {
        buffer.clear();
        plugin->processBlock (buffer, midi);
        playHead.advance (512, 48000.0);
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        lastName = ownState (state).getProperty ("name").toString();
        return lastName == "Alpha" && std::abs (freq->getValue() - alpha) < 1.0e-4f;
    };
    for (int attempt = 0; attempt < 10 && ! loaded(); ++attempt)
    {
        ASSERT_TRUE (clickOnScreen (firstRow.x, firstRow.y));
        ASSERT_TRUE (clickOnScreen (firstRow.x, firstRow.y));
        pumpMessagesUntil (loaded, 3000);
    }
    EXPECT_TRUE (loaded()) << "the host sees \"" << lastName << "\" with Freq " << freq->getValue();

    editor.reset();
    plugin->releaseResources();
    plugin.reset();
}

TEST (HostedBrowser, TheBrowseButtonsPageFindsAndLoadsAPreset)
{
    const auto output = runChildTest ("HostedBrowser.OnTheScreenInAChildProcess", true);
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_FALSE (output.contains ("JUCE Assertion fail")) << output;
}
