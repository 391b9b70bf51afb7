/*
 * Shows a user's name, headline and address in three text fields that serve as plain labels. The
 * box listens to the web client; on each change it searches the replies for one from the user info
 * address and passes its tree to setInfo, which fills the fields. The layout depends on the height
 * of the box.
 */
#include "online/UserInfoBox.h"

#include "frame/MySharedData.h"
#include "ui_kit/ThemeColourId.h"

UserInfoBox::UserInfoBox()
    : sharedData (MySharedData::getInstance())
{
    for (auto* editor : { &nameEditor, &headlineEditor, &urlEditor })
    {
        addAndMakeVisible (editor);
        editor->setTextToShowWhenEmpty ({}, findColour (foregroundColourId));
        editor->setText ({}, true);
        editor->setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
        editor->setReadOnly (true);
        editor->setEnabled (false);
    }

    setAlwaysOnTop (true);
    setRepaintsOnMouseActivity (true);
    webClient.addChangeListener (this);
    setVisible (true);
}

UserInfoBox::~UserInfoBox()
{
    // Pairs with the constructor's registration; otherwise the client would go on calling a
    // destroyed box.
    webClient.removeChangeListener (this);
}

void UserInfoBox::setInfo (juce::ValueTree record)
{
    info = record;
    // A missing field shows "-", while one that is present but empty gives empty text. Only the
    // latter hides the headline or address below.
    const auto field = [&record] (const char* key) {
        return record.hasProperty (key) ? record[key].toString() : juce::String ("-");
    };
    nameEditor.setText (field (record.hasProperty ("label_name") ? "label_name" : "name"), true);
    headlineEditor.setText (field ("headline"), true);
    urlEditor.setText (field ("url"), true);
    headlineEditor.setVisible (headlineEditor.getText().isNotEmpty());
    urlEditor.setVisible (urlEditor.getText().isNotEmpty());
}

void UserInfoBox::paint (juce::Graphics& g)
{
    g.fillAll (findColour (panelBackgroundColourId));
}

void UserInfoBox::resized()
{
    const int w = getWidth(), h = getHeight();
    // A square of side h stays free on the left: at 300 by 100 the fields start at x = 100 and are
    // 195 wide, ending 5 short of the edge.
    if (h >= 90)
    {
        nameEditor.setBounds (h, 4, w - h - 5, 20);
        headlineEditor.setBounds (h, 29, w - h - 5, 20);
        urlEditor.setBounds (h, 54, w - h - 5, 20);
        urlEditor.setVisible (false);
    }
    else
    {
        nameEditor.setBounds (h + 4, 4, w - h - 8, h - 8);
    }
}

void UserInfoBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &webClient)
    {
        // Purged before the copy is taken, so the search covers only what remains.
        if (webClient.replies.size() >= 10)
            webClient.purgeOldReplies();
        const auto copy = webClient.replies.copyAll();
        // Both addresses are compared without their parameters, so a reply matches whichever
        // fields its request carried. The search runs from the end and stops at the first match.
        const auto address = API_Adaptor::getApiAddress ("registration/get_user_info/").toString (false);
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
