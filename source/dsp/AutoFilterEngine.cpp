#include <JuceHeader.h>

#include "dsp/AutoFilterEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
template <std::size_t Index, class Bank>
Dsp::Filter& emplaceDesign (Bank& bank, int transitionSamples) noexcept
{
    return std::get<Index> (bank).emplace (transitionSamples);
}
} // namespace

AutoFilterEngine::AutoFilterEngine (int type, double rate, float freqHz, float resControl)
    : typeWord ((std::uint64_t) (isValidType (type) ? type : lowPass)),
      latestFreq (freqHz),
      latestRes (resControl)
{
    if (! isValidType (type))
        type = lowPass;
    if (rate > 0.0)
        sampleRate = rate;

    auto& design = makeDesign (type);
    auto p = design.getDefaultParams();
    p[0] = sampleRate;
    p[1] = freqHz;
    if (const int q = design.findParamId (Dsp::ParamId::q); q >= 0)
        p[(std::size_t) q] = resonanceSlotValue (design.getParamInfo (q), resControl);
    design.setParams (p);

    active = &design;
    activeType = type;
    appliedType = typeWord.load();
    publish();
}

Dsp::Filter& AutoFilterEngine::makeDesign (int type) noexcept
{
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

//==================================================================================================
bool AutoFilterEngine::requestType (int type, float freqHz, float resControl) noexcept
{
    if (! isValidType (type))
        return false;

    latestFreq.store (freqHz, std::memory_order_relaxed);
    latestRes.store (resControl, std::memory_order_relaxed);
    typeWord.store ((nextStamp() << 4) | (std::uint64_t) type, std::memory_order_release);
    return true;
}

void AutoFilterEngine::requestFrequency (float hz) noexcept
{
    latestFreq.store (hz, std::memory_order_relaxed);
    freqStamp.store (nextStamp(), std::memory_order_release);
}

void AutoFilterEngine::requestResonance (float resControl) noexcept
{
    latestRes.store (resControl, std::memory_order_relaxed);
    resStamp.store (nextStamp(), std::memory_order_release);
}

void AutoFilterEngine::requestReset() noexcept
{
    resetRequested.store (true, std::memory_order_release);
}

//==================================================================================================
void AutoFilterEngine::prepare (double rate) noexcept
{
    applyRequests();
    active->reset();
    if (rate > 0.0)
    {
        sampleRate = rate;
        active->setParamById (Dsp::ParamId::sampleRate, rate);
        publish();
    }
}

void AutoFilterEngine::applyRequests() noexcept
{
    // Stamps are taken in posting order, so applying the pending requests by stamp replays them
    // in that order; each reads the newest values, which are at least as new as the request.
    enum Kind
    {
        type,
        freq,
        res
    };
    struct Pending
    {
        std::uint64_t stamp;
        Kind kind;
    };

    Pending pending[3];
    int count = 0;

    const auto typeNow = typeWord.load (std::memory_order_acquire);
    if (typeNow != appliedType)
        pending[count++] = { typeNow >> 4, type };
    const auto freqNow = freqStamp.load (std::memory_order_acquire);
    if (freqNow != appliedFreq)
        pending[count++] = { freqNow, freq };
    const auto resNow = resStamp.load (std::memory_order_acquire);
    if (resNow != appliedRes)
        pending[count++] = { resNow, res };

    std::sort (pending, pending + count, [] (const Pending& a, const Pending& b) { return a.stamp < b.stamp; });

    for (int i = 0; i < count; ++i)
    {
        switch (pending[i].kind)
        {
            case type: appliedType = typeNow; install ((int) (typeNow & typeMask)); break;
            case freq: appliedFreq = freqNow; applyFrequency(); break;
            case res:  appliedRes = resNow; applyResonance(); break;
        }
    }

    if (resetRequested.exchange (false, std::memory_order_acquire))
        active->reset();

    if (count > 0)
        publish();
}

void AutoFilterEngine::install (int type) noexcept
{
    auto& design = makeDesign (type);

    // Taking the running design's slots is the new design's first setting, which applies at once;
    // the settings below then glide from there.
    design.copyParamsFrom (*active);

    auto p = design.getParams();
    p[0] = sampleRate;
    p[1] = latestFreq.load (std::memory_order_relaxed);
    if (const int q = design.findParamId (Dsp::ParamId::q); q >= 0)
        p[(std::size_t) q] = resonanceSlotValue (design.getParamInfo (q), latestRes.load (std::memory_order_relaxed));
    design.setParams (p);
    design.reset();

    active = &design;
    activeBank = 1 - activeBank;
    activeType = type;
}

void AutoFilterEngine::applyFrequency() noexcept
{
    active->setParamById (Dsp::ParamId::frequency, latestFreq.load (std::memory_order_relaxed));
}

void AutoFilterEngine::applyResonance() noexcept
{
    active->setParam (2, resonanceSlotValue (active->getParamInfo (2), latestRes.load (std::memory_order_relaxed)));
}

bool AutoFilterEngine::setCutoff (float hz) noexcept
{
    if (! (std::abs (lastCutoff - hz) > cutoffTolerance))
        return false;

    lastCutoff = hz;
    active->setParamById (Dsp::ParamId::frequency, hz);
    publish();
    return true;
}

//==================================================================================================
void AutoFilterEngine::publish() noexcept
{
    const auto seq = snapshotSequence.load (std::memory_order_relaxed);
    snapshotSequence.store (seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    snapshotType.store (activeType, std::memory_order_relaxed);
    snapshotNumParams.store (active->getNumParams(), std::memory_order_relaxed);
    const auto& p = active->getParams();
    for (std::size_t i = 0; i < Dsp::maxParams; ++i)
        snapshotParams[i].store (p[i], std::memory_order_relaxed);

    snapshotSequence.store (seq + 2, std::memory_order_release);
}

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
        std::atomic_thread_fence (std::memory_order_acquire);
        if ((before & 1) == 0 && snapshotSequence.load (std::memory_order_relaxed) == before)
            return s;
    }
}
