/*
 * Takes a user from typed fields to a signed-in account. The mode buttons pick which checks and
 * which request run, and both requests end in completeSignIn(), which merges the reply, fetches
 * the user's record and then notifies listeners. setBusy() brackets that whole chain. A field's
 * text and its placeholder flag are changed together, and updateFieldStyles() must run afterwards
 * because it draws from the flag.
 */
#include "editor/LoginLayout.h"

#include "frame/SharedProcessData.h"
#include "online/API_Adaptor.h"
#include "online/OnlineSettings.h"
#include "ui_kit/DisplayWindow.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/ThemeColourId.h"

namespace
{
const juce::String emailWord { "email" }, userOrEmailWord { "username or email" }, userWord { "username" },
    passwordWord { "password" }, password2Word { "password (confirm)" };

bool isValidEmail (const juce::String& email)
{
    return email.isNotEmpty() && email.contains ("@") && email.contains (".") && ! email.contains (" ");
}

bool isValidUserName (const juce::String& name)
{
    // Only ASCII letters, digits and underscores pass, so "ann_1" is accepted and an email address
    // fails at its "@".
    return name.isNotEmpty() && name != userOrEmailWord
           && name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}
} // namespace

void showMessageInComponent (juce::Component& component, const juce::String& text)
{
    auto* window = new DisplayWindow (text);
    component.addAndMakeVisible (window);
    // The window is a child by now, so its centre is given in the component's own coordinates.
    window->setCentrePosition (component.getLocalBounds().getCentre());
}

//==============================================================================
LoginLayout::LoginLayout (SharedProcessData& services, API_Adaptor& client)
    : sharedData (services),
      webClient (client)
{
    for (auto* label : { &emailLabel, &userLabel, &passwordLabel, &password2Label })
    {
        label->setColour (juce::TextEditor::textColourId, findColour (foregroundColourId));
        label->setColour (juce::Label::outlineColourId, findColour (foregroundColourId));
        addAndMakeVisible (label);
        // One click opens the editor, and losing the focus keeps what was typed.
        label->setEditable (true, false, false);
        label->addListener (this);
    }

    const auto storedEmail = storedEmailOrEmpty();
    if (storedEmail.isEmpty())
        setPlaceholder (emailLabel, emailWord);
    else
    {
        emailLabel.setText (storedEmail, juce::dontSendNotification);
        ::setShowsPlaceholder (emailLabel, false);
    }
    setPlaceholder (userLabel, userOrEmailWord);
    setPlaceholder (passwordLabel, passwordWord);
    setPlaceholder (password2Label, password2Word);

    for (auto* button : { &signUpButton, &loginButton, &submitButton })
    {
        button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        button->addListener (this);
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff800080));
        addAndMakeVisible (button);
    }
    submitButton.setButtonText ("Login");
    signUpButton.setToggleState (true, juce::dontSendNotification);
    loginButton.setToggleState (false, juce::dontSendNotification);

    // A machine somebody signed in on before opens in login mode.
    if (storedEmail.isNotEmpty())
    {
        loginButton.setToggleState (true, juce::dontSendNotification);
        signUpButton.setToggleState (false, juce::dontSendNotification);
    }

    // The order matters: updateMode() can change placeholder flags, which updateFieldStyles() then
    // reads.
    updateMode();
    updateFieldStyles();
}

LoginLayout::~LoginLayout()
{
    for (auto* label : { &emailLabel, &userLabel, &passwordLabel, &password2Label })
        label->removeListener (this);
}

juce::String LoginLayout::storedEmailOrEmpty() const
{
    // Two stored values count as no email: the account's own placeholder and this form's
    // placeholder word.
    const auto email = sharedData.account.getUserEmail();
    return email == placeholderEmail || email == emailWord ? juce::String() : email;
}

void LoginLayout::setPlaceholder (juce::Label& label, const juce::String& word)
{
    // No notification is sent, so labelTextChanged() does not run for text the form sets itself.
    // Restyling is left to the caller.
    label.setText (word, juce::dontSendNotification);
    ::setShowsPlaceholder (label, true);
}

bool LoginLayout::showsPlaceholder (const juce::Label& label) const
{
    return ::showsPlaceholder (label);
}

//==============================================================================
void LoginLayout::updateMode()
{
    // An id of -1 means nobody is signed in. Each call rewrites the user field, with a placeholder
    // or the stored email, so a name typed there is lost; text in the email and password fields is
    // kept.
    if (sharedData.account.getUserId() != -1 || isSignUpMode())
    {
        password2Label.setVisible (true);
        emailLabel.setVisible (true);
        setPlaceholder (userLabel, userWord);
        submitButton.setButtonText ("Register");
    }
    else
    {
        password2Label.setVisible (false);
        emailLabel.setVisible (false);
        const auto storedEmail = storedEmailOrEmpty();
        if (storedEmail.isEmpty())
            setPlaceholder (userLabel, userOrEmailWord);
        else
        {
            userLabel.setText (storedEmail, juce::dontSendNotification);
            ::setShowsPlaceholder (userLabel, false);
        }
        submitButton.setButtonText ("Login");
    }
    // The branches above have just set the idle wording, so a request still running needs its own
    // text put back, for example when the form is shown again meanwhile.
    if (busy)
        submitButton.setButtonText (isSignUpMode() ? "Registering..." : "Signing In...");
    resized();
}

void LoginLayout::updateFieldStyles()
{
    const auto colour = findColour (foregroundColourId);
    for (auto* label : { &userLabel, &passwordLabel, &password2Label, &emailLabel })
    {
        const auto placeholder = showsPlaceholder (*label);
        label->setFont (juce::Font (12.0f, placeholder ? juce::Font::italic : juce::Font::plain));
        // The cast selects the 8-bit overload of withAlpha(); 0x80 of 0xff is about half opaque.
        const auto shown = placeholder ? colour.withAlpha ((juce::uint8) 0x80) : colour;
        label->setColour (foregroundColourId, shown);
        label->setColour (juce::Label::textColourId, shown);
        label->repaint();
    }
}

void LoginLayout::visibilityChanged()
{
    // The account data is shared and may have changed while the form was hidden, so the mode is
    // worked out afresh.
    updateMode();
    updateFieldStyles();
    resized();
}

void LoginLayout::resized()
{
    // While somebody is signed in the children keep the bounds they had.
    if (sharedData.account.getUserId() != -1)
        return;

    // Here h is half the width, not a height: at a width of 200 each mode button is 100 wide. Rows
    // have fixed places 30 apart, and hidden fields keep theirs, so login mode leaves gaps at 30
    // and 120.
    const int w = getWidth(), h = (int) (w * 0.5);
    signUpButton.setBounds (0, 0, h, 20);
    loginButton.setBounds (h, 0, h, 20);
    emailLabel.setBounds (0, 30, w, 20);
    userLabel.setBounds (0, 60, w, 20);
    passwordLabel.setBounds (0, 90, w, 20);
    password2Label.setBounds (0, 120, w, 20);
    submitButton.setVisible (true);
    submitButton.setBounds (0, 150, w, 20);
}

//==============================================================================
void LoginLayout::labelTextChanged (juce::Label* label)
{
    // Only the user's edits notify: an emptied field gets its placeholder back.
    if (label->getText().isEmpty())
    {
        const auto& word = label == &emailLabel      ? emailWord
                           : label == &userLabel     ? userOrEmailWord
                           : label == &passwordLabel ? passwordWord
                                                     : password2Word;
        setPlaceholder (*label, word);
    }
    else
    {
        ::setShowsPlaceholder (*label, false);
    }
    updateFieldStyles();
}

void LoginLayout::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    // The label creates a new editor for each edit, so the mask has to be set whenever one opens.
    if ((label == &passwordLabel || label == &password2Label) && editor.getPasswordCharacter() != '*')
        editor.setPasswordCharacter ((juce::juce_wchar) '*');
}

void LoginLayout::buttonClicked (juce::Button* button)
{
    if (button == &signUpButton || button == &loginButton)
    {
        // Both toggles are set from the same click, so exactly one is on afterwards.
        // isSignUpMode() reads signUpButton alone and relies on this.
        signUpButton.setToggleState (button == &signUpButton, juce::dontSendNotification);
        loginButton.setToggleState (button == &loginButton, juce::dontSendNotification);
        updateMode();
        updateFieldStyles();
    }
    else if (button == &submitButton && ! busy)
    {
        if (isSignUpMode())
            submitSignUp();
        else
            submitLogin();
    }
}

//==============================================================================
void LoginLayout::submitSignUp()
{
    // The checks run in the order email, name, passwords, and the first failure returns before
    // setBusy(), leaving the form open for correction.
    const auto email = emailLabel.getText();
    if (showsPlaceholder (emailLabel) || ! isValidEmail (email))
        return showMessageInComponent (*this, "Invalid Email");

    const auto userName = userLabel.getText();
    // The flag is needed beside the text check: the placeholder "username" consists of letters
    // only and would pass as a valid name.
    if (showsPlaceholder (userLabel) || ! isValidUserName (userName))
        return showMessageInComponent (*this, "User Name Invalid");

    if (showsPlaceholder (passwordLabel) || showsPlaceholder (password2Label)
        || passwordLabel.getText() != password2Label.getText())
        return showMessageInComponent (*this, "Passwords Don't Match");

    // Set before the request goes out, so that the setBusy (false) of a reply always comes later.
    setBusy (true);
    // A shared client outlives the form: an answer that comes after it closed is dropped.
    webClient.registerCustomer (email, userName, passwordLabel.getText(),
                                [safeThis = juce::Component::SafePointer<LoginLayout> (this)] (juce::ValueTree reply)
                                {
                                    if (safeThis != nullptr)
                                        safeThis->completeSignIn (reply);
                                });
}

void LoginLayout::submitLogin()
{
    // The current account stays until the service has accepted the new one.
    setBusy (true);
    webClient.loginCustomer (userLabel.getText(), passwordLabel.getText(),
                             [safeThis = juce::Component::SafePointer<LoginLayout> (this)] (juce::ValueTree reply)
                             {
                                 if (safeThis != nullptr)
                                     safeThis->completeSignIn (reply);
                             });
}

void LoginLayout::setBusy (bool isBusy)
{
    // updateMode() is not called from here because it would overwrite the typed user name. The
    // wording below follows the same conditions as updateMode(), so a change to one has to be made
    // in the other.
    busy = isBusy;
    for (auto* button : { &signUpButton, &loginButton, &submitButton })
        button->setEnabled (! busy);
    // Only the submit text changes: the typed fields stay as they are.
    if (busy)
        submitButton.setButtonText (isSignUpMode() ? "Registering..." : "Signing In...");
    else
        submitButton.setButtonText (sharedData.account.getUserId() != -1 || isSignUpMode() ? "Register" : "Login");
}

void LoginLayout::completeSignIn (const juce::ValueTree& reply)
{
    // A reply ends in one of three ways. An error message or a reply without an email frees the
    // form and leaves the account as it was; an accepted one keeps the form busy until the second
    // request, for the user's record, has answered.
    if (reply.hasProperty ("error_message"))
    {
        setBusy (false);
        return showMessage (reply["error_message"].toString());
    }

    // Only a reply that names the account is a sign-in: no answer, no JSON object, or a refusal
    // in other words (a gateway's, a rate limit's) changes nothing.
    if (! reply.hasProperty ("email"))
    {
        setBusy (false);
        return showMessage ("Network Error");
    }

    showMessage ("Success!!");
    // Read now because updateMode() resets the user field at the end; the reply handler below may
    // need the name.
    const auto typedName = showsPlaceholder (userLabel) ? juce::String() : userLabel.getText();
    // An accepted password does not stay in the fields.
    setPlaceholder (passwordLabel, passwordWord);
    setPlaceholder (password2Label, password2Word);

    // Clearing has to come first, or it would wipe what the reply brings.
    sharedData.account.clearAccountData();
    sharedData.account.mergeUserData (reply);

    // The email is read back from the account, so the reply must have been merged by now. The
    // lambda holds the plain pointer for access to members and uses it only once safeThis has
    // proved the form still exists.
    webClient.fetchUserData (sharedData.account.getUserEmail(),
                             [this, safeThis = juce::Component::SafePointer<LoginLayout> (this), typedName] (juce::ValueTree info)
                             {
                                 if (safeThis == nullptr)
                                     return;
                                 if (info.hasProperty ("userId"))
                                 {
                                     // Worked out before the name is filled in, since the test
                                     // would fail afterwards, and used twice. If "ann" signed in
                                     // and the record has an empty name, "ann" is put into the
                                     // record, merged into the account and sent back to the
                                     // service.
                                     const auto nameMissing = info["name"].toString().isEmpty() && typedName.isNotEmpty();
                                     if (nameMissing)
                                         info.setProperty ("name", typedName, nullptr);
                                     sharedData.account.mergeUserData (info);
                                     if (nameMissing)
                                         webClient.setUserInfo (info);
                                 }
                                 else
                                 {
                                     showMessage ("Network Error");
                                 }

                                 // Both outcomes meet here. Busy ends first, or updateMode() would
                                 // put the busy wording back. Listeners are told last, and also
                                 // when the record could not be fetched, because the first reply
                                 // has already changed the account.
                                 setBusy (false);
                                 updateMode();
                                 updateFieldStyles();
                                 sendChangeMessage();
                             });
}
