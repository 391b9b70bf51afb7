#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <cstdint>

// The process's one transport position (tempo, time signature, song position), shared by every
// processor and panel. The main processor updates it once per block on the audio thread; panels
// read it and set the tempo on the message thread. Each field is its own lock-free atomic, so a
// reader never sees a half-written value and nothing here locks or allocates.
class CustomPlayHead : public juce::AudioPlayHead,
                       public juce::ChangeBroadcaster
{
public:
    CustomPlayHead() = default;

    // The stored position, always present.
    juce::Optional<PositionInfo> getPosition() const override;

    double getBpm() const { return bpm.load (std::memory_order_relaxed); }
    double getPpqPosition() const { return ppq.load (std::memory_order_relaxed); }
    int getBeatsPerBar() const { return (int) (timeSignature.load (std::memory_order_relaxed) >> 32); }

    void setBpm (float newBpm) { bpm.store ((double) newBpm, std::memory_order_relaxed); }

    // Runs the transport on by one block on its own (no host transport). sampleRate must be > 0.
    void advance (int numSamples, float sampleRate);

    // Takes the host's position; fields the host leaves out keep or reset as documented in the .cpp.
    void copyFrom (juce::AudioPlayHead* host);

private:
    static constexpr std::int64_t noSamples = std::numeric_limits<std::int64_t>::min();

    static std::uint64_t packTimeSignature (int numerator, int denominator)
    {
        return ((std::uint64_t) (std::uint32_t) numerator << 32) | (std::uint32_t) denominator;
    }

    static std::uint32_t packFrameRate (const juce::Optional<FrameRate>&);
    static juce::Optional<FrameRate> unpackFrameRate (std::uint32_t);

    enum TransportFlags : std::uint32_t { playingFlag = 1, recordingFlag = 2, loopingFlag = 4 };

    std::atomic<std::uint64_t> timeSignature { packTimeSignature (4, 4) };
    std::atomic<std::uint32_t> frameRate { packFrameRate (FrameRate().withBaseRate (30)) };
    std::atomic<double> bpm { 120.0 };
    std::atomic<double> lastBarStart { 0.0 };
    std::atomic<double> ppq { 0.0 };
    std::atomic<std::uint32_t> transportFlags { playingFlag };
    std::atomic<std::int64_t> timeInSamples { noSamples };
    std::atomic<double> timeInSeconds { std::numeric_limits<double>::quiet_NaN() }; // NaN: absent

    // Quarter-note position at the start of the last advance or copy; used when the host gives none.
    std::atomic<double> lastPpq { 0.0 };

    static_assert (std::atomic<double>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomPlayHead)
};
