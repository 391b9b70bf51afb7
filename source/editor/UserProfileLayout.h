#pragma once

#include <JuceHeader.h>

#include "online/API_Adaptor.h"
#include "editor/UserImageBox.h"
#include "ui_kit/ColourShiftingComponent.h"

#include <memory>

class OnlineSession;
class SharedProcessData;

// The signed-in customer's own page: picture, "Username" with the editable name and a
// Login/Logout button. Headline and website editors are kept and written back like the name but
// not laid out. An edit goes to the shared user data, the "user" file and the service; Logout
// signs the account out and keeps the product settings. Its owner deletes it (the account page
// owns it and is deleted at shutdown itself). Message thread.
class UserProfileLayout : public ColourShiftingComponent,
                          public juce::TextEditor::Listener,
                          public juce::Button::Listener,
                          public juce::ChangeListener,
                          public juce::ValueTree::Listener,
                          public juce::ChangeBroadcaster
{
public:
    UserProfileLayout (SharedProcessData& services, OnlineSession& online);
    ~UserProfileLayout() override;

    // Shows the signed-in or signed-out state of the user data.
    void refreshLoginState();
    bool isSignedIn() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

    // The instance's client; this view's replies come under its own requester.
    API_Adaptor& webClient;
    const int requester = API_Adaptor::newRequester();
    SharedProcessData& sharedData;
    UserImageBox imageBox;
    juce::TextButton loginButton { "Login" };
    juce::ValueTree userData;
    int minimumHeight = 200;
    juce::TextEditor nameEditor { "userName" }, headlineEditor { "userHeadline" }, urlEditor { "userURL" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserProfileLayout)
};
