/*
 * Replaces a null transport with a fresh one, so getTransport can dereference without a check;
 * prepare stores rate and size as two independent relaxed writes.
 */
#include "parameters/PlaybackContext.h"

PlaybackContext::PlaybackContext (std::shared_ptr<CustomPlayHead> t)
    : transport (t != nullptr ? std::move (t) : std::make_shared<CustomPlayHead>())
{
}

void PlaybackContext::prepare (double newSampleRate, int newBlockSize) noexcept
{
    sampleRate.store (newSampleRate, std::memory_order_relaxed);
    blockSize.store (newBlockSize, std::memory_order_relaxed);
}

const PlaybackContext::Ptr& PlaybackContext::getDefault()
{
    static const Ptr context = std::make_shared<PlaybackContext>();
    return context;
}
