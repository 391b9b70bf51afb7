// The "My Account" page: its size and its two states, switching on a sign-in through the form and
// a sign-out on the profile page without reopening, the section column, the user strip, and the
// main menu's "My Account".
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorContext.h"
#include "editor/AccountUI.h"
#include "editor/EditorTestSupport.h"
#include "editor/UserLayoutStrip.h"
#include "frame/FrameTestProcessor.h"
#include "editor/NewsList.h"
#include "online/OnlineTestSupport.h"
#include "editor/UserProfileLayout.h"
#include "online/WebPageLauncher.h"
#include "support/DisplayCheck.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

using namespace plovix::test;

namespace
{
// Starts each test signed out, with one news item on the local server, and leaves no screen,
// message or signed-in user behind.
class AccountUITest : public SharedDataOnlineTest
{
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown, so the lines of this fixture run while
        // the base is set up.
        SharedDataOnlineTest::SetUp();
        installStyleSheet();
        shared->account.clearUserData();
        server.setJson ("marketing/get_news/", R"({"a": {"headline": "Spring pack", "body": "New presets."}})");
    }

    void TearDown() override
    {
        // Relies on a deleted screen leaving the list of open ones, since otherwise the loop would
        // not end.
        while (! Screen::getOpenScreens().isEmpty())
            delete Screen::getOpenScreens().getLast();
        closeMessages();
        shared->account.clearUserData();
        SharedDataOnlineTest::TearDown();
    }

    // As a member it is built before SetUp runs and destroyed after TearDown, so it outlives the
    // pages that refer to its sessions.
    FrameTestProcessor plugin;
};
} // namespace

TEST_F (AccountUITest, SignedOutShowsTheFormAndASignInSwitchesToTheSectionsUntilLogout)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    SettingsWindow window ("My Account", new AccountUI (EditorContext::of (plugin)));
    auto& page = *dynamic_cast<AccountUI*> (window.getContent());
    EXPECT_EQ (page.getBounds().getWidth(), 640);
    EXPECT_EQ (page.getBounds().getHeight(), 422);
    // The page holds its own size: a request for 300 by 200 leaves it at 640 by 422.
    page.setSize (300, 200);
    EXPECT_EQ (page.getLocalBounds(), juce::Rectangle<int> (0, 0, 640, 422));

    EXPECT_TRUE (page.loginForm.isVisible());
    EXPECT_FALSE (page.selector.isVisible());
    EXPECT_FALSE (page.viewport.isVisible());
    EXPECT_EQ (page.loginForm.getBounds(), juce::Rectangle<int> (20, 140, 200, 322));
    // The sections exist while signed out and are merely not shown. The test stops if the count is
    // wrong, because it indexes them below.
    ASSERT_EQ (page.sections.size(), 3);
    // The news is asked for while the form shows.
    ASSERT_TRUE (server.waitForRequests ("marketing/get_news/", 1));

    // Both answers are in place before the form is sent: the sign-up itself, then the user's
    // details.
    server.setJson ("customer/register/", R"({"id": 17, "email": "ann@example.com"})");
    server.setJson ("registration/get_user_info/", R"({"id": 17, "userId": 17, "email": "ann@example.com", "name": "Ann"})");
    page.loginForm.emailLabel.setText ("ann@example.com", juce::sendNotificationSync);
    page.loginForm.userLabel.setText ("ann", juce::sendNotificationSync);
    page.loginForm.passwordLabel.setText ("pw", juce::sendNotificationSync);
    page.loginForm.password2Label.setText ("pw", juce::sendNotificationSync);
    page.loginForm.buttonClicked (&page.loginForm.submitButton);

    // The answer comes back through the message thread, so the page switches some time after the
    // click and messages must be pumped meanwhile.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return page.selector.isVisible(); }));
    EXPECT_FALSE (page.loginForm.isVisible());
    EXPECT_TRUE (page.viewport.isVisible());
    EXPECT_EQ (page.selector.getBounds(), juce::Rectangle<int> (20, 50, 200, 352));
    EXPECT_EQ (page.viewport.getBounds(), juce::Rectangle<int> (250, 40, 380, 372));
    EXPECT_EQ (page.viewport.getViewedComponent(), page.sections[0]);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! dynamic_cast<NewsList*> (page.sections[0])->newsItems.isEmpty(); }));

    // The profile row, then a click below the last row, which keeps it.
    const auto rowHeight = page.selector.getHeight() / 3;
    // The column is 352 high, so a row is 352 / 3 = 117 and y 122 falls in the second row, index
    // 1.
    page.selector.mouseDown (mouseAt (page.selector, { 50.0f, (float) rowHeight + 5.0f }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return page.viewport.getViewedComponent() == page.sections[1]; }));
    EXPECT_EQ (page.sections[1]->getBounds(), juce::Rectangle<int> (0, 0, 380, 382));
    // The integer division leaves one pixel over: three rows cover 0 to 350, and this click at 351
    // would be index 3, which has no section.
    page.selector.mouseDown (mouseAt (page.selector, { 50.0f, (float) page.selector.getHeight() - 1.0f }));
    EXPECT_EQ (page.selector.selectedSection, 1);
    // Delivers whatever the click may have posted, so a late switch of section would show up in
    // the next check.
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (page.viewport.getViewedComponent(), page.sections[1]);

    // Logout on the profile page brings the form back.
    auto* profile = dynamic_cast<UserProfileLayout*> (page.sections[1]);
    ASSERT_NE (profile, nullptr);
    // The profile page's login button signs out when a user is signed in.
    profile->buttonClicked (&profile->loginButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return page.loginForm.isVisible(); }));
    EXPECT_FALSE (page.selector.isVisible());
    EXPECT_FALSE (page.viewport.isVisible());
    EXPECT_TRUE (page.loginForm.isSignUpMode());
    // The form comes back cleared: the field holds its placeholder and not the "ann" typed before.
    EXPECT_EQ (page.loginForm.userLabel.getText(), "username");
}

TEST_F (AccountUITest, WithNoServiceALineTakesTheFormsPlaceAndNothingIsSent)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    // The address is emptied before the page is built, so the page starts without a service.
    pointAt ({});
    SettingsWindow window ("My Account", new AccountUI (EditorContext::of (plugin)));
    auto& page = *dynamic_cast<AccountUI*> (window.getContent());
    EXPECT_FALSE (AccountUI::hasService());
    EXPECT_FALSE (page.loginForm.isVisible());
    EXPECT_FALSE (page.selector.isVisible());

    // What is drawn: the line, in the middle of the page, where nothing else is.
    const auto withLine = snapshot (page);
    // The same page is drawn again with an address set, and the line is gone without a rebuild.
    // The area compared, 200 by 22 at (220, 200), is centred on the 640 by 422 page.
    pointAt (server.getBaseAddress());
    const auto withoutLine = snapshot (page);
    EXPECT_FALSE (samePixels (withLine.getClippedImage ({ 220, 200, 200, 22 }), withoutLine.getClippedImage ({ 220, 200, 200, 22 })));

    ASSERT_TRUE (deliverPostedMessages());
    // The address points at the server again by now, so a request sent late would be counted here
    // as well.
    EXPECT_EQ (server.getNumRequests(), 0);
}

TEST_F (AccountUITest, TheMainMenuOpensTheAccountPage)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    EditorTestProcessor p (false);
    AP_Editor editor (new CountingPanel(), &p, EditorContext::of (p));
    // Calls the menu's result handler with the item's id, as choosing the item would, so no popup
    // has to be opened.
    AP_Layout::showMainMenuResult (AP_Layout::accountItem, &editor.getLayout());

    ASSERT_EQ (Screen::getOpenScreens().size(), 1);
    auto* window = dynamic_cast<SettingsWindow*> (Screen::getOpenScreens().getFirst()->getContent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTitle(), "My Account");
    auto* page = dynamic_cast<AccountUI*> (window->getContent());
    ASSERT_NE (page, nullptr);
    // Addresses are compared, not contents: the page must work on this processor's own sessions
    // and not on equal ones.
    EXPECT_EQ (&page->context.online, &p.getOnlineSession());
    EXPECT_EQ (&page->context.presets, &p.getPresetSession());
    // The page refers to sessions inside the processor, so its screen has to go before the editor
    // and the processor leave scope.
    delete Screen::getOpenScreens().getFirst();
}

// Walks the strip through its states: "Sign Up" with no user data, "Login" once an email is known,
// and "X" when signed in. No messages are pumped in between, so the strip must follow each change
// of the data at once.
TEST_F (AccountUITest, TheUserStripOffersTheFormSignedOutAndSignsOutKeepingSettings)
{
    UserLayoutStrip strip { plovix::test::services(), plovix::test::onlineSession() };
    strip.setSize (240, 48);
    EXPECT_EQ (strip.mainButton.getButtonText(), "Sign Up");
    // The single button is centred in the 240 by 48 strip: (240 - 100) / 2 = 70 and (48 - 20) / 2
    // = 14.
    EXPECT_EQ (strip.mainButton.getBounds(), juce::Rectangle<int> (70, 14, 100, 20));
    EXPECT_FALSE (strip.imageBox.isVisible());
    EXPECT_FALSE (strip.webButton.isVisible());
    userData().setProperty ("email", "ann@example.com", nullptr);
    EXPECT_EQ (strip.mainButton.getButtonText(), "Login");

    // A product setting that is not part of the account, there to show that signing out leaves it
    // alone.
    shared->getProductSettings().setProperty ("UISeedColor", "ff203040", nullptr);
    userData().setProperty ("name", "Ann", nullptr);
    userData().setProperty ("balance", 12, nullptr);
    userData().setProperty ("id", 17, nullptr);
    EXPECT_EQ (strip.mainButton.getButtonText(), "X");
    EXPECT_EQ (strip.imageBox.getBounds(), juce::Rectangle<int> (4, 4, 40, 40));
    // Signed in, the button shrinks into the top right corner: 240 - 20 - 4 = 216.
    EXPECT_EQ (strip.mainButton.getBounds(), juce::Rectangle<int> (216, 4, 20, 20));
    EXPECT_TRUE (strip.webButton.isVisible());
    EXPECT_FALSE (isBlank (snapshot (strip)));

    juce::StringArray opened;
    // Catches the address instead of opening a browser. The opener holds a reference to the local
    // list, so it is taken out again right after the click, before the list goes away.
    WebPageLauncher::setOpener ([&] (const juce::URL& url) { opened.add (url.toString (true)); return true; });
    pointAt ("https://service.invalid/");
    strip.buttonClicked (&strip.webButton);
    WebPageLauncher::setOpener ({});
    // The base address ends in a slash and the path is added without doubling it.
    EXPECT_EQ (opened, juce::StringArray ("https://service.invalid/customer/view"));

    strip.buttonClicked (&strip.mainButton);
    EXPECT_EQ (shared->account.getUserId(), -1);
    EXPECT_EQ (shared->getProductSettings()["UISeedColor"].toString(), "ff203040");
    EXPECT_EQ (strip.mainButton.getButtonText(), "Sign Up");
}

TEST_F (AccountUITest, TheFormPostsThroughTheProcessorsClientAndDropsAnAnswerAfterItCloses)
{
    // Held by a plain pointer because the test deletes the page itself, in the middle of a
    // request.
    auto* page = new AccountUI (EditorContext::of (plugin));
    // One client for the processor's preset code and its pages.
    EXPECT_EQ (&page->loginForm.webClient, &plugin.getOnlineSession().getClient());

    const juce::String reply (R"({"id": 17, "email": "ann@example.com"})");
    TestWebServer::Reply held;
    // The byte count leaves out the terminating zero, so the body is exactly the JSON text.
    held.body = juce::MemoryBlock (reply.toRawUTF8(), reply.getNumBytesAsUTF8());
    held.holdBeforeReply = true;
    server.setReply ("customer/register/", held);
    page->loginForm.emailLabel.setText ("ann@example.com", juce::sendNotificationSync);
    page->loginForm.userLabel.setText ("ann", juce::sendNotificationSync);
    page->loginForm.passwordLabel.setText ("pw", juce::sendNotificationSync);
    page->loginForm.password2Label.setText ("pw", juce::sendNotificationSync);
    page->loginForm.buttonClicked (&page->loginForm.submitButton);
    // The request must have reached the server before the page is deleted. Otherwise the test
    // could close a page that had not sent anything yet.
    ASSERT_TRUE (server.waitForHeld (1));

    // Closed while its sign-up waits: the shared client answers, and the answer signs nobody in.
    delete page;
    server.releaseHeld();
    // The client belongs to the processor and finishes the request without the page. Waiting for
    // that and then delivering the posted messages gives a stray callback its chance to run before
    // the checks.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! plugin.getOnlineSession().getClient().isPosting(); }));
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (shared->account.getUserId(), -1);
    EXPECT_TRUE (openMessages().isEmpty());
    // A successful sign-up would go on to ask for the user's details, so no such request means
    // that the answer was dropped.
    EXPECT_EQ (server.getNumRequests ("registration/get_user_info/"), 0);
}

// The instances of a process share its account: whom one instance's page signs in, every
// instance's client sends, and a sign-out on another instance leaves them all signed out.
TEST_F (AccountUITest, InstancesShareTheAccountTheirClientsSend)
{
    FrameTestProcessor other;
    server.setJson ("customer/register/", R"({"id": 17, "email": "ann@example.com"})");
    server.setJson ("presets/get_preset/", R"({"preset": {}})");
    auto page = std::make_unique<AccountUI> (EditorContext::of (plugin));
    page->loginForm.emailLabel.setText ("ann@example.com", juce::sendNotificationSync);
    page->loginForm.userLabel.setText ("ann", juce::sendNotificationSync);
    page->loginForm.passwordLabel.setText ("pw", juce::sendNotificationSync);
    page->loginForm.password2Label.setText ("pw", juce::sendNotificationSync);
    page->loginForm.buttonClicked (&page->loginForm.submitButton);
    // The sign-in is made on one instance's page and awaited through the other instance's
    // services.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return other.getServices().account.getUserId() == 17; }));

    // Makes the given instance look up a preset and returns the email its client sent along.
    const auto lookUpEmails = [&] (InternalPlugin& instance)
    {
        // Earlier requests are cleared, so the front one below is the one this instance makes now.
        server.clearRequests();
        instance.getOnlineSession().getClient().requestPresetById (3);
        // A client busy with another request starts this one from its message-thread timer.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests ("presets/get_preset/") > 0; }));
        const auto requests = server.getRequests ("presets/get_preset/");
        // "(none)" keeps a request that did not arrive apart from one with an empty email, which
        // is the expected result after the sign-out.
        return requests.empty() ? juce::String ("(none)") : requests.front().field ("user_email");
    };
    EXPECT_EQ (lookUpEmails (other), "ann@example.com");
    EXPECT_EQ (lookUpEmails (plugin), "ann@example.com");

    // Signed out on the other instance, then checked on the one whose page signed in: its client
    // must send an empty email.
    other.getServices().account.clearAccountData();
    EXPECT_EQ (lookUpEmails (plugin), "");
}
