#pragma once

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

// The process's last incoming MIDI messages, written by the audio thread of every main processor,
// several at once, and read by the MIDI monitor. A writer claims its slot with one atomic
// increment and stores the message as one 64-bit word (its bytes, their count and its sample
// position), so writers never wait for each other and a reader never sees half a message.
class RecentMidiHistory
{
public:
    static constexpr int capacity = 20;

    // Every slot starts empty: nothing has arrived yet.
    RecentMidiHistory() noexcept = default;

    // Audio thread: records a short message (1 to 3 bytes); longer ones (system exclusive) are
    // left out, as copying them would allocate.
    void add (const juce::uint8* data, int numBytes, int samplePosition) noexcept;

    // The slot the next message overwrites, which holds the oldest message.
    int getNextIndex() const noexcept { return (int) (written.load (std::memory_order_acquire) % capacity); }

    // How many messages arrived so far (counting those overwritten since).
    std::uint64_t getNumWritten() const noexcept { return written.load (std::memory_order_acquire); }

    // The message in a slot (0 .. capacity - 1), its time stamp the sample position it came with;
    // nothing for a slot no message has reached yet.
    std::optional<juce::MidiMessage> getMessage (int slot) const;

private:
    static std::uint64_t pack (const juce::uint8* data, int numBytes, int samplePosition) noexcept;

    std::atomic<std::uint64_t> written { 0 };
    std::array<std::atomic<std::uint64_t>, capacity> slots {}; // 0: empty (a message has 1 to 3 bytes)

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
};
