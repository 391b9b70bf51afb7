// Writes the pictures of the look into the build's "gallery" folder, for people to look at: the
// icon sheets, the widget gallery in a dark and a light theme, a page over its cover and a message
// pop-up as it fades.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/SharedProcessData.h"
#include "support/DisplayCheck.h"
#include "support/TestHelpers.h"
#include "ui_kit/DisplayWindow.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ReadableColours.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/TextContrast.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

namespace
{
// The assertion needs a function returning void, and its failure leaves only this helper: the
// calling test is marked as failed but goes on to its next picture.
void writePng (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (plovix::test::writeGalleryPng (image, name)) << name;
}

// A name for the picture files and failure traces, with the seed colour that setColourScheme
// builds the theme from.
struct Theme
{
    const char* name;
    juce::Colour seed;
};

// The order matters: the tests below pick the dark theme as themes[0] and the light one as
// themes[1].
const Theme themes[] = { { "dark", plovix::test::productSeed() }, { "light", plovix::test::lightSeed() } };

// Listed in the order of the icon numbers, because the sheet prints iconNames[i] beside icon i. A
// new icon needs its name at the same position here.
const char* const iconNames[] = {
    "power", "settings", "live", "play", "stop", "pause", "record", "loop", "preview", "metronome", "tap tempo",
    "undo", "redo", "copy", "paste", "delete", "folder", "folder open", "download", "save", "upload", "preset file",
    "favourite", "like", "info", "help", "warning", "close", "check", "plus", "minus", "refresh", "invert", "lock",
    "unlock", "link", "unlink", "desktop", "explore", "explore hover", "menu", "pack", "tag", "share", "mail", "news",
    "log in", "log out", "search", "key", "online", "MIDI learn", "keyboard", "quantise", "add", "controls",
    "monitor", "volume", "buy", "buy hover", "owned", "browse", "cloud up", "cloud down", "online media", "users",
    "profile", "gift", "admin", "random wave", "automation", "colours", "audio & MIDI", "CPU", "expand",
    "open window", "low pass", "high pass", "band pass", "band stop", "low shelf", "high shelf", "band shelf"
};
// Stops the build when an icon is added or removed without its name. It compares the counts, not
// the order.
static_assert (std::size (iconNames) == IconId::count);

// Every icon at 32, 24 and 16 pixels with its number and role.
juce::Image iconSheet (StyleSheet& sheet)
{
    constexpr int columns = 9, cellW = 112, cellH = 78, header = 36;
    // Rounds up so that a part-filled last row still gets its space: 83 icons in 9 columns give
    // (83 + 8) / 9 = 10 rows, and an image 1008 wide and 36 + 10 * 78 = 816 high.
    const int rows = (IconId::count + columns - 1) / columns;
    juce::Image image (juce::Image::ARGB, columns * cellW, header + rows * cellH, true);
    juce::Graphics g (image);

    g.fillAll (sheet.findColour (baseBackgroundColourId));
    g.setColour (sheet.findColour (foregroundColourId));
    g.setFont (18.0f);
    g.drawText ("Icons (32, 24 and 16 px)", 12, 0, image.getWidth() - 24, header, juce::Justification::centredLeft);

    for (int i = 0; i < IconId::count; ++i)
    {
        // The column is the remainder and the row the whole quotient, so the division has to come
        // before the multiplication by the cell height. Icon 10 lands in column 1 of row 1, at x =
        // 112 and y = 36 + 78 = 114.
        const juce::Rectangle<int> cell (i % columns * cellW, header + i / columns * cellH, cellW, cellH);
        g.setColour (sheet.findColour (panelBackgroundColourId));
        g.fillRoundedRectangle (cell.reduced (3).toFloat(), 5.0f);

        auto& icon = *sheet.icons[i];
        const auto top = cell.getY() + 8;
        // The three sizes stand on one base line, 32 pixels below top: 0 + 32, 8 + 24 and 16 + 16.
        // Across the cell they take 10 to 42, 52 to 76 and 86 to 102, which leaves room within its
        // 112 pixels.
        icon.drawWithin (g, juce::Rectangle<float> ((float) cell.getX() + 10.0f, (float) top, 32.0f, 32.0f), juce::RectanglePlacement::centred, 1.0f);
        icon.drawWithin (g, juce::Rectangle<float> ((float) cell.getX() + 52.0f, (float) top + 8.0f, 24.0f, 24.0f), juce::RectanglePlacement::centred, 1.0f);
        icon.drawWithin (g, juce::Rectangle<float> ((float) cell.getX() + 86.0f, (float) top + 16.0f, 16.0f, 16.0f), juce::RectanglePlacement::centred, 1.0f);

        g.setColour (sheet.findColour (foregroundColourId));
        g.setFont (12.0f);
        // The label starts 48 pixels down the 78 pixel cell, 8 below the icons' base line, and
        // ends at 70, still inside the rounded tile.
        g.drawText (juce::String (i) + "  " + iconNames[i], cell.getX() + 8, cell.getBottom() - 30, cellW - 12, 22,
                    juce::Justification::centredLeft, true);
    }
    return image;
}

//==============================================================================
struct HoverButton : juce::TextButton
{
    using juce::TextButton::TextButton;
    // Ignores the real mouse state and paints as highlighted and not pressed, so a still picture
    // can show the hover look.
    void paintButton (juce::Graphics& g, bool, bool) override { juce::TextButton::paintButton (g, true, false); }
};

// Turns a drawing function into a component. The function is handed the component as well, so it
// can ask for its size, colours and look-and-feel at paint time.
struct Painted : juce::Component
{
    explicit Painted (std::function<void (juce::Graphics&, juce::Component&)> p) : paintFn (std::move (p)) {}
    void paint (juce::Graphics& g) override { paintFn (g, *this); }
    std::function<void (juce::Graphics&, juce::Component&)> paintFn;
};

// The plain widgets and the panel drawing of the kit, on the theme's background.
class WidgetGallery : public juce::Component
{
public:
    WidgetGallery()
    {
        // Calls resized() at once. That works this early because the child controls are members,
        // already constructed when the body runs, and their places do not depend on what is set
        // below.
        setSize (900, 640);
        // The gallery has no parent here, so this is the default look-and-feel. The cast to a
        // reference throws if that is not a StyleSheet, so installStyleSheet() has to run before a
        // gallery is made.
        auto& sheet = dynamic_cast<StyleSheet&> (getLookAndFeel());

        on.setClickingTogglesState (true);
        on.setToggleState (true, juce::dontSendNotification);
        disabled.setEnabled (false);
        // A braced list needs one element type, so the HoverButton pointer is cast to its base to
        // match the others.
        for (juce::TextButton* b : { &off, &on, static_cast<juce::TextButton*> (&hover), &disabled })
            addAndMakeVisible (b);

        for (auto [button, icon] : { std::pair { &desktopButton, IconId::desktop }, std::pair { &saveButton, IconId::save },
                                     std::pair { &menuButton, IconId::menu } })
        {
            // The button takes copies of the drawable. Icons rebuilt for another theme do not
            // reach it, which is one reason the tests make a new gallery after each change of
            // scheme.
            button->setImages (sheet.icons[icon]);
            addAndMakeVisible (button);
        }
        fittedButton.setImages (sheet.icons[IconId::browse]);
        fittedButton.setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (fittedButton);

        toggleOn.setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (toggleOff);
        addAndMakeVisible (toggleOn);

        // Ids count up from 1, giving 1, 2 and 3 for the three filters. JUCE keeps 0 for "nothing
        // selected", so it cannot be used as the first id.
        combo.addItemList ({ "Low Pass", "High Pass", "Band Pass" }, 1);
        combo.setSelectedId (1, juce::dontSendNotification);
        addAndMakeVisible (combo);
        disabledCombo.addItem ("Trigger Mode", 1);
        disabledCombo.setSelectedId (1, juce::dontSendNotification);
        disabledCombo.setEnabled (false);
        addAndMakeVisible (disabledCombo);

        // Stores the colour's present value in the label, so this outline stays as it is if the
        // scheme changes later.
        label.setColour (juce::Label::outlineColourId, sheet.findColour (listOutlineColourId));
        password.setColour (juce::Label::outlineColourId, sheet.findColour (listOutlineColourId));
        addAndMakeVisible (label);
        addAndMakeVisible (password);
        editor.setText ("guest@quillmoor.invalid");
        addAndMakeVisible (editor);

        // The second argument of setCurrentRange is a size, not an end: the vertical thumb spans
        // 20 to 50 of 100 and the horizontal one 50 to 90.
        vertical.setRangeLimits (0.0, 100.0);
        vertical.setCurrentRange (20.0, 30.0);
        horizontal.setRangeLimits (0.0, 100.0);
        horizontal.setCurrentRange (50.0, 40.0);
        addAndMakeVisible (vertical);
        addAndMakeVisible (horizontal);

        // The three widths add up to 100 + 80 + 76 = 256, the width resized() gives the header.
        // Change them together, or the columns no longer fill it exactly.
        header.addColumn ("name", 1, 100);
        header.addColumn ("User_Name", 2, 80);
        header.addColumn ("pack", 3, 76);
        header.setSortColumnId (1, true);
        addAndMakeVisible (header);

        // The range comes before the values because a slider limits its values to the range in
        // force, and a new slider's range ends at 10: 800 and 6000 would be lost if set first.
        twoValue.setRange (20.0, 20000.0);
        twoValue.setMinAndMaxValues (800.0, 6000.0, juce::dontSendNotification);
        linear.setRange (0.0, 1.0);
        linear.setValue (0.35, juce::dontSendNotification);
        addAndMakeVisible (twoValue);
        addAndMakeVisible (linear);
        addAndMakeVisible (thumbs);
        addAndMakeVisible (menu);
        addAndMakeVisible (panels);
        addAndMakeVisible (graph);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (baseBackgroundColourId));
        g.setColour (findColour (foregroundColourId).withMultipliedAlpha (0.7f));
        g.setFont (13.0f);
        // Each heading stands 22 pixels above the row it names in resized(), for example 78 for
        // the image buttons placed at 100. Moving a row there means moving its heading here too.
        for (const auto& [text, y] : { std::pair { "Buttons: off, on, hover, disabled", 8 },
                                       std::pair { "Image buttons and toggles", 78 },
                                       std::pair { "Combo boxes, labels, password, text", 148 },
                                       std::pair { "Scroll bars and table header", 258 },
                                       std::pair { "Sliders", 358 } })
            g.drawText (text, 16, y, 420, 18, juce::Justification::centredLeft);
        g.drawText ("Popup menu", 470, 8, 200, 18, juce::Justification::centredLeft);
        g.drawText ("Panels", 470, 258, 200, 18, juce::Justification::centredLeft);
        g.drawText ("Graph", 470, 438, 200, 18, juce::Justification::centredLeft);
    }

    void resized() override
    {
        juce::Rectangle<int> row (16, 30, 420, 30);
        // Cuts slices of 96 from the left of the row and leaves 10 of each as a gap, so the
        // buttons are 86 wide and start at 16, 112, 208 and 304.
        for (juce::TextButton* b : { &off, &on, static_cast<juce::TextButton*> (&hover), &disabled })
            b->setBounds (row.removeFromLeft (96).withTrimmedRight (10));

        row = { 16, 100, 420, 30 };
        // Slices of 40 give buttons 32 wide with gaps of 8. The four use up 160 pixels, so the
        // toggles that follow in the same row start at 176 and 276.
        for (auto* b : { &desktopButton, &saveButton, &menuButton, &fittedButton })
            b->setBounds (row.removeFromLeft (40).withTrimmedRight (8));
        toggleOff.setBounds (row.removeFromLeft (100).withTrimmedRight (10));
        toggleOn.setBounds (row.removeFromLeft (100).withTrimmedRight (10));

        combo.setBounds (16, 170, 200, 28);
        disabledCombo.setBounds (226, 170, 200, 28);
        label.setBounds (16, 210, 120, 28);
        password.setBounds (146, 210, 120, 28);
        editor.setBounds (276, 210, 160, 28);

        vertical.setBounds (16, 280, 10, 64);
        horizontal.setBounds (36, 280, 130, 10);
        header.setBounds (180, 280, 256, 26);

        twoValue.setBounds (16, 380, 420, 30);
        linear.setBounds (16, 414, 420, 30);
        thumbs.setBounds (16, 452, 420, 176);

        menu.setBounds (470, 30, 240, 220);
        panels.setBounds (470, 280, 410, 150);
        graph.setBounds (470, 460, 410, 160);
    }

private:
    juce::TextButton off { "Save" }, on { "Live" }, disabled { "Disabled" };
    HoverButton hover { "Hover" };
    juce::DrawableButton desktopButton { "Desktop", juce::DrawableButton::ImageOnButtonBackground },
        saveButton { "Save", juce::DrawableButton::ImageOnButtonBackground },
        menuButton { "Menu", juce::DrawableButton::ImageOnButtonBackground },
        fittedButton { "Browse", juce::DrawableButton::ImageFitted };
    juce::ToggleButton toggleOff { "Sync off" }, toggleOn { "Sync on" };
    juce::ComboBox combo, disabledCombo;
    juce::Label label { "cutoff", "Cutoff 800 Hz" }, password { "password", "hunter2" };
    juce::TextEditor editor;
    juce::ScrollBar vertical { true }, horizontal { false };
    juce::TableHeaderComponent header;
    juce::Slider twoValue { juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox },
        linear { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };

    // The thumb and track drawing of the look-and-feel, horizontal and vertical.
    Painted thumbs { [] (juce::Graphics& g, juce::Component& area)
    {
        // The gallery is the parent, so this finds the same style sheet unless a look is set on
        // one of the two. The cast throws if it is any other kind of look-and-feel.
        auto& lf = dynamic_cast<StyleSheet&> (area.getLookAndFeel());
        // These sliders are never added to a parent or shown. They only carry the style, size and
        // value that the drawing functions are given along with the explicit rectangles.
        juce::Slider h (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox), v (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        h.setBounds (0, 0, 280, 40);
        v.setBounds (320, 0, 60, 170);
        h.setValue (0.4, juce::dontSendNotification);
        v.setRange (0.0, 1.0);
        v.setValue (0.7, juce::dontSendNotification);
        h.setRange (0.0, 1.0);
        h.setValue (0.4, juce::dontSendNotification);
        // The track is set in by 10 at both ends, from 10 to 270, while the thumb call gets the
        // slider's whole width of 280.
        lf.drawLinearSliderBackground (g, 10, 0, 260, 40, 0.0f, 0.0f, 0.0f, h.getSliderStyle(), h);
        lf.drawLinearSliderThumb (g, 0, 0, 280, 40, 120.0f, 0.0f, 0.0f, h.getSliderStyle(), h);
        juce::Graphics::ScopedSaveState saved (g);
        // Moves to the place of the vertical slider, x = 320, so the calls below can use
        // coordinates of its own 60 by 170 area. The saved state puts the origin back at the end
        // of the function.
        g.setOrigin (320, 0);
        lf.drawLinearSliderBackground (g, 0, 10, 60, 150, 0.0f, 0.0f, 0.0f, v.getSliderStyle(), v);
        lf.drawLinearSliderThumb (g, 0, 0, 60, 170, 0.0f, 0.0f, 0.0f, v.getSliderStyle(), v);
    } };

    // A menu background with a section header and rows, as JUCE lays them out.
    Painted menu { [] (juce::Graphics& g, juce::Component& area)
    {
        // No cast is needed here, since the menu drawing goes through JUCE's own look-and-feel
        // interface.
        auto& lf = area.getLookAndFeel();
        const auto w = area.getWidth();
        lf.drawPopupMenuBackground (g, w, area.getHeight());
        lf.drawPopupMenuSectionHeader (g, { 0, 6, w, 26 }, "Presets");
        // One menu row with just the states that differ between rows. The other arguments of
        // drawPopupMenuItem are fixed below: active, no submenu, no shortcut, no icon and no text
        // colour.
        struct Row { const char* text; bool highlighted, ticked, separator; };
        const Row rows[] = { { "Load", false, false, false }, { "Save As...", true, false, false },
                             { "", false, false, true }, { "Favourite", false, true, false }, { "Export Pack", false, false, false } };
        // Starts 2 pixels below the section header, which covers 6 to 32. Two rows of 28, a
        // separator of 10 and two more rows of 28 bring y from 34 to 156, inside the 220 high
        // area.
        int y = 34;
        for (const auto& r : rows)
        {
            const int h = r.separator ? 10 : 28;
            lf.drawPopupMenuItem (g, { 4, y, w - 8, h }, r.separator, true, r.highlighted, r.ticked, false, r.text, {}, nullptr, nullptr);
            y += h;
        }
    } };

    // Panel border, rounded box, bevel and a lit face, each drawn by its helper at its place.
    Painted panels { [] (juce::Graphics& g, juce::Component& area)
    {
        // Stand-alone components that are never shown: the helpers read size, place and properties
        // from them but draw into g.
        juce::Component panel, face, bevel;
        panel.setSize (120, 70);
        face.setSize (110, 40);
        face.getProperties().set ("alwaysOn", true);
        // A component without a parent has its bounds in screen coordinates. Adding 140 to the
        // screen place of the area gives the bevel the position where it is drawn below, so both
        // have to change together.
        bevel.setBounds (area.getScreenX() + 140, area.getScreenY(), 120, 70); // lit by where it is

        drawPanelBackground (g, panel);
        drawRoundedBox (g, { 0.0f, 85.0f, 260.0f, 40.0f }, area.findColour (panelBackgroundColourId));
        // Accent text on a panel, as the pages write their titles.
        g.setColour (ReadableColours::readableOn (area.findColour (panelBackgroundColourId), area.findColour (accentColourId)));
        g.setFont (15.0f);
        g.drawText ("Rounded box", 0, 85, 260, 40, juce::Justification::centred);

        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (140, 0);
        drawGraphCurve (g, bevel);
        // Origins add up: this second move of 140 puts the button face at x = 280, right of the
        // bevel that covers 140 to 260. The face is 110 wide and so ends at 390 of the area's 410.
        g.setOrigin (140, 0);
        drawButtonFace (g, face, false, false, true);
    } };

    Painted graph { [] (juce::Graphics& g, juce::Component& area)
    {
        juce::Path curve;
        // Samples 201 points so that x runs from 0 to 1 with both ends included. The curve is a
        // bell around x = 0.45 with a small sine on top: at i = 90 the height is 0.8 + 0.1 * sin
        // (5.4), about 0.72. It is stored as -0.72 because y grows downwards in a JUCE path.
        for (int i = 0; i <= 200; ++i)
        {
            const auto x = (float) i / 200.0f;
            const auto y = std::exp (-std::pow ((x - 0.45f) * 5.0f, 2.0f)) * 0.8f + 0.1f * std::sin (x * 12.0f);
            // A path needs a starting point before its first line. Without this case JUCE would
            // begin the line at (0, 0) instead of on the curve.
            if (i == 0)
                curve.startNewSubPath (x, -y);
            else
                curve.lineTo (x, -y);
        }
        drawGraphBackground (g, area, curve);
        drawGraphHandle (g, area, 0.45f, 0.82f);
        drawGraphCurve (g, area);
    } };
};

// A small page like the parameter editor, for the page-window picture.
class SamplePage : public juce::Component
{
public:
    // As in the gallery, setSize() runs resized() straight away on the members already
    // constructed. The three labels, two editors, one toggle and two buttons carry eight texts,
    // the number the contrast test expects of a page at least.
    SamplePage()
    {
        setSize (420, 260);
        for (auto* l : { &rangeLabel, &minLabel, &maxLabel })
            addAndMakeVisible (l);
        for (auto* e : { &minEditor, &maxEditor })
            addAndMakeVisible (e);
        minEditor.setText ("20 Hz");
        maxEditor.setText ("20000 Hz");
        mappings.setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (mappings);
        addAndMakeVisible (learn);
        addAndMakeVisible (clear);
    }

    void resized() override
    {
        // Fixed places for the 420 by 260 size set in the constructor. Nothing is derived from the
        // current size, so a larger page would only gain empty space.
        rangeLabel.setBounds (10, 10, 400, 28);
        minLabel.setBounds (10, 50, 90, 28);
        minEditor.setBounds (110, 50, 120, 28);
        maxLabel.setBounds (10, 90, 90, 28);
        maxEditor.setBounds (110, 90, 120, 28);
        mappings.setBounds (10, 140, 200, 28);
        learn.setBounds (10, 200, 180, 34);
        clear.setBounds (200, 200, 180, 34);
    }

private:
    juce::Label rangeLabel { "range", "Freq: current range" }, minLabel { "min", "Minimum" }, maxLabel { "max", "Maximum" };
    juce::TextEditor minEditor, maxEditor;
    juce::ToggleButton mappings { "Mapped: CC 21" };
    juce::TextButton learn { "Add Midi Trigger" }, clear { "Clear Shortcuts" };
};

// Returns a new picture with the component painted at its own position, which is read as a
// position in the backdrop. The opacity applies to the component alone and stands in for a fade
// its snapshot does not show.
juce::Image over (const juce::Image& backdrop, juce::Component& top, float alpha = 1.0f)
{
    // An Image is a handle to shared pixels. Drawing without this copy would change the caller's
    // backdrop, and the pop-up frames, which all start from the same one, would pile up on each
    // other.
    auto image = backdrop.createCopy();
    juce::Graphics g (image);
    g.setOpacity (alpha);
    g.drawImageAt (plovix::test::snapshot (top), top.getX(), top.getY());
    return image;
}

// The widget gallery, repeated to cover the whole display: what a page's cover darkens.
juce::Image displayBackdrop()
{
    // Built at each call, so the backdrop has the colours of the scheme in force at that moment.
    WidgetGallery gallery;
    const auto tile = plovix::test::snapshot (gallery);
    const auto area = plovix::test::mainDisplayArea();
    juce::Image backdrop (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (backdrop);
    // The steps go on until the area is covered, and tiles that reach past the edge are cut off by
    // the image. A 900 by 640 tile on a 1920 by 1080 area is drawn at x = 0, 900 and 1800 and at y
    // = 0 and 640, six times in all.
    for (int y = 0; y < area.getHeight(); y += tile.getHeight())
        for (int x = 0; x < area.getWidth(); x += tile.getWidth())
            g.drawImageAt (tile, x, y);
    return backdrop;
}
} // namespace

// Writes two pictures for each theme. The scheme is set before anything is drawn, and the gallery
// is made inside the loop because it takes icons and outline colours from the sheet when
// constructed.
TEST (Gallery, IconSheetsAndWidgetsInADarkAndALightTheme)
{
    auto& sheet = plovix::test::installStyleSheet();
    for (const auto& theme : themes)
    {
        sheet.setColourScheme (theme.seed, 1.0f, 0.0f);
        writePng (iconSheet (sheet), juce::String ("icons-") + theme.name + ".png");

        WidgetGallery gallery;
        writePng (plovix::test::snapshot (gallery), juce::String ("widgets-") + theme.name + ".png");
    }
    EXPECT_TRUE (juce::File (PLOVIX_GALLERY_DIR).getChildFile ("widgets-light.png").existsAsFile());
}

// Every text of the widget gallery and of a page stands out from its ground by 4.5 : 1 at least,
// in both themes. Texts of disabled controls are left out: they are dimmed on purpose to show
// the control is off, and inactive controls are exempt from the contrast rule for text.
TEST (Gallery, EveryTextOfTheWidgetsIsReadableInBothThemes)
{
    // Held before the style sheet is installed and until the test ends, because starting the
    // shared data replaces the default look.
    const auto shared = plovix::test::sharedServices();
    auto& sheet = plovix::test::installStyleSheet();
    for (const auto& theme : themes)
    {
        SCOPED_TRACE (theme.name);
        sheet.setColourScheme (theme.seed, 1.0f, 0.0f);
        WidgetGallery gallery;
        SettingsWindow page ("Parameter", new SamplePage());
        // Shown, so each text's control is found by its place.
        gallery.setVisible (true);
        page.setVisible (true);
        // Each with the fewest runs of text it draws (runs of one colour on one line may join).
        for (auto [c, fewest] : { std::pair { static_cast<juce::Component*> (&gallery), 20 },
                                  std::pair { static_cast<juce::Component*> (&page), 8 } })
        {
            int checked = 0;
            // The window's background is passed as the colour the text is taken to stand on where
            // nothing else has been painted.
            for (const auto& text : plovix::test::drawnTexts (*c, c->findColour (baseBackgroundColourId)))
            {
                auto* owner = c->getComponentAt (text.area.getCentre());
                // Only a text whose control is found and switched off is skipped. Where no
                // component lies under the centre of the text, it is still checked.
                if (owner != nullptr && ! owner->isEnabled())
                    continue;
                ++checked;
                EXPECT_GE (text.contrast(), 4.5) << text.glyphs << " glyphs at " << text.area.toString() << " in "
                                                 << (owner != nullptr ? typeid (*owner).name() : "?") << ", "
                                                 << text.text.toString() << " on " << text.ground.toString();
            }
            // Guards against an empty pass: if no texts were collected, or nearly all were
            // skipped, the loop above would have nothing to fail on.
            EXPECT_GE (checked, fewest);
        }
    }
    // The sheet outlives this test, so it is put back to the dark theme rather than left on the
    // light one that the loop ends with.
    sheet.setColourScheme (themes[0].seed, 1.0f, 0.0f);
}

TEST (Gallery, PageOverItsCoverAndAFadingMessage)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    // Held first, as a processor does: the shared data makes a fresh default look when it starts.
    const auto shared = plovix::test::sharedServices();
    auto& sheet = plovix::test::installStyleSheet();
    // Light first and dark last, so the dark scheme is still in force for the backdrop and the
    // pop-up pictures after the loop.
    for (const auto& theme : { themes[1], themes[0] })
    {
        sheet.setColourScheme (theme.seed, 1.0f, 0.0f);
        auto* window = new SettingsWindow ("Parameter", new SamplePage());
        auto* cover = new Screen (window);
        writePng (over (displayBackdrop(), *cover), juce::String ("page-over-cover-") + theme.name + ".png");
        delete cover;
    }
    const auto backdrop = displayBackdrop();

    // The pop-up at four moments of its life, each over the same backdrop.
    showMessage ("Preset Saved");
    // New windows are added at the end of the list, so the last one is the message just shown.
    auto* popup = DisplayWindow::getOpenWindows().getLast();
    juce::Component::SafePointer<juce::Component> alive (popup);
    const auto centre = popup->getBounds().getCentre();
    // Fixed once from the starting centre. The pop-up shrinks about that centre, so it stays in
    // the middle of the 400 by 120 cut-out in all four frames.
    const juce::Rectangle<int> crop (centre.x - 200, centre.y - 60, 400, 120);

    juce::Image strip (juce::Image::ARGB, crop.getWidth(), 4 * crop.getHeight(), true);
    juce::Graphics g (strip);
    int frame = 0;
    // The moments have to rise, since the tick count only grows. The wait ends at the first check
    // that finds the count reached, so a frame may show a slightly later moment than the one
    // listed.
    for (auto ticks : { 0.0f, 5.0f, 12.0f, 25.0f })
    {
        // The safe pointer is tested first, so a pop-up that has already deleted itself ends the
        // wait and fails the next line instead of being read.
        ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return alive == nullptr || popup->getElapsedTicks() >= ticks; }, 6000));
        ASSERT_NE (alive, nullptr);
       #if JUCE_LINUX
        const auto alpha = 1.0f; // the window paints its own fade
       #else
        // Here the fade is a property of the window and not part of what it paints, so it is
        // passed on for over() to apply.
        const auto alpha = popup->getAlpha();
       #endif
        const auto moment = over (backdrop, *popup, alpha);
        // The frames go one below the other, at y = 0, 120, 240 and 360 of the 480 high strip.
        g.drawImageAt (moment.getClippedImage (crop), 0, frame++ * crop.getHeight());
    }
    writePng (strip, "message-popup.png");
    // Still alive, as the last round of the loop has just asserted. Deleting it here keeps it out
    // of the open windows that other tests look at.
    delete popup;
}
