/*
 * Shows one person's record in three frameless text editors beside a picture, and stores an edit
 * once its editor loses focus. A record comes in through setInfo, called by an owner or by
 * changeListenerCallback, which picks it out of the client's replies. setInfo fills the editors
 * first and then lets updateEditability decide which of them accept typing and which are shown.
 */
#include "editor/UserInfoBox.h"

#include "frame/SharedProcessData.h"
#include "online/OnlineSession.h"
#include "ui_kit/ThemeColourId.h"

UserInfoBox::UserInfoBox (SharedProcessData& services, OnlineSession& online)
    : webClient (online.getClient()), sharedData (services), imageBox (services, online)
{
    imageBox.setUserId (-1);
    addAndMakeVisible (imageBox);

    for (auto* editor : { &nameEditor, &headlineEditor, &urlEditor })
    {
        addAndMakeVisible (editor);
        editor->setTextToShowWhenEmpty ({}, findColour (foregroundColourId));
        editor->setText ({}, true);
        editor->setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
        editor->addListener (this);
    }

    setAlwaysOnTop (true);
    setRepaintsOnMouseActivity (true);
    webClient.addChangeListener (this);
    setVisible (true);
    updateEditability();
}

UserInfoBox::~UserInfoBox()
{
    webClient.removeChangeListener (this);
    for (auto* editor : { &nameEditor, &headlineEditor, &urlEditor })
        editor->removeListener (this);
}

void UserInfoBox::setInfo (juce::ValueTree record)
{
    info = record;
    // A missing field reads "-" only as the placeholder, so an edit never stores the dash.
    const auto show = [this, &record] (juce::TextEditor& editor, const char* key) {
        const auto missing = ! record.hasProperty (key);
        editor.setTextToShowWhenEmpty (missing ? "-" : "", findColour (foregroundColourId));
        editor.setText (record[key].toString(), true);
    };
    show (nameEditor, record.hasProperty ("label_name") ? "label_name" : "name");
    show (headlineEditor, "headline");
    show (urlEditor, "url");
    imageBox.setUserId ((int) record.getProperty ("id", -1));
    // Must follow the calls to show, because visibility depends on the text and placeholder they
    // have just set.
    updateEditability();
}

void UserInfoBox::updateEditability()
{
    const auto userId = sharedData.account.getUserId();
    // The -1 test keeps a signed-out user from matching a record without a "userId", which also
    // reads as -1.
    const auto own = userId != -1 && userId == (int) info.getProperty ("userId", -1);

    for (auto* editor : { &nameEditor, &headlineEditor, &urlEditor })
        editor->setEnabled (own);

    // The placeholder counts too: a record with no headline shows "-" and stays visible to others,
    // while one whose headline is present but empty is hidden.
    const auto showsSomething = [] (const juce::TextEditor& editor) {
        return editor.getText().isNotEmpty() || editor.getTextToShowWhenEmpty().isNotEmpty();
    };
    headlineEditor.setVisible (own || showsSomething (headlineEditor));
    urlEditor.setVisible (own || showsSomething (urlEditor));
}

void UserInfoBox::textEditorFocusLost (juce::TextEditor& editor)
{
    // Pairs each editor with its key in the stored user data and its key in the request, which
    // differ: a headline is kept as "userHeadline" but sent as "headline".
    const struct { juce::TextEditor* editor; const char* userKey; const char* infoKey; } fields[] = {
        { &nameEditor, "user_name", "name" },
        { &headlineEditor, "userHeadline", "headline" },
        { &urlEditor, "userURL", "url" },
    };

    juce::ValueTree userInfo ("userInfo");
    for (const auto& field : fields)
    {
        if (field.editor != &editor)
            continue;
        sharedData.account.userData.setProperty (field.userKey, editor.getText(), nullptr);
        sharedData.account.saveUserData();
        userInfo.setProperty (field.infoKey, editor.getText(), nullptr);
    }

    if (userInfo.getNumProperties() > 0)
        webClient.setUserInfo (userInfo);
}

void UserInfoBox::paint (juce::Graphics& g)
{
    g.fillAll (findColour (panelBackgroundColourId));
}

void UserInfoBox::resized()
{
    const int w = getWidth(), h = getHeight();
    // From 90 pixels up the editors stack beside a square picture: at 300 x 90 the picture is 82 x
    // 82 and the name starts at x 90, 205 wide. Lower boxes place just the picture and the name.
    if (h >= 90)
    {
        imageBox.setBounds (4, 4, h - 8, h - 8);
        nameEditor.setBounds (h, 4, w - h - 5, 20);
        headlineEditor.setBounds (h, 29, w - h - 5, 20);
        urlEditor.setBounds (h, 54, w - h - 5, 20);
        urlEditor.setVisible (false);
    }
    else
    {
        imageBox.setBounds (0, 0, h, h);
        nameEditor.setBounds (h + 4, 4, w - h - 8, h - 8);
    }
}

void UserInfoBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &webClient)
    {
        const auto copy = webClient.getRepliesToHandle (requester);
        // Compared without parameters, so a reply matches whichever user id it was asked for.
        const auto address = API_Adaptor::getApiAddress ("registration/get_user_info/").toString (false);
        // Goes from the last reply to the first and stops at a match, so of several records the
        // one latest in the list is shown.
        for (int i = copy.size(); --i >= 0;)
        {
            if (copy.getReference (i).url.toString (false) == address)
            {
                setInfo (copy.getReference (i).tree);
                return;
            }
        }
    }
    repaint();
}
