// Cost of the processor frame around a sound that does nothing, for one 512-sample stereo block at
// 48 kHz with twenty host parameters:
//   FramePipeline      the block's scope, transport, automation and load measurement;
//   FramePipelineMidi  the same with 16 controller events a block, one of them learnt.

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include "BenchPlayHead.h"

#include "frame/InternalPlugin.h"
#include "plugin/ProcessServices.h"

namespace
{
class EmptySection : public InternalPlugin
{
public:
    EmptySection()
        : InternalPlugin ("Plovix",
                          BusesProperties()
                              .withInput ("In", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Out", juce::AudioChannelSet::stereo(), true),
                          ProcessServices::getInstance())
    {
        for (int i = 0; i < 20; ++i)
            addParam (new MidiParam ("P" + juce::String (i), { 0.0f, 1.0f }));
        registerParameters();
    }

    ~EmptySection() override { stopWorkerThreads(); }

    // The frame's steps around a sound that does nothing.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        const int n = buffer.getNumSamples();
        const BlockScope block (*this, n);
        if (! startBlock (buffer))
            return;
        processMidiAndAutomation (n, midi);
        passMidiOn (midi, n, holdWhileBusy (n));
    }
    using InternalPlugin::processBlock;
};

void runPipeline (benchmark::State& state, bool withMidi)
{
    BenchPlayHead transport;
    EmptySection section;
    section.setMainProcessor (true);
    section.getPresetStepper().markDefaultPresetRequested();
    section.setPlayConfigDetails (2, 2, 48000.0, 512);
    section.prepareToPlay (48000.0, 512);
    section.setPlayHead (&transport);
    section.getLearners().find (*section.getParam (3))->addMapping (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 20, 64)));

    juce::AudioBuffer<float> input (2, 512), block (2, 512);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            input.setSample (c, i, random.nextFloat() - 0.5f);
    juce::MidiBuffer events;
    if (withMidi)
        for (int i = 0; i < 16; ++i)
            events.addEvent (juce::MidiMessage::controllerEvent (1, 20 + i % 4, i * 8), i * 32);

    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    for (auto _ : state)
    {
        block.makeCopyOf (input, true);
        midi.clear();
        midi.addEvents (events, 0, -1, 0);
        section.processBlock (block, midi);
    }
    benchmark::DoNotOptimize (block.getSample (0, 0));
    state.SetItemsProcessed (state.iterations() * 512);
}

void FramePipeline (benchmark::State& state) { runPipeline (state, false); }
void FramePipelineMidi (benchmark::State& state) { runPipeline (state, true); }
} // namespace

BENCHMARK (FramePipeline);
BENCHMARK (FramePipelineMidi);
