// The profile picture box: the record's picture downloaded once and then shown from its local copy,
// and a chosen picture cropped to its centre, stored as an 80 x 80 JPEG and uploaded.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/SharedProcessData.h"
#include "platform/SharedGlobals.h"
#include "online/OnlineTestSupport.h"
#include "editor/UserImageBox.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

using namespace plovix::test;

namespace
{
// Encodes in memory, so the same bytes can serve as a server reply or be written to disk. PNG is
// lossless, so a colour drawn by bands comes back unchanged.
juce::MemoryBlock pngOf (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    // getMemoryBlock copies the bytes written so far, so the block stays valid after the stream is
    // gone.
    return out.getMemoryBlock();
}

// Red, green and blue bands; the green one is the centre square of a 300 x 200 picture.
juce::Image bands (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    // For 300 x 200 the side is 200 and left is 50: red covers x 0 to 49, green 50 to 249, blue
    // 250 to 299. For 10 x 10 left is 0 and the blue band has no width, so the whole picture is
    // green.
    const int side = juce::jmin (width, height), left = (width - side) / 2;
    g.fillAll (juce::Colours::red);
    g.setColour (juce::Colours::lime);
    g.fillRect (left, 0, side, height);
    g.setColour (juce::Colours::blue);
    g.fillRect (left + side, 0, width - left - side, height);
    return image;
}

// Compares channel by channel with room for JPEG loss. Lime and red, or lime and blue, differ by
// 255 in two channels, so a tolerance of 40 cannot mistake one band for another. Alpha is not
// compared.
bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) < 40 && std::abs (a.getGreen() - b.getGreen()) < 40
        && std::abs (a.getBlue() - b.getBlue()) < 40;
}

class UserImage : public SharedDataOnlineTest
{
protected:
    void SetUp() override
    {
        SharedDataOnlineTest::SetUp();
        installStyleSheet();
        userData().removeAllProperties (nullptr);
        // createDirectory also succeeds when the folder is already there, so this stops the test
        // only when the folder cannot be made.
        ASSERT_TRUE (settingsFolder.createDirectory());
    }

    void TearDown() override
    {
        userData().removeAllProperties (nullptr);
        closeMessages();
        OnlineTest::TearDown();
    }
};
} // namespace

TEST_F (UserImage, TheRecordsPictureIsDownloadedOnceThenShownFromItsLocalCopy)
{
    const auto link = server.getBaseAddress() + "pics/ann.png";
    server.setJson ("registration/get_user_info/", R"({"name":"Ann","profile_image":")" + link + R"("})");
    server.setFile ("pics/ann.png", pngOf (bands (10, 10)));
    // A copy left by an earlier run would be shown without a download, and the count of one at the
    // end would fail.
    API_Adaptor::getLocalFileForUrl (juce::URL (link)).deleteFile();

    // Both rounds use a new box, so the second cannot get the picture from the first one's memory;
    // it has to come from the file that round 0 left behind.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        UserImageBox box { plovix::test::services(), plovix::test::onlineSession() };
        box.setUserId (17);
        // The served picture is 10 pixels wide, so that width is the sign that it has replaced
        // what the box showed before.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return box.picture.getWidth() == 10; }, 10000));
        EXPECT_TRUE (near (box.picture.getPixelAt (5, 5), juce::Colours::lime));

        // The same id again asks nothing and keeps the picture.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return box.webClient.getNumWaitingRequests() == 0 && ! box.webClient.isWorking(); }, 10000));
        // This comes after the client has gone idle: a request still waiting from the first call
        // would otherwise be taken for one made by this call.
        box.setUserId (17);
        EXPECT_EQ (box.webClient.getNumWaitingRequests(), 0);
        EXPECT_EQ (box.picture.getWidth(), 10);
    }
    // One record request per box makes two. The picture is fetched in round 0 alone, so its count
    // stays at one.
    EXPECT_EQ (server.getNumRequests ("registration/get_user_info/"), 2);
    EXPECT_EQ (server.getNumRequests ("pics/ann.png"), 1);
}

TEST_F (UserImage, AFailedPictureIsNotAskedForAgainAndALatePictureOfAnotherUserIsNotShown)
{
    // Pumps messages until the client has nothing waiting, is not working and reports no pending
    // download, or gives up with false after ten seconds. An idle client may also be one that has
    // not started yet, so the callers first wait for the request they expect.
    const auto idle = [] (UserImageBox& box) {
        return pumpMessagesUntil ([&] { return box.webClient.getNumWaitingRequests() == 0 && ! box.webClient.isWorking()
                                               && ! box.webClient.isDownloadPending (juce::File()); }, 10000);
    };

    // A picture link that fails: one try, however often the box hears from its client after.
    const auto missing = server.getBaseAddress() + "pics/missing.png";
    server.setJson ("registration/get_user_info/", R"({"name":"Ann","profile_image":")" + missing + R"("})");
    // The body is a readable picture, so it is the 404 status that makes this fail and not the
    // data.
    server.setFile ("pics/missing.png", pngOf (bands (10, 10)), 404);
    {
        UserImageBox box { plovix::test::services(), plovix::test::onlineSession() };
        box.setUserId (17);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests ("pics/missing.png") == 1; }, 10000));
        ASSERT_TRUE (idle (box));
        for (int i = 0; i < 5; ++i)
        {
            // The synchronous message calls the listeners before it returns. Waiting for idle
            // after it gives a repeated request the time to reach the server and be counted.
            box.webClient.sendSynchronousChangeMessage();
            ASSERT_TRUE (idle (box));
        }
        EXPECT_EQ (server.getNumRequests ("pics/missing.png"), 1);
    }

    // The first user's picture arrives after the box has moved on to a user without one.
    const auto late = server.getBaseAddress() + "pics/late.png";
    // Without a local copy the box has to ask the server, and the file found at the end must have
    // been written by this download.
    API_Adaptor::getLocalFileForUrl (juce::URL (late)).deleteFile();
    TestWebServer::Reply held;
    held.body = pngOf (bands (10, 10));
    // The reply stops after ten bytes, which leaves the download unfinished while the box changes
    // its user.
    held.bytesBeforeHold = 10;
    server.setReply ("pics/late.png", held);
    server.setJson ("registration/get_user_info/", R"({"name":"Ann","profile_image":")" + late + R"("})");

    UserImageBox box { plovix::test::services(), plovix::test::onlineSession() };
    box.setUserId (17);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumHeld() == 1; }, 10000));
    // The reply is replaced before the id changes, so the request for user 18 gets a record
    // without a picture.
    server.setJson ("registration/get_user_info/", R"({"name":"Bob"})");
    box.setUserId (18);
    // The count runs through the whole test: one request from the box in the block above and two
    // from this one.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests ("registration/get_user_info/") == 3; }, 10000));
    server.releaseHeld();
    ASSERT_TRUE (idle (box));
    // The late picture did arrive and was stored, so the next check cannot pass merely because the
    // download failed.
    EXPECT_TRUE (API_Adaptor::getLocalFileForUrl (juce::URL (late)).existsAsFile());
    EXPECT_NE (box.picture.getWidth(), 10) << "the first user's picture is shown under the second";
}

TEST_F (UserImage, AChosenPictureIsCroppedToItsCentreStoredAsA80By80JpegAndUploaded)
{
    server.setJson ("registration/upload_profile_image/", R"({"ok":true})");
    userData().setProperty ("email", "ann@example.com", nullptr);
    const auto chosen = testHome().getChildFile ("wide.png");
    const auto png = pngOf (bands (300, 200));
    ASSERT_TRUE (chosen.replaceWithData (png.getData(), png.getSize()));

    UserImageBox box { plovix::test::services(), plovix::test::onlineSession() };
    box.setProfileImage (chosen);

    // Checked without pumping messages: the crop, the shown picture and the stored file are done
    // when setProfileImage returns.
    EXPECT_EQ (box.picture.getBounds(), juce::Rectangle<int> (0, 0, 80, 80));
    const auto stored = juce::ImageFileFormat::loadFrom (box.profileImageFile);
    ASSERT_TRUE (stored.isValid());
    EXPECT_EQ (stored.getBounds(), juce::Rectangle<int> (0, 0, 80, 80));
    // Near two opposite corners and in the middle. Had the whole 300 x 200 picture been squeezed
    // into 80 pixels, the side bands would be about 13 wide, and (1, 1) would be red and (78, 78)
    // blue.
    for (const auto& p : { juce::Point<int> (1, 1), juce::Point<int> (40, 40), juce::Point<int> (78, 78) })
        EXPECT_TRUE (near (stored.getPixelAt (p.x, p.y), juce::Colours::lime)) << p.toString();
    // loadFrom recognises the format from the content, so a PNG under a JPEG name would have
    // loaded as well; this check settles the format.
    EXPECT_TRUE (juce::JPEGImageFormat().canUnderstand (*box.profileImageFile.createInputStream()));

    // The upload runs in the background: the click's handler does not wait for it.
    ASSERT_TRUE (server.waitForRequests ("registration/upload_profile_image/", 1));
    const auto uploads = server.getRequests ("registration/upload_profile_image/");
    ASSERT_EQ (uploads.size(), 1u);
    // Guards the calls to back() below, which need at least one part.
    ASSERT_FALSE (uploads[0].parts.empty());
    EXPECT_EQ (uploads[0].parts.back().name, "profile_image");
    // Comparing with the stored file shows that the small JPEG is sent and not the chosen PNG.
    juce::MemoryBlock written;
    ASSERT_TRUE (box.profileImageFile.loadFileAsData (written));
    EXPECT_EQ (uploads[0].parts.back().data, written);
}

TEST_F (UserImage, APictureThatCannotBeReadOrNoFileChangesNothing)
{
    const auto broken = testHome().getChildFile ("broken.png");
    ASSERT_TRUE (broken.replaceWithText ("not a picture"));
    const auto text = testHome().getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("hello"));
    // Removed first, so that a file found in the loop could only come from one of the refused
    // pictures.
    settingsFolder.getChildFile ("Profile Image.jpeg").deleteFile();

    UserImageBox box { plovix::test::services(), plovix::test::onlineSession() };
    // Copying a juce::Image shares its pixels, and == compares that shared data, not the colours.
    // The check below thus also notices a new picture that looks the same.
    const auto before = box.picture;
    for (const auto& file : { broken, text, juce::File() })
    {
        SCOPED_TRACE (file.getFileName());
        box.setProfileImage (file);
        EXPECT_EQ (box.picture, before);
        EXPECT_FALSE (box.profileImageFile.exists());
    }
    EXPECT_EQ (server.getNumRequests ("registration/upload_profile_image/"), 0);
}

// A record whose picture link decodes to no text, or names a host that no content comes from (a
// home folder's name among them), shows no picture from disk and fetches nothing.
TEST_F (UserImage, APictureLinkThatMayNotBeFetchedShowsNothingFromDisk)
{
    // The file lies under the host and path of the third link and is a valid picture 10 pixels
    // wide, so showing it would be seen in the width.
    const auto planted = downloadsFolder.getChildFile ("elsewhere.invalid/pics/ann.png");
    const auto png = pngOf (bands (10, 10));
    ASSERT_TRUE (planted.getParentDirectory().createDirectory());
    ASSERT_TRUE (planted.replaceWithData (png.getData(), png.getSize()));

    // In the first link %AF stands for a byte that cannot begin a UTF-8 character, so the decoded
    // name is not valid text.
    const juce::String links[] = {
        server.getBaseAddress() + "pics/%AF.png",
        "https://~root/pics/ann.png",
        "https://elsewhere.invalid/pics/ann.png",
    };
    int id = 30;
    for (const auto& link : links)
    {
        // Counts start again for each link, so the total of one below is the record request and
        // leaves no room for a picture request.
        server.clearRequests();
        server.setJson ("registration/get_user_info/", R"({"name":"Ann","profile_image":")" + link + R"("})");
        UserImageBox box { plovix::test::services(), plovix::test::onlineSession() };
        box.setUserId (++id);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests ("registration/get_user_info/") == 1; }, 10000));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return box.webClient.getNumWaitingRequests() == 0 && ! box.webClient.isWorking(); }, 10000));
        // A picture set through a posted message would be shown by now, so the width check does
        // not come too early.
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_NE (box.picture.getWidth(), 10) << link;
        EXPECT_EQ (server.getNumRequests(), 1) << link;
    }
    // The planted picture is still there, so the box had something on disk that it could have
    // shown.
    EXPECT_TRUE (planted.existsAsFile());
}
