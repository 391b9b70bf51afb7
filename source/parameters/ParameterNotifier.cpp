/*
 * Lets every registered client do its recorded work on one process-wide 10 ms timer. Handles own
 * the notifier together and the file keeps only a weak pointer, so letting go of the last owner
 * stops the timer and a later Handle starts a new one. Each pass ends with RealtimeGrace::collect,
 * outside the client lock.
 */
#include "parameters/ParameterNotifier.h"

#include "parameters/RealtimeGrace.h"

#include <mutex>

namespace
{
std::mutex sharedLock;
std::weak_ptr<ParameterNotifier> sharedNotifier;
} // namespace

std::shared_ptr<ParameterNotifier> ParameterNotifier::getShared()
{
    std::lock_guard<std::mutex> l (sharedLock);

    if (auto existing = sharedNotifier.lock())
        return existing;

    std::shared_ptr<ParameterNotifier> created (new ParameterNotifier());
    sharedNotifier = created;
    return created;
}

ParameterNotifier::ParameterNotifier()
{
    startTimer (periodMs);
}

ParameterNotifier::~ParameterNotifier()
{
    stopTimer();
}

ParameterNotifier::Handle::Handle() : notifier (getShared()) {}

void ParameterNotifier::Handle::add (Client* client)
{
    const juce::ScopedLock l (notifier->lock);
    notifier->clients.addIfNotAlreadyThere (client);
}

void ParameterNotifier::Handle::remove (Client* client)
{
    const juce::ScopedLock l (notifier->lock);
    notifier->clients.removeFirstMatchingValue (client);
}

void ParameterNotifier::timerCallback()
{
    serveClients();
}

void ParameterNotifier::serveClients()
{
    {
        const juce::ScopedLock l (lock);

        // A client may add or remove clients while it is served.
        for (int i = 0; i < clients.size(); ++i)
            clients.getUnchecked (i)->handlePendingWork();
    }

    RealtimeGrace::collect();
}

void ParameterNotifier::deliverNow()
{
    // The strong reference keeps the notifier alive through the pass. sharedLock is released
    // first, so a client served here may create a Handle without deadlock.
    std::shared_ptr<ParameterNotifier> n;
    {
        std::lock_guard<std::mutex> l (sharedLock);
        n = sharedNotifier.lock();
    }

    if (n != nullptr)
        n->serveClients();
}
