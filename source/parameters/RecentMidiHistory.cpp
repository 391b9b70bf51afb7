/*
 * Keeps recent short messages in a ring of packed 64-bit words. add claims a slot through the
 * counter and then stores the whole word, and getMessage unpacks a single load, so neither needs a
 * lock.
 */
#include "parameters/RecentMidiHistory.h"

namespace
{
// Bits 0-23: up to three bytes, the first in the lowest byte; 24-31: their count; 32-63: the
// sample position.
constexpr int countShift = 24;
constexpr int positionShift = 32;
} // namespace

std::uint64_t RecentMidiHistory::pack (const juce::uint8* data, int numBytes, int samplePosition) noexcept
{
    // Bytes 90 3C 64 (hex) at position 5 pack to 0x0000000503643C90.
    std::uint64_t word = (std::uint64_t) (std::uint32_t) numBytes << countShift;
    for (int i = 0; i < numBytes; ++i)
        word |= (std::uint64_t) data[i] << (8 * i);
    return word | (std::uint64_t) (std::uint32_t) samplePosition << positionShift;
}

void RecentMidiHistory::add (const juce::uint8* data, int numBytes, int samplePosition) noexcept
{
    if (data == nullptr || numBytes < 1 || numBytes > 3)
        return;

    // The counter moves before the word lands, so a reader may briefly still find the slot's
    // previous content.
    const auto n = written.fetch_add (1, std::memory_order_acq_rel);
    slots[(size_t) (n % capacity)].store (pack (data, numBytes, samplePosition), std::memory_order_release);
}

std::optional<juce::MidiMessage> RecentMidiHistory::getMessage (int slot) const
{
    const auto word = slots[(size_t) juce::jlimit (0, capacity - 1, slot)].load (std::memory_order_acquire);
    const auto count = (int) ((word >> countShift) & 0xff);
    if (count < 1 || count > 3)
        return {};
    const juce::uint8 bytes[] = { (juce::uint8) word, (juce::uint8) (word >> 8), (juce::uint8) (word >> 16) };
    // The cast through a signed 32-bit type brings negative positions back.
    return juce::MidiMessage (bytes, count, (double) (std::int32_t) (std::uint32_t) (word >> positionShift));
}
