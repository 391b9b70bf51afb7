#include "parameters/HostEchoGuard.h"

HostEchoGuard::Write HostEchoGuard::classify (float hostValue, juce::uint32 blocksStarted, juce::uint32 nowMs) noexcept
{
    // The echo of a report that something else (a state load) changed the value after.
    if (changed.load() && hostValue == lastReported.load())
        return Write::ignore;

    // The host holds the stale value now: it must hear the parameter's own again.
    if (isCopyFromBeforeLoad (hostValue, blocksStarted, nowMs))
        return Write::reassert;

    return Write::apply;
}

bool HostEchoGuard::took (float hostValue, float before, float after) noexcept
{
    changed.store (false);
    const auto previousWrite = lastHostWrite.exchange (hostValue);
    const auto previousResult = lastWriteGave.exchange (after);
    const bool repeated = previousWrite == hostValue && previousResult == before;
    return after != hostValue && ! repeated;
}

void HostEchoGuard::armAfterLoad (BeforeLoad before, juce::uint32 blocksStarted, juce::uint32 nowMs) noexcept
{
    heldBeforeLoad.store (before.held);
    reportedBeforeLoad.store (before.reported);
    armedMs.store (nowMs);
    armedBlock.store (blocksStarted);
    // The host's block queue and its controller can each hold one copy.
    writesAfterLoadToCheck.store (2);
}

bool HostEchoGuard::isCheckingLoad (juce::uint32 blocksStarted, juce::uint32 nowMs) const noexcept
{
    if (writesAfterLoadToCheck.load() <= 0)
        return false;
    return blocksStarted - armedBlock.load() < echoCheckBlocks || nowMs - armedMs.load() <= echoCheckMs;
}

bool HostEchoGuard::isCopyFromBeforeLoad (float hostValue, juce::uint32 blocksStarted, juce::uint32 nowMs) noexcept
{
    // Only the first writes after a load can be such a copy; the first one that is not ends the
    // check, so the host may set an old value again after it.
    if (! isCheckingLoad (blocksStarted, nowMs))
        return false;

    if (hostValue != heldBeforeLoad.load() && hostValue != reportedBeforeLoad.load())
    {
        writesAfterLoadToCheck.store (0);
        return false;
    }

    return writesAfterLoadToCheck.fetch_sub (1) > 0;
}
