// Cost of one full repaint of the product's editor (design surface, top bar, panel, glow and
// version box) with the software renderer, at the opening size 508 x 354 and at the largest
// 1016 x 708. Later panels are kept cheap against it. Needs an X display (xvfb-run).

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include "frame/PlovixProcessor.h"

#include <memory>

namespace
{
void EditorRepaint (benchmark::State& state)
{
    const auto width = (int) state.range (0);
    PlovixProcessor product;
    product.getEnabledParam().setRealValue (1.0f);
    std::unique_ptr<juce::AudioProcessorEditor> editor (product.createEditor());
    editor->setSize (width, width * 354 / 508);

    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelData());
    }
    state.SetLabel ((juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight()) + " px").toStdString());
}
} // namespace

BENCHMARK (EditorRepaint)->Arg (508)->Arg (1016)->Unit (benchmark::kMillisecond);
