#pragma once

#include <JuceHeader.h>

#include "ui_kit/ColorShiftingComponent.h"

#include <memory>

class MySharedData;

// A translucent dark cover over the main display holding one centred content, which it owns. It
// closes, deleting itself and the content, on a click outside the content, when the content hides
// itself, and when the content is deleted or taken away (then the content is left alone). Create
// with new on the message thread; nothing else owns it.
class Screen : public juce::Component,
               public juce::ComponentListener,
               public juce::DeletedAtShutdown
{
public:
    // A null content gives an empty cover that is never shown.
    explicit Screen (juce::Component* content);
    ~Screen() override;

    juce::Component* getContent() const noexcept { return content; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void childrenChanged() override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    // The covers still open. Message thread.
    static const juce::Array<Screen*>& getOpenScreens();

private:
    void forgetContent();
    void closeLater();

    juce::Component* content = nullptr;
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Screen)
};

//==============================================================================
// The titled frame of a page, which it owns: a title strip, "X" to close and "Desktop" to float
// the frame onto the desktop as a window of its own (a press on the title strip does the same and
// then drags it). It deletes itself, and the page, on "X" or when the page hides itself.
class SettingsWindow : public ColorShiftingComponent,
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

    juce::Component* getContent() const noexcept { return content.get(); }
    const juce::String& getTitle() const noexcept { return title; }

    // The processor the page shows, as a key only (never followed): its pages close with it, and
    // pages without one close with any main processor.
    void setOwner (const void* processor) noexcept { owner = processor; }
    const void* getOwner() const noexcept { return owner; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void childBoundsChanged (juce::Component*) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    juce::TextButton closeButton { "X" };
    juce::DrawableButton desktopButton { "Desktop", juce::DrawableButton::ImageOnButtonBackground };

private:
    void closeLater();

    std::shared_ptr<MySharedData> sharedData;
    juce::String title;
    std::unique_ptr<juce::Component> content;
    juce::ComponentDragger dragger;
    const void* owner = nullptr;
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};

// The page windows floating on the desktop, in the order they were floated. Not owned: each
// window unlists itself when deleted. Message thread.
extern juce::Array<SettingsWindow*> floatingWindows;

// Opens a page on a cover, in its titled frame, owned by the processor it shows (see setOwner).
// Message thread.
SettingsWindow* openPageFor (const void* processor, const juce::String& title, juce::Component* page);

// Closes every floating page window and every open cover with its page. Off the message thread
// (without its lock) the closing is posted to it.
void removeFloatingWindowsFromDesktop();

// Called when a processor goes: closes the pages it owns and, for a main processor, those without
// an owner, so no page outlives the processor it may show. Pages of other instances stay open.
// Posted like the above.
void closePagesOf (const void* processor, bool withUnowned);
