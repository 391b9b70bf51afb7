#pragma once

#include "dsp/EnvFollowerProcessor.h"
#include "dsp/WaveGenProcessor.h"

// What tests reach inside a section beyond its interface: the follower's envelope, to drive it
// directly, and the LFO's oscillator, to start it from a phase of the test's choosing.
struct DspTestAccess
{
    static ADSR_Generator& envelope (EnvFollowerProcessor& f) noexcept { return f.generator; }
    static WaveGenerator& oscillator (WaveGenProcessor& lfo) noexcept { return lfo.oscillator; }
};
