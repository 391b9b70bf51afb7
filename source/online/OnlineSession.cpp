/*
 * Builds one shared API_Adaptor on demand and keeps a list of listeners that may register before
 * it exists. getClient creates the client under a lock and publishes it through an atomic pointer.
 * attachListeners then hands the saved list over, at once on the message thread or later through a
 * message. From then on, adding or removing a listener also reaches the client directly.
 */
#include "online/OnlineSession.h"

#include "platform/SharedGlobals.h"

OnlineSession::OnlineSession (UserAccount& accountToUse)
    : account (accountToUse)
{
    // The crash log of an earlier run goes up as soon as an instance exists.
    if (userSupportFolder.getChildFile ("crashLog").existsAsFile())
        getClient();
}

OnlineSession::~OnlineSession()
{
    if (client != nullptr)
        for (auto* listener : listeners)
            client->removeChangeListener (listener);
}

API_Adaptor& OnlineSession::getClient()
{
    if (auto* existing = built.load())
        return *existing;

    const juce::ScopedLock sl (creationLock);
    // Two threads can both find the pointer empty; the second gets the lock later and must look
    // again, or it would replace a client already handed out.
    if (client == nullptr)
    {
        client = std::make_unique<API_Adaptor> (account);
        built = client.get();

        if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        {
            attachListeners();
        }
        else
        {
            // A change message sent before the listeners join reaches nobody, so the client
            // announces its replies once more when they have joined.
            juce::WeakReference<OnlineSession> session (this);
            // The session may be gone when the message runs; the weak reference then gives null
            // and nothing happens.
            juce::MessageManager::callAsync ([session]
                                             {
                                                 if (auto* s = session.get())
                                                 {
                                                     s->attachListeners();
                                                     s->client->sendChangeMessage();
                                                 }
                                             });
        }
    }
    return *client;
}

void OnlineSession::attachListeners()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    listenersAttached = true;
    for (auto* listener : listeners)
        client->addChangeListener (listener);
}

void OnlineSession::addClientListener (juce::ChangeListener* listener)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    listeners.addIfNotAlreadyThere (listener);
    // Before the hand-over the list alone holds the listener, and attachListeners passes it on.
    if (listenersAttached)
        client->addChangeListener (listener);
}

void OnlineSession::removeClientListener (juce::ChangeListener* listener)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    listeners.removeFirstMatchingValue (listener);
    if (listenersAttached)
        client->removeChangeListener (listener);
}
