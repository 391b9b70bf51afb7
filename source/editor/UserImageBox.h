#pragma once

#include <JuceHeader.h>

#include "online/API_Adaptor.h"

#include <memory>

class OnlineSession;
class SharedProcessData;

// A person's profile picture, chosen by user id: the record's picture link is shown from its local
// copy, downloaded when there is none. A click on the signed-in user's own picture picks a new
// one, which is cropped to its centre square, stored at 80 x 80 and uploaded. Message thread.
class UserImageBox : public juce::Component,
                     public juce::ChangeListener,
                     public juce::ValueTree::Listener
{
public:
    UserImageBox (SharedProcessData& services, OnlineSession& online);
    ~UserImageBox() override;

    // Shows that user's picture; -1 for none (the person icon).
    void setUserId (int userId);
    // Shows the stored profile picture when there is one.
    void loadCachedImage();
    // Crops, stores and uploads the chosen picture; a file that is no readable picture changes
    // nothing.
    void setProfileImage (juce::File file);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    SharedProcessData& sharedData;
    // The instance's client; this view's replies come under its own requester.
    API_Adaptor& webClient;
    const int requester = API_Adaptor::newRequester();
    juce::Image picture { juce::Image::RGB, 200, 200, true };
    const juce::File profileImageFile;
    int shownUserId = -1;
    // The local copy of the shown user's picture link, once its download has been asked for.
    juce::File awaitedPicture;
    std::unique_ptr<juce::FileChooser> chooser;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserImageBox)
};
