// What each graph's timer costs per tick: the new data of one tick taken and the whole graph
// painted into an image of its usual size, with the kit's look installed.
#include "dsp/AutoFilterProcessor.h"
#include "dsp/EnvFollowerProcessor.h"
#include "dsp/FilterView.h"
#include "dsp/WaveView.h"
#include "editor/FFTGraphView.h"
#include "editor/ADSR_GenGraph.h"
#include "editor/BrickWallChart.h"
#include "editor/EnvGraph.h"
#include "editor/WaveGeneratorGraph.h"
#include "frame/PlovixProcessor.h"
#include "frame/SharedProcessData.h"
#include "ui_kit/StyleSheet.h"
#include "plugin/ProcessServices.h"

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

namespace
{
void installLook()
{
    static bool installed = false;
    if (! installed)
        juce::LookAndFeel::setDefaultLookAndFeel (new StyleSheet());
    installed = true;
}

void paintInto (juce::Component& c, juce::Image& image)
{
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
}

// A 40 ms tick: two blocks' level and envelope values arrive, then the graph repaints.
void BM_EnvGraphTick (benchmark::State& state)
{
    installLook();
    EnvFollowerProcessor follower;
    EnvGraph graph (&follower.getDisplays(), nullptr);
    graph.setSize (300, 150);
    juce::Image image (juce::Image::ARGB, 300, 150, true);
    float t = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < 2; ++i, t += 0.1f)
        {
            follower.getDisplays().level.write (-30.0f + 20.0f * std::sin (t));
            follower.getDisplays().envelope.write (0.5f + 0.5f * std::sin (t));
        }
        paintInto (graph, image);
    }
}

// A 50 ms tick of the envelope graph while its attack runs (the glow included).
void BM_ADSR_GenGraphTick (benchmark::State& state)
{
    installLook();
    PlovixProcessor product { ProcessServices::getInstance() };
    product.getParam (PlovixProcessor::attackIndex)->setRealValue (5000.0f);
    ADSR_Generator generator;
    ADSR_Generator::Controls controls;
    controls.attackMs = 5000.0f;
    generator.setControls (controls);
    generator.prepare (48000);
    generator.startAttack();
    generator.advance (4800);
    ADSR_GenGraph graph (&product, &generator);
    graph.setSize (150, 200);
    juce::Image image (juce::Image::ARGB, 150, 200, true);
    for (auto _ : state)
        paintInto (graph, image);
}

// A 50 ms tick of the filter chart: the response rebuilt over its width and the spectrum view's
// frame (transform, mel bands, fade and shift of its image) on 50 ms of new audio.
void BM_BrickWallChartTick (benchmark::State& state)
{
    installLook();
    AutoFilterProcessor processor;
    processor.prepare (48000.0, 480, {});
    SectionFilterView filter (processor);
    BrickWallChart chart (&filter);
    chart.setSize (313, 297);
    auto* view = dynamic_cast<FFTGraphView*> (chart.spectrumView.get());
    juce::Image image (juce::Image::ARGB, 313, 297, true);
    juce::AudioBuffer<float> block (2, 2400);
    juce::Random random (1);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (0, i, random.nextFloat() - 0.5f);
        processor.getSpectrumDisplay().analyse (block);
        state.ResumeTiming();
        if (view != nullptr)
            view->tick();
        paintInto (chart, image);
    }
}

// A 50 ms tick of the LFO graph: 50 ms of decimated LFO values scroll in.
void BM_WaveGeneratorGraphTick (benchmark::State& state)
{
    installLook();
    WaveGenerator generator;
    OscillatorWaveView waves (generator);
    WaveGeneratorGraph graph (&waves);
    graph.setSize (153, 104);
    juce::Image image (juce::Image::ARGB, 153, 104, true);
    float t = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < 120; ++i, t += 0.01f)
            generator.displayFifo.write (std::sin (t));
        paintInto (graph, image);
    }
}
} // namespace

BENCHMARK (BM_EnvGraphTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ADSR_GenGraphTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BrickWallChartTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_WaveGeneratorGraphTick)->Unit (benchmark::kMicrosecond);
