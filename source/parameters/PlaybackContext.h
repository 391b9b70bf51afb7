#pragma once

#include <JuceHeader.h>

#include "parameters/CustomPlayHead.h"

#include <atomic>
#include <memory>

// What a processor tells the parts it drives about playback: its sample rate, its block size and
// the transport it follows. The frame makes one per processor, prepares it and hands it to its
// parameters, automators and channel strip, which therefore need nothing of the frame. Each
// instance plays at its own rate; the transport is the process's one.
//
// Threads: the prepare step writes, every other thread reads; both values are atomics and the
// transport's fields are atomics too, so nothing here locks or allocates.
class PlaybackContext
{
public:
    using Ptr = std::shared_ptr<PlaybackContext>;

    // A context following the given transport, which it keeps alive; without one, it has a
    // transport of its own (120 BPM, 4/4).
    explicit PlaybackContext (std::shared_ptr<CustomPlayHead> transport = {});

    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    int getBlockSize() const noexcept { return blockSize.load (std::memory_order_relaxed); }
    void prepare (double newSampleRate, int newBlockSize) noexcept;

    CustomPlayHead& getTransport() const noexcept { return *transport; }

    // Blocks the hosted processor has started (audio thread): what a host sends "with its next
    // block" is counted in these, however long it waits to send one. One thread at a time counts,
    // so a plain load and store do (no locked add on every block).
    void noteBlockStarted() noexcept { blocksStarted.store (blocksStarted.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    juce::uint32 getBlocksStarted() const noexcept { return blocksStarted.load (std::memory_order_relaxed); }

    // The context of parts that belong to no processor: 44.1 kHz, 512 samples, its own transport.
    static const Ptr& getDefault();

private:
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> blockSize { 512 };
    std::atomic<juce::uint32> blocksStarted { 0 };
    std::shared_ptr<CustomPlayHead> transport;

    JUCE_DECLARE_NON_COPYABLE (PlaybackContext)
};
