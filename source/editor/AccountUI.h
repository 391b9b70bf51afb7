#pragma once

#include <JuceHeader.h>

#include "editor/EditorContext.h"
#include "editor/LoginLayout.h"
#include "ui_kit/ColourShiftingComponent.h"

#include <memory>

class SharedProcessData;

// The "My Account" page, 640 x 422: the login and sign-up form while nobody is signed in (or,
// with no service configured, a line saying so); otherwise a column of sections ("NEWS",
// "MY ACCOUNT", "LATEST PRESETS") beside the chosen one in a scrolling view. It switches by itself
// when the form signs someone in or the profile page signs them out. Message thread.
class AccountUI : public ColourShiftingComponent,
                  public juce::ChangeListener,
                  public juce::DeletedAtShutdown
{
public:
    static constexpr int pageWidth = 640, pageHeight = 422;

    // The column of section names; a click picks the row under it.
    class SectionSelector : public juce::Component,
                            public juce::ChangeBroadcaster
    {
    public:
        static constexpr int numSections = 3;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

        int selectedSection = 0;
    };

    explicit AccountUI (const EditorContext& context);
    ~AccountUI() override;

    bool isSignedIn() const;
    // False with no service address configured.
    static bool hasService();
    static constexpr const char* noServiceText = "No account service is configured";

    void resized() override;
    void paint (juce::Graphics&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::OwnedArray<juce::Component> sections;
    juce::Viewport viewport;
    SectionSelector selector;
    LoginLayout loginForm;
    SharedProcessData& sharedData;
    const EditorContext context;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountUI)
};
