#pragma once

#include <JuceHeader.h>

#include "editor/UserImageBox.h"
#include "ui_kit/ColourShiftingComponent.h"

#include <memory>

class OnlineSession;
class SharedProcessData;

// A compact strip a panel may embed: signed in, the user's picture, name and balance with "X" to
// sign out and a button to the account's web page; signed out, one button that opens the account
// page ("Login" when an e-mail is remembered, else "Sign Up"). Message thread.
class UserLayoutStrip : public ColourShiftingComponent,
                        public juce::Button::Listener,
                        public juce::ValueTree::Listener
{
public:
    UserLayoutStrip (SharedProcessData& services, OnlineSession& online);
    ~UserLayoutStrip() override;

    bool isSignedIn() const;

    void resized() override;
    void paint (juce::Graphics&) override;
    void buttonClicked (juce::Button*) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    UserImageBox imageBox;
    juce::TextButton mainButton;
    juce::DrawableButton webButton { "web", juce::DrawableButton::ImageFitted };
    SharedProcessData& sharedData;
    juce::ValueTree userData;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserLayoutStrip)
};
