#pragma once

#include <JuceHeader.h>

#include "frame/InternalPlugin.h"
#include "frame/SharedProcessData.h"
#include "frame/LoadSaveThread.h"
#include "support/TestHelpers.h"
#include "support/TestServices.h"

#include <functional>

namespace plovix::test
{
// A processor built on the frame the way the product is: its own name, three host parameters (one
// per kind of persistence) and, for its sound, a hook the test chooses.
class FrameTestProcessor : public InternalPlugin
{
public:
    explicit FrameTestProcessor (const juce::String& processorName = "Plovix", bool stereo = true)
        : InternalPlugin (processorName,
                          BusesProperties()
                              .withInput ("In", stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono(), true)
                              .withOutput ("Out", stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono(), true),
                          sharedServices())
    {
        gain = addParam (new MidiParam ("Gain", { 0.0f, 10.0f }));
        session = addParam (new MidiParam ("SessionOnly", { 0.0f, 1.0f }));
        session->persistence = ParamPersistence::sessionAndSettings;
        settingsOnly = addParam (new MidiParam ("SettingsOnly", { 0.0f, 1.0f }));
        settingsOnly->persistence = ParamPersistence::settingsOnly;
        registerParameters();
    }

    // The worker threads call virtual functions: a test processor derived from this one stops
    // them in its own destructor too, before its part of the object goes.
    ~FrameTestProcessor() override { stopWorkerThreads(); }

    using InternalPlugin::pluginUniqueId;
    // What the tests drive or look at directly: the block's MIDI step, the listeners, the gestures
    // in progress and the program-change stepping.
    using InternalPlugin::processMidiAndAutomation;
    using InternalPlugin::getParameterListener;
    using InternalPlugin::getChangeListener;
    using InternalPlugin::getGesturesInProgress;
    using InternalPlugin::getLastProgramNumber;
    using InternalPlugin::programChangeStep;


    // The frame's steps around the hook, as the product takes them around its engine.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        const int n = buffer.getNumSamples();
        const BlockScope block (*this, n);
        if (! startBlock (buffer))
            return;

        processMidiAndAutomation (n, midi);
        const bool busy = holdWhileBusy (n);
        if (busy)
            buffer.clear();
        else if (hook)
            hook (buffer, midi);
        passMidiOn (midi, n, busy);
    }
    using InternalPlugin::processBlock;

    void afterLoadHook (juce::ValueTree tree) override
    {
        if (afterLoad)
            afterLoad (tree);
    }

    void beforeSaveHook (juce::ValueTree tree) override
    {
        if (beforeSave)
            beforeSave (tree);
    }

    void sessionLoaded (juce::ValueTree) override { ++sessionsLoaded; }

    MidiParam* gain = nullptr;
    MidiParam* session = nullptr;
    MidiParam* settingsOnly = nullptr;
    std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&)> hook;
    std::function<void (juce::ValueTree)> afterLoad, beforeSave;
    std::atomic<int> sessionsLoaded { 0 };
};

// Waits (running the message loop) until the processor has nothing left to do: no request of the
// audio thread waiting, the load/save thread idle, every load's notifications delivered and the
// preset list handed over.
inline bool waitUntilIdle (InternalPlugin& p, int timeoutMs = patienceMs)
{
    return pumpMessagesUntil ([&p] {
        return ! p.getLoadSave().hasPendingActions() && p.getLoadSave().getThread().getRunningMode() == LoadSaveThread::Mode::none && ! p.getLoadSave().getThread().isThreadRunning()
               && p.getLoadSave().areLoadsSettled() && ! p.getPresetSession().isPresetListPending();
    }, timeoutMs);
}

// The processor's preset list once it has been built (the first request starts the build).
inline juce::StringArray presetNamesOf (InternalPlugin& p)
{
    p.getPresetSession().getPresetNames();
    EXPECT_TRUE (pumpMessagesUntil ([&p] { return ! p.getPresetSession().isPresetListPending(); }));
    return p.getPresetSession().getPresetNames();
}

// The processor's state as the host gets it.
inline juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Prepares and attaches a play head; a main processor also sets the shared sample rate.
inline void prepare (InternalPlugin& p, FakePlayHead& playHead, double sampleRate = 48000.0, int blockSize = 256)
{
    p.setPlayConfigDetails (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels(), sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
    p.setPlayHead (&playHead);
}
} // namespace plovix::test
