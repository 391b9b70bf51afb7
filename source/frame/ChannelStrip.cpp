#include "frame/ChannelStrip.h"

#include "frame/EditorFactory.h"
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
    EditorFactory::call (EditorFactory::get().ensureLook);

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
    const auto p = (double) juce::jlimit (0.01f, 0.99f, position);
    return { decibelsToFactor (3.0 - 3.0 / (1.0 - p)), decibelsToFactor (3.0 - 3.0 / p) };
}

double ChannelStrip::decibelsToFactor (double decibels) noexcept
{
    return decibels <= -100.0 ? 0.0 : std::pow (10.0, decibels * 0.05);
}

void ChannelStrip::Ramp::setTarget (float newTarget) noexcept
{
    if (ChannelStrip::approximatelyEqual (newTarget, target))
        return;

    target = newTarget;
    if (length <= 0)
    {
        current = target;
        remaining = 0;
        step = 0.0f;
    }
    else
    {
        remaining = length;
        step = (target - current) / (float) length;
    }
}

void ChannelStrip::Ramp::skip (int numSamples) noexcept
{
    if (numSamples < remaining)
    {
        current += (float) numSamples * step;
        remaining -= numSamples;
    }
    else
    {
        current = target;
        remaining = 0;
    }
}

void ChannelStrip::setPlaybackContext (PlaybackContext::Ptr context)
{
    if (context == nullptr)
        return;

    playback = std::move (context);
    for (auto* p : { volume.get(), pan.get(), mute.get(), solo.get() })
        p->setPlaybackContext (playback);
}

void ChannelStrip::updateGains() noexcept
{
    const GainInputs inputs { volume->getRealValue(), panNormalised.get (*pan), mute->getRealValue(),
                              (int) std::floor ((double) (juce::int64) playback->getSampleRate() * 0.01) };
    if (inputs == lastGainInputs)
        return;

    lastGainInputs = inputs;
    leftGain.length = inputs.rampLength;
    rightGain.length = inputs.rampLength;

    float left = 0.0f, right = 0.0f;

    if (inputs.mute == 0.0f)
    {
        const auto [panLeft, panRight] = panFactors (inputs.pan);
        const auto v = decibelsToFactor ((double) inputs.volume);
        left = (float) (v * panLeft);
        right = (float) (v * panRight);
    }

    leftGain.setTarget (left);
    rightGain.setTarget (right);
}

ChannelStrip::BlockGains ChannelStrip::advanceGains (int numSamples) noexcept
{
    BlockGains gains;
    if (playback->getSampleRate() == 0.0)
        return gains;

    gains.apply = true;
    Ramp* ramps[] = { &leftGain, &rightGain };
    for (int g = 0; g < 2; ++g)
    {
        gains.start[g] = ramps[g]->current;
        ramps[g]->skip (numSamples);
        gains.end[g] = ramps[g]->current;
    }
    return gains;
}

void ChannelStrip::applyGains (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const auto gains = advanceGains (n);

    if (! gains.apply || buffer.hasBeenCleared() || n == 0)
        return;

    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
    {
        if (approximatelyEqual (gains.start[c], gains.end[c]))
        {
            buffer.applyGain (c, 0, n, gains.start[c]);
        }
        else
        {
            auto* samples = buffer.getWritePointer (c);
            const auto delta = (gains.end[c] - gains.start[c]) / (float) n;
            for (int k = 0; k < n; ++k)
                samples[k] *= gains.start[c] + (float) k * delta;
        }
    }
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
