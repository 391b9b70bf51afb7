#pragma once

#include <JuceHeader.h>

#include "parameters/ParameterModulation.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class MidiParam;
class ParameterValueObject;

// The envelope's modulation of one instance's parameters: a slot per parameter, added while the
// instance is built, holding the ramp of its offset (ParameterModulation) and what the last
// modulated block played. The offset sits on top of the stored value that the DSP plays; the
// store, the host value and a saved state keep what the user set.
//
// A parameter not in the set is never modulated: it plays and shows its stored value.
//
// Threads: modulateBlock, advance and getModulatedRealValue run on the audio thread, take no lock
// and allocate nothing; the readers of the shown value, the depth and whether a parameter is
// modulated may run on any thread; clear and reset on any thread (a load's reset waits for the
// ramp's lock, the audio thread only ever tries it). add runs while the instance is built.
class ParameterModulations
{
public:
    ParameterModulations() = default;
    ~ParameterModulations();

    // While the instance is built: the slots are not added to once blocks run.
    void add (MidiParam& param);

    // Once per block: heads the offset for amount x depth, moves its ramp on by the block and
    // works out the value the DSP plays now (a running automator's value wins over it).
    void modulateBlock (MidiParam& param, float amount, int numSamples) noexcept;
    // A block the owner does not play (a load or save runs): the ramp still keeps to its time.
    void advance (const MidiParam& param, int numSamples) noexcept;
    // What modulateBlock worked out: the value in units the DSP plays this block; the stored value
    // while not modulated.
    float getModulatedRealValue (const MidiParam& param) const noexcept;
    // Where a control draws the value: the modulated position while modulated (of the last block),
    // else the stored one (0 ... 1 of the full range, in the store's orientation).
    float getShownNormalisedValue (const MidiParam& param) const noexcept;

    bool isModulated (const MidiParam& param) const noexcept;
    void setDepth (const MidiParam& param, float depth) noexcept;
    float getDepth (const MidiParam& param) const noexcept;
    // Ends the modulation; with keepRamping the offset still fades out over the ramp's length.
    void clear (const MidiParam& param, bool keepRamping) noexcept;
    // Ends it at once and puts the depth to 0: a state load starts from no modulation.
    void reset (const MidiParam& param) noexcept;

    // 50 ms at the sample rate of the parameter's playback.
    static int getRampLength (const MidiParam& param) noexcept;

private:
    struct Slot
    {
        MidiParam* param = nullptr;
        ParameterModulation modulation;
        // What the last modulated block played: the stored value and ranges it started from, the
        // offset, and the units they gave (audio thread); the position for drawing (any thread).
        float modulatedUnits = 0.0f, modulatedFrom = 0.0f, modulatedOffset = 0.0f;
        std::uint32_t modulatedShape = 0;
        const ParameterValueObject* modulatedStore = nullptr;
        bool modulatedUnderAutomator = false;
        std::atomic<float> shownPosition { 0.0f };
    };

    Slot* slotFor (const MidiParam& param) const noexcept;
    void clearSlot (Slot& slot, bool keepRamping) noexcept;

    std::vector<std::unique_ptr<Slot>> slots;

    JUCE_DECLARE_NON_COPYABLE (ParameterModulations)
};
