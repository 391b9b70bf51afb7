#pragma once

#include "dsp/FilterDesign.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <tuple>

// The auto-filter's running filter: one smoothed two-channel RBJ design at a time, owned by the
// audio thread.
//
// The audio thread hands it "Freq" and "Res" at the start of every block and it follows whatever
// changed since the last block. Other threads never touch the design: they post a new response or
// a state reset into lock-free mailboxes, which the next block applies with the values it brings.
// Every design lives in storage made at construction, so switching responses allocates and frees
// nothing.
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

    // Slot 1 of every design is the cutoff: set by index, it needs no look-up by identifier (the
    // cutoff moves every block).
    static constexpr int cutoffSlot = 1;
    // Slot 2 of every design is the one "Res" drives: the quality factor, the bandwidth in octaves
    // or the shelf gain, from a "Res" control value 0 … 1 through the slot's own control scale, in
    // single precision.
    static constexpr int resonanceSlot = 2;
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

    // Installs `type` (a low pass when invalid) at once with Fs, Fc = freqHz and the "Res" slot
    // from resControl.
    AutoFilterEngine (int type, double sampleRate, float freqHz, float resControl);

    //==============================================================================================
    // Requests: lock-free and allocation-free, from any thread. Each takes effect at the start of
    // the next block (or at prepare), with the values that block brings.

    // A new response: its "Res" slot and Fc are set from "Freq" and "Res" and its other slots take
    // their defaults, so the result depends on the controls alone, not on the response before.
    // Returns false, changing nothing, for a type outside 1 … 9.
    bool requestType (int type) noexcept;
    void requestReset() noexcept;

    // The response most recently requested (or installed at construction).
    int getRequestedType() const noexcept { return (int) (typeWord.load (std::memory_order_acquire) & typeMask); }

    //==============================================================================================
    // Owner, while no block runs: applies what is pending with "Freq" (Hz) and "Res" (0 … 1) as
    // they are, clears the state, ends any glide and sets Fs.
    void prepare (double sampleRate, float freqHz, float resControl) noexcept;

    //==============================================================================================
    // Audio thread.

    // The block's "Freq" (Hz) and "Res" (0 … 1), and what other threads requested: a changed
    // "Freq" sets Fc at once and the block's cutoff is then given to the filter again (unless
    // freqSetsFc is false: an owner whose block's cutoff already follows "Freq"); a changed "Res"
    // sets its slot; a new response is installed with both.
    void applyControls (float freqHz, float resControl, bool freqSetsFc = true) noexcept;

    // The block's computed cutoff: moves the design's Fc (with its transition) only when it
    // differs from the last one given by more than cutoffTolerance, or when a new response or
    // "Freq" has set Fc since. Returns whether it did.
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

    // The exact coefficients of a snapshot's response and slots: a drawing reads the response from
    // this copy, never from a design that the audio thread or a state load may replace.
    static Dsp::BiquadCoefficients coefficientsOf (const Snapshot& snapshot) noexcept;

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
    // The slots a design of a new response heads for.
    Dsp::Params slotsFor (const Dsp::Filter& design, float freqHz, float resControl) const noexcept;
    void install (int type, float freqHz, float resControl) noexcept;
    void publish() noexcept;

    // Two banks: a new design is built beside the running one, whose slots it copies.
    DesignBank banks[2];
    int activeBank = 0;
    Dsp::Filter* active = nullptr;
    int activeType = lowPass;
    float lastCutoff = 0.0f;
    bool cutoffOverridden = false;
    double sampleRate = defaultSampleRate;

    // Mailboxes: the type shares its word with a count of requests.
    std::atomic<std::uint64_t> typeWord;
    std::atomic<bool> resetRequested { false };
    std::uint64_t appliedType = 0;
    // "Freq" and "Res" as the last block (or the construction) gave them.
    float appliedFreqHz = 0.0f, appliedRes = 0.0f;

    // Seqlock-published copy of the running response for other threads.
    mutable std::atomic<std::uint32_t> snapshotSequence { 0 };
    std::atomic<int> snapshotType { lowPass };
    std::atomic<int> snapshotNumParams { 0 };
    std::atomic<double> snapshotParams[Dsp::maxParams] {};

    JUCE_DECLARE_NON_COPYABLE (AutoFilterEngine)
};
