#pragma once

#include <JuceHeader.h>

#include "online/API_Adaptor.h"

#include <memory>

class SharedProcessData;

// The sign-up and login form of the account page. Fields are editable labels that hold their
// placeholder word until the user types over it; whether a field shows its placeholder is kept
// as the field's state (never guessed from its text), which also decides how a password field is
// drawn. Checks fail inside the form without a request; the service's answer is merged into the
// shared user data (never the typed password) and announced by one change message.
// Message thread. The requests run in the background; meanwhile the form shows that it is busy
// and takes no other submission. Closing the form drops the answers still to come.
class LoginLayout : public juce::Component,
                    public juce::ChangeBroadcaster,
                    public juce::Button::Listener,
                    public juce::Label::Listener
{
public:
    // Posts through the given client (the instance's, shared with its preset code).
    LoginLayout (SharedProcessData& services, API_Adaptor& client);
    ~LoginLayout() override;

    // Applies the mode (sign-up while signUpButton is on, or while somebody is signed in) to the
    // fields and the submit text.
    void updateMode();
    // Italic and dimmed while a field shows its placeholder, plain otherwise.
    void updateFieldStyles();

    void visibilityChanged() override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override;

    bool isSignUpMode() const { return signUpButton.getToggleState(); }
    bool showsPlaceholder (const juce::Label&) const;
    // True from a submission until its last answer has been handled.
    bool isBusy() const { return busy; }

    juce::Label emailLabel, userLabel, passwordLabel { "password" }, password2Label { "password2" };
    juce::TextButton signUpButton { "Sign Up" }, loginButton { "Login" }, submitButton;
    SharedProcessData& sharedData;

    API_Adaptor& webClient;

private:
    void setPlaceholder (juce::Label&, const juce::String& word);
    juce::String storedEmailOrEmpty() const;
    void submitSignUp();
    void submitLogin();
    // Merges an accepted answer, fetches the user's record and announces the sign-in.
    void completeSignIn (const juce::ValueTree& reply);
    void setBusy (bool);

    bool busy = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoginLayout)
};

// Shows a message pop-up centred on the component instead of the display; it then fades like
// any other.
void showMessageInComponent (juce::Component& component, const juce::String& text);
