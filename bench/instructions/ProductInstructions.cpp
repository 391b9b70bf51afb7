// Renders the product benchmarks' drum loop (the envelope moving, effect on) in blocks of a given
// size and counts, under callgrind, only the instructions of the process calls: run it through
// tools/cost-per-block.sh, which gives callgrind --collect-atstart=no and fits the counts.
//   plovix_instructions engine <block size>   the product's own processBlock, in this process
//   plovix_instructions bundle <block size>   the built VST3 bundle's process(), called directly
//   plovix_instructions settled <block size>  processBlock as engine, with the cutoff held (no
//                                             envelope or LFO depth): the filter runs settled
// The loop plays once uncounted, then once counted on the same state; the program prints the
// number of blocks and frames counted, and fails when the output is the input (effect not on).
// Counting is switched on and off around each call on the audio thread alone, so the loading and
// message threads and the loop itself stay out of the figures.

#include "HostedBundle.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
using namespace HostedBundle;

// A whole number of 512-sample blocks, eight hits of the loop.
constexpr int countedFrames = 96 * 1024;
// Loading and switching on runs many times slower under callgrind.
constexpr juce::uint32 patienceMs = 120000;

// Plays input through process block by block on a thread of its own, counting each call when
// counted; returns the number of blocks.
template <class Process>
int render (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& work, int blockSize, bool counted, Process&& process)
{
    work.makeCopyOf (input, true);
    int blocks = 0;
    std::thread audio ([&] {
        auto* const* channels = work.getArrayOfWritePointers();
        for (int start = 0; start < work.getNumSamples(); start += blockSize, ++blocks)
        {
            juce::AudioBuffer<float> block (channels, 2, start, juce::jmin (blockSize, work.getNumSamples() - start));
            if (counted)
                CALLGRIND_TOGGLE_COLLECT;
            process (block);
            if (counted)
                CALLGRIND_TOGGLE_COLLECT;
        }
    });
    audio.join();
    return blocks;
}

int fail (const char* message)
{
    std::fprintf (stderr, "plovix_instructions: %s\n", message);
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String mode = argc > 1 ? argv[1] : "";
    const int blockSize = argc > 2 ? std::atoi (argv[2]) : 0;
    if ((mode != "engine" && mode != "bundle" && mode != "settled") || blockSize <= 0)
        return fail ("usage: plovix_instructions engine|bundle|settled <block size>");

    juce::ScopedJuceInitialiser_GUI juce;
    learnEnableNote();

    BenchPlayHead playHead;
    PlovixProcessor product { ProcessServices::getInstance() };
    std::unique_ptr<juce::AudioPluginInstance> hosted;
    std::unique_ptr<DirectProcess> direct;
    juce::MidiBuffer midi;

    if (mode == "bundle")
    {
        hosted = loadBundle (blockSize);
        if (hosted == nullptr)
            return fail ("the built VST3 bundle did not load");
        prepare (product, *hosted, playHead, blockSize, patienceMs);
        direct = std::make_unique<DirectProcess> (*hosted);
        if (! direct->isValid())
            return fail ("the bundle has no VST3 audio processor");
    }
    else
    {
        prepareProduct (product, playHead, blockSize);
        if (mode == "settled")
        {
            product.getParam (PlovixProcessor::freqModIndex)->setRealValue (0.0f);
            product.getParam (PlovixProcessor::lfoAmountIndex)->setRealValue (0.0f);
        }
        const auto loaded = juce::Time::getMillisecondCounter() + patienceMs;
        while (product.getLoadSave().isBusy() && juce::Time::getMillisecondCounter() < loaded)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    const auto loop = makeDrumLoop (countedFrames);
    juce::AudioBuffer<float> work (2, countedFrames);
    const auto process = [&] (juce::AudioBuffer<float>& block) {
        if (direct != nullptr)
            direct->process (block);
        else
            product.processBlock (block, midi);
    };

    render (loop, work, blockSize, false, process);
    const int blocks = render (loop, work, blockSize, true, process);

    float change = 0.0f;
    for (int i = 0; i < countedFrames; ++i)
        change = juce::jmax (change, std::abs (work.getSample (0, i) - loop.getSample (0, i)));
    if (change < 1.0e-2f)
        return fail ("the output is the input: the effect did not come on");

    std::printf ("blocks %d frames %d\n", blocks, countedFrames);
    if (hosted != nullptr)
        hosted->releaseResources();
    product.releaseResources();
    return 0;
}
