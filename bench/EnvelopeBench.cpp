// Cost of the envelope's audio-thread work per block:
//   EnvelopeBlock         one advance per block through attack, decay, sustain and release, the
//                         curves' points computed once and then read from their tables;
//   EnvelopeBlockReshaped the same with every slope moved by the controls of every block (each
//                         read computes its points again: the worst case while slopes are dragged);
//   EnvelopeRelease       a release from the sustain level with a freshly reshaped release curve
//                         (the search computes up to 101 points).

#include <benchmark/benchmark.h>

#include "dsp/ADSR_Generator.h"

namespace
{
ADSR_Generator::Controls controls()
{
    ADSR_Generator::Controls c;
    c.attackMs = 100.0f;
    c.decayMs = 200.0f;
    c.releaseMs = 300.0f;
    c.sustainLevel = 0.5;
    return c;
}

void setUp (ADSR_Generator& g)
{
    g.setControls (controls());
    g.prepare (48000);
}

void runEnvelope (benchmark::State& state, bool reshapeEveryBlock)
{
    ADSR_Generator g;
    setUp (g);
    auto c = controls();
    int block = 0;
    float sum = 0.0f;
    for (auto _ : state)
    {
        if (reshapeEveryBlock)
        {
            const auto slope = block % 2 == 0 ? 0.3f : 0.7f;
            c.attackSlope = c.decaySlope = c.releaseSlope = slope;
        }
        g.setControls (c);
        if (block % 100 == 0)
            g.startAttack();
        else if (block % 100 == 70)
            g.release();
        sum += g.advance (512);
        g.isActive();
        ++block;
    }
    benchmark::DoNotOptimize (sum);
}

void EnvelopeBlock (benchmark::State& state) { runEnvelope (state, false); }
void EnvelopeBlockReshaped (benchmark::State& state) { runEnvelope (state, true); }

void EnvelopeRelease (benchmark::State& state)
{
    ADSR_Generator g;
    setUp (g);
    g.setTriggerMode (false);
    for (auto _ : state)
    {
        state.PauseTiming();
        g.setReleaseTime (300.0f);
        g.startAttack();
        g.advance (48000);
        state.ResumeTiming();
        g.release();
    }
}
} // namespace

BENCHMARK (EnvelopeBlock);
BENCHMARK (EnvelopeBlockReshaped);
BENCHMARK (EnvelopeRelease);
