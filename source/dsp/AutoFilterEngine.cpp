/*
 * Keeps one filter design running and replaces or retunes it at block boundaries. Requests from
 * other threads wait in typeWord and resetRequested until applyControls() picks them up at the
 * start of a block; setCutoff() then gives the block's cutoff, and processing goes through
 * `active`. A replacement is built in the bank that is not in use, so the running design is intact
 * while its slots are copied. Each change of slots ends in publish(), whose copy getSnapshot()
 * reads and coefficientsOf() turns into coefficients without touching the running design.
 */
#include <JuceHeader.h>

#include "dsp/AutoFilterEngine.h"

#include <cmath>

namespace
{
// Builds the design in place inside its optional, destroying one of the same response left there
// earlier. Index is the position in DesignBank, so the order of that tuple and the numbers in
// makeDesign() must agree.
template <std::size_t Index, class Bank>
Dsp::Filter& emplaceDesign (Bank& bank, int transitionSamples) noexcept
{
    using Design = typename std::tuple_element_t<Index, Bank>::value_type::Design;
    // The cutoff is set by slot number everywhere in this class, so a design with another slot
    // order must fail to compile.
    static_assert (Design::slots[AutoFilterEngine::cutoffSlot].id == Dsp::ParamId::frequency);
    return std::get<Index> (bank).emplace (transitionSamples);
}
} // namespace

// The request word starts with a count of 0 and the installed type, and appliedType takes the same
// word. The first applyControls() with the same controls therefore finds nothing new.
AutoFilterEngine::AutoFilterEngine (int type, double rate, float freqHz, float resControl)
    : typeWord ((std::uint64_t) (isValidType (type) ? type : lowPass))
{
    if (! isValidType (type))
        type = lowPass;
    if (rate > 0.0)
        sampleRate = rate;

    auto& design = makeDesign (type);
    design.setParams (slotsFor (design, freqHz, resControl));

    active = &design;
    activeType = type;
    appliedType = typeWord.load();
    appliedFreqHz = freqHz;
    appliedRes = resControl;
    publish();
}

Dsp::Filter& AutoFilterEngine::makeDesign (int type) noexcept
{
    // While nothing runs yet, the current bank is used; after that, the other one. Asking for the
    // response that is already running thus never overwrites the running object. activeBank itself
    // is only switched by install().
    const int bank = active == nullptr ? activeBank : 1 - activeBank;
    auto& b = banks[bank];
    switch (type)
    {
        case highPass:   return emplaceDesign<1> (b, transitionSamples);
        case bandPass1:  return emplaceDesign<2> (b, transitionSamples);
        case bandPass2:  return emplaceDesign<3> (b, transitionSamples);
        case bandStop:   return emplaceDesign<4> (b, transitionSamples);
        case lowShelf:   return emplaceDesign<5> (b, transitionSamples);
        case highShelf:  return emplaceDesign<6> (b, transitionSamples);
        case bandShelf:  return emplaceDesign<7> (b, transitionSamples);
        case allPass:    return emplaceDesign<8> (b, transitionSamples);
        default:         return emplaceDesign<0> (b, transitionSamples);
    }
}

// Starts from the design's own defaults, so no slot depends on an earlier response. The "Res"
// control goes through the scale of this design's slot, so one control value can mean a different
// native value in another response.
Dsp::Params AutoFilterEngine::slotsFor (const Dsp::Filter& design, float freqHz, float resControl) const noexcept
{
    auto p = design.getDefaultParams();
    p[0] = sampleRate;
    p[cutoffSlot] = freqHz;
    p[resonanceSlot] = resonanceSlotValue (design.getParamInfo (resonanceSlot), resControl);
    return p;
}

//==================================================================================================
bool AutoFilterEngine::requestType (int type) noexcept
{
    if (! isValidType (type))
        return false;

    // Compare-exchange keeps the count and the type of concurrent requests together.
    auto word = typeWord.load (std::memory_order_relaxed);
    // A failed exchange reloads `word`, so the next try counts on from the other thread's request.
    while (! typeWord.compare_exchange_weak (word, (((word >> 4) + 1) << 4) | (std::uint64_t) type, std::memory_order_release, std::memory_order_relaxed))
    {
    }
    return true;
}

// A flag rather than a count: several requests before the next block make one reset.
void AutoFilterEngine::requestReset() noexcept
{
    resetRequested.store (true, std::memory_order_release);
}

//==================================================================================================
void AutoFilterEngine::prepare (double rate, float freqHz, float resControl) noexcept
{
    // Runs before the rate changes, so a pending response may be installed at the old rate; the
    // setParams() below then gives whichever design is active its slots at the new one.
    applyControls (freqHz, resControl);
    if (rate > 0.0)
        sampleRate = rate;

    // Playing starts afresh, as a new engine at these controls starts: their slots from the first
    // sample, with no state, glide or cutoff kept from what played before.
    active->setParams (slotsFor (*active, freqHz, resControl));
    // Has to follow setParams(), so that the new slots hold at once instead of being glided to.
    // The two cutoff fields return to the values of a new engine.
    active->restart();
    lastCutoff = 0.0f;
    cutoffOverridden = false;
    publish();
}

void AutoFilterEngine::applyControls (float freqHz, float res, bool freqSetsFc) noexcept
{
    // Read once, so that the comparison, the record in appliedType and the installed type all come
    // from the same request.
    const auto typeNow = typeWord.load (std::memory_order_acquire);
    const bool newType = typeNow != appliedType, newFreq = freqHz != appliedFreqHz, newRes = res != appliedRes;

    if (newType || newFreq || newRes)
    {
        // Recorded even when freqSetsFc is false, so a "Freq" change that was left to the block's
        // cutoff is not applied late by a later call.
        appliedType = typeNow;
        appliedFreqHz = freqHz;
        appliedRes = res;

        // A new response sets Fc and the "Res" slot itself.
        if (newType)
        {
            install ((int) (typeNow & typeMask), freqHz, res);
        }
        else
        {
            if (newFreq && freqSetsFc)
                active->setParam (cutoffSlot, freqHz);
            if (newRes)
                active->setParam (resonanceSlot, resonanceSlotValue (active->getParamInfo (resonanceSlot), res));
        }

        // What set Fc here makes the block's cutoff count as moved; a cutoff that already follows
        // "Freq" moves with it by itself.
        if (newType || (newFreq && freqSetsFc))
            cutoffOverridden = true;
    }

    // Looked at first: the exchange is a full barrier, and resets are rare.
    if (resetRequested.load (std::memory_order_relaxed) && resetRequested.exchange (false, std::memory_order_acquire))
        active->reset();

    // A reset alone is not published, since it changes neither the response nor its slots.
    if (newType || newFreq || newRes)
        publish();
}

// The order matters: makeDesign() and copyParamsFrom() both need `active` and activeBank to still
// describe the old design, so these are switched last. The old design stays in its bank unused.
void AutoFilterEngine::install (int type, float freqHz, float resControl) noexcept
{
    auto& design = makeDesign (type);

    // Taking the running design's slots is the new design's first setting, which applies at once;
    // from there it glides to the slots of the controls.
    design.copyParamsFrom (*active);
    design.setParams (slotsFor (design, freqHz, resControl));
    design.reset();

    active = &design;
    activeBank = 1 - activeBank;
    activeType = type;
}

bool AutoFilterEngine::setCutoff (float hz) noexcept
{
    // A cutoff that is not a number would never compare as moved again.
    if (! std::isfinite (hz))
        return false;
    // The distance is taken from the last cutoff that was applied, not from the last one offered,
    // so a slow drift adds up. After 1000 Hz, 1000.006 is ignored, and 1000.012 then moves the
    // filter.
    if (! cutoffOverridden && ! (std::abs (lastCutoff - hz) > cutoffTolerance))
        return false;

    // Cleared only once a finite cutoff is really applied; a rejected value leaves the flag set
    // for the next block.
    cutoffOverridden = false;
    lastCutoff = hz;
    active->setParam (cutoffSlot, hz);
    publish();
    return true;
}

//==================================================================================================
void AutoFilterEngine::publish() noexcept
{
    // The sequence is odd while the copy is being written, for example 4, 5, then 6. Reading it
    // relaxed and storing it without an exchange relies on there being one writer at a time.
    const auto seq = snapshotSequence.load (std::memory_order_relaxed);
    snapshotSequence.store (seq + 1, std::memory_order_relaxed);
    // Keeps the odd number ahead of the data: a reader that sees any new slot also sees that the
    // sequence has moved.
    std::atomic_thread_fence (std::memory_order_release);

    snapshotType.store (activeType, std::memory_order_relaxed);
    snapshotNumParams.store (active->getNumParams(), std::memory_order_relaxed);
    const auto& p = active->getParams();
    for (std::size_t i = 0; i < Dsp::maxParams; ++i)
        snapshotParams[i].store (p[i], std::memory_order_relaxed);

    snapshotSequence.store (seq + 2, std::memory_order_release);
}

// Reads the copy again until it is consistent. The writer never waits for readers; a reader that
// overlaps a write repeats its pass.
AutoFilterEngine::Snapshot AutoFilterEngine::getSnapshot() const noexcept
{
    Snapshot s;
    for (;;)
    {
        const auto before = snapshotSequence.load (std::memory_order_acquire);
        s.type = snapshotType.load (std::memory_order_relaxed);
        s.numParams = snapshotNumParams.load (std::memory_order_relaxed);
        for (std::size_t i = 0; i < Dsp::maxParams; ++i)
            s.params[i] = snapshotParams[i].load (std::memory_order_relaxed);
        // Keeps the slot reads before the second look at the sequence. A pass that began at 6 and
        // finds 8 may mix two settings and is thrown away, as is one that began at an odd number.
        std::atomic_thread_fence (std::memory_order_acquire);
        if ((before & 1) == 0 && snapshotSequence.load (std::memory_order_relaxed) == before)
            return s;
    }
}

// The cases must name the same designs as makeDesign(), or a drawing would show another response
// than the one running. A new response needs an entry in both, in DesignBank and in FilterType,
// and its number must fit the 4 bits of typeMask.
Dsp::BiquadCoefficients AutoFilterEngine::coefficientsOf (const Snapshot& s) noexcept
{
    using namespace Dsp::RBJ;
    switch (s.type)
    {
        case highPass:   return exactCoefficients<Design::HighPass> (s.params);
        case bandPass1:  return exactCoefficients<Design::BandPass1> (s.params);
        case bandPass2:  return exactCoefficients<Design::BandPass2> (s.params);
        case bandStop:   return exactCoefficients<Design::BandStop> (s.params);
        case lowShelf:   return exactCoefficients<Design::LowShelf> (s.params);
        case highShelf:  return exactCoefficients<Design::HighShelf> (s.params);
        case bandShelf:  return exactCoefficients<Design::BandShelf> (s.params);
        case allPass:    return exactCoefficients<Design::AllPass> (s.params);
        default:         return exactCoefficients<Design::LowPass> (s.params);
    }
}
