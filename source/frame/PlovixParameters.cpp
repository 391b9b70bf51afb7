/*
 * Turns one row of the parameter table into a MidiParam, copying the row into a
 * ParameterDefinition first and applying the remaining flags to the finished object.
 */
#include "frame/PlovixParameters.h"

#include "dsp/MelScale.h"
#include "parameters/MidiParam.h"

#include <cmath>

namespace
{
using F = HostParameterSpec::Flags;
} // namespace

namespace PlovixParameters
{
MidiParam* create (const HostParameterSpec& spec)
{
    // Skewed so that half a measure sits at the middle of the control.
    static const juce::NormalisableRange<float> measures (1.0f / 64.0f, 2.0f, 0.0f, (float) (std::log (0.5) / std::log (0.24409449)));

    ParameterDefinition d;
    d.hostId = spec.hostId;
    d.stateId = spec.stateId;
    d.name = spec.name;
    // Decoded as UTF-8 because the unit of "Phase" is the two bytes C2 B0, which must become one
    // degree sign.
    d.units = juce::String (juce::CharPointer_UTF8 (spec.units));
    d.start = spec.start;
    d.end = spec.end;
    d.skew = spec.skew;
    d.centre = spec.centre;
    d.defaultProportion = spec.defaultProportion;
    d.initialValue = spec.initialValue;
    d.integerRounding = (spec.flags & F::integerRounding) != 0;
    d.convertingRange = (spec.flags & F::melScale) != 0 ? &melSpectrumRange : nullptr;
    // The range is static, so this pointer stays valid after the call returns; a local one would
    // dangle.
    d.beatRange = (spec.flags & F::beatSet) != 0 ? &measures : nullptr;

    auto* p = new MidiParam (d);

    if ((spec.flags & F::toggle) != 0)
        p->setMidiApplyMode (MidiApplyMode::toggle);
    p->offStateTinted = (spec.flags & F::offStateTinted) != 0;

    return p;
}
} // namespace PlovixParameters
