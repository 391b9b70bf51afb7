// The icon selector, its menu rows, the plain combo box and the wave-shape selector.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "support/TestHelpers.h"
#include "ui_kit/CustomMenuItem.h"
#include "ui_kit/QM_ComboBox.h"
#include "ui_kit/QM_IconComboBox.h"
#include "ui_kit/UiTestHelpers.h"
#include "ui_kit/WaveformComboBox.h"

namespace
{
// Counts the change callbacks that reach a listener. It registers in the constructor and leaves in
// the destructor, so it has to be declared after the broadcaster it watches and go before it.
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { b.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    // Lets any message still on its way arrive first.
    int settled()
    {
        // JUCE sends change messages asynchronously and merges those still pending into one
        // callback. A test must therefore settle after each step, since two changes before one
        // settle would count as one.
        broadcaster.dispatchPendingMessages();
        return count;
    }

    // Not owned; the destructor still uses it to deregister.
    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

juce::DrawablePath circleIcon()
{
    juce::DrawablePath icon;
    juce::Path p;
    // The outline is all this icon sets up; its stroke and fill colours come later, from the
    // selector.
    p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
    icon.setPath (p);
    return icon;
}
} // namespace

TEST (QM_IconComboBox, SelectingBroadcastsOnceAndOnlyOnChange)
{
    plovix::test::installStyleSheet();
    QM_IconComboBox selector ("type");
    for (int i = 0; i < 3; ++i)
        selector.addItem (circleIcon());
    ChangeCounter changes (selector);

    // Index 1 is new and brings the count to 1. Selecting it again finds nothing changed, so the
    // count stays at 1.
    selector.setSelectedIndex (1);
    EXPECT_EQ (changes.settled(), 1);
    selector.setSelectedIndex (1);
    EXPECT_EQ (changes.settled(), 1);

    // The menu: one icon row per icon, ids from 1; a choice selects id - 1, a dismissal nothing.
    auto menu = selector.createMenu();
    std::vector<int> ids;
    // The iterator starts before the first row, so next() has to succeed before getItem() may be
    // read.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        ids.push_back (it.getItem().itemID);
        EXPECT_NE (dynamic_cast<CustomMenuItem*> (it.getItem().customComponent.get()), nullptr);
    }
    EXPECT_EQ (ids, (std::vector<int> { 1, 2, 3 }));
    // Id 3 selects index 3 - 1 = 2, which differs from the 1 selected above and so broadcasts once
    // more. The 0 below is what JUCE reports for a dismissed menu, and the count stays at 2.
    selector.handleMenuResult (3);
    EXPECT_EQ (selector.getSelectedIndex(), 2);
    EXPECT_EQ (changes.settled(), 2);
    selector.handleMenuResult (0);
    EXPECT_EQ (changes.settled(), 2);
}

TEST (QM_IconComboBox, SizesAndWhatSmallOnesDraw)
{
    plovix::test::installStyleSheet();
    QM_IconComboBox selector ("type");
    // A height of 30 is cut to 20 while the width stays. The setBounds call already asks for 20
    // and passes unchanged, offset included.
    selector.setSize (40, 30);
    EXPECT_EQ (selector.getBounds(), juce::Rectangle<int> (0, 0, 40, 20));
    selector.setBounds (5, 5, 40, 20);
    EXPECT_EQ (selector.getBounds(), juce::Rectangle<int> (5, 5, 40, 20));

    // Nothing is drawn at a height of 9, while 10 below already draws, so the limit lies between
    // the two.
    selector.setSize (30, 9);
    EXPECT_TRUE (plovix::test::isBlank (plovix::test::snapshot (selector)));

    // Nothing selected: the tile alone, without the border and gloss.
    selector.addItem (circleIcon());
    selector.setSize (30, 10);
    const auto tileOnly = plovix::test::snapshot (selector);
    // The top two rows stay empty, which is how the missing border shows. The pixel in the middle,
    // (15, 5), proves that the tile itself was painted.
    EXPECT_TRUE (plovix::test::isBlank (tileOnly, { 0, 0, 30, 2 }));
    EXPECT_EQ (tileOnly.getPixelAt (15, 5), selector.findColour (backgroundVariantColourId));
}

TEST (QM_IconComboBox, ColourChangesRestrokeTheIcons)
{
    plovix::test::installStyleSheet();
    QM_IconComboBox selector ("type");
    selector.addItem (circleIcon());
    // addItem has already restroked the icon here: theme colour at a brightness of 0.8, and a
    // fully transparent fill so that the outline alone is visible.
    EXPECT_EQ (selector.getIcon (0)->getStrokeFill().colour, selector.findColour (lightThemeTestColourId).withBrightness (0.8f));
    EXPECT_EQ (selector.getIcon (0)->getFill().colour.getAlpha(), 0);

    // A colour set on the component reaches the icon already in the list, without adding it again,
    // and passes through the same 0.8 brightness.
    selector.setColour (foregroundColourId, juce::Colour (0xff3366cc));
    EXPECT_EQ (selector.getIcon (0)->getStrokeFill().colour, juce::Colour (0xff3366cc).withBrightness (0.8f));
}

TEST (QM_IconComboBox, MenuRowsAndThePlainComboBox)
{
    // Beside a text the icon is a square inset by 6 px: 25 - 2 x 6 = 13. The text starts at x =
    // 25, one row height in, and keeps 200 - 25 = 175. Without a text the icon takes the row less
    // 10 px at each side and 3 above and below: 180 x 19.
    EXPECT_EQ (CustomMenuItem::iconArea (200, 25, true), juce::Rectangle<float> (6, 6, 13, 13));
    EXPECT_EQ (CustomMenuItem::textArea (200, 25), juce::Rectangle<int> (25, 0, 175, 25));
    EXPECT_EQ (CustomMenuItem::iconArea (200, 25, false), juce::Rectangle<float> (10, 3, 180, 19));

    int w = 0, h = 0;
    CustomMenuItem (circleIcon(), "Account", false).getIdealSize (w, h);
    EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (100, 25));

    // The name reported is fixed; the constructor's argument does not become it.
    EXPECT_EQ (QM_ComboBox ("pack").getName(), "LT combobox");
}

TEST (WaveformComboBox, SixWaveIconsMadeOnceAtTheFirstSize)
{
    plovix::test::installStyleSheet();
    WaveformComboBox selector ("wave");
    // The icons need a size to be drawn to, so none exist until the first setSize.
    EXPECT_EQ (selector.getNumIcons(), 0);

    selector.setSize (40, 30);
    EXPECT_EQ (selector.getBounds(), juce::Rectangle<int> (0, 0, 40, 20));
    ASSERT_EQ (selector.getNumIcons(), WaveformComboBox::numShapes);
    EXPECT_NEAR (selector.getIcon (0)->getPath().getBounds().getWidth(), 39.0f, 0.01f);

    // These pointers are just compared, never followed. Building the icons anew on the second
    // resize would put other objects in the list.
    std::vector<const juce::DrawablePath*> first;
    for (int i = 0; i < selector.getNumIcons(); ++i)
        first.push_back (selector.getIcon (i));
    selector.setSize (80, 40);
    for (int i = 0; i < selector.getNumIcons(); ++i)
        EXPECT_EQ (selector.getIcon (i), first[(size_t) i]);
}

TEST (WaveformComboBox, TheSquareOpensOnTheCentreLineThenSwingsFullHeight)
{
    // Shape 4 at 40 x 20 has one point per pixel of width: the opening one at y = 0, then 39 at y
    // = 20 or -20. The height thus counts from the centre line to either side.
    const auto square = WaveformComboBox::createShapePath (4, 40.0f, 20.0f);
    juce::Path::Iterator it (square);
    ASSERT_TRUE (it.next());
    EXPECT_FLOAT_EQ (it.y1, 0.0f);
    int points = 1;
    while (it.next())
    {
        EXPECT_FLOAT_EQ (std::abs (it.y1), 20.0f) << "point " << points;
        ++points;
    }
    EXPECT_EQ (points, 40);
}
