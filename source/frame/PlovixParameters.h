#pragma once

#include <JuceHeader.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

class MidiParam;

// The product's twenty host parameters, in host order: each row is the whole definition of one
// parameter. The host identities, order, names and ranges are what saved sessions and automation
// lanes know, so they never change.
struct HostParameterSpec
{
    enum Flags : std::uint32_t
    {
        none = 0,
        melScale = 1,        // the full range converts on the mel scale (the cutoff)
        beatSet = 2,         // a rate that may also be tied to the tempo, in measures
        integerRounding = 4, // whole values only
        toggle = 8,          // learnt MIDI flips it between 0 and 1
        offStateTinted = 16  // its button tints its face while off
    };

    // Its copies in the sections' children that states have always held ("AutoFilter", its "LFO"
    // and "EnvelopeFollower"): the node's name in each, null where it has none. A load applies
    // them after the product's own nodes, so what they hold is what plays.
    struct SectionNodes
    {
        const char* filter = nullptr;
        const char* lfo = nullptr;
        const char* follower = nullptr;
    };

    const char* hostId;      // the host's identity of the parameter
    const char* stateId;     // its node in saved states
    const char* name;        // what the host and the panels show
    const char* units;
    float start, end;        // the full range; the current range starts as the same
    float skew;              // the full range's exponent, 1 for none
    float centre;            // or the value the control's middle sits at (NaN: none)
    float defaultProportion; // a straight share of the full range, as the store keeps defaults
    float initialValue;      // in units
    std::uint32_t flags;
    SectionNodes sectionNodes;
};

namespace PlovixParameters
{
constexpr int count = 20;

namespace detail
{
constexpr float noCentre = std::numeric_limits<float>::quiet_NaN();
using F = HostParameterSpec::Flags;
} // namespace detail

// Starting values and defaults are those every saved session was made with. The cutoff's skew
// only shapes defaults and automation around it (its mel scale has conversions of its own).
inline constexpr std::array<HostParameterSpec, count> specs { {
    // host id          state id         name              units  start     end       skew   centre            default  value      flags                                          section nodes (filter, LFO, follower)
    { "Mix",            "Mix",           "Mix",            "%",   0.0f,     100.0f,   1.0f,  detail::noCentre, 1.0f,    100.0f,    detail::F::none,                               { "Mix" } },
    { "Mode",           "Mode",          "Track Mode",     "",    0.0f,     1.0f,     1.0f,  detail::noCentre, 0.0f,    0.0f,      detail::F::toggle | detail::F::offStateTinted, { nullptr, nullptr, "Mode" } },
    { "Threshold",      "Threshold",     "Threshold",      "dB",  -100.0f,  -6.0f,    1.0f,  -40.0f,           0.0f,    -40.0f,    detail::F::none,                               { nullptr, nullptr, "Threshold" } },
    { "Attack",         "Attack",        "Attack",         "ms",  0.1f,     6000.0f,  0.3f,  detail::noCentre, 0.05f,   0.1f,      detail::F::none,                               { nullptr, nullptr, "Attack" } },
    { "Decay",          "Decay",         "Decay",          "ms",  0.1f,     5000.0f,  0.3f,  detail::noCentre, 0.1f,    0.2f,      detail::F::none,                               { nullptr, nullptr, "Decay" } },
    { "Sustain",        "Sustain",       "Sustain",        "%",   0.0f,     100.0f,   1.0f,  detail::noCentre, 1.0f,    0.0f,      detail::F::none,                               { nullptr, nullptr, "Sustain" } },
    { "Release",        "Release",       "Release",        "ms",  1.0f,     5000.0f,  0.3f,  detail::noCentre, 0.3f,    50.0f,     detail::F::none,                               { nullptr, nullptr, "Release" } },
    { "AttackSlope",    "AttackSlope",   "Attack Slope",   "%",   -100.0f,  100.0f,   1.0f,  detail::noCentre, 0.3f,    0.0f,      detail::F::none,                               { nullptr, nullptr, "AttackSlope" } },
    { "ReleaseSlope",   "ReleaseSlope",  "Release Slope",  "%",   -100.0f,  100.0f,   1.0f,  detail::noCentre, 0.7f,    0.0f,      detail::F::none,                               { nullptr, nullptr, "ReleaseSlope" } },
    { "Mix Mod",        "MixMod",        "Mix Mod",        "%",   -100.0f,  100.0f,   1.0f,  detail::noCentre, 0.5f,    50.0f,     detail::F::none,                               {} },
    { "Freq Mod",       "FreqMod",       "Freq Mod",       "%",   -100.0f,  100.0f,   1.0f,  detail::noCentre, 0.5f,    50.0f,     detail::F::none,                               {} },
    { "Res Mod",        "ResMod",        "Res Mod",        "%",   -100.0f,  100.0f,   1.0f,  detail::noCentre, 0.5f,    0.0f,      detail::F::none,                               {} },
    { "LFO F Mod",      "LFOFMod",       "LFO F Mod",      "%",   -100.0f,  100.0f,   1.0f,  detail::noCentre, 0.5f,    0.0f,      detail::F::none,                               {} },
    { "LFO Amp Mod",    "LFOAmpMod",     "LFO Amp Mod",    "%",   -100.0f,  100.0f,   1.0f,  detail::noCentre, 0.5f,    0.0f,      detail::F::none,                               {} },
    { "Base",           "Base",          "Freq",           "Hz",  20.0f,    20000.0f, 0.2f,  detail::noCentre, 0.5f,    8000.1f,   detail::F::melScale,                           { "Freq" } },
    { "Res",            "Res",           "Res",            "",    0.1f,     2.0f,     1.0f,  detail::noCentre, 0.5f,    1.0f,      detail::F::none,                               { "Res" } },
    { "Freq",           "Freq",          "LFO Freq",       "Hz",  0.1f,     10.0f,    0.5f,  detail::noCentre, 0.5f,    1.0f,      detail::F::beatSet,                            { "LFOFreq", "Freq" } },
    { "Amp",            "Amp",           "LFO %",          "%",   0.0f,     100.0f,   1.0f,  detail::noCentre, 1.0f,    100.0f,    detail::F::none,                               { "LFOAmp", "Amp" } },
    { "Skew",           "Skew",          "Warp",           "%",   -100.0f,  100.0f,   1.0f,  detail::noCentre, 0.5f,    0.0f,      detail::F::none,                               { "LFOWarp", "Warp" } },
    { "Phase",          "Phase",         "Phase",          "\xc2\xb0", -180.0f, 180.0f, 1.0f, detail::noCentre, 0.5f,  0.0f,      detail::F::integerRounding,                    { "LFOPhase", "Phase" } },
} };

namespace detail
{
// Not constexpr: reaching it while a constant is worked out stops the build.
inline int noRowWithThatHostId() { return -1; }

constexpr bool hostIdsAreUnique()
{
    for (size_t i = 0; i < specs.size(); ++i)
        for (size_t j = i + 1; j < specs.size(); ++j)
            if (std::string_view (specs[i].hostId) == specs[j].hostId)
                return false;
    return true;
}
static_assert (hostIdsAreUnique());
} // namespace detail

// The row of a host id. An index named through it follows its row wherever the row moves, and
// one whose row is gone or renamed does not compile.
constexpr int rowOf (std::string_view hostId)
{
    for (int i = 0; i < count; ++i)
        if (std::string_view (specs[(size_t) i].hostId) == hostId)
            return i;
    return detail::noRowWithThatHostId();
}

// A new parameter made from its row, with its value store set up; the caller registers it.
MidiParam* create (const HostParameterSpec& spec);
} // namespace PlovixParameters
