#pragma once

#include <JuceHeader.h>

#include "dsp/AutoFilterProcessor.h"
#include "dsp/EnvFollowerProcessor.h"

// A linear ramp whose length may change without disturbing a ramp under way; a new target starts
// from the value reached so far.
struct LinearRamp
{
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int remaining = 0, length = 0;

    void setTarget (float newTarget) noexcept;
    void skip (int numSamples) noexcept;

    // Equal within an absolute tolerance of the smallest normal float or a relative one of the
    // float epsilon: targets this close leave a ramp alone.
    static bool approximatelyEqual (float a, float b) noexcept
    {
        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<float>::min()
               || difference <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
    }
};

// The product's sound, one block at a time: the envelope follower reads the input, the envelope
// moves the filter's controls, the auto-filter filters, the result is mixed with the dry input,
// taken through the channel strip's gains and faded against bypass. The dry copy and every output
// are sanitised (a channel beyond +-20 or not a number is silenced); a block longer than prepared
// is played in prepared pieces.
//
// Threads: prepare and reset while no block runs; process on the audio thread, where it allocates
// nothing and takes no lock.
class PlovixEngine
{
public:
    // What the envelope moves: worked out by the owner from a piece's envelope value, in the
    // piece, so this block's modulation is what this block plays.
    struct Modulated
    {
        AutoFilterProcessor::Controls filter;
        float wetShare = 1.0f; // 0 … 1
    };

    class Modulation
    {
    public:
        // Called once per piece played, after the follower and before the filter; what it returns
        // is read before the next call.
        virtual const Modulated& modulate (float envelope, int numSamples) noexcept = 0;

    protected:
        ~Modulation() = default;
    };

    // The channel strip's gains: the left and right factors the ramps head for, and their length.
    struct StripGains
    {
        float left = 1.0f, right = 1.0f;
        int rampLength = 0;
    };

    // What a block plays, read by the owner once per block.
    struct Controls
    {
        EnvFollowerProcessor::Controls follower;
        // Yields the filter's controls and the wet share from the envelope; none plays the dry input.
        Modulation* modulation = nullptr;
        // Off, the wet share is 0: the dry input only, through the strip.
        bool enabled = true;
        StripGains strip;
        // The bypass target: false fades the sound out over the input, true back in.
        bool playing = true;
        // While a load or save runs the sound is silence (faded against bypass all the same).
        bool silent = false;
    };

    PlovixEngine() = default;

    // Sizes everything for blocks of up to maxBlock frames (twice that plays unsplit) and starts
    // from silence: the envelope idle, the filter as new at the given controls, playing.
    void prepare (double sampleRate, int maxBlock, int channels, const AutoFilterProcessor::Controls& filterAtStart);
    // The filter stops ringing (at the next block).
    void reset() noexcept { filter.reset(); }

    // Audio thread: plays the block in place.
    void process (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept;

    // Bypassed and faded out: a bypassed block passes as it came.
    bool isBypassed() const noexcept { return soundShare <= 0.0f; }
    // Where the strip's ramps are. Audio thread, or between blocks.
    float getStripGain (int channel) const noexcept { return stripRamps[channel == 0 ? 0 : 1].current; }

    EnvFollowerProcessor& getFollower() noexcept { return follower; }
    const EnvFollowerProcessor& getFollower() const noexcept { return follower; }
    AutoFilterProcessor& getFilter() noexcept { return filter; }
    const AutoFilterProcessor& getFilter() const noexcept { return filter; }

    // Magnitudes above this, and values that are not numbers, silence their channel.
    static constexpr float sampleLimit = 20.0f;

private:
    void play (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept;
    void playPiece (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept;
    // Silences each prepared channel beyond the limit; gives the RMS levels of channels 0 and 1.
    void sanitiseInput (juce::AudioBuffer<float>& buffer, float (&levels)[2]) noexcept;
    // The wet share moves from start to end over the block; the dry copy holds dryInUse channels.
    void mixAndStrip (juce::AudioBuffer<float>& buffer, float start, float end, const StripGains& strip) noexcept;
    void keepBypassInput (const juce::AudioBuffer<float>& buffer, int count) noexcept;
    // out = input + (sound - input) * share over the first `count` samples, the sound's share
    // moving by `step` a sample until it is 0 or 1; where it is, `out` is left as it is.
    void fadeAgainstBypass (juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& input,
                            const juce::AudioBuffer<float>& sound, int count, float step) noexcept;

    EnvFollowerProcessor follower;
    AutoFilterProcessor filter;

    double sampleRate = 0.0;
    juce::AudioBuffer<float> dryBuffer, bypassInput;
    // Frames the dry copy holds without growing; a longer block is played in pieces of this size.
    int dryCapacity = 0, dryChannels = 0;
    // Channels of the dry copy the piece being played mixes in (none while its dry share is 0).
    int dryInUse = 0;
    LinearRamp wetRamp;
    LinearRamp stripRamps[2];
    // The sound's share against bypass (1 playing, 0 bypassed) and its step per sample.
    float soundShare = 1.0f, soundShareStep = 1.0f;
    static constexpr double bypassFadeSeconds = 0.005;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlovixEngine)
};
