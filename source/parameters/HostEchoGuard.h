#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <optional>

// Keeps the host and a parameter in step without echoes either way.
//
// A host takes every value it is sent as a user's edit, so it is never sent what it holds: its own
// writes are not reported back, only the value a write was moved to. And a host echoes each value
// it is told as a write with a later block. Two of those echoes would undo a change: a report
// overtaken by another change (a state load) before its echo arrives, and the copy of the values
// from before a load that a VST3 host's wrapper read while the load still ran and sends with its
// next blocks. The guard keeps what it needs to recognise both; the parameter asks it what to do
// with each host write and tells it what it reports.
//
// Threads: hostSent, classify and took run on the thread of the host's write (the audio thread,
// or the host's message thread while it is stopped), the rest on the message or loading thread;
// all of it is lock-free.
class HostEchoGuard
{
public:
    enum class Write
    {
        apply,    // the host's own: take it
        ignore,   // an echo of a report something else has changed since
        reassert  // a copy from before the latest load: the host must hear the current value again
    };

    // After a load, how long a host write may still be a copy from before it: the copies come with
    // the host's next blocks, however late the first comes (a session restored before playback
    // starts), while a write long after is the host's own (automation going back). The check ends
    // once both have passed.
    static constexpr juce::uint32 echoCheckBlocks = 3;
    static constexpr juce::uint32 echoCheckMs = 2000;

    // A host write of a value other than the current one; blocksStarted and nowMs are the
    // playback's block count and the millisecond counter at the write.
    Write classify (float hostValue, juce::uint32 blocksStarted, juce::uint32 nowMs) noexcept;
    // Every host write, as it comes: the host holds that value from now on.
    void hostSent (float hostValue) noexcept { heldByHost.store (hostValue); }
    // A write classified as apply was taken; before and after are the parameter's host values
    // around it. Returns whether the host must hear of the outcome: only when the parameter's
    // ranges, rounding or quantisation moved it off what the host wrote, as the host otherwise
    // holds the value already, and not again for the same write arriving twice (a wrapper passes
    // it on from its controller and again with the next block) with nothing changed in between.
    bool took (float hostValue, float before, float after) noexcept;

    // Something other than the host changed what the host sees since the last report.
    void changedSinceReport() noexcept { changed.store (true); }
    // The value is to be reported to the host now: reads it (readValue ()) and returns it, or
    // nothing when the host holds that value already (sent, it would reach the host as an edit).
    // A change landing while it is read counts as newer than the report.
    template <typename ReadValue>
    std::optional<float> reporting (ReadValue&& readValue) noexcept
    {
        changed.store (false);
        const float value = readValue();
        if (heldByHost.exchange (value) == value)
            return std::nullopt;
        lastReported.store (value);
        return value;
    }
    // A report that did not reach the host: the value is still unreported.
    void reportFailed() noexcept
    {
        changed.store (true);
        heldByHost.store (-1.0f);
    }
    // The host reads the value itself (after a restore): it holds it without a report.
    void hostReads (float value) noexcept
    {
        changed.store (false);
        lastReported.store (value);
        heldByHost.store (value);
    }

    // A state load begins, while the parameter holds heldValue: the host may still hold it or the
    // value last reported. Returns what armAfterLoad needs.
    struct BeforeLoad
    {
        float held, reported;
    };
    BeforeLoad beforeLoad (float heldValue) const noexcept { return { heldValue, lastReported.load() }; }
    // The load is over: the host's next value-changing writes are checked against those values.
    void armAfterLoad (BeforeLoad before, juce::uint32 blocksStarted, juce::uint32 nowMs) noexcept;
    bool isCheckingLoad (juce::uint32 blocksStarted, juce::uint32 nowMs) const noexcept;

private:
    bool isCopyFromBeforeLoad (float hostValue, juce::uint32 blocksStarted, juce::uint32 nowMs) noexcept;

    std::atomic<float> lastHostWrite { -1.0f }; // the host's last write taken, as it came
    std::atomic<float> lastWriteGave { -1.0f }; // the host value that write gave
    std::atomic<float> lastReported { -1.0f };  // the value last sent to the host
    std::atomic<float> heldByHost { -1.0f };    // what the host holds: its last write or our last report
    std::atomic<bool> changed { false };        // by anything but the host, since that report
    // What the parameter held and last reported when its latest load began, and how many of the
    // host's next value-changing writes may still be copies of them.
    std::atomic<float> heldBeforeLoad { -1.0f };
    std::atomic<float> reportedBeforeLoad { -1.0f };
    std::atomic<int> writesAfterLoadToCheck { 0 };
    std::atomic<juce::uint32> armedMs { 0 };
    std::atomic<juce::uint32> armedBlock { 0 };
};
