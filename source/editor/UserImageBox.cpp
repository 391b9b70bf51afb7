/*
 * Shows the profile picture of one user and lets the logged-in user replace their own. Setting a
 * user id asks the web client for that user's record; the answers arrive later as change messages,
 * first the record with the picture's link, then, if the picture is not on disk yet, the finished
 * download. The shown id and the awaited file decide which answers still count after the user has
 * changed. A click on one's own picture goes another way: the chosen file is decoded, cropped,
 * saved as the local profile image and uploaded.
 */
#include "editor/UserImageBox.h"

#include "frame/SharedProcessData.h"
#include "online/OnlineSession.h"
#include "platform/SharedGlobals.h"
#include "online/OnlineSettings.h"
#include "online/WebConnection.h"
#include "ui_kit/DisplayWindow.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/StyleSheet.h"

namespace
{
const juce::Colour emptyGrey (0xff555555);
} // namespace

UserImageBox::UserImageBox (SharedProcessData& services, OnlineSession& online)
    : sharedData (services),
      webClient (online.getClient()),
      profileImageFile (settingsFolder.getChildFile ("Profile Image.jpeg"))
{
    picture.clear (picture.getBounds());
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Registered before the first request below, so its answer cannot be missed.
    webClient.addChangeListener (this);
    setUserId (sharedData.account.getUserId());
}

UserImageBox::~UserImageBox()
{
    // The client holds a plain pointer to this listener, so it has to be removed before the box
    // goes away.
    webClient.removeChangeListener (this);
    chooser.reset();
}

void UserImageBox::setUserId (int userId)
{
    if (userId == shownUserId)
        return;

    shownUserId = userId;
    // Forgetting the awaited file keeps a download still running for the previous user from being
    // shown for this one, and clearing the picture removes the old face until the new one arrives.
    awaitedPicture = juce::File();
    if (picture.isValid())
        picture.clear (picture.getBounds(), emptyGrey);
    webClient.requestUserInfoById (userId, requester);
    repaint();
}

// Reads back the file that setProfileImage() writes; without one the present picture stays.
void UserImageBox::loadCachedImage()
{
    if (profileImageFile.existsAsFile())
        picture = juce::ImageFileFormat::loadFrom (profileImageFile);
}

void UserImageBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &webClient)
    {
        const auto copy = webClient.getRepliesToHandle (requester);
        const auto userInfoAddress = API_Adaptor::getApiAddress ("registration/get_user_info/").toString (false);

        for (int i = copy.size(); --i >= 0;)
        {
            const auto& reply = copy.getReference (i);
            const auto address = reply.url.toString (false);
            if (address == userInfoAddress)
            {
                // Only the record of the user shown now: one asked for before may still answer.
                if (firstParameter (reply.url, "user_id") != juce::String (shownUserId))
                    continue;

                const auto link = reply.tree["profile_image"].toString();
                // Asked before any file is: a picture comes only from where content may be fetched.
                if (juce::URL::isProbablyAWebsiteURL (link) && OnlineSettings::isContentAddress (urlFromText (link)))
                {
                    const auto local = API_Adaptor::getLocalFileForUrl (urlFromText (link));
                    if (local.getFullPathName().isNotEmpty() && local.existsAsFile())
                        picture = juce::ImageFileFormat::loadFrom (local);
                    // The reply stays cached, so later change messages see it again: the download
                    // is asked for once per user shown (a failed one is not retried at once), and
                    // never once the local copy exists.
                    else if (local != juce::File() && local != awaitedPicture)
                    {
                        awaitedPicture = local;
                        // The file is noted as awaited even when a download of it is already
                        // running, so that download's result is accepted too.
                        if (! webClient.isDownloadPending (local))
                            webClient.downloadToLocalFile (urlFromText (link), requester);
                    }
                }
            }
            else if (address.startsWith ("file") && isImagePath (reply.text))
            {
                // A download finished: only the shown user's picture is taken.
                if (juce::File (reply.text) == awaitedPicture)
                    picture = juce::ImageFileFormat::loadFrom (juce::File (reply.text));
                // Removed so that later change messages do not load the file again. The loop runs
                // over its own copy of the list, so the removal does not disturb the index.
                webClient.removeReply (reply);
            }
        }
    }
    repaint();
}

void UserImageBox::mouseDown (const juce::MouseEvent&)
{
    // Only the account's own picture can be changed; an account without a "userId" counts as 0.
    if ((int) sharedData.account.userData.getProperty ("userId", 0) != shownUserId)
        return;

    chooser = std::make_unique<juce::FileChooser> ("Set Profile Image", juce::File(), "*.jpg, *.jpeg, *.png", true);
    // The dialog outlasts this call and possibly the box, so the callback checks the pointer
    // first.
    juce::Component::SafePointer<UserImageBox> safeThis (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectDirectories,
                          [safeThis] (const juce::FileChooser& fc) {
                              if (safeThis != nullptr)
                                  safeThis->setProfileImage (fc.getResult());
                          });
}

void UserImageBox::setProfileImage (juce::File file)
{
    // A cancelled dialog gives an empty File.
    if (file == juce::File())
        return;

    auto* format = juce::ImageFileFormat::findImageFormatForFileExtension (file);
    if (format == nullptr)
        return;

    // The decoders are only given files that start like their format.
    juce::FileInputStream in (file);
    // The format check reads from the stream, so it is rewound before decoding.
    if (! in.openedOk() || ! format->canUnderstand (in) || ! in.setPosition (0))
        return;
    const auto image = format->decodeImage (in);
    // The encoders cannot take an empty picture; the old one stays.
    if (! image.isValid())
        return;

    // Cuts the largest centred square: a 300 by 200 image gives side 200 at x 50, y 0, which is
    // then scaled to 80 by 80 without distortion.
    const auto side = juce::jmin (image.getWidth(), image.getHeight());
    picture = image.getClippedImage ({ (image.getWidth() - side) / 2, (image.getHeight() - side) / 2, side, side })
                  .rescaled (80, 80);

    auto* writer = juce::ImageFileFormat::findImageFormatForFileExtension (profileImageFile);
    if (writer == nullptr)
        return;

    // A FileOutputStream on an existing file appends to it, so the old image has to go first.
    profileImageFile.deleteFile();
    {
        // The inner scope closes the stream, which flushes it to disk before the upload is given
        // the file.
        juce::FileOutputStream out (profileImageFile, 16384);
        if (! out.openedOk() || ! writer->writeImageToStream (picture, out))
            return;
    }
    webClient.uploadProfileImage (profileImageFile, [] (const RequestOutcome& outcome)
                                  { showMessageIfAny (outcome.message); });
}

void UserImageBox::paint (juce::Graphics& g)
{
    g.fillAll (emptyGrey);
    const int w = getWidth(), h = getHeight();

    if (shownUserId == -1)
    {
        if (auto* sheet = dynamic_cast<StyleSheet*> (&getLookAndFeel()))
        {
            // The icon takes half the width, centred: in an 80 by 80 box it is 40 wide and starts
            // at 20, 20.
            const int s = w / 2;
            sheet->personIcon.drawWithin (g, juce::Rectangle<int> (s - s / 2, h / 2 - s / 2, s, s).toFloat(),
                                          juce::RectanglePlacement::centred, 1.0f);
        }
    }
    else if (picture.isValid())
    {
        g.drawImageWithin (picture, 0, 0, w, h, juce::RectanglePlacement::centred);
    }

    // Drawn last so that the picture does not cover the frame.
    drawPanelFrame (g, *this);
}
