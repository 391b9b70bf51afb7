#pragma once

#include <JuceHeader.h>

#include "parameters/MidiParam.h"
#include "parameters/ParameterModulation.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ParameterValueObject;

// The envelope's modulation of one instance's parameters: a slot per parameter, added while the
// instance is built, each with its ramp (ParameterModulation) and what its last block played. The
// modulation is an offset on top of the stored value that only the DSP plays: the store, the host
// value and a saved state keep what the user set.
//
// Threads: add runs while the instance is built. modulate, advance and getModulatedRealValue run
// on the audio thread, take no lock another thread holds for long and allocate nothing. The depth,
// whether a parameter is modulated and the shown position may be read on any thread; clear and
// reset run on any thread.
class ParameterModulations
{
public:
    ParameterModulations() = default;

    // While the instance is built: the slots are not added to once blocks run.
    void add (MidiParam& param);

    // Audio thread, once per block: heads the offset for amount x depth, moves its ramp on by the
    // block and works out the value the DSP plays now (a running automator's value wins over it).
    void modulate (const MidiParam& param, float amount, int numSamples) noexcept;
    // A block the owner does not play (a load or save runs): every ramp still moving keeps to its
    // time. Only modulated entries are stepped.
    void advance (int numSamples) noexcept;

    // What modulate worked out: the value in units the DSP plays this block; the stored value
    // while not modulated. Audio thread.
    float getModulatedRealValue (const MidiParam& param) const noexcept
    {
        const auto* slot = slotFor (param);
        return slot != nullptr && slot->modulation.isModulated() ? slot->units : param.getRealValue();
    }
    // Where a control draws the value: the modulated position while modulated (of the last block),
    // else the stored one (0 ... 1 of the full range, in the store's orientation). Any thread.
    float getShownNormalisedValue (const MidiParam& param) const noexcept;
    bool isModulated (const MidiParam& param) const noexcept;

    // The product sets the same depth block after block: only a new one is stored.
    void setDepth (const MidiParam& param, float depth) noexcept
    {
        if (auto* slot = slotFor (param))
            slot->modulation.setDepth (depth);
    }
    float getDepth (const MidiParam& param) const noexcept;

    // Ends the parameter's modulation; with keepRamping its offset fades out over the ramp first.
    void clear (const MidiParam& param, bool keepRamping) noexcept;
    // Ends it at once with a depth of 0: a loaded state starts unmodulated.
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
        float units = 0.0f, from = 0.0f, offset = 0.0f;
        std::uint32_t shape = 0;
        const ParameterValueObject* store = nullptr;
        bool underAutomator = false;
        std::atomic<float> shownPosition { 0.0f };
    };

    // Read once or twice a block for each modulated parameter: the usual case stays inline.
    Slot* slotFor (const MidiParam& param) const noexcept
    {
        // A registered parameter's host index is its slot as a rule: no search on the audio thread.
        const auto index = param.getParameterIndex();
        if (juce::isPositiveAndBelow (index, (int) slots.size()) && slots[(size_t) index]->param == &param)
            return slots[(size_t) index].get();
        return searchFor (param);
    }
    Slot* searchFor (const MidiParam& param) const noexcept;

    std::vector<std::unique_ptr<Slot>> slots;

    JUCE_DECLARE_NON_COPYABLE (ParameterModulations)
};
