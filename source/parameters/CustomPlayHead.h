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

    // The tempo: one set with setBpm that no update has taken yet, else the stored one.
    double getBpm() const;
    double getPpqPosition() const { return ppq.load (std::memory_order_relaxed); }
    int getBeatsPerBar() const { return (int) (timeSignature.load (std::memory_order_relaxed) >> 32); }

    // A tempo from outside the audio thread (the metronome). It is held as an override that the next
    // advance or copy takes over as the stored tempo, where a host's own tempo then replaces it, so
    // the audio thread stays the only writer of the position and no set tempo is lost to a copy
    // running at the same moment. Readers see it at once.
    void setBpm (float newBpm) { bpmOverride.store ((double) newBpm); }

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

    // Moves a waiting override into the stored tempo. Audio thread, at the start of an update.
    void takeTempoOverride();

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

    std::atomic<double> bpmOverride { std::numeric_limits<double>::quiet_NaN() }; // NaN: none waiting

    // Quarter-note position at the start of the last advance or copy; used when the host gives none.
    std::atomic<double> lastPpq { 0.0 };

    static_assert (std::atomic<double>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomPlayHead)
};
