// The browser's details box: tag chips, the author request and its reply, the welcome text.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/BrowserTestSupport.h"
#include "editor/PropertiesBox.h"
#include "online/OnlineTestSupport.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

using namespace plovix::test;

// Two static helpers are checked with plain values, then a whole box is run against a local test
// server. tagTokens cuts a tag string into words and layoutChips turns words into rectangles, so
// those tests need no fixture. The fixture tests store canned replies before the box is made, hand
// rows to setItem and pump messages until the reply has reached the child boxes. What a row shows
// depends on displayMode at the time of setItem, so the mode is set first.
TEST (PropertiesBox, TagsSplitAtBlanksWithQuotedGroupsKeptTogether)
{
    EXPECT_EQ (PropertiesBox::tagTokens ("bass \"dark pad\" lead"), juce::StringArray ({ "bass", "dark pad", "lead" }));
    // Tabs and line breaks split like spaces, and neither the blanks at the ends nor the two
    // characters of the line end leave an empty token.
    EXPECT_EQ (PropertiesBox::tagTokens ("  a\tb\r\nc  "), juce::StringArray ({ "a", "b", "c" }));
    EXPECT_TRUE (PropertiesBox::tagTokens ("").isEmpty());
}

TEST (PropertiesBox, ChipsThatFitAreCentredAndOthersWrapFromTheLeft)
{
    const juce::Font font (22.0f);
    const auto width = [&font] (const juce::String& t) { return (int) std::ceil (font.getStringWidthFloat (t)); };

    // Centred by the sum of t + 10, advancing by t + 5.
    const auto few = PropertiesBox::layoutChips ({ "bass", "lead" }, font, 300);
    ASSERT_EQ (few.size(), 2u);
    // Each chip adds 10 to the sum, but the next one starts only 5 after it, so the row sits a
    // little left of the true centre. With text widths of 30 and 28 the sum is 78, the first chip
    // starts at 150 - 39 = 111 and the second at 111 + 30 + 5 = 146.
    const int total = width ("bass") + 10 + width ("lead") + 10;
    EXPECT_EQ (few[0].area, juce::Rectangle<int> (150 - total / 2, 38, width ("bass"), 12));
    EXPECT_EQ (few[1].area.getX(), few[0].area.getRight() + 5);
    EXPECT_EQ (few[1].area.getY(), 38);

    // Too many for one row: from x = 10, rows 12 apart.
    juce::StringArray many;
    for (int i = 0; i < 12; ++i)
        many.add ("tag" + juce::String (i));
    const auto wrapped = PropertiesBox::layoutChips (many, font, 200);
    EXPECT_EQ (wrapped.front().area.getPosition(), juce::Point<int> (10, 38));
    int rows = 1;
    for (size_t i = 1; i < wrapped.size(); ++i)
    {
        const auto& r = wrapped[i].area;
        // The chip that starts a row may be wider than the row, so only the others must end before
        // 190, which is the width of 200 less a margin of 10.
        EXPECT_TRUE (r.getX() == 10 || r.getRight() < 190) << r.toString();
        if (r.getY() != wrapped[i - 1].area.getY())
        {
            EXPECT_EQ (r.getY(), wrapped[i - 1].area.getY() + 12);
            EXPECT_EQ (r.getX(), 10);
            ++rows;
        }
    }
    // More than two rows means the wrap was met at least twice, so the 12 pixel step is checked
    // between wrapped rows too.
    EXPECT_GT (rows, 2);
}

class PropertiesBoxAuthor : public OnlineTest
{
};

TEST_F (PropertiesBoxAuthor, OnlyPositiveIdsAskForTheAuthorWhoseRecordIsShown)
{
    installStyleSheet();
    // The reply leaves out the web address, which the placeholder check at the end relies on.
    server.setJson ("registration/get_user_info/", R"({"name":"Mara","headline":"Filters all day"})");
    PropertiesBox box ({}, plovix::test::services(), plovix::test::onlineSession());
    box.setSize (300, 400);

    // Nothing focused: the welcome text, no author.
    snapshot (box);
    EXPECT_FALSE (box.authorBox.isVisible());

    // A missing id and an id of 0 are treated alike: the author box is shown, but nothing is
    // queued for it.
    for (const auto& row : { resultRow ({ { "name", "No author" } }), resultRow ({ { "name", "Zero" }, { "id", 0 } }) })
    {
        box.setItem (row);
        EXPECT_EQ (box.authorBox.webClient.getNumWaitingRequests(), 0);
        EXPECT_TRUE (box.authorBox.isVisible());
    }

    box.setItem (resultRow ({ { "name", "Pad" }, { "id", 5 }, { "tags", "bass \"dark pad\" lead" } }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box.authorBox.nameEditor.getText() == "Mara"; }));
    // The total of one also shows that the two rows before sent nothing, even later on. It is an
    // ASSERT because front() below needs a request to exist.
    ASSERT_EQ (server.getNumRequests ("registration/get_user_info/"), 1);
    EXPECT_EQ (server.getRequests ("registration/get_user_info/").front().field ("user_id"), "5");
    EXPECT_EQ (box.authorBox.headlineEditor.getText(), "Filters all day");
    // A missing field reads "-" as its placeholder only.
    EXPECT_EQ (box.authorBox.urlEditor.getText(), "");
    EXPECT_EQ (box.authorBox.urlEditor.getTextToShowWhenEmpty(), "-");
}

TEST_F (PropertiesBoxAuthor, ThePictureBoxesShowOnlyInThePackViewWithTheThumbnail)
{
    installStyleSheet();
    server.setJson ("registration/get_user_info/", R"({"name":"Mara"})");
    juce::Image picture (juce::Image::RGB, 16, 16, true);
    // One flat colour, stored as PNG without loss, lets the downloaded pixel be compared exactly
    // further down.
    picture.clear (picture.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (picture, png);
    server.setFile ("art/thumb.png", png.getMemoryBlock());
    const auto link = server.getBaseAddress() + "art/thumb.png";
    // A copy kept from an earlier run could otherwise stand in for the download.
    API_Adaptor::getLocalFileForUrl (juce::URL (link)).deleteFile();
    const auto pack = resultRow ({ { "title", "Night Pads" }, { "pack", "Pads" }, { "pack_id", 3 }, { "thumb_link", link } });

    PropertiesBox box ({}, plovix::test::services(), plovix::test::onlineSession());
    box.setSize (300, 400);
    EXPECT_EQ (box.displayMode, PropertiesBox::DisplayMode::preset);
    box.setItem (pack);
    EXPECT_FALSE (box.thumbnailBox.isVisible());
    EXPECT_FALSE (box.packImageBox.isVisible());
    // The empty address shows that the link was not even handed to the hidden box, so nothing is
    // fetched for it in the background.
    EXPECT_TRUE (box.thumbnailBox.imageUrl.isEmpty());

    box.displayMode = PropertiesBox::DisplayMode::pack;
    // The same row is given again, because the checks are about what setItem does in the new mode.
    box.setItem (pack);
    EXPECT_TRUE (box.thumbnailBox.isVisible());
    EXPECT_TRUE (box.packImageBox.isVisible());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box.thumbnailBox.image.isValid(); }, 10000));
    EXPECT_EQ (box.thumbnailBox.image.getPixelAt (8, 8).getARGB(), juce::Colours::orange.getARGB());
    // Inside the box, clear of the title and the author.
    EXPECT_TRUE (box.getLocalBounds().contains (box.thumbnailBox.getBounds()));
    EXPECT_GT (box.thumbnailBox.getY(), 28);
    EXPECT_LT (box.packImageBox.getBottom() + 20, box.authorBox.getY());
    // The pack image's service address is not asked for.
    EXPECT_EQ (server.getNumRequests ("pack/get_pack_image/"), 0);

    // Back in the preset view the next item hides them again.
    box.displayMode = PropertiesBox::DisplayMode::preset;
    box.setItem (resultRow ({ { "name", "Pad" } }));
    EXPECT_FALSE (box.thumbnailBox.isVisible());
    EXPECT_FALSE (box.packImageBox.isVisible());
    // The download client must be quiet before the test ends, so that no request is still under
    // way when the box is destroyed.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return box.thumbnailBox.webClient.getNumWaitingRequests() == 0 && ! box.thumbnailBox.webClient.isWorking(); }));
}
