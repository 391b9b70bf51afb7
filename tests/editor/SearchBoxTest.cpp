// The browser's search box: the hint or the text with its clearing "X", the click that clears, and
// the placeholder coming back whenever the text is emptied.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/BrowserTestSupport.h"
#include "editor/SearchBox.h"
#include "support/DisplayCheck.h"
#include "support/TestHelpers.h"
#include "ui_kit/UiTestHelpers.h"

using namespace plovix::test;

namespace
{
// Every text the listeners find when they are told of a change.
struct Notifications : juce::Label::Listener
{
    explicit Notifications (juce::Label& l) : label (l) { label.addListener (this); }
    ~Notifications() override { label.removeListener (this); }
    void labelTextChanged (juce::Label* l) override { texts.add (l->getText()); }

    juce::Label& label;
    juce::StringArray texts;
};

// Whether the "X" is drawn: any pixel of its colour in the square at the right end.
bool drawsClearMark (SearchBox& box)
{
    const auto image = snapshot (box);
    const auto mark = juce::Colours::darkred.interpolatedWith (juce::Colours::darkgrey, 0.66f);
    const int h = box.getHeight();
    for (int y = 0; y < h; ++y)
        for (int x = box.getWidth() - h; x < box.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - mark.getRed()) + std::abs (p.getGreen() - mark.getGreen())
                    + std::abs (p.getBlue() - mark.getBlue()) < 12)
                return true;
        }
    return false;
}
} // namespace

TEST (SearchBox, OnlyARealSearchTextShowsItselfWithTheClearMark)
{
    installStyleSheet();
    SearchBox box ("search", "search");
    box.setBounds (0, 0, 200, 24);
    EXPECT_EQ (box.getText(), "search");

    const std::pair<const char*, bool> cases[] = {
        { "search", false }, { "SEARCH", false }, { "   ", false }, { "Research", true }, { "pad", true },
    };
    for (const auto& [text, isSearch] : cases)
    {
        box.setText (text, juce::dontSendNotification);
        EXPECT_EQ (box.holdsNoSearch(), ! isSearch) << text;
        EXPECT_EQ (drawsClearMark (box), isSearch) << text;
    }
}

TEST (SearchBox, ClicksOpenAnEmptyEditorOrClearTheSearch)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    installStyleSheet();
    SearchBox box ("search", "search");
    DesktopWindow window (box);
    box.setBounds (0, 0, 200, 24);
    Notifications heard (box);

    // A click on the placeholder: a single blank, nobody told, and the editor opens on the release.
    box.mouseDown (mouseEventOn (box, { 20.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier, 1, { 20.0f, 10.0f }));
    EXPECT_EQ (box.getText(), " ");
    EXPECT_TRUE (heard.texts.isEmpty());
    static_cast<juce::Component&> (box).mouseUp (mouseEventOn (box, { 20.0f, 10.0f }, {}, 1, { 20.0f, 10.0f }));
    ASSERT_TRUE (box.isBeingEdited());

    // Committing an empty editor brings the placeholder back, and that is heard (by JUCE's own
    // notification of the commit too, later): each time the placeholder.
    box.getCurrentTextEditor()->setText ({}, false);
    box.hideEditor (false);
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (box.getText(), "search");
    EXPECT_FALSE (heard.texts.isEmpty());
    for (const auto& text : heard.texts)
        EXPECT_EQ (text, "search");

    // A click elsewhere keeps a search text.
    box.setText ("pad", juce::dontSendNotification);
    heard.texts.clear();
    box.mouseDown (mouseEventOn (box, { 20.0f, 10.0f }));
    EXPECT_EQ (box.getText(), "pad");
    EXPECT_TRUE (heard.texts.isEmpty());

    // A click in the square at the right end clears it: told twice, both times the placeholder.
    box.mouseDown (mouseEventOn (box, { 190.0f, 10.0f }));
    EXPECT_EQ (box.getText(), "search");
    EXPECT_EQ (heard.texts, juce::StringArray ({ "search", "search" }));

    // A box narrower than it is high is all clearing square.
    box.setBounds (0, 0, 16, 24);
    box.setText ("pad", juce::dontSendNotification);
    box.mouseDown (mouseEventOn (box, { 1.0f, 10.0f }));
    EXPECT_EQ (box.getText(), "search");
}
