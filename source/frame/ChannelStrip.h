#pragma once

#include <JuceHeader.h>

#include "parameters/NormalisedValueCache.h"
#include "parameters/PlaybackContext.h"

#include <memory>

class MidiParam;

// The channel strip of a processor: "Volume", "Pan", "Mute" and "Solo" and a two-channel gain
// stage, the last audio step of the main processor. The parameters are not host parameters; they
// are kept in the processor's saved state only. The strip lowers a centred signal by 3 dB (its pan
// law), and "Solo" does not enter the gain.
class ChannelStrip : public juce::Value::Listener
{
public:
    ChannelStrip();
    ~ChannelStrip() override;

    void valueChanged (juce::Value&) override {}

    // The owning processor's playback, whose sample rate times the ramps. Message thread, before
    // playing; the default context until then.
    void setPlaybackContext (PlaybackContext::Ptr context);

    // Audio thread, once per block before applyGains: the gain targets from "Volume", "Pan" and
    // "Mute", with a ramp of 10 ms at the playback's sample rate.
    void updateGains() noexcept;

    // Audio thread: runs both ramps on by the block and multiplies channel 0 by the left gain and
    // channel 1 by the right gain. Leaves the block alone while the sample rate is 0.
    void applyGains (juce::AudioBuffer<float>& buffer) noexcept;

    // The gains of one block, for a caller that applies them in a pass of its own: where the left
    // and right ramps start and end. `apply` is false while the sample rate is 0; the ramps then
    // stay where they are.
    struct BlockGains
    {
        float start[2] { 1.0f, 1.0f }, end[2] { 1.0f, 1.0f };
        bool apply = false;
    };

    // Audio thread: runs both ramps on by the block, as applyGains does.
    BlockGains advanceGains (int numSamples) noexcept;

    // The four parameters' state nodes, in the order "Volume", "Pan", "Mute", "Solo".
    void saveState (juce::ValueTree stateTree);
    void loadState (juce::ValueTree stateTree);

    // Pan law, as gain factors of the left and right channel for a pan position p of 0..1
    // (clamped to 0.01..0.99): 3 - 3 / (1 - p) dB on the left, 3 - 3 / p dB on the right.
    static std::pair<double, double> panFactors (float position) noexcept;

    // 10^(dB / 20), or 0 at -100 dB and below.
    static double decibelsToFactor (double decibels) noexcept;

    // Equal within an absolute tolerance of the smallest normal float or a relative one of the
    // float epsilon.
    static bool approximatelyEqual (float a, float b) noexcept
    {
        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<float>::min()
               || difference <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
    }

    // A linear ramp whose length may change without disturbing a ramp under way; a new target
    // starts from the value reached so far.
    struct Ramp
    {
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int remaining = 0, length = 0;

        void setTarget (float newTarget) noexcept;
        void skip (int numSamples) noexcept;
    };

    std::unique_ptr<MidiParam> volume, pan, mute, solo;
    Ramp leftGain, rightGain;

private:
    PlaybackContext::Ptr playback { PlaybackContext::getDefault() };

    // What the gain targets were last worked out from: the same inputs give the same targets, so
    // a block whose strip settings did not change skips the decibel and pan-law maths.
    struct GainInputs
    {
        float volume = 0.0f, pan = 0.0f, mute = 0.0f;
        int rampLength = -1;

        bool operator== (const GainInputs& other) const noexcept
        {
            return volume == other.volume && pan == other.pan && mute == other.mute && rampLength == other.rampLength;
        }
    };
    GainInputs lastGainInputs;
    NormalisedValueCache panNormalised;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStrip)
};
