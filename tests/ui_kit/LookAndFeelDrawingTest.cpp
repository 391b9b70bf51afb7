/*
 * Checks how the installed style sheet draws and measures widgets, by rendering them off screen
 * and comparing pixels. A picture is set against a reference widget that has to look the same, so
 * no stored images are needed. Where two pictures must match, a second pair that must differ often
 * shows that the match was not just two empty images. Only the password editor needs a real
 * window, because its masking is read from the open editor.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "support/DisplayCheck.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/UiTestHelpers.h"

using plovix::test::isBlank;
using plovix::test::samePixels;
using plovix::test::snapshot;

TEST (LookAndFeelDrawing, SecretLabelsAreMaskedUnlessMarkedAsPlaceholderAndEditedMasked)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    plovix::test::installStyleSheet();

    // The name decides whether the text is masked, so a label with a neutral name that really
    // holds stars serves as the reference.
    const auto render = [] (const juce::String& name, const juce::String& text)
    {
        juce::Label label (name, text);
        label.setBounds (0, 0, 220, 28);
        return snapshot (label);
    };

    // One star per character, even when the secret itself contains the word.
    struct Case { const char* name; const char* text; };
    for (const auto& c : { Case { "password", "hunter" }, Case { "confirmPassword", "mypassword1" },
                           Case { "PASSWORD", "\xc3\xa9t\xc3\xa9" } })
    {
        // Stars are counted in characters, not bytes: the last case is five bytes of UTF-8 but
        // three characters, so it has to show three stars.
        const auto text = juce::String::fromUTF8 (c.text);
        EXPECT_TRUE (samePixels (render (c.name, text), render ("plain", juce::String::repeatedString ("*", text.length()))))
            << c.name << " / " << c.text;
        EXPECT_FALSE (samePixels (render (c.name, text), render ("plain", text)));
    }

    // Marked by its owner as holding the placeholder word, a secret field shows the word; the
    // mark, not the text, decides.
    {
        juce::Label marked ("password", "password (confirm)");
        marked.setBounds (0, 0, 220, 28);
        setShowsPlaceholder (marked, true);
        EXPECT_TRUE (samePixels (snapshot (marked), render ("plain", "password (confirm)")));
        setShowsPlaceholder (marked, false);
        // The text has 18 characters, hence 18 stars; clearing the mark brings the mask back on
        // the same label.
        EXPECT_TRUE (samePixels (snapshot (marked), render ("plain", juce::String::repeatedString ("*", 18))));
    }

    // Editors only open on screen.
    juce::Component host;
    host.setBounds (100, 100, 300, 120);
    host.addToDesktop (0);
    host.setVisible (true);
    // Opens the label's editor and returns the character it shows in place of the typed ones, 0
    // meaning that the text is readable.
    const auto editorOf = [&host] (juce::Label& label, bool paintFirst)
    {
        label.setEditable (true);
        label.setBounds (0, 0, 200, 28);
        host.addAndMakeVisible (label);
        if (paintFirst)
            snapshot (label);
        label.showEditor();
        // The label's paint comes before its editor's.
        snapshot (label);
        return label.getCurrentTextEditor()->getPasswordCharacter();
    };

    // The first label is painted before its editor opens and the second is not, so masking must
    // not depend on an earlier paint.
    juce::Label secret ("password", "hunter2"), fresh ("Password", "hunter2"), email ("email", "a@b.invalid");
    EXPECT_EQ (editorOf (secret, true), (juce::juce_wchar) '*');
    EXPECT_EQ (editorOf (fresh, false), (juce::juce_wchar) '*');
    EXPECT_EQ (editorOf (email, true), (juce::juce_wchar) 0);
    host.removeFromDesktop();
}

TEST (LookAndFeelDrawing, SmallWidgetsDrawLess)
{
    plovix::test::installStyleSheet();

    // A text button under 12 pixels high has a face but no text.
    juce::TextButton low ("Save"), lowEmpty;
    low.setSize (80, 11);
    lowEmpty.setSize (80, 11);
    EXPECT_FALSE (isBlank (snapshot (low)));
    // Both buttons share the same face, so equal pictures mean the text was left out. At 24 pixels
    // they must differ, which proves the comparison can see text.
    EXPECT_TRUE (samePixels (snapshot (low), snapshot (lowEmpty)));
    low.setSize (80, 24);
    lowEmpty.setSize (80, 24);
    EXPECT_FALSE (samePixels (snapshot (low), snapshot (lowEmpty)));

    // A label under 10 pixels wide draws nothing, not even its outline.
    juce::Label thin ("thin", "x");
    // With a strong outline colour, a blank picture can only mean that the outline was skipped
    // too.
    thin.setColour (juce::Label::outlineColourId, juce::Colours::red);
    thin.setSize (9, 20);
    EXPECT_TRUE (isBlank (snapshot (thin)));

    // A rotary slider shows only its text box.
    juce::Slider rotary (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    rotary.setSize (60, 60);
    EXPECT_TRUE (isBlank (snapshot (rotary)));
}

TEST (LookAndFeelDrawing, ToggleButtonsOnAreGoldInEveryTheme)
{
    auto& sheet = plovix::test::installStyleSheet();
    for (auto seed : { plovix::test::productSeed(), plovix::test::lightSeed() })
    {
        sheet.setColourScheme (seed, 1.0f, 0.0f);
        juce::ToggleButton toggle ("Sync");
        toggle.setSize (80, 24);
        toggle.setToggleState (true, juce::dontSendNotification);
        // Halfway along the top edge, one row in, where the outline runs. Its alpha is checked
        // first, because the hue of a nearly clear pixel says little. The gold's hue is about
        // 0.14, so 0.12 to 0.16 passes at whatever brightness the theme gives.
        const auto outline = snapshot (toggle).getPixelAt (40, 1);
        EXPECT_GT (outline.getFloatAlpha(), 0.3f);
        EXPECT_NEAR (outline.getHue(), juce::Colour (0xffffd700).getHue(), 0.02f) << seed.toString();
    }
}

TEST (LookAndFeelDrawing, TableHeaderTitlesAndTabWidths)
{
    auto& sheet = plovix::test::installStyleSheet();
    juce::TableHeaderComponent header;

    const auto column = [&] (const char* name)
    {
        return plovix::test::draw (120, 24, [&] (juce::Graphics& g)
                                   { sheet.drawTableHeaderColumn (g, header, name, 1, 120, 24, false, false, 0); });
    };
    // The title ends at the underscore and its first letter is raised, so user_Name and User give
    // the same picture.
    EXPECT_TRUE (samePixels (column ("User_Name"), column ("User")));
    EXPECT_TRUE (samePixels (column ("user_Name"), column ("User")));
    EXPECT_TRUE (samePixels (column ("level"), column ("Level")));
    EXPECT_FALSE (samePixels (column ("Level"), column ("Name")));

    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.addTab ("A", juce::Colours::grey, -1);
    bar.addTab (juce::String::repeatedString ("Long tab name ", 10), juce::Colours::grey, -1);
    const int depth = 30;
    // Width is held between 2 and 8 depths, plus 20: at depth 30 the one-letter tab gets 80 pixels
    // and the 140-character one stops at 260.
    EXPECT_EQ (sheet.getTabButtonBestWidth (*bar.getTabButton (0), depth), 2 * depth + 20);
    EXPECT_EQ (sheet.getTabButtonBestWidth (*bar.getTabButton (1), depth), 8 * depth + 20);
}
