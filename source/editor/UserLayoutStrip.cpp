/*
 * Draws a small account strip whose look depends on whether someone is signed in. resized does
 * more than place children: it sets the main button's label and shows or hides the picture and web
 * button, so the user data listener and the sign-out click both call it and then repaint. paint
 * relies on the child bounds that resized has set. The main button's label doubles as state, since
 * buttonClicked takes "X" to mean sign-out.
 */
#include "editor/UserLayoutStrip.h"

#include "editor/AP_Layout.h"
#include "frame/SharedProcessData.h"
#include "online/OnlineSettings.h"
#include "online/WebPageLauncher.h"
#include "ui_kit/IconId.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/ThemeColourId.h"

UserLayoutStrip::UserLayoutStrip (SharedProcessData& services, OnlineSession& online)
    : imageBox (services, online),
      sharedData (services),
      userData (sharedData.account.userData)
{
    addChildComponent (imageBox);
    addAndMakeVisible (mainButton);
    addChildComponent (webButton);
    if (auto* sheet = dynamic_cast<StyleSheet*> (&getLookAndFeel()))
        webButton.setImages (sheet->icons[IconId::link]);
    mainButton.addListener (this);
    webButton.addListener (this);
    // Listeners belong to one ValueTree object rather than to the data behind it, so the strip
    // listens through its own userData member, which lives as long as the strip.
    userData.addListener (this);
}

UserLayoutStrip::~UserLayoutStrip()
{
    userData.removeListener (this);
    mainButton.removeListener (this);
    webButton.removeListener (this);
}

bool UserLayoutStrip::isSignedIn() const
{
    return sharedData.account.getUserId() != -1;
}

// Ignores which property changed and redoes the whole strip, since a changed id can switch between
// the two layouts.
void UserLayoutStrip::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    if (isSignedIn())
        imageBox.setUserId (sharedData.account.getUserId());
    resized();
    repaint();
}

void UserLayoutStrip::resized()
{
    const int w = getWidth(), h = getHeight();
    if (! isSignedIn())
    {
        const auto email = sharedData.account.getUserEmail();
        mainButton.setButtonText (email.isNotEmpty() && email != placeholderEmail ? "Login" : "Sign Up");
        mainButton.setSize (100, 20);
        mainButton.setCentrePosition (getLocalBounds().getCentre());
        imageBox.setVisible (false);
        webButton.setVisible (false);
        return;
    }

    // Half the picture's height, so that two buttons stack beside it: with h 48 the picture is 40
    // square, s is 20, "X" covers y 4 to 24 and the web button 25 to 45.
    const auto s = (int) ((h - 8) * 0.5);
    imageBox.setBounds (4, 4, h - 8, h - 8);
    imageBox.setVisible (true);
    mainButton.setButtonText ("X");
    mainButton.setBounds (w - 4 - s, 4, s, s);
    webButton.setBounds (w - 4 - s, h / 2 + 1, mainButton.getWidth(), s);
    webButton.setVisible (true);
    imageBox.repaint();
}

void UserLayoutStrip::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < 100 || h < 30 || ! isSignedIn())
        return;

    const auto a = (float) (h - 8) * 0.5f;
    const auto b = (float) imageBox.getRight() + 2.0f;
    const auto tone = findColour (panelToneColourId);
    const auto c = tone.withBrightness (juce::jmin (1.0f, tone.getBrightness() * 0.55f));
    // Width left between picture and buttons. At 200 x 48 it is 132: caption boxes start at x 46
    // and are about 44 wide, value boxes start near 92 and end near 175, just short of the buttons
    // at 176.
    const auto e = (float) (w - 8 - imageBox.getWidth() - mainButton.getWidth());

    const auto name = sharedData.account.getUserName();
    // The cast drops the fraction, so 12.99 shows as $12.
    const auto balance = "$" + juce::String ((int) sharedData.account.getBalance());
    if (e < 5.0f)
        return;

    const auto text = findColour (foregroundColourId);
    g.setColour (c);
    g.fillRect (b, 4.0f, e * 0.33f, a - 1.0f);
    g.fillRect (b, a + 5.0f, e * 0.33f, a - 1.0f);
    g.setColour (text.withBrightness (text.getBrightness() * 0.7f));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    g.drawText ("user ", juce::Rectangle<float> (b + 4.0f, 8.0f, e - 8.0f, a - 8.0f), juce::Justification::centredLeft, true);
    g.drawText ("balance", juce::Rectangle<float> (b + 4.0f, a + 9.0f, e - 8.0f, a - 8.0f), juce::Justification::centredLeft, true);

    const auto v = b + e * 0.33f + 2.0f, s = e * 0.66f;
    // Narrow strips keep the captions and drop the values: at 100 x 60, e is 14 and s about 9.
    if (s < 15.0f)
        return;
    g.setColour (c);
    g.fillRect (v, 4.0f, s - 4.0f, a - 1.0f);
    g.fillRect (v, a + 5.0f, s - 4.0f, a - 1.0f);
    g.setFont (14.0f);
    const juce::Colour gold (0xffffd700);
    g.setColour (text.interpolatedWith (gold, 0.2f));
    g.drawText (name, juce::Rectangle<float> (v + 4.0f, 8.0f, s - 12.0f, a - 8.0f), juce::Justification::centredRight, true);
    g.setColour (isLightTheme() ? text.withBrightness (0.2f) : text.interpolatedWith (gold, 0.4f));
    g.drawText (balance, juce::Rectangle<float> (v + 4.0f, a + 9.0f, s - 12.0f, a - 8.0f), juce::Justification::centredRight, true);
}

void UserLayoutStrip::buttonClicked (juce::Button* button)
{
    if (button == &webButton)
    {
        WebPageLauncher::openServicePage ("customer/view");
        return;
    }
    if (mainButton.getButtonText() == "X")
    {
        // Signs the account out; the product settings stay.
        sharedData.account.clearAccountData();
        resized();
        repaint();
        return;
    }
    // Outside an AP_Layout there is no account screen to open, and the click does nothing.
    if (auto* layout = findParentComponentOfClass<AP_Layout>())
        layout->openAccountScreen();
}
