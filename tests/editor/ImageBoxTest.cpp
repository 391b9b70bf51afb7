// The picture box: web pictures shown from their local copy or once downloaded, local paths, and
// the display picture scaled to the box's shorter side.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/ImageBox.h"
#include "online/OnlineTestSupport.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

using namespace plovix::test;

namespace
{
juce::MemoryBlock pngOf (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

class PictureBox : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        installStyleSheet();
    }

    static bool idle (ImageBox& box)
    {
        return pumpMessagesUntil ([&] { return box.webClient.getNumWaitingRequests() == 0 && ! box.webClient.isWorking(); }, 10000);
    }
};
} // namespace

TEST_F (PictureBox, AWebPictureIsDownloadedOnceAndThenTakenFromItsLocalCopy)
{
    const auto link = server.getBaseAddress() + "art/cover.png";
    server.setFile ("art/cover.png", pngOf (40, 20));
    API_Adaptor::getLocalFileForUrl (juce::URL (link)).deleteFile();

    {
        ImageBox box { plovix::test::services(), plovix::test::onlineSession() };
        box.setSize (100, 50);
        box.setImageUrl (link);
        EXPECT_FALSE (box.image.isValid());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return box.image.isValid(); }, 10000));
        EXPECT_EQ (box.image.getBounds(), juce::Rectangle<int> (0, 0, 40, 20));
        // The shorter side fits the box's: 20 -> 50.
        EXPECT_EQ (box.displayImage.getBounds(), juce::Rectangle<int> (0, 0, 100, 50));

        ASSERT_TRUE (idle (box));
        box.setImageUrl (link);
        EXPECT_EQ (box.webClient.getNumWaitingRequests(), 0);
        box.setImageUrl ({});
        EXPECT_FALSE (box.image.isValid());
        EXPECT_FALSE (box.displayImage.isValid());
    }

    ImageBox again { plovix::test::services(), plovix::test::onlineSession() };
    again.setSize (100, 50);
    again.setImageUrl (link);
    EXPECT_TRUE (again.image.isValid());
    ASSERT_TRUE (idle (again));
    EXPECT_EQ (server.getNumRequests ("art/cover.png"), 1);
}

TEST_F (PictureBox, OnlyPicturesAreShownAndLocalPathsLoadDirectly)
{
    // A link whose file is no picture by its name is fetched but never shown.
    const auto textLink = server.getBaseAddress() + "art/readme.txt";
    server.setFile ("art/readme.txt", pngOf (8, 8));
    API_Adaptor::getLocalFileForUrl (juce::URL (textLink)).deleteFile();
    ImageBox box { plovix::test::services(), plovix::test::onlineSession() };
    box.setSize (60, 60);
    box.setImageUrl (textLink);
    ASSERT_TRUE (server.waitForRequests ("art/readme.txt", 1));
    ASSERT_TRUE (idle (box));
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_FALSE (box.image.isValid());

    const auto local = testHome().getChildFile ("cover.png");
    const auto png = pngOf (30, 60);
    ASSERT_TRUE (local.replaceWithData (png.getData(), png.getSize()));
    box.setImageUrl (local.getFullPathName());
    ASSERT_TRUE (box.image.isValid());
    EXPECT_EQ (box.displayImage.getBounds(), juce::Rectangle<int> (0, 0, 60, 120));

    // No room: no display picture.
    box.setSize (0, 60);
    EXPECT_FALSE (box.displayImage.isValid());
    bool clicks = true, childClicks = true;
    box.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);
}

// A link whose escapes decode to no text, one to a host named like a home folder, and one to a host
// content may not come from, though a picture of its name lies in Downloads: the box asks whether
// the link may be fetched before it thinks of a file, and shows nothing for any of them.
TEST_F (PictureBox, LinksThatMayNotBeFetchedShowNothingAndAskNothing)
{
    const auto planted = downloadsFolder.getChildFile ("elsewhere.invalid/art/cover.png");
    const auto png = pngOf (16, 16);
    ASSERT_TRUE (planted.getParentDirectory().createDirectory());
    ASSERT_TRUE (planted.replaceWithData (png.getData(), png.getSize()));
    server.clearRequests();

    const juce::String links[] = {
        server.getBaseAddress() + "art/%AF.png",
        server.getBaseAddress() + "art/~root/cover.png",
        server.getBaseAddress() + "art/~" + juce::String::repeatedString ("a", 5000) + ".png",
        "https://~/cover.png",
        "https://~root/.face.png",
        "https://elsewhere.invalid/art/cover.png",
    };
    for (const auto& link : links)
    {
        ImageBox box { plovix::test::services(), plovix::test::onlineSession() };
        box.setSize (40, 40);
        box.setImageUrl (link);
        ASSERT_TRUE (idle (box));
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_FALSE (box.image.isValid()) << link.substring (0, 100);
    }
    EXPECT_EQ (server.getNumRequests(), 0);
    EXPECT_TRUE (planted.existsAsFile());
}
