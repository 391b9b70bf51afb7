#pragma once

#include <JuceHeader.h>

#include <memory>
#include <vector>

class MidiParam;
class ParameterAutomator;

// The LFO automators of one instance's parameters: a slot per parameter, added while the instance
// is built, whose automator is made the first time it is asked for and lives as long as the set.
// A made automator is attached to its parameter, which hands the host's, the controls' and learnt
// MIDI's values to it while it runs.
//
// Threads: add and getOrCreate run on the message or load/save thread (getOrCreate allocates the
// first time); find and process take no lock and allocate nothing, so the audio thread steps the
// automators through them.
class ParameterAutomators
{
public:
    ParameterAutomators() = default;
    // Detaches every automator from its parameter.
    ~ParameterAutomators();

    // While the instance is built: the slots are not added to once blocks run.
    void add (MidiParam& param);

    // The parameter's automator, made on the first call; nullptr for a parameter not in the set.
    ParameterAutomator* getOrCreate (const MidiParam& param);
    // The parameter's automator if it has been made, else nullptr.
    ParameterAutomator* find (const MidiParam& param) const noexcept;

    // Audio thread, once per block: moves the parameter's automator on when it runs.
    void process (const MidiParam& param, int numSamples, juce::AudioPlayHead* hostPlayHead) noexcept;

private:
    struct Slot
    {
        MidiParam* param = nullptr;
        std::unique_ptr<ParameterAutomator> automator;
        std::atomic<ParameterAutomator*> live { nullptr };
    };

    Slot* slotFor (const MidiParam& param) const noexcept;

    std::vector<std::unique_ptr<Slot>> slots;
    juce::CriticalSection creationLock; // creation only; never taken on the audio thread

    JUCE_DECLARE_NON_COPYABLE (ParameterAutomators)
};
