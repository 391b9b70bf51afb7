// The sign-up and login form against the test server: its modes and placeholders, the checks that
// fail inside the form without a request, and what a sign-in merges into the shared user data.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/LoginLayout.h"
#include "online/OnlineTestSupport.h"
#include "support/DisplayCheck.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/UiTestHelpers.h"
#include "ui_kit/WindowSizes.h"
#include "support/TestServices.h"

using namespace plovix::test;

namespace
{
// Types into a field as the user does: the edit notifies the form.
void type (juce::Label& field, const juce::String& text)
{
    // The synchronous notification runs the form's handler before setText returns, so the next
    // line of a test already sees the new placeholder state and font. A juce::Label notifies only
    // when its text differs from the text it had.
    field.setText (text, juce::sendNotificationSync);
}

// Fixture for tests that share one account object. The account is emptied both before and after a
// test, because a remembered email alone decides which mode a new form opens in.
class LoginLayoutTest : public SharedDataOnlineTest
{
protected:
    void SetUp() override
    {
        // The base class is set up first and torn down last, so the steps between work on the
        // shared account while the base fixture is in place.
        SharedDataOnlineTest::SetUp();
        installStyleSheet();
        shared->account.clearUserData();
        closeMessages();
    }

    void TearDown() override
    {
        closeMessages();
        shared->account.clearUserData();
        SharedDataOnlineTest::TearDown();
    }

    // Searches a tree depth first for the word, in property names and in property values alike.
    // Names are matched without regard to case and by part, so "userPassword" is found by
    // "password"; values are matched by part with exact case. One helper therefore serves both for
    // a forbidden key and for the typed secret itself.
    bool anyPropertyNamed (const juce::ValueTree& tree, const juce::String& word)
    {
        for (int i = 0; i < tree.getNumProperties(); ++i)
            if (tree.getPropertyName (i).toString().containsIgnoreCase (word) || tree[tree.getPropertyName (i)].toString().contains (word))
                return true;
        for (const auto& child : tree)
            if (anyPropertyNamed (child, word))
                return true;
        return false;
    }
};
} // namespace

// The mode is settled when a form is constructed, so two forms are built: one with an empty
// account and one after an email was stored. The first lives in its own scope and is gone before
// the account changes.
TEST_F (LoginLayoutTest, OpensInSignUpModeOnAFreshMachineAndInLoginModeWithARememberedEmail)
{
    {
        LoginLayout form { plovix::test::services(), plovix::test::onlineSession().getClient() };
        form.setSize (200, 322);
        EXPECT_TRUE (form.isSignUpMode());
        EXPECT_EQ (form.submitButton.getButtonText(), "Register");
        for (auto [label, text] : { std::pair { &form.emailLabel, "email" }, std::pair { &form.userLabel, "username" },
                                    std::pair { &form.passwordLabel, "password" }, std::pair { &form.password2Label, "password (confirm)" } })
        {
            EXPECT_EQ (label->getText(), text);
            EXPECT_TRUE (form.showsPlaceholder (*label)) << text;
            EXPECT_TRUE (label->getFont().isItalic()) << text;
            EXPECT_TRUE (label->isVisible());
        }
        // At a width of 200 the rows span the form and are 20 high, which puts the confirmation
        // field at y 120. The login button takes the right half of the top row, from x 100 to 200.
        EXPECT_EQ (form.password2Label.getBounds(), juce::Rectangle<int> (0, 120, 200, 20));
        EXPECT_EQ (form.loginButton.getBounds(), juce::Rectangle<int> (100, 0, 100, 20));

        // A typed secret is plain-styled and masked, even when it holds the word.
        type (form.passwordLabel, "mypassword1");
        EXPECT_FALSE (form.showsPlaceholder (form.passwordLabel));
        EXPECT_FALSE (form.passwordLabel.getFont().isItalic());
        // Emptying a field puts its placeholder back; the user field's is "username or email".
        type (form.passwordLabel, "");
        EXPECT_EQ (form.passwordLabel.getText(), "password");
        EXPECT_TRUE (form.showsPlaceholder (form.passwordLabel));
        // The user field opened with "username" in sign-up mode but comes back with "username or
        // email" once emptied. Both texts can therefore stand in the field as placeholders, and
        // the sign-up checks below refuse both.
        type (form.userLabel, "");
        EXPECT_EQ (form.userLabel.getText(), "username or email");
    }

    userData().setProperty ("email", "ann@example.com", nullptr);
    LoginLayout form { plovix::test::services(), plovix::test::onlineSession().getClient() };
    form.setSize (200, 322);
    EXPECT_FALSE (form.isSignUpMode());
    EXPECT_EQ (form.submitButton.getButtonText(), "Login");
    EXPECT_EQ (form.userLabel.getText(), "ann@example.com");
    EXPECT_FALSE (form.emailLabel.isVisible());
    EXPECT_FALSE (form.password2Label.isVisible());
    // Calls the listener method directly instead of sending a mouse click, so the mode change is
    // complete when the call returns.
    form.buttonClicked (&form.signUpButton);
    EXPECT_TRUE (form.isSignUpMode());
    EXPECT_TRUE (form.password2Label.isVisible());
    EXPECT_EQ (form.submitButton.getButtonText(), "Register");
}

// Runs twelve faulty sign-ups through the submit button and looks at three things for each: the
// message, where its window sits, and that the account stays empty. The request count is checked
// once at the end and covers all twelve.
TEST_F (LoginLayoutTest, SignUpChecksFailInsideTheFormWithoutARequest)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    struct Case { const char* email; const char* user; const char* password; const char* password2; const char* message; };
    // A nullptr leaves that field untouched, so it still holds its placeholder. Each row breaks
    // one rule while the other fields are good, so the message tells which check refused it.
    // "ann_b1" gets as far as the password check, which shows that letters, digits and underscores
    // are accepted. In the last row both password fields hold the text "password (confirm)", yet
    // the sign-up is refused because the second is a placeholder: comparing the texts alone is not
    // enough.
    const Case cases[] = {
        { nullptr, "ann_b", "abc", "abc", "Invalid Email" }, // the placeholder
        { "ann@example", "ann_b", "abc", "abc", "Invalid Email" },
        { "ann.example.com", "ann_b", "abc", "abc", "Invalid Email" },
        { "ann @example.com", "ann_b", "abc", "abc", "Invalid Email" },
        { "ann@example.com", nullptr, "abc", "abc", "User Name Invalid" }, // the placeholder "username"
        { "ann@example.com", "ann b", "abc", "abc", "User Name Invalid" },
        { "ann@example.com", "ann-b", "abc", "abc", "User Name Invalid" },
        { "ann@example.com", "username or email", "abc", "abc", "User Name Invalid" },
        { "ann@example.com", "ann_b1", nullptr, nullptr, "Passwords Don't Match" },
        { "ann@example.com", "ann_b1", "abc", "abd", "Passwords Don't Match" },
        { "ann@example.com", "ann_b1", "abc", "Abc", "Passwords Don't Match" },
        { "ann@example.com", "ann_b1", "password (confirm)", nullptr, "Passwords Don't Match" },
    };

    juce::Component host;
    host.setBounds (100, 100, 400, 400);
    for (const auto& c : cases)
    {
        // A new form for each row keeps text typed for one case from filling a field that the next
        // case leaves at its placeholder.
        LoginLayout form { plovix::test::services(), plovix::test::onlineSession().getClient() };
        host.addAndMakeVisible (form);
        form.setBounds (100, 40, 200, 322);
        for (auto [label, text] : { std::pair { &form.emailLabel, c.email }, std::pair { &form.userLabel, c.user },
                                    std::pair { &form.passwordLabel, c.password }, std::pair { &form.password2Label, c.password2 } })
            if (text != nullptr)
                type (*label, text);

        form.buttonClicked (&form.submitButton);
        // An assertion that ends the test, because the lines below use the first open window and
        // there must be one.
        ASSERT_EQ (openMessages(), juce::StringArray (c.message)) << c.email << " " << c.user;
        auto* window = DisplayWindow::getOpenWindows().getFirst();
        EXPECT_EQ (window->getParentComponent(), &form);
        // The window is a child of the form, so its bounds are in the form's own coordinates. For
        // a form of 200 by 322 the expected centre is (100, 161), wherever the form lies in its
        // host.
        EXPECT_EQ (window->getBounds().getCentre(), form.getLocalBounds().getCentre());
        // Not even the valid email of a refused sign-up is stored.
        EXPECT_TRUE (shared->account.userData.getNumProperties() == 0);
        // Closed while the form, the window's parent, still exists, and so that the next row
        // starts with no open message.
        closeMessages();
    }
    EXPECT_EQ (server.getNumRequests(), 0);
}

// Follows one login from the click through both requests, the merge, the change message and the
// saved file. Settings stored beforehand must still be there afterwards, and the password must be
// found neither in memory nor in the file.
TEST_F (LoginLayoutTest, LoginMergesTheAccountAndItsRecordOnceAndNeverKeepsThePassword)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    // Lowered for the saveUserData() call at the end, which comes soon after the test program
    // starts. The value 10000 is set again after that save.
    UserAccount::minimumProcessAgeForSaveMs = 0;
    shared->getProductSettings().setProperty ("UISeedColor", "ff203040", nullptr);
    saveWindowSize (shared->account.userData, "ThemeEditor", { 0, 0, 640, 480 });
    // The remembered email opens the form in login mode with the user field filled, so the test
    // types just the password.
    userData().setProperty ("email", "ann@example.com", nullptr);
    server.setJson ("customer/login/", R"({"id": 17, "email": "ann@example.com"})");
    server.setJson ("registration/get_user_info/", R"({"id": 17, "userId": 17, "email": "ann@example.com", "name": "Ann", "user_name": "ann_b"})");

    LoginLayout form { plovix::test::services(), plovix::test::onlineSession().getClient() };
    ChangeMessageCount messages (form);
    type (form.passwordLabel, "s3cret-pw");
    form.buttonClicked (&form.submitButton);
    // The requests run in the background; the form shows it is busy and takes no second click.
    EXPECT_TRUE (form.isBusy());
    EXPECT_FALSE (form.submitButton.isEnabled());
    EXPECT_EQ (form.submitButton.getButtonText(), "Signing In...");
    // Calling the listener directly goes past the disabled button, so the form itself has to
    // ignore a click while it is busy. The count of two requests below proves it: a second login
    // would have added to it.
    form.buttonClicked (&form.submitButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! form.isBusy(); }));
    EXPECT_TRUE (form.submitButton.isEnabled());

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].path, "customer/login/");
    // Compares the whole list of field names, so an extra field sent with the login fails here.
    EXPECT_EQ (requests[0].fieldNames(), juce::StringArray ("email", "password"));
    EXPECT_EQ (requests[0].field ("email"), "ann@example.com");
    EXPECT_EQ (requests[0].field ("password"), "s3cret-pw");
    EXPECT_EQ (requests[1].path, "registration/get_user_info/");
    // The second request identifies the account by email and follows the login reply.
    EXPECT_EQ (requests[1].field ("user_email"), "ann@example.com");

    EXPECT_EQ (shared->account.getUserId(), 17);
    EXPECT_EQ ((int) userData()["userId"], 17);
    EXPECT_EQ (shared->account.getUserEmail(), "ann@example.com");
    EXPECT_EQ (shared->account.getUserName(), "Ann");
    EXPECT_TRUE (openMessages().contains ("Success!!"));
    EXPECT_FALSE (openMessages().contains ("Network Error"));
    // Two searches are needed: the first finds a property named after the password, the second
    // finds the typed text stored under some other name.
    EXPECT_FALSE (anyPropertyNamed (userData(), "password"));
    EXPECT_FALSE (anyPropertyNamed (userData(), "s3cret-pw"));
    // The typed secret is gone from the form too.
    EXPECT_TRUE (form.showsPlaceholder (form.passwordLabel));

    // The product settings survive the sign-in.
    EXPECT_EQ (shared->getProductSettings()["UISeedColor"].toString(), "ff203040");
    // The window size is kept in a child tree, so this shows that the merge spares children as
    // well as properties.
    EXPECT_EQ ((int) userData().getChildWithName ("ThemeEditor")["width"], 640);

    // Change messages are posted, not sent at once, so the queue is emptied before counting. The
    // two merged replies together announce one change.
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (messages.count, 1);

    shared->account.saveUserData();
    UserAccount::minimumProcessAgeForSaveMs = 10000;
    juce::MemoryBlock saved;
    // Reads the file back from disk, since the tree in memory cannot show what was written.
    ASSERT_TRUE (UserAccount::getUserDataFile().loadFileAsData (saved));
    const auto savedTree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    EXPECT_EQ ((int) savedTree["id"], 17);
    EXPECT_FALSE (anyPropertyNamed (savedTree, "password"));
    EXPECT_EQ (saved.toString().indexOf ("s3cret-pw"), -1);
}

// Compares the user data with a copy taken beforehand after a refusal with a message and after
// four replies that give no usable account. In all of them the form must leave its busy state, or
// the wait fails.
TEST_F (LoginLayoutTest, ARefusedOrUnansweredLoginChangesNothing)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    shared->getProductSettings().setProperty ("UISeedColor", "ff203040", nullptr);
    userData().setProperty ("email", "ann@example.com", nullptr);
    // A deep copy, so it keeps the old state even if a login were to change the live tree.
    const auto before = userData().createCopy();

    // The service's own message, and no record request after it.
    server.setJson ("customer/login/", R"({"error_message": "Wrong password"})");
    {
        LoginLayout form { plovix::test::services(), plovix::test::onlineSession().getClient() };
        ChangeMessageCount messages (form);
        type (form.passwordLabel, "nope");
        form.buttonClicked (&form.submitButton);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! form.isBusy(); }));
        EXPECT_EQ (openMessages(), juce::StringArray ("Wrong password"));
        // The record is requested after a successful login, so a refusal must end the sequence at
        // the first request.
        EXPECT_EQ (server.getNumRequests ("registration/get_user_info/"), 0);
        EXPECT_TRUE (userData().isEquivalentTo (before));
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_EQ (messages.count, 0);
        closeMessages();
    }

    // An empty reply, none at all, or one that names no account (a refusal in other words):
    // "Network Error", nothing merged, nothing announced.
    struct Case
    {
        const char* json;
        int status;
        bool serverDown;
    };
    // The third row has an id but no email, and the form must not take it for an account: the user
    // id stays at -1 instead of becoming 17.
    const Case cases[] = { { "", 200, false },
                           { R"({"detail": "Invalid credentials"})", 401, false },
                           { R"({"id": 17})", 200, false },
                           { "", 200, true } }; // last: the service stays unreachable
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.json) + " " + juce::String (c.status) + (c.serverDown ? " down" : ""));
        server.setJson ("customer/login/", c.json, c.status);
        if (c.serverDown)
            pointAt (closedPortAddress());
        LoginLayout form { plovix::test::services(), plovix::test::onlineSession().getClient() };
        ChangeMessageCount messages (form);
        type (form.passwordLabel, "s3cret");
        form.buttonClicked (&form.submitButton);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! form.isBusy(); }));
        EXPECT_EQ (openMessages(), juce::StringArray ("Network Error"));
        EXPECT_TRUE (userData().isEquivalentTo (before));
        EXPECT_EQ (shared->account.getUserId(), -1);
        // The count runs over the whole test, so it also covers the refusal above and the earlier
        // rows.
        EXPECT_EQ (server.getNumRequests ("registration/get_user_info/"), 0);
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_EQ (messages.count, 0);
        closeMessages();
    }
}

// The record comes back with an empty name, which makes the form send a third request that stores
// the typed user name. The shared account gets the same name.
TEST_F (LoginLayoutTest, SignUpRegistersAndNamesARecordWithoutAName)
{
    server.setJson ("customer/register/", R"({"id": 21, "email": "bea@example.com"})");
    server.setJson ("registration/get_user_info/", R"({"id": 21, "userId": 21, "email": "bea@example.com", "name": ""})");
    server.setJson ("registration/set_user_info/", "{}");

    LoginLayout form { plovix::test::services(), plovix::test::onlineSession().getClient() };
    ChangeMessageCount messages (form);
    type (form.emailLabel, "bea@example.com");
    type (form.userLabel, "bea_2");
    type (form.passwordLabel, "tw0-words");
    type (form.password2Label, "tw0-words");
    form.buttonClicked (&form.submitButton);
    EXPECT_EQ (form.submitButton.getButtonText(), "Registering...");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! form.isBusy(); }));
    // Waited for separately, because the end of the busy state does not say that the naming
    // request has reached the server.
    ASSERT_TRUE (server.waitForRequests ("registration/set_user_info/", 1));

    const auto registration = server.getRequests ("customer/register/");
    ASSERT_EQ (registration.size(), 1u);
    // The confirmation field is compared inside the form and is not sent.
    EXPECT_EQ (registration[0].fieldNames(), juce::StringArray ("email", "password", "user_name"));
    EXPECT_EQ (registration[0].field ("user_name"), "bea_2");
    const auto named = server.getRequests ("registration/set_user_info/");
    ASSERT_EQ (named.size(), 1u);
    EXPECT_EQ (named[0].field ("name"), "bea_2");
    EXPECT_EQ (named[0].field ("user_email"), "bea@example.com");
    EXPECT_FALSE (named[0].hasField ("password"));

    EXPECT_EQ (shared->account.getUserId(), 21);
    EXPECT_EQ (shared->account.getUserName(), "bea_2");
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (messages.count, 1);

    // Signed in, the form lays nothing out any more.
    const auto before = form.userLabel.getBounds();
    // When the size changes, setSize calls resized() before it returns, so a form that still laid
    // out its fields would have moved them by the next line.
    form.setSize (300, 300);
    EXPECT_EQ (form.userLabel.getBounds(), before);
}
