// The profile page against the test server: layout signed in and out, name edits written to the
// user data and the service, and a logout that keeps the product settings.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "online/OnlineTestSupport.h"
#include "editor/UserProfileLayout.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

using namespace plovix::test;

namespace
{
// Clears the account on both sides of a test, so the page starts signed out unless the test signs
// in first.
class UserProfileLayoutTest : public SharedDataOnlineTest
{
protected:
    void SetUp() override
    {
        SharedDataOnlineTest::SetUp();
        installStyleSheet();
        shared->account.clearUserData();
        // Gives posted edits a reply by default, so tests that do not care about it need not set
        // one.
        server.setJson ("registration/set_user_info/", "{}");
    }

    void TearDown() override
    {
        // Done before the base class takes down what the account may still need.
        shared->account.clearUserData();
        SharedDataOnlineTest::TearDown();
    }
};

} // namespace

TEST_F (UserProfileLayoutTest, SignedOutLaysOutNothingAndAShortPageGrows)
{
    UserProfileLayout page { plovix::test::services(), plovix::test::onlineSession() };
    page.setSize (380, 120);
    // The page was given 120 and made itself 200 high.
    EXPECT_EQ (page.getHeight(), 200);
    EXPECT_TRUE (page.imageBox.getBounds().isEmpty());
    EXPECT_TRUE (page.loginButton.getBounds().isEmpty());
    EXPECT_EQ (page.loginButton.getButtonText(), "Login");
    EXPECT_FALSE (page.nameEditor.isEnabled());
    EXPECT_EQ (page.nameEditor.getText(), "");

    snapshot (page);
    // 250 wide: from x 110 to 360, which leaves 20 pixels free on the right.
    EXPECT_EQ (page.nameEditor.getBounds(), juce::Rectangle<int> (110, 2, 380 - 130, 16));
    // A click on "Login" does nothing here.
    page.buttonClicked (&page.loginButton);
    // The total covers the page's construction too, so being signed out asks the server nothing.
    EXPECT_EQ (server.getNumRequests(), 0);
}

TEST_F (UserProfileLayoutTest, NameEditsGoToTheUserDataTheFileAndTheService)
{
    // Lets the edit below be written to the file at once instead of being held back in a young
    // process.
    UserAccount::minimumProcessAgeForSaveMs = 0;
    // This has to come before the page is made: the page then reads "Logout", has its layout and
    // asks for the record.
    signIn();
    userData().setProperty ("name", "Ann", nullptr);
    server.setJson ("registration/get_user_info/", R"({"id": 17, "user_name": "Ann", "userHeadline": "Filters"})");

    UserProfileLayout page { plovix::test::services(), plovix::test::onlineSession() };
    page.setSize (380, 402);
    EXPECT_EQ (page.loginButton.getButtonText(), "Logout");
    EXPECT_EQ (page.imageBox.getBounds(), juce::Rectangle<int> (10, 20, 95, 95));
    EXPECT_EQ (page.loginButton.getBounds(), juce::Rectangle<int> (253, 95, 116, 20));
    EXPECT_EQ (page.nameEditor.getText(), "Ann");
    ASSERT_TRUE (server.waitForRequests ("registration/get_user_info/", 1));
    EXPECT_EQ (server.getRequests ("registration/get_user_info/")[0].field ("user_id"), "17");
    // The headline comes from the server's record alone, so its arrival shows that the record has
    // been taken in. An edit made earlier could be overwritten by a record still on its way.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return page.headlineEditor.getText() == "Filters"; }));

    page.nameEditor.setText ("Annie Q", true);
    page.textEditorFocusLost (page.nameEditor);
    // The one save that needed the lower limit is done, so the static value goes back before the
    // later edits.
    UserAccount::minimumProcessAgeForSaveMs = 10000;

    // The edit is kept under both keys, so the page shows it instead of the old name.
    EXPECT_EQ (userData()["user_name"].toString(), "Annie Q");
    EXPECT_EQ (shared->account.getUserName(), "Annie Q");
    EXPECT_EQ (page.nameEditor.getText(), "Annie Q");
    juce::MemoryBlock data;
    // Reads the saved file back as a tree, which checks what was written and not merely that a
    // file exists.
    ASSERT_TRUE (UserAccount::getUserDataFile().loadFileAsData (data));
    EXPECT_EQ (juce::ValueTree::readFromData (data.getData(), data.getSize())["name"].toString(), "Annie Q");

    // Posted in the background: the page does not wait for it.
    ASSERT_TRUE (server.waitForRequests ("registration/set_user_info/", 1));
    const auto posted = server.getRequests ("registration/set_user_info/");
    ASSERT_EQ (posted.size(), 1u);
    // The list is compared as a whole, so it also shows that the headline is not posted along with
    // the name.
    EXPECT_EQ (posted[0].fieldNames(), juce::StringArray ("user_email", "name"));
    EXPECT_EQ (posted[0].field ("name"), "Annie Q");

    // Cleared and left: only the e-mail goes; leaving it unchanged still posts.
    page.nameEditor.setText ({}, true);
    page.textEditorFocusLost (page.nameEditor);
    // The second call has no change to report, yet it posts. With the first edit that makes the
    // three requests awaited below.
    page.textEditorFocusLost (page.nameEditor);
    ASSERT_TRUE (server.waitForRequests ("registration/set_user_info/", 3));
    const auto all = server.getRequests ("registration/set_user_info/");
    ASSERT_EQ (all.size(), 3u);
    // Index 1 is the post for the cleared name: an empty name is left out and not sent as an empty
    // field.
    EXPECT_EQ (all[1].fieldNames(), juce::StringArray ("user_email"));
}

TEST_F (UserProfileLayoutTest, LogoutKeepsTheProductSettingsAndALateRecordSignsNobodyIn)
{
    signIn();
    shared->getProductSettings().setProperty ("UISeedColor", "ff203040", nullptr);
    shared->getProductSettings().setProperty ("width", 762, nullptr);
    // The balance sits under the user data, unlike the two product settings above, so logout has
    // to remove it and keep them.
    userData().getOrCreateChildWithName ("Grainvault", nullptr).setProperty ("balance", 9, nullptr);
    server.setJson ("registration/get_user_info/", R"({"id": 17, "email": "ann@example.com", "user_name": "Ann"})");

    UserProfileLayout page { plovix::test::services(), plovix::test::onlineSession() };
    page.setSize (380, 402);
    // Attached before the record arrives, so the count further down covers that arrival as well as
    // the logout.
    ChangeMessageCount messages (page);
    // The reply must be in the client, with its messages delivered, before the logout; the last
    // step depends on that cached record.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return page.webClient.replies.size() > 0; }));
    ASSERT_TRUE (deliverPostedMessages());

    page.buttonClicked (&page.loginButton);
    EXPECT_EQ (shared->account.getUserId(), -1);
    EXPECT_EQ (page.loginButton.getButtonText(), "Login");
    EXPECT_FALSE (page.nameEditor.isEnabled());
    EXPECT_EQ (shared->getProductSettings()["UISeedColor"].toString(), "ff203040");
    EXPECT_EQ ((int) shared->getProductSettings()["width"], 762);
    EXPECT_FALSE (userData().getChildWithName ("Grainvault").isValid());
    ASSERT_TRUE (deliverPostedMessages());
    // Change messages are posted, hence the delivery first. A count of one belongs to the logout,
    // so taking in the record sent none.
    EXPECT_EQ (messages.count, 1);

    // The record still cached from before the logout is not taken in again.
    page.webClient.sendSynchronousChangeMessage();
    // The cached record holds the id 17 and an e-mail address. Either one showing up again would
    // mean that it had been applied a second time.
    EXPECT_EQ (shared->account.getUserId(), -1);
    EXPECT_FALSE (userData().hasProperty ("email"));
}
