#pragma once

#include <JuceHeader.h>

#include "ui_kit/ColourShiftingComponent.h"

#include <memory>


// A translucent dark cover over the main display holding one centred content, which it owns. It
// closes, deleting itself and the content, on a click outside the content, on Escape, when the
// content hides itself, and when the content is deleted or taken away (then the content is left
// alone). Create with new on the message thread; nothing else owns it.
class Screen : public juce::Component,
               public juce::ComponentListener,
               public juce::DeletedAtShutdown,
               private juce::Timer
{
public:
    // A null content gives an empty cover that is never shown.
    explicit Screen (juce::Component* content);
    ~Screen() override;

    juce::Component* getContent() const noexcept { return content; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void childrenChanged() override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    // The covers still open. Message thread.
    static const juce::Array<Screen*>& getOpenScreens();

    // Closes the cover and its content from the message loop.
    void closeLater();
    bool isClosing() const noexcept { return closing; }

private:
    void forgetContent();
    void timerCallback() override;

    static constexpr int focusRetryMs = 50, maxFocusAttempts = 40;

    juce::Component* content = nullptr;
    int focusAttempts = 0;
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Screen)
};

//==============================================================================
// The titled frame of a page, which it owns: a title strip, "X" to close and "Desktop" to float
// the frame onto the desktop as a window of its own (a press on the title strip does the same and
// then drags it). It deletes itself, and the page, on "X", on Escape while it floats, or when the
// page hides itself. A floating frame is an ordinary window, not one kept above every other.
class SettingsWindow : public ColourShiftingComponent,
                       public juce::ComponentListener
{
public:
    static constexpr int titleHeight = 30;
    static constexpr int sideMargin = 10;
    static constexpr int bottomMargin = 10;

    SettingsWindow (const juce::String& title, juce::Component* content);
    ~SettingsWindow() override;

    // Moves the window from its cover onto the desktop, keeping where it is on the screen, and
    // lists it in floatingWindows. Nothing when it floats already or has no parent.
    void floatOnDesktop();
    // Closes the page: its cover with it, or the window alone once it floats.
    void closePage();
    // Whether it is on its way out (hidden, deleted from the message loop).
    bool isClosing() const;

    juce::Component* getContent() const noexcept { return content.get(); }
    const juce::String& getTitle() const noexcept { return title; }
    // The title of a floating page's own window: the product and the page ("QM Plovix - Automation").
    static juce::String windowTitleFor (const juce::String& pageTitle);

    // The processor the page shows, as a key only (never followed): its pages close with it.
    void setOwner (const void* processor) noexcept { owner = processor; }
    const void* getOwner() const noexcept { return owner; }
    // The plug-in editor the page was opened from, as a key only: its pages close with it.
    void setEditor (const void* openedFrom) noexcept { editor = openedFrom; }
    const void* getEditor() const noexcept { return editor; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void childBoundsChanged (juce::Component*) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void parentHierarchyChanged() override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;

    juce::TextButton closeButton { "X" };
    juce::DrawableButton desktopButton { "Desktop", juce::DrawableButton::ImageOnButtonBackground };

private:
    // Escape wherever the focus is inside the window closes the page, before a text field takes
    // the key for itself: it listens to the keys of the component that has the focus.
    struct EscapeKey : juce::KeyListener
    {
        explicit EscapeKey (SettingsWindow& w) : window (w) {}
        ~EscapeKey() override { stopListening(); }
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;
        // Listens to the component with the focus when it is inside the window, else to none.
        void followFocus();
        void stopListening();

        SettingsWindow& window;
        juce::Component::SafePointer<juce::Component> listenedTo;
    };

    void closeLater();

    juce::String title;
    std::unique_ptr<juce::Component> content;
    juce::ComponentDragger dragger;
    const void* owner = nullptr;
    const void* editor = nullptr;
    bool closing = false;
    std::unique_ptr<EscapeKey> escapeKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};

// The page windows floating on the desktop, in the order they were floated. Not owned: each
// window unlists itself when deleted. Message thread.
extern juce::Array<SettingsWindow*> floatingWindows;

// Opens a page on a cover, in its titled frame, owned by the processor it shows (see setOwner; may
// be null) and belonging to the plug-in editor that holds the component it is opened from (when
// one does). Message thread.
SettingsWindow* openPageFor (const void* processor, const juce::String& title, juce::Component* page,
                             juce::Component* openedFrom = nullptr);

// The plug-in editor that holds a component (or is it), as the key pages keep; null for none.
const void* editorKeyOf (juce::Component* c);

// The page windows open, floating or on their covers, in the order they were opened.
const juce::Array<SettingsWindow*>& getOpenPages();

// Closes every floating page window and every open cover with its page. Off the message thread
// (without its lock) the closing is posted to it.
void removeFloatingWindowsFromDesktop();

// Called when a processor goes: closes the pages it owns and, for a main processor, those that
// belong to neither a processor nor an editor, so no page outlives the processor it may show.
// Pages of other instances stay open. Posted like the above.
void closePagesOf (const void* processor, bool withUnowned);

// Called when a plug-in editor closes: closes the pages opened from it, at once. Message thread.
void closePagesOpenedFrom (const void* editor);

// Closes the page opened last from the editor (from anywhere for null), if any is open; true when
// one was. Message thread.
bool closeTopPageOpenedFrom (const void* editor);
