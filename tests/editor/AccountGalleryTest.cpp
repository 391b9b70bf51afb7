// Writes the "My Account" page into the build's "gallery" folder: signed out (the sign-up form),
// signed in with the news and with the profile page; dark and light themes.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/EditorContext.h"
#include "editor/AccountUI.h"
#include "frame/FrameTestProcessor.h"
#include "editor/NewsList.h"
#include "online/OnlineTestSupport.h"
#include "editor/UserProfileLayout.h"
#include "support/DisplayCheck.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/UiTestHelpers.h"

using namespace plovix::test;

namespace
{
// Makes a 120 by 120 PNG in memory: a diagonal gradient with a pale head and shoulders, or four
// pale bars that all end at y 100 (70 + 30, 50 + 50 and so on). The gallery test waits for the
// width of 120 to know that a picture has arrived, so a new size here must be changed there too.
juce::MemoryBlock pictureOf (juce::Colour from, juce::Colour to, bool face)
{
    juce::Image image (juce::Image::RGB, 120, 120, true);
    {
        // The inner scope destroys the Graphics before the image is encoded, so all drawing has
        // reached the pixels.
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (from, 0, 0, to, 120, 120, false));
        g.fillAll();
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        if (face)
        {
            g.fillEllipse (40.0f, 22.0f, 40.0f, 40.0f);
            // The shoulders reach y 140 and are cut off by the image's lower edge at 120.
            g.fillEllipse (22.0f, 70.0f, 76.0f, 70.0f);
        }
        else
        {
            g.fillRect (20, 70, 14, 30);
            g.fillRect (44, 50, 14, 50);
            g.fillRect (68, 30, 14, 70);
            g.fillRect (92, 60, 14, 40);
        }
    }
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    return png.getMemoryBlock();
}

class AccountGallery : public SharedDataOnlineTest
{
};
} // namespace

// Takes three pictures in each of two themes, six files in all, with names such as
// "account-news-dark.png". The checks mostly make sure that a page is complete before it is drawn.
TEST_F (AccountGallery, SignedOutAndSignedIn)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    installStyleSheet();
    FrameTestProcessor plugin;
    auto& sheet = dynamic_cast<StyleSheet&> (juce::LookAndFeel::getDefaultLookAndFeel());
    shared->account.clearUserData();

    // The address is joined to relative paths with nothing between them, so the links below rely
    // on it ending in a slash.
    const auto base = server.getBaseAddress();
    server.setFile ("pics/ann.png", pictureOf (juce::Colour (0xff3d8bff), juce::Colour (0xffff6a3d), true));
    server.setFile ("pics/news1.png", pictureOf (juce::Colour (0xff2ec4b6), juce::Colour (0xff3a0ca3), false));
    server.setFile ("pics/news2.png", pictureOf (juce::Colour (0xffffbe0b), juce::Colour (0xfffb5607), false));
    server.setJson ("registration/get_user_info/",
                    R"({"id": 17, "userId": 17, "email": "ann@example.com", "name": "Ann Example", "user_name": "Ann Example",
                        "userHeadline": "Filters all day", "profile_image": ")" + base + R"(pics/ann.png"})");
    server.setJson ("marketing/get_news/",
                    R"({"b": {"headline": "Night Drive: 40 new presets", "body": "Slow sweeps and resonant basses for late sessions. Free for every account this month.",
                              "news_image": ")" + base + R"(pics/news1.png", "action": "Install", "action_url": ")" + base + R"(news/night-drive.zip"},
                        "a": {"headline": "Version 8.2.8 is out", "body": "A faster spectrum, a steadier envelope and the new account page.",
                              "news_image": ")" + base + R"(pics/news2.png", "action": "Read more", "action_url": "https://example.invalid/news"}})");

    const std::pair<const char*, juce::Colour> themes[] = { { "dark", productSeed() }, { "light", lightSeed() } };
    for (const auto& [theme, seed] : themes)
    {
        // The theme is in place before a window is built. Each window is then sent a look-and-feel
        // change, so that its components take the new colours before the snapshot.
        sheet.setColourScheme (seed, 1.0f, 0.0f);
        sheet.applyStandardColours();

        // The second theme starts after the first one signed in, so without this its first window
        // would not show the form.
        shared->account.clearUserData();
        {
            // The block destroys this window before the sign-in, so the signed-in pictures come
            // from a page that was built signed in.
            SettingsWindow window ("My Account", new AccountUI (EditorContext::of (plugin)));
            window.sendLookAndFeelChange();
            ASSERT_TRUE (deliverPostedMessages());
            EXPECT_TRUE (writeGalleryPng (snapshot (window), juce::String ("account-signed-out-") + theme + ".png"));
        }

        signIn();
        userData().setProperty ("name", "Ann Example", nullptr);
        {
            SettingsWindow window ("My Account", new AccountUI (EditorContext::of (plugin)));
            window.sendLookAndFeelChange();
            auto& page = *dynamic_cast<AccountUI*> (window.getContent());
            auto* news = dynamic_cast<NewsList*> (page.sections[0]);
            // Headlines and pictures come from the server separately, so two items are not enough:
            // both pictures must have their real width too. Drawing earlier would save a page with
            // gaps.
            ASSERT_TRUE (pumpMessagesUntil ([&] {
                return news->newsItems.size() == 2 && news->newsItems[0]->imageBox.image.getWidth() == 120
                       && news->newsItems[1]->imageBox.image.getWidth() == 120;
            }, 10000));
            ASSERT_TRUE (deliverPostedMessages());
            EXPECT_TRUE (writeGalleryPng (snapshot (window), juce::String ("account-news-") + theme + ".png"));

            // Stands in for a click on the second row: the selection is set, then the page is told
            // of it directly, without waiting for a change message.
            page.selector.selectedSection = 1;
            page.changeListenerCallback (&page.selector);
            auto* profile = dynamic_cast<UserProfileLayout*> (page.sections[1]);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return profile->imageBox.picture.getWidth() == 120; }, 10000));
            ASSERT_TRUE (deliverPostedMessages());
            EXPECT_TRUE (writeGalleryPng (snapshot (window), juce::String ("account-profile-") + theme + ".png"));
        }
    }
    // The account and the sheet outlive this test, so both are put back for the ones that follow.
    shared->account.clearUserData();
    sheet.setColourScheme (productSeed(), 1.0f, 0.0f);
    sheet.applyStandardColours();
}
