// A MidiParam's ranges, units and shape: set up from its definition, read through its store.

#include "parameters/MidiParam.h"

#include <cmath>

namespace
{
float clamp01 (float x) noexcept { return juce::jlimit (0.0f, 1.0f, x); }
} // namespace

MidiParam::MidiParam (const ParameterDefinition& d)
    : MidiParam (d.hostId, d.convertingRange != nullptr ? *d.convertingRange : juce::NormalisableRange<float> (0.0f, 1.0f))
{
    if (d.stateId.isNotEmpty())
        setIdentifier (d.stateId);
    if (d.name.isNotEmpty())
        setName (d.name);
    setUnits (d.units);

    // A fresh range is 0 … 1: this sets the full and current range and keeps the value inside.
    setRange (d.start, d.end);

    auto* store = getValueObject();

    if (! std::isnan (d.centre))
        store->setSkewForCentre (d.centre);
    else if (d.skew != 1.0f)
        store->setSkew (d.skew);

    if (d.beatRange != nullptr)
        store->setRangeSet (ParameterValueObject::beatSet, *d.beatRange);

    if (d.integerRounding)
        store->setIntegerRounding (true);

    // Straight into the store on a range with conversions of its own: the host-value setter
    // converts to 0 … 1 and back, which there would not give back the same value.
    if (d.convertingRange != nullptr)
        store->setValue (d.initialValue);
    else
        setRealValue (d.initialValue);

    store->setDefault (d.defaultProportion);
}


namespace
{
// The range of a parameter without a store. Built when the library loads: a static made at its
// first use registers its destructor then, which allocates, and the first use may be the audio thread's.
const juce::NormalisableRange<float> noRange;
} // namespace

//==============================================================================
const juce::NormalisableRange<float>& MidiParam::getFullRange() const noexcept
{
    auto* store = liveStore.load();
    return store != nullptr ? store->getFullRange() : noRange;
}

const juce::NormalisableRange<float>& MidiParam::getCurrentRange() const noexcept
{
    auto* store = liveStore.load();
    return store != nullptr ? store->getCurrentRange() : noRange;
}

float MidiParam::getActiveRangeStart() const noexcept { RealtimeGrace::ReadScope s; return getCurrentRange().start; }
float MidiParam::getActiveRangeEnd() const noexcept { RealtimeGrace::ReadScope s; return getCurrentRange().end; }

void MidiParam::setRange (float min, float max)
{
    auto* store = liveStore.load();

    if (store == nullptr)
        return;

    const auto full = getFullRange();
    const auto current = getCurrentRange();

    if (current.start == min && current.end == max)
        return;

    if ((full.start == 0.0f && full.end == 1.0f) || min < full.start || max > full.end)
        store->setRangeLimits (min, max);

    store->setCurrentRange (min, max);

    const auto v = store->getValue();
    store->setValue (v < min ? min : (v > max ? max : v));
    postChangeMessage();
}

float MidiParam::applyRangeSkew (float x) const noexcept
{
    RealtimeGrace::ReadScope scope;
    const auto skew = getFullRange().skew;
    x = clamp01 (x);
    return skew == 1.0f || x == 0.0f ? x : std::pow (x, skew);
}

float MidiParam::removeRangeSkew (float x) const noexcept
{
    RealtimeGrace::ReadScope scope;
    const auto skew = getFullRange().skew;
    return skew == 1.0f ? x : clamp01 (std::pow (x, 1.0f / skew));
}

void MidiParam::setUnits (const juce::String& units)
{
    auto* store = liveStore.load();

    if (store == nullptr || units == store->getUnitsText())
        return;

    if (units == "meas" && ! store->hasBeatSet())
        return;

    store->setUnitsText (units);
}

juce::String MidiParam::getUnits() const
{
    auto* store = liveStore.load();
    return store != nullptr ? store->getUnitsText() : juce::String();
}

void MidiParam::setEnabled (bool enabled)
{
    if (auto* store = liveStore.load())
        store->setEnabled (enabled);

    postChangeMessage();
}

bool MidiParam::isEnabled() const noexcept
{
    auto* store = liveStore.load();
    return store != nullptr && (store->isEnabled() || store->isChanging());
}

bool MidiParam::isChanging() const noexcept
{
    auto* store = liveStore.load();
    return store != nullptr && store->isChanging();
}
