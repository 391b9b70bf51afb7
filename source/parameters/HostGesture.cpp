/*
 * Passes both ways of asking for a gesture through deliver, whose open flag drops repeats, so the
 * host hears begins and ends in turn.
 */
#include "parameters/HostGesture.h"

void HostGesture::request (bool begin) noexcept
{
    // Stored before the count is raised: whoever sees the new count also sees this wish, and does
    // not close the gesture on an older one.
    wanted.store (begin);

    if (begin)
        requests.fetch_add (1);
}

void HostGesture::deliver (bool begin)
{
    if (! host.canTellHost() || begin == open)
        return;

    open = begin;
    host.tellHost (begin);
}

void HostGesture::deliverRequestedBegin()
{
    // Counted, so a begin and end that both happened since the last call still open and close.
    const auto count = requests.load();

    if (count != seenRequests)
    {
        seenRequests = count;
        deliver (true);
    }
}

void HostGesture::deliverRequestedEnd()
{
    if (! wanted.load())
        deliver (false);
}

bool HostGesture::followStore (bool changing, juce::uint32 gestureCount)
{
    // The count catches a store gesture that began and ended between two calls, when changing is
    // already false again.
    if ((changing || gestureCount != seenStoreGestures) && ! open)
        deliver (true);

    seenStoreGestures = gestureCount;
    return open && ! changing;
}

bool HostGesture::endTimerTick (bool changing, juce::uint32 msSinceLastValue)
{
    if (changing)
        return false;

    if (msSinceLastValue < endDelayMs)
        return true;

    deliver (false);
    return false;
}
