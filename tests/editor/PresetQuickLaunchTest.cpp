#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/PresetQuickLaunch.h"
#include "platform/SharedGlobals.h"
#include "platform/StateReader.h"
#include "presets/PresetTestSupport.h"

using namespace plovix::test;

namespace
{
void clickAt (PresetQuickLaunch::PresetButton& slot, float x)
{
    slot.mouseDown (mouseAt (slot, { x, (float) slot.getHeight() / 2.0f }));
}
} // namespace

// As many 100-unit slots as fit, 4 to 10, spread over the strip less its 4-unit margins.
TEST (PresetQuickLaunch, ShowsAsManySlotsAsFitBetweenFourAndTen)
{
    EditorTestProcessor p;
    PresetQuickLaunch strip (&p);

    struct Case { int width, shown; std::vector<int> xs; int slotWidth; };
    const Case cases[] = {
        { 350, 4, { 4, 89, 175, 260 }, 85 },
        { 500, 5, { 4, 102, 200, 299, 397 }, 98 },
        { 1200, 10, { 4, 123, 242, 361, 480, 600, 719, 838, 957, 1076 }, 119 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        strip.setSize (c.width, 35);
        for (int j = 0; j < PresetQuickLaunch::numSlots; ++j)
        {
            auto& slot = strip.getSlot (j);
            ASSERT_EQ (slot.isVisible(), j < c.shown) << j;
            if (j < c.shown)
            {
                EXPECT_EQ (slot.getBounds(), juce::Rectangle<int> (c.xs[(size_t) j], 4, c.slotWidth, 27)) << j;
            }
        }
    }
}

// Slots start from the stored favourites; an empty slot takes the loaded preset (none stays
// none), the "x" end empties a slot without loading, the rest of a filled slot loads it. Closing
// the editor hands all ten back, and the processor's settings file keeps them.
TEST (PresetQuickLaunch, SlotsStoreLoadAndClearFavouritesThatTheSettingsFileKeeps)
{
    GlobalScaleGuard scale;
    {
        // A shorter list grows to all ten slots.
        EditorTestProcessor p (false);
        for (int i = 0; i < 3; ++i)
            p.getPresetFavourites().setFavourite (i, "P" + juce::String (i));
        { PresetQuickLaunch strip (&p); }
        EXPECT_EQ (p.getPresetFavourites().getFavourites(), juce::StringArray ({ "P0", "P1", "P2", "", "", "", "", "", "", "" }));
    }

    writePreset ("Keys.fx", 2.0f);
    writePreset ("Pad.fx", 3.0f);
    {
        EditorTestProcessor p;
        p.getSettings().beginLoad();
        ASSERT_TRUE (waitUntilIdle (p));
        for (auto [i, name] : { std::pair { 0, "Lead" }, std::pair { 1, "Keys" }, std::pair { 2, "Pad" } })
            p.getPresetFavourites().setFavourite (i, name);
        {
            AP_Editor editor (new CountingPanel(), &p, EditorContext::of (p));
            auto& layout = editor.getLayout();
            layout.getFavouritesButton().setToggleState (true, juce::sendNotificationSync);
            auto& strip = layout.getQuickLaunch();
            ASSERT_EQ (strip.getWidth(), 500);
            const juce::StringArray shown { "Lead", "Keys", "Pad", "", "", "", "", "", "", "" };
            for (int i = 0; i < PresetQuickLaunch::numSlots; ++i)
                EXPECT_EQ (strip.getSlot (i).presetName, shown[i]) << i;

            auto& empty = strip.getSlot (3);
            clickAt (empty, 10.0f);
            EXPECT_EQ (empty.presetName, "");

            clickAt (strip.getSlot (1), 10.0f);
            ASSERT_TRUE (waitUntilIdle (p));
            EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "Keys");
            EXPECT_NEAR (p.gain->getRealValue(), 2.0f, 1e-6f);

            clickAt (empty, 10.0f);
            EXPECT_EQ (empty.presetName, "Keys");

            // Within the last 25 units: emptied, nothing loaded.
            auto& pad = strip.getSlot (2);
            clickAt (pad, (float) pad.getWidth() - 20.0f);
            EXPECT_EQ (pad.presetName, "");
            EXPECT_TRUE (waitUntilIdle (p));
            EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "Keys");
        }
        EXPECT_EQ (p.getPresetFavourites().getFavourites(), juce::StringArray ({ "Lead", "Keys", "", "Keys", "", "", "", "", "", "" }));
    }

    const auto settings = StateReader::readTreeFile (midiMapsFolder.getChildFile ("Plovix"));
    for (auto [i, name] : { std::pair { 0, "Lead" }, std::pair { 1, "Keys" }, std::pair { 2, "" }, std::pair { 3, "Keys" }, std::pair { 9, "" } })
    {
        const juce::Identifier key ("favorite" + juce::String (i));
        EXPECT_TRUE (settings.hasProperty (key)) << i;
        EXPECT_EQ (settings.getProperty (key).toString(), name) << i;
    }
}

// The editor may open before the processor's settings have been read: the slots then show the
// favourites once they are, and closing the editor keeps them.
TEST (PresetQuickLaunch, FavouritesReadAfterTheEditorOpenedAreShownAndKept)
{
    {
        juce::ValueTree stored ("settings");
        stored.setProperty ("pluginName", "Plovix", nullptr);
        stored.setProperty ("favorite0", "Lead", nullptr);
        ASSERT_TRUE (midiMapsFolder.createDirectory());
        juce::MemoryBlock data;
        {
            juce::MemoryOutputStream out (data, false);
            stored.writeToStream (out);
        }
        ASSERT_TRUE (midiMapsFolder.getChildFile ("Plovix").replaceWithData (data.getData(), data.getSize()));
    }

    {
        EditorTestProcessor p;
        {
            PresetQuickLaunch strip (&p);
            EXPECT_EQ (strip.getSlot (0).presetName, "");
            p.getSettings().beginLoad();
            ASSERT_TRUE (waitUntilIdle (p));
            EXPECT_TRUE (pumpMessagesUntil ([&] { return strip.getSlot (0).presetName == "Lead"; }));
        }
        EXPECT_EQ (p.getPresetFavourites().getFavourite (0), "Lead");
    }

    const auto settings = StateReader::readTreeFile (midiMapsFolder.getChildFile ("Plovix"));
    EXPECT_EQ (settings.getProperty ("favorite0").toString(), "Lead");
}

// The slot of the loaded preset draws its name in the accent colour, and the highlight follows a
// load made anywhere else; an empty slot is never lit, not even while nothing is loaded.
TEST (PresetQuickLaunch, TheLoadedPresetsSlotIsLit)
{
    installStyleSheet();
    writePreset ("Keys.fx", 2.0f);
    writePreset ("Pad.fx", 3.0f);
    EditorTestProcessor p (false);
    p.getPresetFavourites().setFavourite (0, "Keys");
    PresetQuickLaunch strip (&p);
    strip.setSize (500, 35);

    // Pixels of the slot's text drawn in its accent colour, which keeps its hue however far it
    // is moved to read on the slot (the theme's text is nearly grey).
    const auto litPixels = [&strip] (int index) {
        auto& slot = strip.getSlot (index);
        const auto image = slot.createComponentSnapshot (slot.getLocalBounds());
        const auto accent = slot.findColour (accentColourId);
        const auto ofAccentHue = [&] (juce::Colour c) {
            const auto apart = std::abs (c.getHue() - accent.getHue());
            return c.getSaturation() > 0.3f && juce::jmin (apart, 1.0f - apart) < 0.03f;
        };
        int count = 0;
        for (int y = 4; y < slot.getHeight() - 4; ++y)
            for (int x = 10; x < slot.getWidth() - 39; ++x)
                count += ofAccentHue (image.getPixelAt (x, y)) ? 1 : 0;
        return count;
    };

    ASSERT_TRUE (p.getPresetSession().getLoadedPreset().getPresetName().isEmpty());
    for (int i = 0; i < 5; ++i) // the slots a 500-unit strip shows
        EXPECT_EQ (litPixels (i), 0) << i;
    loadAndWait (p, "Keys");
    EXPECT_GT (litPixels (0), 0);
    EXPECT_EQ (litPixels (1), 0);
    EXPECT_TRUE (strip.getSlot (0).isCurrent());
    loadAndWait (p, "Pad");
    EXPECT_EQ (litPixels (0), 0);
}
