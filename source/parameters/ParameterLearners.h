#pragma once

#include <JuceHeader.h>

#include "parameters/MidiLearner.h"

#include <memory>
#include <vector>

class MidiParam;

// The learnt MIDI of one instance's parameters: a learner (MidiLearner) per parameter, added while
// the instance is built. What a learner matches goes to its parameter; a change of its map or its
// learn state is told to the parameter's change listeners. A learner's map lives in its
// parameter's node of the settings tree, under the parameter's identifier.
//
// Threads: add runs while the instance is built; find takes no lock and allocates nothing, so the
// audio thread plays the learnt MIDI through it. The rest is the learners' own (MidiLearner).
class ParameterLearners
{
public:
    ParameterLearners() = default;
    ~ParameterLearners();

    // While the instance is built: the slots are not added to once blocks run.
    void add (MidiParam& param);

    // The parameter's learner; nullptr for a parameter not in the set.
    MidiLearner* find (const MidiParam& param) const noexcept;

    // Audio thread: the block's learnt notes and controllers of the parameter, applied to it.
    void processMidi (const MidiParam& param, const juce::MidiBuffer& midi);

    // The parameter's map from its node of the settings tree (made when missing).
    void loadMappings (const MidiParam& param, juce::ValueTree settings);

private:
    struct Slot final : MidiLearner::Target
    {
        explicit Slot (MidiParam& p);
        void applyMidiValue (float value, double time) override;
        void learnerChanged() noexcept override;

        MidiParam& param;
        MidiLearner learner { this };
    };

    Slot* slotFor (const MidiParam& param) const noexcept;

    std::vector<std::unique_ptr<Slot>> slots;

    JUCE_DECLARE_NON_COPYABLE (ParameterLearners)
};
