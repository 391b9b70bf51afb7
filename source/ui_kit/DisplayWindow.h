#pragma once

#include <JuceHeader.h>

namespace displaywindow_detail
{
// Makes sure the desktop exists before a pop-up registers for deletion at shutdown: objects
// registered later are deleted first, so an open pop-up then leaves the desktop before it goes.
struct DesktopBeforePopup
{
    DesktopBeforePopup() { juce::Desktop::getInstance(); }
};
} // namespace detail

// A short message pop-up: shows its text centred on the main display, fades out and deletes itself.
// Create with new on the message thread; nothing owns it.
class DisplayWindow : private displaywindow_detail::DesktopBeforePopup,
                      public juce::Component,
                      public juce::DeletedAtShutdown,
                      private juce::Timer
{
public:
    explicit DisplayWindow (const juce::String& text, int showMs = 1500, int fadeMs = 500);
    ~DisplayWindow() override;

    const juce::String& getText() const { return text; }

    // The pop-ups that are still up. Message thread.
    static const juce::Array<DisplayWindow*>& getOpenWindows();

    // Starts the message-thread poller that shows texts queued from other threads. Any thread;
    // called early (the shared data does) so the audio thread never has to start it.
    static void startMessagePump();

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    const juce::String text;
    const juce::uint32 fadeStart, fadeEnd;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayWindow)
};

// Shows the text in a new DisplayWindow. Any thread, the audio thread included: off the message
// thread the text is queued without locking, waiting or allocating (when the queue is full the
// message is dropped) and the message thread shows it shortly after.
void showMessage (const juce::String& text);
