// The browser's details box: tag chips, the author request and its reply, the welcome text.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/BrowserTestSupport.h"
#include "editor/PropertiesBox.h"
#include "online/OnlineTestSupport.h"
#include "ui_kit/UiTestHelpers.h"

using namespace plovix::test;

TEST (PropertiesBox, TagsSplitAtBlanksWithQuotedGroupsKeptTogether)
{
    EXPECT_EQ (PropertiesBox::tagTokens ("bass \"dark pad\" lead"), juce::StringArray ({ "bass", "dark pad", "lead" }));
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
        EXPECT_TRUE (r.getX() == 10 || r.getRight() < 190) << r.toString();
        if (r.getY() != wrapped[i - 1].area.getY())
        {
            EXPECT_EQ (r.getY(), wrapped[i - 1].area.getY() + 12);
            EXPECT_EQ (r.getX(), 10);
            ++rows;
        }
    }
    EXPECT_GT (rows, 2);
}

class PropertiesBoxAuthor : public OnlineTest
{
};

TEST_F (PropertiesBoxAuthor, OnlyPositiveIdsAskForTheAuthorWhoseRecordIsShown)
{
    installStyleSheet();
    server.setJson ("registration/get_user_info/", R"({"name":"Mara","headline":"Filters all day"})");
    PropertiesBox box ({});
    box.setSize (300, 400);

    // Nothing focused: the welcome text, no author.
    snapshot (box);
    EXPECT_FALSE (box.authorBox.isVisible());

    for (const auto& row : { resultRow ({ { "name", "No author" } }), resultRow ({ { "name", "Zero" }, { "id", 0 } }) })
    {
        box.setItem (row);
        EXPECT_EQ (box.authorBox.webClient.getNumWaitingRequests(), 0);
        EXPECT_TRUE (box.authorBox.isVisible());
    }

    box.setItem (resultRow ({ { "name", "Pad" }, { "id", 5 }, { "tags", "bass \"dark pad\" lead" } }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box.authorBox.nameEditor.getText() == "Mara"; }));
    ASSERT_EQ (server.getNumRequests ("registration/get_user_info/"), 1);
    EXPECT_EQ (server.getRequests ("registration/get_user_info/").front().field ("user_id"), "5");
    EXPECT_EQ (box.authorBox.headlineEditor.getText(), "Filters all day");
    // A missing field reads "-" as its placeholder only.
    EXPECT_EQ (box.authorBox.urlEditor.getText(), "");
    EXPECT_EQ (box.authorBox.urlEditor.getTextToShowWhenEmpty(), "-");
}
