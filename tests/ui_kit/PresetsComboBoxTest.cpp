#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/SharedProcessData.h"
#include "presets/PresetTestSupport.h"
#include "ui_kit/IconId.h"
#include "ui_kit/PresetsComboBox.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

using namespace plovix::test;

namespace
{
// A menu row as the test reads it: the text and id of an item, or a sub-menu's label and rows.
struct Row
{
    Row (juce::String t, int i, std::vector<Row> r = {}) : text (std::move (t)), id (i), rows (std::move (r)) {}

    juce::String text;
    int id = 0;
    std::vector<Row> rows;
    bool hasIcon = false;
    bool isPresetRow = false;

    bool operator== (const Row& o) const { return text == o.text && id == o.id && rows == o.rows; }
};

std::vector<Row> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<Row> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        Row row { item.text, item.itemID, item.subMenu != nullptr ? rowsOf (*item.subMenu) : std::vector<Row>{} };
        row.hasIcon = item.image != nullptr;
        row.isPresetRow = dynamic_cast<PresetMenuItem*> (item.customComponent.get()) != nullptr;
        rows.push_back (row);
    }
    return rows;
}

// The debug flag is process-wide; set for one scope.
struct DebugFlag
{
    DebugFlag() { plovix::test::sharedServices()->debugEnabled = true; }
    ~DebugFlag() { plovix::test::sharedServices()->debugEnabled = false; }
};
} // namespace

// Rows are grouped by pack, packs in order and the loose ones last, while ids are positions in
// the whole sorted list, so that the result minus one is what the processor loads.
TEST (PresetsComboBox, GroupsPresetsByPackWithIdsFromTheWholeList)
{
    installStyleSheet();
    writePreset ("A/Dark.fx", 3.0f);
    writePreset ("A/Bright.fx", 2.0f);
    writePreset ("B/Echo.fx", 4.0f);
    writePreset ("Alpha.fx", 1.0f);
    writePreset ("Zed.fx", 5.0f);
    ASSERT_TRUE (presetFolder().getChildFile ("Empty").createDirectory());

    FrameTestProcessor p;
    PresetsComboBox box (&p, plovix::test::services());
    // The list is built on the searcher's thread; its arrival rebuilds the menu.
    ASSERT_TRUE (waitUntilIdle (p));
    ASSERT_TRUE (deliverPostedMessages());
    const std::vector<Row> expected {
        { "A", 0, { { "Bright", 2 }, { "Dark", 3 } } },
        { "B", 0, { { "Echo", 4 } } },
        { "No Pack", 0, { { "Alpha", 1 }, { "Zed", 5 } } },
    };
    const auto rows = rowsOf (box.getMenu());
    EXPECT_EQ (rows, expected);
    for (const auto& pack : rows)
    {
        EXPECT_TRUE (pack.hasIcon) << pack.text;
        for (const auto& preset : pack.rows)
            EXPECT_TRUE (preset.isPresetRow) << preset.text;
    }

    // Id 5 is the fifth name; a dismissed menu loads nothing.
    box.menuResultChosen (0);
    EXPECT_TRUE (waitUntilIdle (p));
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "");
    box.menuResultChosen (5);
    ASSERT_TRUE (waitUntilIdle (p));
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "Zed");
    EXPECT_NEAR (p.gain->getRealValue(), 5.0f, 1e-6f);
    // The load's messages bring the new name into the field.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return box.getDisplayText() == "Zed"; }));

    // A row chosen from a menu shown before a downloaded preset joined the list is still its own.
    const auto shown = box.getMenuNames();
    const int brightId = shown.indexOf ("Bright") + 1;
    p.getPresetSession().addPresetToPackList (writePreset ("A/Apple.fx", 6.0f));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box.getMenuNames().contains ("Apple"); }));
    box.menuResultChosen (brightId, shown);
    ASSERT_TRUE (waitUntilIdle (p));
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "Bright");
    EXPECT_NEAR (p.gain->getRealValue(), 2.0f, 1e-6f);
}

TEST (PresetsComboBox, WithoutAnyPackTheLoosePresetsAreTheMenu)
{
    writePreset ("Zed.fx", 2.0f);
    writePreset ("Alpha.fx", 1.0f);
    FrameTestProcessor p;
    PresetsComboBox box (&p, plovix::test::services());
    ASSERT_TRUE (waitUntilIdle (p));
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (rowsOf (box.getMenu()), (std::vector<Row> { { "Alpha", 1 }, { "Zed", 2 } }));

    // A product without presets: an empty menu.
    FrameTestProcessor none ("Other");
    PresetsComboBox empty (&none, plovix::test::services());
    EXPECT_TRUE (rowsOf (empty.getMenu()).empty());
    EXPECT_TRUE (empty.isEnabled());
}

TEST (PresetsComboBox, TextsShowChangesAndVersionsInDebugMode)
{
    writePreset ("Slow Sweep.fx", 1.0f);
    FrameTestProcessor p;
    loadAndWait (p, "Slow Sweep");
    // Versions are text in preset files.
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("product_version", "8.2", nullptr);
    PresetsComboBox box (&p, plovix::test::services());
    EXPECT_EQ (box.getDisplayText(), "Slow Sweep");

    p.getPresetSession().getLoadedPreset().setPresetDirty (true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return box.getDisplayText() == "*Slow Sweep*"; }));

    DebugFlag debug;
    p.getPresetSession().getLoadedPreset().setPresetDirty (false);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return box.getDisplayText() == "Slow Sweep - 8.2"; }));
    auto entry = p.getPresetSession().getCatalogue().getOrAddPresetEntry ("Slow Sweep");
    entry.setProperty ("product_version", "8.2", nullptr);
    EXPECT_EQ (PresetMenuItem (entry, plovix::test::services()).getText(), "Slow Sweep : 8.2");

    // No processor: disabled, the menu untouched; a field taller than half its width is cut.
    PresetsComboBox none (nullptr, plovix::test::services());
    EXPECT_FALSE (none.isEnabled());
    EXPECT_TRUE (rowsOf (none.getMenu()).empty());
    none.setSize (100, 60);
    EXPECT_EQ (none.getHeight(), 50);
}

// Free or owned presets are tinted a quarter of the way to green; priced ones that are not
// owned, and entries without a price, are not.
TEST (PresetsComboBox, RowsOfFreeOrOwnedPresetsAreTintedGreen)
{
    installStyleSheet();
    const auto colourOf = [] (std::initializer_list<std::pair<const char*, juce::var>> properties) {
        juce::ValueTree entry ("Preset");
        entry.setProperty ("name", "P", nullptr);
        for (const auto& [key, value] : properties)
            entry.setProperty (key, value, nullptr);
        return PresetMenuItem (entry, plovix::test::services()).getTextColour();
    };
    const auto grey = colourOf ({});
    const auto green = grey.interpolatedWith (juce::Colour (0xff008000), 0.25f);
    EXPECT_NE (grey, green);

    EXPECT_EQ (colourOf ({ { "price", 3 }, { "owned", 1 } }), green);
    EXPECT_EQ (colourOf ({ { "price", 0 } }), green);
    EXPECT_EQ (colourOf ({ { "price", 3 } }), grey);
    EXPECT_EQ (colourOf ({ { "owned", true } }), grey);

    int w = 0, h = 0;
    juce::ValueTree entry ("Preset");
    PresetMenuItem (entry, plovix::test::services()).getIdealSize (w, h);
    EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (170, 20));
}
