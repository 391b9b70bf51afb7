#pragma once

#include "platform/FilterDesign.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <tuple>

// The auto-filter's running filter: one smoothed two-channel RBJ design at a time, owned by the
// audio thread.
//
// Other threads never touch the design. They post requests (a new response, a new "Freq", a new
// "Res", a state reset) into lock-free mailboxes, and the audio thread applies them in the order
// they were posted at the start of its next block. Every design lives in storage made at
// construction, so switching responses allocates and frees nothing.
class AutoFilterEngine
{
public:
    // The responses, as stored in the state's "filterType".
    enum FilterType
    {
        lowPass = 1,
        highPass,
        bandPass1,
        bandPass2,
        bandStop,
        lowShelf,
        highShelf,
        bandShelf,
        allPass
    };

    static constexpr int transitionSamples = 1024;
    // Cutoff moves up to this many Hz leave the filter alone.
    static constexpr float cutoffTolerance = 0.01f;
    static constexpr double defaultSampleRate = 44100.0;

    static constexpr bool isValidType (int type) noexcept { return type >= lowPass && type <= allPass; }

    // Slot 2 of a design for a "Res" control value 0 … 1: the slot's own control scale (a quality
    // factor, a bandwidth in octaves or a shelf gain), in single precision. Type changes and "Res"
    // changes both use it.
    static float resonanceSlotValue (const Dsp::ParamInfo& slot, float resControl) noexcept
    {
        return (float) slot.toNative (resControl);
    }

    // The normalised cutoff: the LFO (scaled by its normalised amount and 0.3) plus the normalised
    // "Freq" plus half the external modulation, summed in double and rounded to single precision.
    // The caller converts it to Hz through the "Freq" range.
    static float cutoffControl (double lfoValue, double lfoAmount, double freqControl, double externalModulation) noexcept
    {
        return (float) (lfoValue * lfoAmount * 0.3 + freqControl + externalModulation * 0.5);
    }

    // Installs `type` (a low pass when invalid) at once with Fs, Fc = freqHz and, for designs with
    // a quality factor, Q from resControl.
    AutoFilterEngine (int type, double sampleRate, float freqHz, float resControl);

    //==============================================================================================
    // Requests: lock-free and allocation-free, from any thread. Each takes effect at the start of
    // the next block (or at prepare). The newest "Freq" and "Res" given to any request are the
    // ones a type change uses.

    // A new response taking the running design's slots by identifier, with Fc = freqHz and Q from
    // resControl. Returns false, changing nothing, for a type outside 1 … 9.
    bool requestType (int type, float freqHz, float resControl) noexcept;
    void requestFrequency (float hz) noexcept;
    void requestResonance (float resControl) noexcept;
    void requestReset() noexcept;

    // The response most recently requested (or installed at construction).
    int getRequestedType() const noexcept { return (int) (typeWord.load (std::memory_order_acquire) & typeMask); }

    //==============================================================================================
    // Owner, while no block runs: applies what is pending, clears the state and sets Fs.
    void prepare (double sampleRate) noexcept;

    //==============================================================================================
    // Audio thread.

    void applyRequests() noexcept;

    // The block's computed cutoff: moves the design's Fc (with its transition) only when it
    // differs from the last one given by more than cutoffTolerance. Returns whether it did.
    bool setCutoff (float hz) noexcept;
    float getLastCutoff() const noexcept { return lastCutoff; }

    // Filters two channels of n samples in place.
    void process (int numSamples, float* const* channels) noexcept { active->process (numSamples, channels); }

    // The running design; only for the audio thread (or while no block runs).
    const Dsp::Filter& getFilter() const noexcept { return *active; }
    int getActiveType() const noexcept { return activeType; }

    //==============================================================================================
    // Any thread: the running response and the slots it is heading for, as of the last change the
    // audio thread applied.
    struct Snapshot
    {
        int type = lowPass;
        Dsp::Params params {};
        int numParams = 0;
    };

    Snapshot getSnapshot() const noexcept;

private:
    template <class Design>
    using Smoothed = Dsp::SmoothedFilterDesign<Design, 2, Dsp::DirectFormI>;

    using DesignBank = std::tuple<std::optional<Smoothed<Dsp::RBJ::Design::LowPass>>,
                                  std::optional<Smoothed<Dsp::RBJ::Design::HighPass>>,
                                  std::optional<Smoothed<Dsp::RBJ::Design::BandPass1>>,
                                  std::optional<Smoothed<Dsp::RBJ::Design::BandPass2>>,
                                  std::optional<Smoothed<Dsp::RBJ::Design::BandStop>>,
                                  std::optional<Smoothed<Dsp::RBJ::Design::LowShelf>>,
                                  std::optional<Smoothed<Dsp::RBJ::Design::HighShelf>>,
                                  std::optional<Smoothed<Dsp::RBJ::Design::BandShelf>>,
                                  std::optional<Smoothed<Dsp::RBJ::Design::AllPass>>>;

    static constexpr std::uint64_t typeMask = 0xf;

    // A fresh design of `type` in the bank the running one is not in.
    Dsp::Filter& makeDesign (int type) noexcept;
    void install (int type) noexcept;
    void applyFrequency() noexcept;
    void applyResonance() noexcept;
    void publish() noexcept;
    std::uint64_t nextStamp() noexcept { return stampCounter.fetch_add (1, std::memory_order_relaxed) + 1; }

    // Two banks: a new design is built beside the running one, whose slots it copies.
    DesignBank banks[2];
    int activeBank = 0;
    Dsp::Filter* active = nullptr;
    int activeType = lowPass;
    float lastCutoff = 0.0f;
    double sampleRate = defaultSampleRate;

    // Mailboxes. A stamp orders the requests; the type shares its word with its stamp.
    std::atomic<std::uint64_t> stampCounter { 0 };
    std::atomic<std::uint64_t> typeWord;
    std::atomic<std::uint64_t> freqStamp { 0 }, resStamp { 0 };
    std::atomic<float> latestFreq, latestRes;
    std::atomic<bool> resetRequested { false };
    std::uint64_t appliedType = 0, appliedFreq = 0, appliedRes = 0;

    // Seqlock-published copy of the running response for other threads.
    mutable std::atomic<std::uint32_t> snapshotSequence { 0 };
    std::atomic<int> snapshotType { lowPass };
    std::atomic<int> snapshotNumParams { 0 };
    std::atomic<double> snapshotParams[Dsp::maxParams] {};

    JUCE_DECLARE_NON_COPYABLE (AutoFilterEngine)
};
