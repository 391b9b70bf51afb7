#pragma once

#include <JuceHeader.h>

#include "dsp/AutoFilterEngine.h"
#include "dsp/FFTProcessor.h"
#include "dsp/WaveGenProcessor.h"

#include <atomic>
#include <limits>

// The auto-filter section: a stereo RBJ filter of one of nine responses whose cutoff follows
// "Freq", its LFO section and an external modulation once per block, followed by a spectrum
// analyser that sees the filtered signal.
//
// Threads: process runs on the audio thread and owns the running filter design; it allocates
// nothing and takes no lock. The panels (message thread) and state loads only post a new
// response or a reset, which the next block applies; prepare runs while no block does.
class AutoFilterProcessor
{
public:
    // What the owner hands it every block.
    struct Controls
    {
        float freqHz = 8000.1f;         // "Freq" in Hz: a change sets Fc at once
        float freqNormalised = 0.0f;    // "Freq" on its range, 0 … 1: the centre of the cutoff
        float resonance = 0.5f;         // "Res" as a control 0 … 1
        float lfoAmount = 1.0f;         // the LFO's amount, 0 … 1 of its range
        // Adds half of it to the normalised cutoff (2 at full modulation moves it by 1).
        float externalModulation = 0.0f;
        bool lfoEnabled = true;         // off: the cutoff stays where "Freq" and type changes put it
        WaveGenProcessor::Controls lfo;
    };

    static constexpr float initialFreqHz = 8000.1f;
    // "Res" starts at 1 on its 0.1 … 2 scale.
    static constexpr float initialResControl = (1.0f - 0.1f) / (2.0f - 0.1f);

    AutoFilterProcessor();

    // While no block runs: the running response takes the rate and the controls as they are now
    // and its state is cleared; the LFO and the analyser are prepared too.
    void prepare (double sampleRate, int blockSize, const Controls& controls);
    // Clears the filter's state at the start of the next block. Any thread.
    void reset() noexcept { engine.requestReset(); }

    // Audio thread: filters up to two channels of the block in place (a mono block as both).
    void process (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept;

    // Selects one of the responses 1 … 9 (AutoFilterEngine::FilterType) for the next block: Fc
    // from "Freq", the slot "Res" drives (quality factor, bandwidth or shelf gain) from "Res", the
    // other slots at their defaults. Any thread but the audio thread. A type outside 1 … 9 is
    // refused: returns false, changing nothing.
    bool setFilterType (int type);
    int getFilterType() const noexcept { return engine.getRequestedType(); }
    // Moves on with every accepted response, so a panel can tell that the selection changed.
    juce::uint32 getFilterTypeChanges() const noexcept { return typeChanges.load(); }

    // The spectrum of the filtered signal and the LFO's decimated output, for their displays (each
    // the single reader of its feed). The spectrum is fed only while a display holds a viewer of it.
    FFTProcessor& getSpectrumDisplay() noexcept { return analyser; }
    DisplayFifo& getLfoDisplay() noexcept { return lfo.getDisplay(); }
    double getLfoSampleRate() const noexcept { return lfo.getSampleRate(); }
    // The LFO as the last block left it; only read.
    const WaveGenProcessor& getLfo() const noexcept { return lfo; }

    // The LFO oscillator's own keys ("WaveGenProcessor" child of the LFO's state).
    void saveLfoState (juce::ValueTree& child) const { lfo.saveState (child); }
    void loadLfoState (const juce::ValueTree& child) { lfo.loadState (child); }

    // What the filter runs, for drawing its response: any thread.
    AutoFilterEngine::Snapshot getFilterSnapshot() const noexcept { return engine.getSnapshot(); }

    // Audio thread (or tests between blocks): the cutoff the last block gave the filter, and the
    // running design.
    float getLastCutoff() const noexcept { return engine.getLastCutoff(); }
    const Dsp::Filter& getRunningFilter() const noexcept { return engine.getFilter(); }

    // "Freq" in Hz for a normalised cutoff control, through the mel scale.
    static float cutoffHz (float control) noexcept;

private:
    juce::AudioBuffer<float> scratch;
    AutoFilterEngine engine;
    std::atomic<juce::uint32> typeChanges { 0 };
    // The last control's cutoff: a settled envelope and LFO give the same control block after block.
    float cutoffControl = std::numeric_limits<float>::quiet_NaN(), cutoffControlHz = 0.0f;
    FFTProcessor analyser;
    // Only advanced and read once per block while it is enabled; its audio is not run.
    WaveGenProcessor lfo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoFilterProcessor)
};
