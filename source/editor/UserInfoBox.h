#pragma once

#include <JuceHeader.h>

#include "online/API_Adaptor.h"
#include "editor/UserImageBox.h"
#include "ui_kit/ColourShiftingComponent.h"

#include <memory>

class OnlineSession;
class SharedProcessData;

// One person's record: picture, name (or label name), headline and website. Its owner may ask the box's
// own web client for a record by id; the reply is shown when it arrives. The signed-in user's own
// record is editable: an edit goes to the shared user data, the "user" file and the service.
// Message thread.
class UserInfoBox : public ColourShiftingComponent,
                    public juce::TextEditor::Listener,
                    public juce::ChangeListener
{
public:
    UserInfoBox (SharedProcessData& services, OnlineSession& online);
    ~UserInfoBox() override;

    // Shows the record (shared, not copied); missing fields read "-".
    void setInfo (juce::ValueTree record);
    // Editable exactly when the record is the signed-in user's own.
    void updateEditability();

    void paint (juce::Graphics&) override;
    void resized() override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // The instance's client; this view's replies come under its own requester.
    API_Adaptor& webClient;
    const int requester = API_Adaptor::newRequester();
    SharedProcessData& sharedData;
    juce::ValueTree info;
    UserImageBox imageBox;
    juce::TextEditor nameEditor { "userName" }, headlineEditor { "userHeadline" }, urlEditor { "userURL" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserInfoBox)
};
