/*
 * Times an oscillator in two ways: rendering whole audio blocks, and stepping it once per block to
 * read a single modulation value. The render cases share one helper and differ only in shape, band
 * limiting and pitch. Each case keeps one oscillator across its iterations, so phase carries on
 * from block to block.
 */
#include "dsp/WaveGenerator.h"

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

namespace
{
// One 512-sample block of a band-limited or plain oscillator at 44.1 kHz.
void renderBlock (benchmark::State& state, int shape, WaveGenerator::BandLimitMode mode, double hz)
{
    WaveGenerator osc;
    osc.prepare (44100.0f);
    osc.setWaveType (shape);
    osc.bandLimitMode = mode;
    // Radians per sample: 5000 Hz gives about 0.712, 1 Hz about 0.00014.
    osc.setBaseIncrement ((float) (hz * juce::MathConstants<double>::twoPi / 44100.0));

    juce::AudioBuffer<float> buffer (2, 512);
    for (auto _ : state)
    {
        // Inside the timed loop, so clearing counts towards the figure.
        buffer.clear();
        osc.render (buffer, 512);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * 512);
}

// Differs from the plain saw case only in mode, so comparing the two shows what band limiting
// costs.
void BM_RenderBandLimitedSaw5k (benchmark::State& s)     { renderBlock (s, WaveGenerator::risingSaw, WaveGenerator::BandLimitMode::bandLimited, 5000.0); }
void BM_RenderBandLimitedSquare100 (benchmark::State& s) { renderBlock (s, WaveGenerator::square, WaveGenerator::BandLimitMode::bandLimited, 100.0); }
void BM_RenderSine1Hz (benchmark::State& s)              { renderBlock (s, WaveGenerator::sine, WaveGenerator::BandLimitMode::bandLimited, 1.0); }
void BM_RenderPlainSaw5k (benchmark::State& s)           { renderBlock (s, WaveGenerator::risingSaw, WaveGenerator::BandLimitMode::plain, 5000.0); }

// What the auto-filter and every parameter automator pay per block.
void BM_AdvanceAndRead (benchmark::State& state)
{
    WaveGenerator osc;
    osc.prepare (44100.0f);
    osc.setWaveType (WaveGenerator::sine);
    osc.setBaseIncrement (0.001f);
    float sink = 0.0f;
    for (auto _ : state)
    {
        osc.advance (512);
        sink += osc.getShapeValue (osc.warpAngle ((float) osc.phase));
        // Nothing else here reads this fifo, so the loop drains it, within the timing.
        if (osc.displayFifo.getNumReady() > 4000)
        {
            float drain[4096];
            osc.displayFifo.read (drain, 4096);
        }
    }
    // Keeps the summed reads from being optimised away.
    benchmark::DoNotOptimize (sink);
}
} // namespace

BENCHMARK (BM_RenderBandLimitedSaw5k);
BENCHMARK (BM_RenderBandLimitedSquare100);
BENCHMARK (BM_RenderSine1Hz);
BENCHMARK (BM_RenderPlainSaw5k);
BENCHMARK (BM_AdvanceAndRead);
