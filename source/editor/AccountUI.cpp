/*
 * Lays out the account page from one fact, whether the shared account holds a user id, and does so
 * again whenever a part it listens to reports a change. The row selector, the login form and the
 * profile section are the broadcasters; changeListenerCallback answers them alike through
 * resized(), which decides what is visible and hands the selected section to the viewport. The
 * array owns the sections for the life of the page, and the viewport only borrows them.
 */
#include "editor/AccountUI.h"

#include "editor/PageOpeners.h"
#include "editor/SearchLayout.h"
#include "online/OnlineSession.h"
#include "frame/SharedProcessData.h"
#include "editor/NewsList.h"
#include "online/OnlineSettings.h"
#include "editor/UserProfileLayout.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/ThemeColourId.h"

namespace
{
// Row i names the component at sections[i], so this order must match the sections.add calls in the
// constructor and the count must match numSections.
const char* const sectionNames[] = { "NEWS", "MY ACCOUNT", "LATEST PRESETS" };
}

// Members initialise in declaration order and context is declared last, so the other initialisers
// read the parameter, not the member.
AccountUI::AccountUI (const EditorContext& contextToUse)
    : loginForm (contextToUse.services, contextToUse.online.getClient()),
      sharedData (contextToUse.services),
      context (contextToUse)
{
    addAndMakeVisible (selector);
    addAndMakeVisible (loginForm);

    sections.add (new NewsList (sharedData, context.online));
    auto* profile = new UserProfileLayout (sharedData, context.online);
    sections.add (profile);
    profile->addChangeListener (this);
    sections.add (new SearchLayout (context));

    addAndMakeVisible (viewport);
    viewport.setScrollBarsShown (true, false, false, false);

    selector.addChangeListener (this);
    loginForm.addChangeListener (this);

    setRepaintsOnMouseActivity (true);
    // 400 x 300 only sets things off: it differs from the page size, so resized() runs and sets
    // 640 x 422. It comes last because that layout uses the sections and the viewport.
    setBounds (getX(), getY(), 400, 300);
}

AccountUI::~AccountUI()
{
    selector.removeChangeListener (this);
    loginForm.removeChangeListener (this);
    if (auto* profile = dynamic_cast<UserProfileLayout*> (sections[1]))
        profile->removeChangeListener (this);
    viewport.setViewedComponent (nullptr, false);
}

bool AccountUI::isSignedIn() const
{
    return sharedData.account.getUserId() != -1;
}

void AccountUI::resized()
{
    // A different size is turned back to the fixed one; setBounds then calls resized() again, and
    // that inner call does the layout.
    if (getWidth() != pageWidth || getHeight() != pageHeight)
    {
        setBounds (getX(), getY(), pageWidth, pageHeight);
        return;
    }
    const int w = pageWidth, h = pageHeight;

    const auto signedIn = isSignedIn();
    loginForm.setVisible (! signedIn && hasService());
    selector.setVisible (signedIn);
    viewport.setVisible (signedIn);

    loginForm.setBounds (20, 140, 200, h - 100);
    selector.setBounds (20, 50, 200, h - 70);

    if (signedIn)
    {
        if (auto* section = sections[selector.selectedSection])
        {
            // False leaves ownership with the array, so switching rows detaches the old section
            // without deleting it. The section is set 382 high against the viewport's 372, which
            // gives the vertical bar something to scroll.
            viewport.setViewedComponent (section, false);
            section->setBounds (0, 0, w - 260, h - 40);
            section->setVisible (true);
        }
        viewport.setBounds (250, 40, w - 260, h - 50);
    }
}

void AccountUI::paint (juce::Graphics& g)
{
    g.fillAll (findColour (baseBackgroundColourId));

    // Nobody to sign in with: one line in place of the form, and nothing is sent.
    if (! isSignedIn() && ! hasService())
    {
        g.setColour (findColour (foregroundColourId));
        g.setFont (juce::Font (15.0f));
        g.drawText (noServiceText, getLocalBounds(), juce::Justification::centred);
    }
}

bool AccountUI::hasService()
{
    return OnlineSettings::get().apiBaseAddress.isNotEmpty();
}

void AccountUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    resized();
    repaint();
    selector.repaint();
}

//==============================================================================
void AccountUI::SectionSelector::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (17.0f));
    const int r = getHeight() / numSections;
    for (int i = 0; i < numSections; ++i)
    {
        const int top = i * r;
        if (i == selectedSection)
        {
            g.setColour (findColour (panelToneColourId).withAlpha ((juce::uint8) 0x80));
            g.fillRect (4, top, getWidth(), r);
            g.setColour (findColour (accentColourId));
            g.drawLine (4.0f, (float) top, 4.0f, (float) (top + r), 10.0f);
            g.setColour (findColour (accentColourId));
        }
        else
        {
            g.setColour (findColour (foregroundColourId));
        }
        g.drawText (sectionNames[i], 24, top, getWidth(), r, juce::Justification::centredLeft, true);
    }
}

void AccountUI::SectionSelector::mouseDown (const juce::MouseEvent& e)
{
    // At the laid-out height of 352 a row is 117 pixels, so y = 351 gives row 3 and is refused
    // below. A height under 3 gives r = 0, which must not reach the division.
    const int r = getHeight() / numSections;
    if (r <= 0)
        return;
    // The pixels below the last row belong to no section.
    const int row = juce::roundToInt (e.position.y) / r;
    if (! juce::isPositiveAndBelow (row, numSections))
        return;

    selectedSection = row;
    repaint();
    sendChangeMessage();
    repaint();
}

//==============================================================================
void PageOpeners::openAccount (const EditorContext& context, juce::Component& from)
{
    openPageFor (context.model.getPageKey(), "My Account", new AccountUI (context), &from);
}
