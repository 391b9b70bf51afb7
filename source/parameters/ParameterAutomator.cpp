#include "parameters/ParameterAutomator.h"

#include "dsp/MeasuresToHz.h"
#include "parameters/MidiParam.h"
#include "parameters/ParameterActivity.h"
#include "parameters/PlaybackContext.h"

#include <cmath>

namespace
{
const juce::Identifier baseValueKey ("baseValue");
const juce::Identifier enabledKey ("enabled");
const juce::Identifier phaseKey ("phase");
const juce::Identifier skewKey ("skew");

// The display feed of the oscillator is sized for this rate up front, so preparing it later for
// any common rate never grows its storage while the audio thread writes to it.
constexpr float reservedDisplayRate = 192000.0f;

ParameterValueObject::Ptr makeStore (float value, float min, float max, const juce::String& units)
{
    ParameterValueObject::Ptr store (new ParameterValueObject());
    store->setValue (value);
    store->setRangeSet (ParameterValueObject::unquantisedSet, { min, max });
    store->setUnitsText (units);
    return store;
}

double readFinite (const juce::ValueTree& node, const juce::Identifier& key, double fallback)
{
    const auto v = (double) node.getProperty (key, fallback);
    return std::isfinite (v) ? v : fallback;
}
} // namespace

ParameterAutomator::ParameterAutomator (MidiParam* t)
    : target (t),
      baseValue (t != nullptr ? t->getNormalisedValue() : 0.0f),
      depthStore (makeStore (50.0f, 0.0f, 100.0f, "%")),
      rateStore (new ParameterValueObject()),
      skewStore (makeStore (0.0f, -100.0f, 100.0f, "%")),
      phaseStore (makeStore (0.0f, -180.0f, 180.0f, juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"))))
{
    // Prepared here, before the audio thread can reach it, for the rate it will most likely run
    // at: a later phase change then finds nothing to prepare while the audio thread advances.
    const auto sampleRate = (float) playback().getSampleRate();
    oscillator.prepare (juce::jmax (reservedDisplayRate, sampleRate));
    oscillator.prepare (sampleRate > 0.0f ? sampleRate : 44100.0f);
    oscillator.setWaveType (WaveGenerator::sine);

    // The beat set's skew puts half a measure at the middle of a control.
    const auto beatSkew = std::log (0.5f) / std::log (0.12156863f);
    rateStore->setValue (1.0f);
    rateStore->setUnitsText ("Hz");
    rateStore->setRangeSet (ParameterValueObject::unquantisedSet, { 0.1f, 10.0f });
    rateStore->setRangeSet (ParameterValueObject::beatSet, { 1.0f / 64.0f, 4.0f, 0.0f, beatSkew });
    rateStore->setBeatQuantisation (5);

    // The stores tell on the thread that writes them, the audio thread included.
    rateStore->addListener (this);
    skewStore->addListener (this);
    phaseStore->addListener (this);
}

ParameterAutomator::~ParameterAutomator()
{
    rateStore->removeListener (this);
    skewStore->removeListener (this);
    phaseStore->removeListener (this);
    masterReference.clear();
}

//==============================================================================
const PlaybackContext& ParameterAutomator::playback() const noexcept
{
    return target != nullptr ? target->getPlaybackContext() : *PlaybackContext::getDefault();
}

void ParameterAutomator::updateRate() noexcept
{
    const auto sampleRate = playback().getSampleRate();

    if (sampleRate == 0.0)
        return;

    const auto v = (double) rateStore->getValue();
    auto hz = v;

    if (rateStore->isBeatSetActive())
    {
        const auto& transport = playback().getTransport();
        hz = measuresToHz (v, transport.getBpm(), (double) transport.getBeatsPerBar());
    }

    oscillator.setBaseIncrement ((1.0f / (float) sampleRate) * (float) hz * 6.2831855f);
    rateSampleRate.store (sampleRate);
}

void ParameterAutomator::parameterValueChanged (ParameterValueObject* store)
{
    if (store == rateStore.get())
    {
        updateRate();
    }
    else if (store == skewStore.get())
    {
        oscillator.skew.store (store->getValue() / 100.0f);
    }
    else if (store == phaseStore.get())
    {
        // The oscillator belongs to the thread that advances it, which may be doing so now: it
        // prepares itself there, at its next block, if the shared rate has moved.
        prepareAsked.store (true);
        oscillator.setPhaseOffsetTarget (store->getValue() / 180.0f * juce::MathConstants<float>::pi);
    }
}

void ParameterAutomator::setEnabled (bool shouldBeEnabled)
{
    if (enabled.load() == shouldBeEnabled)
        return;

    // The rate is in place before the audio thread can see the automator run.
    if (shouldBeEnabled)
        updateRate();

    if (enabled.exchange (shouldBeEnabled) == shouldBeEnabled)
        return;

    ParameterActivity::changed();
    sendChangeMessage();
}

void ParameterAutomator::setBaseValue (float base) noexcept
{
    if (baseValue.load() != base)
        baseValue.exchange (base);
}

//==============================================================================
void ParameterAutomator::process (int numSamples, juce::AudioPlayHead* hostPlayHead) noexcept
{
    if (target == nullptr)
        return;

    double bpm = 120.0;

    if (hostPlayHead != nullptr)
        if (const auto position = hostPlayHead->getPosition())
            if (const auto hostBpm = position->getBpm())
                bpm = *hostBpm;

    // A new tempo, metre or rate units (Hz or measures), or a new shared sample rate since the
    // last increment, needs a new increment.
    const auto beatsPerBar = playback().getTransport().getBeatsPerBar();
    const auto rateShape = rateStore->getShapeVersion();
    if (bpm != tempo.load() || beatsPerBar != rateBeatsPerBar || rateShape != rateShapeVersion)
    {
        updateRate();
        tempo.exchange (bpm);
        rateBeatsPerBar = beatsPerBar;
        rateShapeVersion = rateShape;
    }
    else if (playback().getSampleRate() != rateSampleRate.load())
    {
        updateRate();
    }

    if (prepareAsked.load (std::memory_order_relaxed) && prepareAsked.exchange (false))
        if (const auto sampleRate = (float) playback().getSampleRate(); sampleRate > 0.0f && oscillator.sampleRate != sampleRate)
            oscillator.prepareInPlace (sampleRate);

    oscillator.advance (numSamples);
    writeTarget();
}

void ParameterAutomator::writeTarget() noexcept
{
    if (target == nullptr)
        return;

    const auto lfo = oscillator.getShapeValue (oscillator.warpAngle ((float) oscillator.phase));

    const auto depth = depthStore->getValue() / 100.0f;
    const auto o = (double) depth * ((double) lfo * 0.5) + (double) baseValue.load();
    auto t = (float) juce::jlimit (0.0, 1.0, o);

    // The oscillator moves the control's position; the target's range skew is taken off here.
    t = target->removeRangeSkew (t);

    if (target->valueInCurrentRange (t) != target->getRealValue())
        target->setNormalisedInCurrentRange (t);
}

//==============================================================================
void ParameterAutomator::saveState (juce::ValueTree node)
{
    const auto skewPercent = (double) skewStore->getValue();

    node.setProperty (baseValueKey, (double) getBaseValue(), nullptr);
    node.setProperty (enabledKey, target != nullptr && isEnabled(), nullptr);
    node.setProperty (phaseKey, (double) phaseStore->getValue(), nullptr);
    node.setProperty (skewKey, skewPercent, nullptr);
    oscillator.saveState (node);
    // The oscillator's own "skew" is its warp; the node keeps the percent the control shows.
    node.setProperty (skewKey, skewPercent, nullptr);
}

void ParameterAutomator::loadState (juce::ValueTree node)
{
    const bool shouldBeEnabled = node.getProperty (enabledKey, false);
    setBaseValue ((float) juce::jlimit (0.0, 1.0, readFinite (node, baseValueKey, 0.5)));
    phaseStore->setValue ((float) readFinite (node, phaseKey, 0.0));
    skewStore->setValue ((float) readFinite (node, skewKey, 0.0));
    oscillator.loadState (node);
    setEnabled (shouldBeEnabled);
    updateRate();
    oscillator.skew.store (skewStore->getValue() / 100.0f);
    sendChangeMessage();
}
