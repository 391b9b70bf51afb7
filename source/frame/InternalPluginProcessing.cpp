// The frame's steps of every block around the product's sound: denormals, the load/save thread's
// view of the block, the transport, MIDI and automation. Everything here runs on the audio thread:
// no lock of the frame, no allocation, no waiting.
#include "frame/InternalPlugin.h"

#include "frame/SharedProcessData.h"
#include "frame/LoadSaveThread.h"
#include "parameters/ParameterActivity.h"
#include "parameters/ParameterAutomators.h"
#include "parameters/ParameterModulations.h"
#include "parameters/RealtimeGrace.h"

void InternalPlugin::listActiveParams() noexcept
{
    // Read before the parameters are asked: a change after this shows at the next block.
    const auto generation = ParameterActivity::current();
    // The array itself, not the virtual look-up.
    const int count = juce::jmin (getParameters().size(), params.size());

    if (generation == activeParams.generation && count == activeParams.listedFrom)
        return;

    activeParams.generation = generation;
    activeParams.listedFrom = count;
    activeParams.count = 0;
    activeParams.overflow = false;

    for (int i = 0; i < count; ++i)
    {
        auto* param = params.getUnchecked (i);
        if (param == nullptr || ! param->isAutomated())
            continue;

        if (activeParams.count == (int) activeParams.indices.size())
        {
            activeParams.overflow = true;
            return;
        }
        activeParams.indices[(size_t) activeParams.count++] = i;
    }
}

template <class Visit>
void InternalPlugin::forEachActiveParam (Visit&& visit) noexcept
{
    listActiveParams();

    if (activeParams.overflow)
    {
        for (int i = 0; i < activeParams.listedFrom; ++i)
            if (auto* param = params.getUnchecked (i))
                visit (*param);
        return;
    }

    for (int k = 0; k < activeParams.count; ++k)
        if (auto* param = params.getUnchecked (activeParams.indices[(size_t) k]))
            visit (*param);
}

void InternalPlugin::noteCpuLoad (juce::int64 startTicks, int numSamples) noexcept
{
    const auto elapsed = (double) (juce::Time::getHighResolutionTicks() - startTicks)
                         / (double) juce::Time::getHighResolutionTicksPerSecond();
    cpuLoad.store ((float) (elapsed / ((double) numSamples / getSampleRate())));
}

bool InternalPlugin::startBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    if (getSampleRate() == 0.0 || buffer.getNumSamples() == 0)
        return false;

    auto* head = getPlayHead();
    if (head == nullptr)
    {
        buffer.clear();
        return false;
    }

    if (isMainProcessor())
    {
        // Asked once: the flag is read before the exchange, which would otherwise be a full
        // barrier every block while no preset name is known.
        if (presetStepper.mayClaimDefaultPreset() && ! loadOrSaveRuns() && presetStepper.claimDefaultPreset())
            post (PendingAction::defaultPreset);

        auto& transport = playback->getTransport();
        if (juce::JUCEApplicationBase::isStandaloneApp())
            transport.advance (buffer.getNumSamples(), (float) getSampleRate());
        else
            transport.copyFrom (head);
    }
    return true;
}

void InternalPlugin::keepMidiWithin (juce::MidiBuffer& midi, int numSamples, bool busy) noexcept
{
    if (busy)
    {
        midi.clear();
        return;
    }

    // Through the copy reserved in prepareToPlay: removing a range could shrink the host's buffer.
    midiWorkingCopy.clear();
    midiWorkingCopy.addEvents (midi, 0, numSamples, 0);
    midi.clear();
    midi.addEvents (midiWorkingCopy, 0, -1, 0);
    midiWorkingCopy.clear();
}

void InternalPlugin::waitForBlockToEnd (int timeoutMs) const
{
    // A host may restore from inside a block of its own: that block is this thread's.
    if (blocksOnThisThread > 0)
        return;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (blocksPlaying.load (std::memory_order_acquire) > 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::yield();
}

bool InternalPlugin::loadOrSaveRuns() const noexcept
{
    const auto mode = loadSave->getRunningMode();
    return LoadSaveThread::loadsIn (mode) || LoadSaveThread::savesIn (mode);
}

bool InternalPlugin::holdWhileBusy (int numSamples) noexcept
{
    if (! loadOrSaveRuns())
        return false;

    if (soundAdvancesModulation)
        modulations.advance (numSamples);
    return true;
}

void InternalPlugin::processMidiAndAutomation (int numSamples, juce::MidiBuffer& midi)
{
    if (! midi.isEmpty())
    {
        const auto& parameters = getParameters();
        if (isMainProcessor())
        {
            auto& history = processTransport.recentMidiMessages;

            for (const auto metadata : midi)
            {
                const auto* data = metadata.data;

                if (metadata.numBytes >= 2 && (data[0] & 0xf0) == 0xc0)
                {
                    const int program = data[1];
                    switch (programChangeStep (lastProgramNumber, program))
                    {
                        case 1:  post (PendingAction::nextPreset); break;
                        case -1: post (PendingAction::previousPreset); break;
                        default: break;
                    }
                    lastProgramNumber = program;
                }

                history.add (data, metadata.numBytes, metadata.samplePosition);
            }
        }

        for (int i = 0; i < parameters.size(); ++i)
            if (auto* param = getParam (i))
                learners.processMidi (*param, midi);

        // The main processor's switches follow their learnt notes and controllers too: "Enabled"
        // and "Live" never reach the host, but their buttons learn MIDI like the rest.
        if (isMainProcessor())
        {
            learners.processMidi (enabled, midi);
            learners.processMidi (live, midi);
        }
    }

    auto* hostPlayHead = getPlayHead();

    forEachActiveParam ([&] (MidiParam& param) {
        if (param.isAutomated())
            automators.process (param, numSamples, hostPlayHead);
    });

    // A sound that moves the modulation itself leaves the frame nothing to step.
    if (! soundAdvancesModulation)
        modulations.advance (numSamples);
}

int InternalPlugin::programChangeStep (int last, int program) noexcept
{
    if (last < 0 || program == last)
        return 0;
    if (program > last && program <= last + 10)
        return 1;
    if (program < last && program >= last - 10)
        return -1;
    return 0;
}
