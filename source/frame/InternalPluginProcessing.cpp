// The per-block pipeline of InternalPlugin. Everything here runs on the audio thread: no lock of
// the frame, no allocation for blocks up to the prepared size, no waiting.
#include "frame/InternalPlugin.h"

#include "frame/MySharedData.h"
#include "frame/PlugLoadSave.h"
#include "parameters/ParameterAutomator.h"

void InternalPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto sampleRate = getSampleRate();
    if (sampleRate == 0.0)
        return;

    const auto startTicks = juce::Time::getHighResolutionTicks();

    const int n = buffer.getNumSamples();
    if (n == 0)
        return;

    auto* head = getPlayHead();
    if (head == nullptr)
    {
        buffer.clear();
        return;
    }

    if (isMainProcessor())
    {
        if (! presetNameKnown.load() && ! isLoadOrSaveBusy() && ! defaultPresetRequested.exchange (true))
            post (PendingAction::defaultPreset);

        auto& transport = playback->getTransport();
        if (juce::JUCEApplicationBase::isStandaloneApp())
            transport.advance (n, (float) sampleRate);
        else
            transport.copyFrom (head);
    }

    processMidiAndAutomation (n, midi);

    midiWorkingCopy.clear();
    midiWorkingCopy.addEvents (midi, 0, -1, 0);
    midi.clear();

    if (isLoadOrSaveBusy())
    {
        // The hook does not run: the ramps move on here so that they keep to one step per block.
        if (hookAdvancesModulation)
            advanceModulations (n);

        buffer.clear();
        midiWorkingCopy.clear();
        return;
    }

    if (isMainProcessor())
        sanitise (buffer);

    dryBuffer.makeCopyOf (buffer, true);

    processHook (buffer, midiWorkingCopy);

    if (isMainProcessor())
    {
        sanitise (buffer);
        applyMixAndNode (buffer);
        // The strip's gain may push a loud block over the limit: nothing runaway reaches the host.
        sanitise (buffer);
    }

    midi.addEvents (midiWorkingCopy, 0, n, 0);
    midiWorkingCopy.clear();

    const auto elapsed = (double) (juce::Time::getHighResolutionTicks() - startTicks)
                         / (double) juce::Time::getHighResolutionTicksPerSecond();
    if (n > 64)
        cpuLoad.store ((float) (elapsed / ((double) n / sampleRate)));
}

void InternalPlugin::processMidiAndAutomation (int numSamples, juce::MidiBuffer& midi)
{
    const auto& parameters = getParameters();

    if (! midi.isEmpty())
    {
        if (isMainProcessor())
        {
            auto& history = sharedData->recentMidiMessages;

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
                param->processMidi (midi, {}, parameters.getUnchecked (i)->getValue());

        // The main processor's switches follow their learnt notes and controllers too: "Enabled"
        // and "Live" never reach the host, but their buttons learn MIDI like the rest.
        if (isMainProcessor())
        {
            enabled.processMidi (midi, {}, enabled.getValue());
            live.processMidi (midi, {}, live.getValue());
        }
    }

    auto* hostPlayHead = getPlayHead();

    for (int i = 0; i < parameters.size(); ++i)
    {
        if (auto* param = getParam (i))
        {
            if (param->isAutomated())
                param->getAutomator()->process (numSamples, hostPlayHead);

            if (! hookAdvancesModulation)
                param->advanceModulation (numSamples);
        }
    }
}

void InternalPlugin::advanceModulations (int numSamples) noexcept
{
    const int count = getParameters().size();

    for (int i = 0; i < count; ++i)
        if (auto* param = getParam (i))
            param->advanceModulation (numSamples);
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

void InternalPlugin::sanitise (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    const int n = buffer.getNumSamples();
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* samples = buffer.getReadPointer (c);
        for (int k = 0; k < n; ++k)
        {
            // Also true for NaN, which fails every comparison.
            if (! (std::abs (samples[k]) <= 20.0f))
            {
                buffer.clear (c, 0, n);
                break;
            }
        }
    }
}

void InternalPlugin::applyMixAndNode (juce::AudioBuffer<float>& buffer) noexcept
{
    if (isLoading() || isSaving() || dryBuffer.getNumChannels() == 0)
        return;

    const int n = buffer.getNumSamples();

    auto wet = mix.getNormalisedValue();
    if (enabled.getValueObject() == nullptr || enabled.getRealValue() == 0.0f || isLoadOrSaveBusy())
        wet = 0.0f;

    const auto start = wetRamp.current;
    wetRamp.setTarget (wet);
    wetRamp.skip (n);
    const auto end = wetRamp.current;

    const auto d0 = 1.0f - start;
    const auto d1 = 1.0f - end;
    const int dryChannels = dryBuffer.getNumChannels();

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        if (! buffer.hasBeenCleared())
        {
            if (AudioNode::approximatelyEqual (start, end))
                buffer.applyGain (c, 0, n, start);
            else
                buffer.applyGainRamp (c, 0, n, start, end);
        }

        if (c >= dryChannels)
            continue;

        if (AudioNode::approximatelyEqual (d0, d1))
        {
            if (! AudioNode::approximatelyEqual (d0, 0.0f))
                buffer.addFrom (c, 0, dryBuffer, c, 0, n, d0);
        }
        else
        {
            auto* out = buffer.getWritePointer (c);
            const auto* dry = dryBuffer.getReadPointer (c);
            const auto delta = (d1 - d0) / (float) n;
            for (int k = 0; k < n; ++k)
                out[k] += dry[k] * (d0 + (float) k * delta);
        }
    }

    audioNode.updateGains();
    audioNode.applyGains (buffer);
}
