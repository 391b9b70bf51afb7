// The user info box: which record fields it shows, when it is editable, and where an edit goes.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/SharedProcessData.h"
#include "online/OnlineTestSupport.h"
#include "editor/UserInfoBox.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

using namespace plovix::test;

namespace
{
// Starts and ends with empty user data, because whether a record counts as the user's own depends
// on the id stored there.
class UserInfo : public SharedDataOnlineTest
{
protected:
    void SetUp() override
    {
        SharedDataOnlineTest::SetUp();
        installStyleSheet();
        userData().removeAllProperties (nullptr);
    }

    void TearDown() override
    {
        userData().removeAllProperties (nullptr);
        // The value is static and outlives the test that sets it to 0, so it is put back here,
        // even when that test stops early.
        UserAccount::minimumProcessAgeForSaveMs = 10000;
        OnlineTest::TearDown();
    }

    // Builds a record with just the fields given. A field left out is missing, while one given as
    // "" is present but empty, and the box treats the two differently.
    static juce::ValueTree record (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        juce::ValueTree tree ("user");
        for (const auto& [name, value] : properties)
            tree.setProperty (name, value, nullptr);
        return tree;
    }

};
} // namespace

TEST_F (UserInfo, ShowsTheLabelNameFirstAndMissingFieldsOnlyAsADashPlaceholder)
{
    UserInfoBox box { plovix::test::services(), plovix::test::onlineSession() };
    box.setSize (300, 100);
    // The record covers three cases at once: two competing names, a headline that is missing and a
    // website that is present but empty.
    box.setInfo (record ({ { "label_name", "Night Label" }, { "name", "Mara" }, { "url", "" } }));

    EXPECT_EQ (box.nameEditor.getText(), "Night Label");
    EXPECT_EQ (box.headlineEditor.getText(), "");
    EXPECT_EQ (box.headlineEditor.getTextToShowWhenEmpty(), "-");
    EXPECT_EQ (box.urlEditor.getTextToShowWhenEmpty(), "");
    // A foreign record: read-only; the missing headline still shows its dash, the empty website not.
    EXPECT_FALSE (box.nameEditor.isEnabled());
    EXPECT_TRUE (box.headlineEditor.isVisible());
    EXPECT_FALSE (box.urlEditor.isVisible());
}

TEST_F (UserInfo, OnlyTheSignedInUsersOwnRecordIsEditable)
{
    // A void value means that the property is not set at all. The fourth case matters because a
    // signed-out account has the id -1: comparing the ids alone would make a record with userId -1
    // the user's own.
    const struct { juce::var signedInId; juce::var recordUserId; bool own; } cases[] = {
        { 17, 17, true },
        { 17, 18, false },
        { 17, juce::var(), false },
        { juce::var(), -1, false },   // signed out: even a record of nobody is foreign
        { juce::var(), juce::var(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.signedInId.toString() + " / " + c.recordUserId.toString());
        // The id of the case before would otherwise remain and sign the user in for the signed-out
        // cases.
        userData().removeAllProperties (nullptr);
        if (! c.signedInId.isVoid())
            userData().setProperty ("id", c.signedInId, nullptr);

        UserInfoBox box { plovix::test::services(), plovix::test::onlineSession() };
        box.setSize (300, 100);
        auto r = record ({ { "name", "Ann" } });
        if (! c.recordUserId.isVoid())
            r.setProperty ("userId", c.recordUserId, nullptr);
        box.setInfo (r);

        for (auto* editor : { &box.nameEditor, &box.headlineEditor, &box.urlEditor })
            EXPECT_EQ (editor->isEnabled(), c.own);
        // Own: the empty fields show so that they can be filled in.
        EXPECT_EQ (box.urlEditor.isVisible(), c.own || ! r.hasProperty ("url"));
    }
}

TEST_F (UserInfo, AnEditOfOnesOwnRecordGoesToTheUserDataTheFileAndTheService)
{
    // With no minimum age the save happens at once, so the file can be checked right after the
    // edit.
    UserAccount::minimumProcessAgeForSaveMs = 0;
    // Once it is deleted, the file can exist only if the edit wrote it.
    shared->account.getUserDataFile().deleteFile();
    server.setJson ("registration/set_user_info/", R"({"ok":true})");
    userData().setProperty ("email", "ann@example.com", nullptr);
    userData().setProperty ("id", 17, nullptr);
    userData().setProperty ("userId", 17, nullptr);

    UserInfoBox box { plovix::test::services(), plovix::test::onlineSession() };
    box.setSize (300, 100);
    // A ValueTree is a handle to shared data, so the box is given the user data itself and not a
    // copy. The matching id and userId make the record the user's own.
    box.setInfo (userData());
    ASSERT_TRUE (box.headlineEditor.isEnabled());
    // Nothing there yet: the placeholder dash must not be posted.
    box.textEditorFocusLost (box.nameEditor);
    // setText alone saves nothing here; leaving the field is what commits it. The handler is
    // called directly, so no window or keyboard focus is needed.
    box.headlineEditor.setText ("Filters all day");
    box.textEditorFocusLost (box.headlineEditor);

    EXPECT_EQ (userData()["userHeadline"].toString(), "Filters all day");
    EXPECT_EQ (userData()["user_name"].toString(), "");
    EXPECT_TRUE (shared->account.getUserDataFile().existsAsFile());

    // Leaving the untouched name field posts as well, which makes two requests: the first without
    // a name, the second with the headline.
    ASSERT_TRUE (server.waitForRequests ("registration/set_user_info/", 2));
    const auto posts = server.getRequests ("registration/set_user_info/");
    ASSERT_EQ (posts.size(), 2u);
    EXPECT_FALSE (posts[0].hasField ("name"));
    EXPECT_EQ (posts[1].field ("headline"), "Filters all day");
    EXPECT_EQ (posts[1].field ("user_email"), "ann@example.com");
}

TEST_F (UserInfo, TheTallLayoutHidesTheWebsiteUntilTheNextRecord)
{
    UserInfoBox box { plovix::test::services(), plovix::test::onlineSession() };
    box.setSize (300, 100);
    box.setInfo (record ({ { "name", "Ann" }, { "url", "http://127.0.0.1/ann" } }));
    EXPECT_TRUE (box.urlEditor.isVisible());
    // Five pixels less in height are enough to switch the layout and hide a website that was
    // showing.
    box.setSize (300, 95);
    EXPECT_FALSE (box.urlEditor.isVisible());
    // The editor starts at x 95 and leaves 5 pixels on the right, so it is 200 wide.
    EXPECT_EQ (box.nameEditor.getBounds(), juce::Rectangle<int> (95, 4, 300 - 95 - 5, 20));
    // The same record is set again at the same size: setInfo brings the website back without a
    // resize.
    box.setInfo (box.info);
    EXPECT_TRUE (box.urlEditor.isVisible());
}
