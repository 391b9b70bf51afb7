/*
 * Turns the strip's parameter values into one pair of gains per block. targetGains gathers volume,
 * pan, mute and ramp length, and works out new gains through panFactors and decibelsToFactor only
 * when one of these four differs from the last call. A loaded state or a new sample rate therefore
 * needs no notice of its own: it shows as changed inputs.
 */
#include "frame/ChannelStrip.h"

#include "parameters/MidiParam.h"

namespace
{
std::unique_ptr<MidiParam> makeStripParam (const juce::String& name, float min, float max, float skew,
                                           const juce::String& units, float value, float defaultProportion)
{
    ParameterDefinition d;
    d.hostId = name;
    d.units = units;
    d.start = min;
    d.end = max;
    d.skew = skew;
    d.initialValue = value;
    d.defaultProportion = defaultProportion;
    return std::make_unique<MidiParam> (d);
}
} // namespace

ChannelStrip::ChannelStrip()
{
    volume = makeStripParam ("Volume", -80.0f, 6.0f, 4.0f, "dB", 0.0f, 80.0f / 86.0f);
    pan = makeStripParam ("Pan", -100.0f, 100.0f, 1.0f, "%", 0.0f, 0.5f);
    mute = makeStripParam ("Mute", 0.0f, 1.0f, 1.0f, {}, 0.0f, 0.0f);
    solo = makeStripParam ("Solo", 0.0f, 1.0f, 1.0f, {}, 0.0f, 0.0f);
    mute->setMidiApplyMode (MidiApplyMode::toggle);
    solo->setMidiApplyMode (MidiApplyMode::toggle);
}

ChannelStrip::~ChannelStrip() = default;

std::pair<double, double> ChannelStrip::panFactors (float position) noexcept
{
    // The clamp avoids a division by zero at the ends. At 0.5 both sides get -3 dB, about 0.708;
    // at 0.99 the left gets -297 dB, which decibelsToFactor makes 0.
    const auto p = (double) juce::jlimit (0.01f, 0.99f, position);
    return { decibelsToFactor (3.0 - 3.0 / (1.0 - p)), decibelsToFactor (3.0 - 3.0 / p) };
}

double ChannelStrip::decibelsToFactor (double decibels) noexcept
{
    return decibels <= -100.0 ? 0.0 : std::pow (10.0, decibels * 0.05);
}

void ChannelStrip::setPlaybackContext (PlaybackContext::Ptr context)
{
    if (context == nullptr)
        return;

    playback = std::move (context);
    for (auto* p : { volume.get(), pan.get(), mute.get(), solo.get() })
        p->setPlaybackContext (playback);
}

PlovixEngine::StripGains ChannelStrip::targetGains() noexcept
{
    // Volume and mute are read in their own units, pan as 0..1. The ramp is 441 samples at 44.1
    // kHz.
    const GainInputs inputs { volume->getRealValue(), panNormalised.get (*pan), mute->getRealValue(),
                              (int) std::floor ((double) (juce::int64) playback->getSampleRate() * 0.01) };
    if (inputs == lastGainInputs)
        return lastGains;

    lastGainInputs = inputs;
    // A muted strip returns these zeros with the normal ramp, so muting fades out rather than
    // cutting off.
    lastGains = { 0.0f, 0.0f, inputs.rampLength };

    if (inputs.mute == 0.0f)
    {
        const auto [panLeft, panRight] = panFactors (inputs.pan);
        const auto v = decibelsToFactor ((double) inputs.volume);
        lastGains.left = (float) (v * panLeft);
        lastGains.right = (float) (v * panRight);
    }
    return lastGains;
}

void ChannelStrip::saveState (juce::ValueTree stateTree)
{
    for (auto* p : { volume.get(), pan.get(), mute.get(), solo.get() })
        p->saveState (stateTree);
}

void ChannelStrip::loadState (juce::ValueTree stateTree)
{
    for (auto* p : { volume.get(), pan.get(), mute.get(), solo.get() })
        p->loadState (stateTree);
}
