/*
 * Shows and edits the signed-in user's data through userData, a handle to the same tree the
 * account holds. A property change there, whether from an edit or a reply, runs refreshLoginState,
 * which rewrites the name, picture and button and lays the page out again. Replies reach
 * changeListenerCallback and are merged into that tree property by property. Edits go the other
 * way: into the tree, into the saved user data, then to the service.
 */
#include "editor/UserProfileLayout.h"

#include "frame/SharedProcessData.h"
#include "online/OnlineSession.h"
#include "online/WebConnection.h"
#include "ui_kit/ThemeColourId.h"

UserProfileLayout::UserProfileLayout (SharedProcessData& services, OnlineSession& online)
    : webClient (online.getClient()), sharedData (services), imageBox (services, online)
{
    userData = sharedData.account.userData;
    userData.addListener (this);

    loginButton.setButtonText ("Login");
    addAndMakeVisible (loginButton);
    loginButton.addListener (this);
    loginButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    addAndMakeVisible (imageBox);
    if (imageBox.profileImageFile.existsAsFile())
        imageBox.loadCachedImage();
    imageBox.setUserId (sharedData.account.getUserId());

    const struct { juce::TextEditor* editor; const char* placeholder; const char* key; } fields[] = {
        { &nameEditor, "Your Name", "name" },
        { &headlineEditor, "Your headline!", "headline" },
        { &urlEditor, "Your Website!", "url" },
    };
    for (const auto& field : fields)
    {
        addAndMakeVisible (field.editor);
        field.editor->setTextToShowWhenEmpty (field.placeholder, findColour (foregroundColourId));
        field.editor->setText (userData[field.key].toString(), true);
        field.editor->addListener (this);
    }

    setRepaintsOnMouseActivity (true);
    // Registered before the request, so the reply's notification cannot be missed.
    webClient.addChangeListener (this);
    webClient.requestUserInfoById (sharedData.account.getUserId(), requester);
    refreshLoginState();
}

UserProfileLayout::~UserProfileLayout()
{
    userData.removeListener (this);
    webClient.removeChangeListener (this);
    for (auto* editor : { &nameEditor, &headlineEditor, &urlEditor })
        editor->removeListener (this);
}

bool UserProfileLayout::isSignedIn() const
{
    return sharedData.account.getUserId() != -1;
}

void UserProfileLayout::refreshLoginState()
{
    if (! isSignedIn())
    {
        nameEditor.setText ({}, true);
        nameEditor.setEnabled (false);
        loginButton.setButtonText ("Login");
        imageBox.setUserId (-1);
    }
    else
    {
        nameEditor.setEnabled (true);
        nameEditor.setText (sharedData.account.getUserName(), true);
        imageBox.setUserId (sharedData.account.getUserId());
        loginButton.setButtonText ("Logout");
    }
    resized();
    repaint();
}

void UserProfileLayout::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    refreshLoginState();
}

//==============================================================================
void UserProfileLayout::resized()
{
    const int w = getWidth(), h = getHeight();
    // Growing the component makes JUCE call resized again, and that inner call does the layout, so
    // this one stops. A height of 150 becomes 200, which passes the test, so the calls end there.
    if (h < minimumHeight)
    {
        setBounds (getX(), getY(), w, minimumHeight);
        return;
    }
    if (! isSignedIn())
        return;

    // A quarter of the width, as a square: at w 400 the picture is 100 x 100 from (10, 20), and
    // the button is 123 wide at (266, 100), its lower edge level with the picture's.
    const auto s = (int) (w * 0.25);
    imageBox.setBounds (10, 20, s, s);
    nameEditor.setBounds (2 * w / 3, 20, w / 3 - 10, 20);
    loginButton.setBounds (2 * w / 3, imageBox.getBottom() - 20, w / 3 - 10, 20);
}

void UserProfileLayout::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const auto l = imageBox.getRight() + 10;
    const auto y0 = imageBox.getY();

    const auto tone = findColour (panelToneColourId);
    auto hue = tone.getHue() + 0.1f;
    // Keeps the shifted hue within 0 to 1: 0.95 becomes 1.05 and then 0.05.
    hue -= std::floor (hue);
    const auto bar = juce::Colour::fromHSV (hue, tone.getSaturation(), juce::jmin (1.0f, tone.getBrightness() * 0.8f),
                                            tone.getFloatAlpha());
    g.setColour (bar);
    g.fillRect (l, y0, w - l - 10, 20);

    g.setColour (findColour (foregroundColourId));
    g.drawText ("Username", l + 10, y0, 100, 20, juce::Justification::centredLeft, true);

    // The name always sits right of its caption.
    nameEditor.setBounds (l + 100, y0 + 2, w - l - 120, 16);
}

//==============================================================================
void UserProfileLayout::textEditorFocusLost (juce::TextEditor& editor)
{
    // Focus can also be lost after a sign-out, when there is no account to store the text in.
    if (! isSignedIn())
        return;

    juce::ValueTree userInfo ("userInfo");
    // Copied before the first setProperty, which notifies this page at once: refreshLoginState
    // then sets nameEditor to the account's name while the edit is still being stored.
    const auto text = editor.getText();
    if (&editor == &nameEditor)
    {
        // "name" wins over "user_name" when the name is shown, so both take the edit.
        userData.setProperty ("name", text, nullptr);
        userData.setProperty ("user_name", text, nullptr);
        sharedData.account.saveUserData();
        userInfo.setProperty ("name", text, nullptr);
    }
    else if (&editor == &headlineEditor)
    {
        userData.setProperty ("userHeadline", text, nullptr);
        sharedData.account.saveUserData();
        userInfo.setProperty ("headline", text, nullptr);
    }
    else if (&editor == &urlEditor)
    {
        userData.setProperty ("userURL", text, nullptr);
        sharedData.account.saveUserData();
        userInfo.setProperty ("url", text, nullptr);
    }
    webClient.setUserInfo (userInfo);
}

void UserProfileLayout::buttonClicked (juce::Button* button)
{
    // Handles sign-out only; a click while signed out is ignored here.
    if (button != &loginButton || ! isSignedIn())
        return;

    sharedData.account.clearAccountData();
    // Delivered later from the message loop, so a listener that deletes this page does so after
    // the click handler has returned.
    sendChangeMessage();
}

void UserProfileLayout::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &webClient)
    {
        const auto copy = webClient.getRepliesToHandle (requester);
        const auto address = API_Adaptor::getApiAddress ("registration/get_user_info/").toString (false);

        for (int i = copy.size(); --i >= 0;)
        {
            const auto& reply = copy.getReference (i);
            // A record arriving after a logout, or for someone else, must not sign anybody in.
            const auto askedFor = firstParameter (reply.url, "user_id");
            // Both tests on the user are needed. Signed out, the id is -1, and a request made then
            // carries "-1" and would match by itself. After a switch from user 7 to user 9, the
            // comparison skips a late reply for "7".
            if (reply.url.toString (false) != address || ! isSignedIn() || askedFor != juce::String (sharedData.account.getUserId()))
                continue;
            // Fields the reply lacks keep their stored values, and each value that changes runs
            // refreshLoginState before the next is written.
            for (int p = 0; p < reply.tree.getNumProperties(); ++p)
            {
                const auto name = reply.tree.getPropertyName (p);
                userData.setProperty (name, reply.tree[name], nullptr);
            }
            nameEditor.setText (userData["user_name"].toString(), true);
            headlineEditor.setText (userData["userHeadline"].toString(), true);
        }
    }
    resized();
    repaint();
}
