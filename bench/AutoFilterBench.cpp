// Cost of the auto-filter section and of its analyser:
//   AutoFilterBlock     one 512-sample stereo block at 48 kHz with the LFO at full amount (cutoff
//                       and transition move every block), the analyser fed;
//   AutoFilterTypeSwitch the same with a response change posted before every block (a design
//                       built on the audio thread each block: the worst case of a panel
//                       clicking through the types);
//   MelSpectrum         a display request at 48 kHz (N = 8192): window, transform and 256 bands.

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include "dsp/AutoFilterProcessor.h"
#include "dsp/SpectrumAnalyser.h"

namespace
{
void runAutoFilter (benchmark::State& state, bool switchTypes)
{
    AutoFilterProcessor filter;
    AutoFilterProcessor::Controls controls;
    controls.lfoAmount = 1.0f;
    controls.lfo.rateHz = 2.0;
    filter.prepare (48000.0, 512, controls);

    juce::AudioBuffer<float> input (2, 512), block (2, 512);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            input.setSample (c, i, random.nextFloat() - 0.5f);

    int type = 0;
    for (auto _ : state)
    {
        if (switchTypes)
            filter.setFilterType (1 + type++ % 9);
        block.makeCopyOf (input, true);
        filter.process (block, controls);
    }
    benchmark::DoNotOptimize (block.getSample (0, 0));
    state.SetItemsProcessed (state.iterations() * 512);
}

void AutoFilterBlock (benchmark::State& state) { runAutoFilter (state, false); }
void AutoFilterTypeSwitch (benchmark::State& state) { runAutoFilter (state, true); }

void MelSpectrum (benchmark::State& state)
{
    SpectrumAnalyser analyser;
    analyser.prepare (48000.0);
    juce::AudioBuffer<float> block (1, analyser.getFFTSize());
    for (int i = 0; i < block.getNumSamples(); ++i)
        block.setSample (0, i, (float) std::sin (0.13 * i));

    for (auto _ : state)
    {
        state.PauseTiming();
        analyser.pushBlock (block);
        analyser.pushBlock (juce::AudioBuffer<float> (block.getArrayOfWritePointers(), 1, 0, 1));
        state.ResumeTiming();
        benchmark::DoNotOptimize (analyser.getMelSpectrum (256));
    }
}
} // namespace

BENCHMARK (AutoFilterBlock);
BENCHMARK (AutoFilterTypeSwitch);
BENCHMARK (MelSpectrum);
