#pragma once

#include <JuceHeader.h>

#include "ui_kit/ColourShiftingComponent.h"

namespace displaywindow_detail
{
// Makes sure the desktop exists before a pop-up registers for deletion at shutdown: objects
// registered later are deleted first, so an open pop-up then leaves the desktop before it goes.
struct DesktopBeforePopup
{
    DesktopBeforePopup() { juce::Desktop::getInstance(); }
};
} // namespace displaywindow_detail

// A short message pop-up: a small window in the middle of the main display that, once on the
// desktop, shrinks to half its size about its centre, darkens and fades out over two seconds, then
// deletes itself. It never takes input. Create with new on the message thread; nothing owns it.
class DisplayWindow : private displaywindow_detail::DesktopBeforePopup,
                      public ColourShiftingComponent,
                      private juce::Timer,
                      public juce::DeletedAtShutdown
{
public:
    explicit DisplayWindow (const juce::String& message);
    ~DisplayWindow() override;

    const juce::String& getText() const { return message; }
    // Ticks (50 ms each) since the window went onto the desktop, counted in time passed: a busy
    // message thread runs fewer timer callbacks, and the fade keeps pace with the animation.
    float getElapsedTicks() const noexcept { return elapsedTicks; }
    // Where the animation ends (the window's bounds until it starts).
    juce::Rectangle<int> getAnimationTarget() const;

    // The pop-ups that are still up. Message thread.
    static const juce::Array<DisplayWindow*>& getOpenWindows();

    // Starts the message-thread poller that shows texts queued from other threads. Any thread;
    // called early (the plug-in layer does as it builds the services) so the audio thread never
    // has to start it.
    static void startMessagePump();

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    float elapsedTicks = 0.0f;
    double shownAtMs = 0.0;
    const juce::String message;
    std::unique_ptr<juce::ComponentAnimator> animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayWindow)
};

// Shows the text in a new DisplayWindow, or writes it to the log when there is no display. Any
// thread, the audio thread included: off the message thread the text is queued without locking,
// waiting or allocating (when the queue is full the message is dropped) and the message thread
// shows it shortly after.
void showMessage (const juce::String& text);

// Shows the text unless it is empty (an outcome with nothing to say).
inline void showMessageIfAny (const juce::String& text)
{
    if (text.isNotEmpty())
        showMessage (text);
}
