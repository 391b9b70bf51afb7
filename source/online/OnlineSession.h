#pragma once

#include <JuceHeader.h>

#include "online/API_Adaptor.h"

#include <atomic>
#include <memory>

// The web-service side of one plug-in instance: the one client its preset code and its editor's
// pages share. The client is built on first use, so an instance that never goes online starts no
// client; one is built at once only when a crash log waits for upload, as every instance offers it.
//
// Listeners registered here hear the client's change messages from its creation on, whichever
// thread created it. The session is built and destroyed on the message thread.
class OnlineSession
{
public:
    // The client's requests carry the account's user; the account outlives the session.
    explicit OnlineSession (UserAccount& account);
    ~OnlineSession();

    // The client, built on the first call. Any thread: built off the message thread, its listeners
    // join through a message, after which the client announces its replies again.
    API_Adaptor& getClient();

    // The client when one was built, else nullptr. Any thread.
    API_Adaptor* getClientIfBuilt() const noexcept { return built.load(); }

    // Message thread.
    void addClientListener (juce::ChangeListener* listener);
    void removeClientListener (juce::ChangeListener* listener);

private:
    void attachListeners();

    UserAccount& account;
    juce::CriticalSection creationLock;
    std::unique_ptr<API_Adaptor> client;
    std::atomic<API_Adaptor*> built { nullptr };
    juce::Array<juce::ChangeListener*> listeners;
    bool listenersAttached = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OnlineSession)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnlineSession)
};
