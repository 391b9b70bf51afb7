// Cost of one full repaint of the product's editor (design surface, top bar, the product panel
// with its graphs holding a drum loop's traces and spectrum, glow and version box) with the
// software renderer, at the opening size 508 x 354 and at the largest 1016 x 708. frame_share is
// one repaint's time over a 30 Hz frame (33.3 ms): it must stay below 1 on one core. Drawn into
// an image, it needs no display.

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include "ProductTiming.h"

#include "editor/AP_Editor.h"
#include "editor/BrickWallChart.h"
#include "editor/FFTGraphView.h"
#include "editor/PlovixUI.h"
#include "editor/WaveGeneratorGraph.h"
#include "plugin/PlovixPlugin.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <time.h>

namespace
{
void EditorRepaint (benchmark::State& state)
{
    constexpr int blockSize = 512;
    const auto width = (int) state.range (0);
    PlovixPlugin product { ProcessServices::getInstance() };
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

//==============================================================================
// What the open editor costs while the product plays the drum loop in real time: the CPU time
// of every thread of the process but the audio thread (the message thread's timers, repaints and
// drawing, and with OpenGL the context's render thread and the driver's), per second of playing.
// core_share is that time over the time played: 0.15 is 15 % of one core. Run once drawing with
// OpenGL (kept even on a software renderer, to measure that path) and once without. Needs an X
// display (xvfb-run); skipped without one.
namespace
{
double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// Plays the loop through the product block by block at the pace of real time, as a host's audio
// thread does, and keeps its own CPU time.
class RealTimePlayer
{
public:
    RealTimePlayer (PlovixProcessor& p, int blockSizeToUse)
        : product (p), blockSize (blockSizeToUse), loop (ProductTiming::makeDrumLoop ((int) ProductTiming::sampleRate * 2))
    {
        thread = std::thread ([this] { run(); });
    }

    ~RealTimePlayer()
    {
        running = false;
        thread.join();
    }

    double cpuSeconds() const { return cpu.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto blockTime = std::chrono::duration<double> ((double) blockSize / ProductTiming::sampleRate);
        auto next = std::chrono::steady_clock::now();
        for (int start = 0; running; start = (start + blockSize) % (loop.getNumSamples() - blockSize))
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, loop, ch, start, blockSize);
            product.processBlock (block, midi);
            midi.clear();
            cpu = threadCpuSeconds();
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime);
            std::this_thread::sleep_until (next);
        }
    }

    PlovixProcessor& product;
    const int blockSize;
    juce::AudioBuffer<float> loop;
    std::atomic<bool> running { true };
    std::atomic<double> cpu { 0.0 };
    std::thread thread;
};

void EditorCost (benchmark::State& state)
{
    if (ProductTiming::skippedWithoutDisplay (state))
        return;

    const bool openGL = state.range (0) != 0;
    // The editor's width in design widths: 1 opens it at its design size, 2 at the largest.
    const auto scale = (int) state.range (1);
    const char* previous = std::getenv ("PLOVIX_OPENGL");
    const std::string kept = previous != nullptr ? previous : "";
    setenv ("PLOVIX_OPENGL", openGL ? "always" : "off", 1);

    constexpr int blockSize = 512;
    PlovixPlugin product { ProcessServices::getInstance() };
    BenchPlayHead playHead;
    ProductTiming::prepareProduct (product, playHead, blockSize);

    double coreShare = 0.0;
    {
        RealTimePlayer player (product, blockSize);
        std::unique_ptr<juce::AudioProcessorEditor> editor (product.createEditor());
        // From the design size: the editor reopens at the width the previous case left it at.
        const auto& surface = dynamic_cast<AP_Editor&> (*editor).getLayout();
        editor->setSize (surface.getWidth() * scale, surface.getHeight() * scale);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);

        auto* mm = juce::MessageManager::getInstance();
        // The window shown, its graphs filled and the first frames drawn.
        mm->runDispatchLoopUntil (1500);

        for (auto _ : state)
        {
            const auto t0 = std::chrono::steady_clock::now();
            const auto cpu0 = processCpuSeconds(), audio0 = player.cpuSeconds();
            mm->runDispatchLoopUntil (3000);
            const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
            const auto editorCpu = (processCpuSeconds() - cpu0) - (player.cpuSeconds() - audio0);
            coreShare = editorCpu / wall;
            state.SetIterationTime (wall);
        }
        state.counters["core_share"] = coreShare;
        state.counters["width"] = editor->getWidth();
        state.SetLabel (std::string (openGL ? "OpenGL" : "software") + (openGL && ! dynamic_cast<AP_Editor&> (*editor).isOpenGLAttached() ? " (detached)" : ""));
        editor.reset();
    }
    product.releaseResources();

    if (previous != nullptr)
        setenv ("PLOVIX_OPENGL", kept.c_str(), 1);
    else
        unsetenv ("PLOVIX_OPENGL");
}
} // namespace

BENCHMARK (EditorCost)->ArgsProduct ({ { 0, 1 }, { 1, 2 } })->ArgNames ({ "gl", "size" })->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
