#pragma once

#include <JuceHeader.h>

#include <atomic>

// The host's change gesture for one parameter. Whoever asks for it (a control on the message
// thread, learnt MIDI on the audio thread, or the value store's gesture flag that linked
// parameters share), the host hears of it on the message thread, and every opening is matched by
// one closing.
//
// Two ways in: direct requests (request, then deliverRequestedBegin / deliverRequestedEnd on the
// message thread), and following the store's flag (followStore), where the gesture ends once
// values have stopped arriving for endDelayMs. Only request may run off the message thread.
class HostGesture
{
public:
    // The parameter's side: whether it may talk to the host (it is registered), and doing so.
    struct Host
    {
        virtual ~Host() = default;
        virtual bool canTellHost() const noexcept = 0;
        virtual void tellHost (bool gestureBegins) = 0;
    };

    static constexpr juce::uint32 endDelayMs = 100;

    explicit HostGesture (Host& h) noexcept : host (h) {}

    // Any thread: asks for the gesture to open or close; the caller wakes the message thread.
    void request (bool begin) noexcept;
    // Message thread: opens or closes it now (nothing when it already is so).
    void deliver (bool begin);
    // Message thread: an opening asked for since the last call, then (after the caller has sent
    // what belongs inside) the closing, when that is the last wish.
    void deliverRequestedBegin();
    void deliverRequestedEnd();

    // Message thread: follows the store's flag and its count of gestures begun. Returns whether the
    // gesture now waits to end (endTimerTick on each tick from here) or not.
    bool followStore (bool changing, juce::uint32 gestureCount);
    // Message thread, on each tick of the parameters' notifier while the gesture waits to end:
    // closes it once the store is no longer changing and its last value is endDelayMs old.
    // Returns whether it still waits.
    bool endTimerTick (bool changing, juce::uint32 msSinceLastValue);
    // A newly attached store: its earlier gestures are not this parameter's.
    void startFollowing (juce::uint32 gestureCount) noexcept { seenStoreGestures = gestureCount; }

    bool isOpen() const noexcept { return open; }

private:
    Host& host;
    std::atomic<bool> wanted { false };
    std::atomic<juce::uint32> requests { 0 };
    juce::uint32 seenRequests = 0;
    juce::uint32 seenStoreGestures = 0;
    bool open = false;
};
