#include "frame/PlovixParameters.h"

#include "dsp/MelScale.h"
#include "parameters/MidiParam.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float noCentre = std::numeric_limits<float>::quiet_NaN();
using F = HostParameterSpec::Flags;
} // namespace

namespace PlovixParameters
{
// Starting values and defaults are those every saved session was made with. The cutoff's skew
// only shapes defaults and automation around it (its mel scale has conversions of its own).
const std::array<HostParameterSpec, count> specs { {
    // host id          state id         name              units  start     end       skew   centre    default  value      flags                          colour
    { "Mix",            "Mix",           "Mix",            "%",   0.0f,     100.0f,   1.0f,  noCentre, 1.0f,    100.0f,    F::none,                       0 },
    { "Mode",           "Mode",          "Track Mode",     "",    0.0f,     1.0f,     1.0f,  noCentre, 0.0f,    0.0f,      F::toggle | F::offStateTinted, 0xff008000 },
    { "Threshold",      "Threshold",     "Threshold",      "dB",  -100.0f,  -6.0f,    1.0f,  -40.0f,   0.0f,    -40.0f,    F::none,                       0 },
    { "Attack",         "Attack",        "Attack",         "ms",  0.1f,     6000.0f,  0.3f,  noCentre, 0.05f,   0.1f,      F::none,                       0 },
    { "Decay",          "Decay",         "Decay",          "ms",  0.1f,     5000.0f,  0.3f,  noCentre, 0.1f,    0.2f,      F::none,                       0 },
    { "Sustain",        "Sustain",       "Sustain",        "%",   0.0f,     100.0f,   1.0f,  noCentre, 1.0f,    0.0f,      F::none,                       0 },
    { "Release",        "Release",       "Release",        "ms",  1.0f,     5000.0f,  0.3f,  noCentre, 0.3f,    50.0f,     F::none,                       0 },
    { "AttackSlope",    "AttackSlope",   "Attack Slope",   "%",   -100.0f,  100.0f,   1.0f,  noCentre, 0.3f,    0.0f,      F::none,                       0 },
    { "ReleaseSlope",   "ReleaseSlope",  "Release Slope",  "%",   -100.0f,  100.0f,   1.0f,  noCentre, 0.7f,    0.0f,      F::none,                       0 },
    { "Mix Mod",        "MixMod",        "Mix Mod",        "%",   -100.0f,  100.0f,   1.0f,  noCentre, 0.5f,    50.0f,     F::none,                       0 },
    { "Freq Mod",       "FreqMod",       "Freq Mod",       "%",   -100.0f,  100.0f,   1.0f,  noCentre, 0.5f,    50.0f,     F::none,                       0 },
    { "Res Mod",        "ResMod",        "Res Mod",        "%",   -100.0f,  100.0f,   1.0f,  noCentre, 0.5f,    0.0f,      F::none,                       0 },
    { "LFO F Mod",      "LFOFMod",       "LFO F Mod",      "%",   -100.0f,  100.0f,   1.0f,  noCentre, 0.5f,    0.0f,      F::none,                       0 },
    { "LFO Amp Mod",    "LFOAmpMod",     "LFO Amp Mod",    "%",   -100.0f,  100.0f,   1.0f,  noCentre, 0.5f,    0.0f,      F::none,                       0 },
    { "Base",           "Base",          "Freq",           "Hz",  20.0f,    20000.0f, 0.2f,  noCentre, 0.5f,    8000.1f,   F::melScale,                   0 },
    { "Res",            "Res",           "Res",            "",    0.1f,     2.0f,     1.0f,  noCentre, 0.5f,    1.0f,      F::none,                       0 },
    { "Freq",           "Freq",          "LFO Freq",       "Hz",  0.1f,     10.0f,    0.5f,  noCentre, 0.5f,    1.0f,      F::beatSet,                    0 },
    { "Amp",            "Amp",           "LFO %",          "%",   0.0f,     100.0f,   1.0f,  noCentre, 1.0f,    100.0f,    F::none,                       0 },
    { "Skew",           "Skew",          "Warp",           "%",   -100.0f,  100.0f,   1.0f,  noCentre, 0.5f,    0.0f,      F::none,                       0 },
    { "Phase",          "Phase",         "Phase",          "\xc2\xb0", -180.0f, 180.0f, 1.0f, noCentre, 0.5f,   0.0f,      F::integerRounding,            0 },
} };

MidiParam* create (const HostParameterSpec& spec)
{
    // Skewed so that half a measure sits at the middle of the control.
    static const juce::NormalisableRange<float> measures (1.0f / 64.0f, 2.0f, 0.0f, (float) (std::log (0.5) / std::log (0.24409449)));

    ParameterDefinition d;
    d.hostId = spec.hostId;
    d.stateId = spec.stateId;
    d.name = spec.name;
    d.units = juce::String (juce::CharPointer_UTF8 (spec.units));
    d.start = spec.start;
    d.end = spec.end;
    d.skew = spec.skew;
    d.centre = spec.centre;
    d.defaultProportion = spec.defaultProportion;
    d.initialValue = spec.initialValue;
    d.integerRounding = (spec.flags & F::integerRounding) != 0;
    d.convertingRange = (spec.flags & F::melScale) != 0 ? &melSpectrumRange : nullptr;
    d.beatRange = (spec.flags & F::beatSet) != 0 ? &measures : nullptr;

    auto* p = new MidiParam (d);

    if ((spec.flags & F::toggle) != 0)
        p->setMidiApplyMode (MidiApplyMode::toggle);
    p->offStateTinted = (spec.flags & F::offStateTinted) != 0;
    if (spec.colour != 0)
        p->getValueObject()->setColour (juce::Colour (spec.colour));

    return p;
}
} // namespace PlovixParameters
