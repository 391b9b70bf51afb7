#pragma once

#include <JuceHeader.h>

#include <memory>

// Carries work that other threads record (host notifications, gestures, change messages, learnt
// MIDI) to the message thread. Writers set atomic flags on their clients; a message-thread timer
// hands every registered client its turn, so the audio thread never allocates, locks or posts.
class ParameterNotifier : private juce::Timer
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;
        // Message thread: performs the work recorded since the last call.
        virtual void handlePendingWork() = 0;
    };

    // Shares the process's notifier; the first handle creates it, the last one deletes it.
    class Handle
    {
    public:
        Handle();
        void add (Client* client);
        // Returns once the client is no longer being served.
        void remove (Client* client);

    private:
        std::shared_ptr<ParameterNotifier> notifier;
    };

    ~ParameterNotifier() override;

    // Message thread: serves every client now instead of at the next tick.
    static void deliverNow();

    static constexpr int periodMs = 10;

private:
    ParameterNotifier();
    void timerCallback() override;
    void serveClients();
    static std::shared_ptr<ParameterNotifier> getShared();

    juce::CriticalSection lock; // held while serving; taken only on non-audio threads
    juce::Array<Client*> clients;
};
