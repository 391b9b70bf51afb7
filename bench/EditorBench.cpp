// Cost of one full repaint of the product's editor (design surface, top bar, the product panel
// with its graphs holding a drum loop's traces and spectrum, glow and version box) with the
// software renderer, at the opening size 508 x 354 and at the largest 1016 x 708. frame_share is
// one repaint's time over a 30 Hz frame (33.3 ms): it must stay below 1 on one core. Needs an X
// display (xvfb-run).

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include "ProductTiming.h"

#include "editor/AP_Editor.h"
#include "editor/BrickWallChart.h"
#include "editor/FFTGraphView.h"
#include "editor/PlovixUI.h"
#include "editor/WaveGeneratorGraph.h"

#include <chrono>
#include <memory>

namespace
{
void EditorRepaint (benchmark::State& state)
{
    constexpr int blockSize = 512;
    const auto width = (int) state.range (0);
    PlovixProcessor product;
    BenchPlayHead playHead;
    ProductTiming::prepareProduct (product, playHead, blockSize);
    std::unique_ptr<juce::AudioProcessorEditor> editor (product.createEditor());
    editor->setSize (width, width * 354 / 508);
    auto* panel = dynamic_cast<PlovixUI*> (dynamic_cast<AP_Editor&> (*editor).getLayout().getContent());

    // A second of the loop, the views ticking as their timers would, so every graph has content.
    auto loop = ProductTiming::makeDrumLoop ((int) ProductTiming::sampleRate);
    juce::MidiBuffer midi;
    for (int start = 0; start + blockSize <= loop.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (loop.getArrayOfWritePointers(), 2, start, blockSize);
        product.processBlock (block, midi);
        if (panel != nullptr)
        {
            if (auto* spectrum = dynamic_cast<FFTGraphView*> (panel->getFilterChart()->spectrumView.get()))
                spectrum->tick();
            panel->getLfoGraph()->advanceTrace();
        }
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
    std::chrono::steady_clock::duration spent {};
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelData());
        spent += std::chrono::steady_clock::now() - t0;
    }
    const auto msPerRepaint = std::chrono::duration<double, std::milli> (spent).count() / (double) juce::jmax<benchmark::IterationCount> (1, state.iterations());
    state.counters["frame_share"] = msPerRepaint / (1000.0 / 30.0);
    state.SetLabel ((juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight()) + " px").toStdString());

    editor.reset();
    product.releaseResources();
}
} // namespace

BENCHMARK (EditorRepaint)->Arg (508)->Arg (1016)->Unit (benchmark::kMillisecond);
