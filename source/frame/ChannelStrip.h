#pragma once

#include <JuceHeader.h>

#include "dsp/PlovixEngine.h"
#include "parameters/NormalisedValueCache.h"
#include "parameters/PlaybackContext.h"

#include <memory>

class MidiParam;

// The channel strip of a processor: "Volume", "Pan", "Mute" and "Solo", and the gains they ask of
// the engine's last stage. The parameters are not host parameters; they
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

    // Audio thread, once per block: the gains "Volume", "Pan" and "Mute" ask for, and a ramp of
    // 10 ms at the playback's sample rate to reach them.
    PlovixEngine::StripGains targetGains() noexcept;

    // The four parameters' state nodes, in the order "Volume", "Pan", "Mute", "Solo".
    void saveState (juce::ValueTree stateTree);
    void loadState (juce::ValueTree stateTree);

    // Pan law, as gain factors of the left and right channel for a pan position p of 0..1
    // (clamped to 0.01..0.99): 3 - 3 / (1 - p) dB on the left, 3 - 3 / p dB on the right.
    static std::pair<double, double> panFactors (float position) noexcept;

    // 10^(dB / 20), or 0 at -100 dB and below.
    static double decibelsToFactor (double decibels) noexcept;

    std::unique_ptr<MidiParam> volume, pan, mute, solo;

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
    PlovixEngine::StripGains lastGains { 0.0f, 0.0f, 0 };
    NormalisedValueCache panNormalised;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStrip)
};
