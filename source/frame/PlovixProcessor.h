#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <JuceHeader.h>

#include "dsp/AutoFilterProcessor.h"
#include "dsp/EnvFollowerProcessor.h"
#include "dsp/FilterView.h"
#include "dsp/PlovixEngine.h"
#include "dsp/WaveView.h"
#include "frame/InternalPlugin.h"
#include "frame/PlovixParameters.h"
#include "parameters/NormalisedValueCache.h"
#include "platform/ProductIdentity.h"

// The processor the host sees: each block passes through its engine (the envelope follower, the
// auto-filter, dry/wet, the channel strip and the bypass fade). The follower's envelope, scaled by
// five depth parameters, moves the mix, the filter's resonance, its LFO's rate and amount, and its
// cutoff.
//
// It owns the twenty host parameters (made from their table) and the engine, which is plain DSP:
// at the start of every block it reads each control the engine needs from the parameters' value
// stores and hands them over, so whatever the host, a control, learnt MIDI or a state load wrote
// before a block is what that block plays. The envelope's modulation is worked out here, when the
// engine has the block's envelope, and handed on; the stores keep what the user set.
//
// A new processor is switched off ("Enabled" 0): it passes its input dry through the channel strip
// until its Enabled control, a learnt MIDI toggle or live mode switches it on; restoring a state
// never switches it.
// Hosts may build and delete the processor on a thread other than the message thread (a Linux
// host before it opens an editor). The frame registers listeners and runs timers that belong to
// the message thread, so construction and destruction then hold the message-manager lock.
class MessageLockedLifecycle
{
protected:
    MessageLockedLifecycle() { acquire(); }
    void acquire();
    void release() { lock.reset(); }

private:
    std::unique_ptr<juce::MessageManagerLock> lock;
};

class PlovixProcessor : protected MessageLockedLifecycle,
                        public InternalPlugin,
                        private PlovixEngine::Modulation
{
public:
    // Host parameter indices, each the row of its host id in PlovixParameters::specs.
    enum ParamIndex
    {
        mixIndex = PlovixParameters::rowOf ("Mix"),
        modeIndex = PlovixParameters::rowOf ("Mode"),
        thresholdIndex = PlovixParameters::rowOf ("Threshold"),
        attackIndex = PlovixParameters::rowOf ("Attack"),
        decayIndex = PlovixParameters::rowOf ("Decay"),
        sustainIndex = PlovixParameters::rowOf ("Sustain"),
        releaseIndex = PlovixParameters::rowOf ("Release"),
        attackSlopeIndex = PlovixParameters::rowOf ("AttackSlope"),
        releaseSlopeIndex = PlovixParameters::rowOf ("ReleaseSlope"),
        mixModIndex = PlovixParameters::rowOf ("Mix Mod"),
        freqModIndex = PlovixParameters::rowOf ("Freq Mod"),
        resModIndex = PlovixParameters::rowOf ("Res Mod"),
        lfoFreqModIndex = PlovixParameters::rowOf ("LFO F Mod"),
        lfoAmpModIndex = PlovixParameters::rowOf ("LFO Amp Mod"),
        freqIndex = PlovixParameters::rowOf ("Base"),
        resIndex = PlovixParameters::rowOf ("Res"),
        lfoFreqIndex = PlovixParameters::rowOf ("Freq"),
        lfoAmountIndex = PlovixParameters::rowOf ("Amp"),
        warpIndex = PlovixParameters::rowOf ("Skew"),
        phaseIndex = PlovixParameters::rowOf ("Phase"),
        numParams = PlovixParameters::count
    };
    // Panels and the envelope's controls walk these runs of rows in host order.
    static_assert (thresholdIndex == modeIndex + 1 && releaseSlopeIndex == modeIndex + 7);
    static_assert (lfoAmpModIndex == mixModIndex + 4 && phaseIndex == numParams - 1);

    explicit PlovixProcessor (std::shared_ptr<SharedProcessData> services);
    ~PlovixProcessor() override;

    void releaseResources() override {}

    // A host prepares before it plays from the start (its engine restarting, an export): what
    // played before leaves nothing behind, so the same input gives the same output as in a new
    // instance.
    void prepareToPlay (double sampleRate, int blockSize) override;
    // A host's reset (its playback stopped) reaches the filter, which stops ringing.
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using InternalPlugin::processBlock;
    // Bypassed, the audio passes as it is; the host still hands its parameter values over. Entering
    // bypass fades the sound out over the input, leaving it fades the sound back in from a
    // restarted filter, so neither clicks.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using InternalPlugin::processBlockBypassed;

    // Older and current states keep the sections' settings as children of the product's tree:
    // "AutoFilter" (with its "LFO") and "EnvelopeFollower", each with nodes of its own.
    void afterLoadHook (juce::ValueTree state) override;
    void beforeSaveHook (juce::ValueTree state) override;
    // A load may rename "Mode" or change units: the host hears of it like of the mode's name.
    void tellHostOfLoadedState() override;
    // Besides the parameters' settings: the filter's response, the LFO's shape and the settings
    // of the envelope and the LFO that no host parameter carries.
    void foldSavedSettings (SettingsFingerprint& fingerprint) override;
    // A host hears from the plug-in's message thread only while an editor is showing: on Linux
    // the plug-in shares the host's thread only then, and a host may take news from another
    // thread for a fault.
    bool canTellHostNow() override;

    // Replaces the base's dirty rule: keeps the mode rule and tells listeners of any change.
    void parameterValueChanged (int parameterIndex, float newValue) override;
    // The mode parameter's change messages bring the mode rule of a host write made on the
    // audio thread, and those of "Decay" and "Sustain" put back their switches after a load
    // enabled them; the rest go to the base.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // The envelope value of the last processed block, and what the last block handed each section.
    // Audio thread, or between blocks.
    float getLastEnvelope() const noexcept { return lastEnvelope; }
    const EnvFollowerProcessor::Controls& getLastFollowerControls() const noexcept { return blockControls.follower; }
    const AutoFilterProcessor::Controls& getLastFilterControls() const noexcept { return lastModulated.filter; }

    // The external cutoff modulation for an envelope value and a "Freq Mod" depth in % (-100 … 100).
    static float cutoffModulation (float envelope, float depthPercent) noexcept;

    // The LFO rate in Hz that "LFO Freq" asks for at a tempo and metre; NaN when it cannot tell.
    double getLfoRateHz (double bpm, int beatsPerBar) const noexcept;

    // The decay segment's bend, -100 … 100 % (0 is straight): no host parameter, the envelope
    // graph edits it and states keep it. Any thread.
    float getDecaySlope() const noexcept { return decaySlope.load(); }
    void setDecaySlope (float percent) noexcept;

    // Message thread: brings the mode's name and the switches of "Decay" and "Sustain" in line with
    // the mode (a panel opening does, whatever reached it before), and tells the host of a name it
    // has not heard yet once an editor is showing.
    void followMode() { applyModeRule (isTriggerMode()); }

    // Whether the LFO moves the cutoff (older states could switch it off). Any thread.
    bool isLfoEnabled() const noexcept { return lfoEnabled.load(); }

    // The filter's response, 1 … 9 (AutoFilterEngine::FilterType): taken by the next block, through
    // a lock-free mailbox. A type outside 1 … 9 is refused: returns false, changing nothing. Any
    // thread but the audio thread; on the message thread a change tells listeners.
    bool setFilterType (int type);
    int getFilterType() const noexcept { return engine.getFilter().getFilterType(); }
    // Moves on with every accepted response, so a panel can tell that the selection changed.
    juce::uint32 getFilterTypeChanges() const noexcept { return engine.getFilter().getFilterTypeChanges(); }
    // What the filter runs, for drawing its response: any thread.
    AutoFilterEngine::Snapshot getFilterSnapshot() const noexcept { return engine.getFilter().getFilterSnapshot(); }

    // The LFO's shape (WaveGenerator::Shape): states keep it and the next block hands it to the
    // oscillator. Any thread but the audio thread; on the message thread a change tells listeners.
    void setLfoWave (int shape);
    int getLfoWave() const noexcept { return lfoWave.load(); }

    // What the panels draw from. The envelope is only read; each display feed has one reader, the
    // graph that drains it; settings go through the product's setters.
    const ADSR_Generator& getEnvelopeView() const noexcept { return engine.getFollower().getEnvelope(); }
    EnvFollowerProcessor::Displays& getFollowerDisplays() noexcept { return engine.getFollower().getDisplays(); }
    FilterView& getFilterView() noexcept { return filterView; }
    WaveView& getLfoView() noexcept { return lfoView; }
    // The sections' sample rates as last prepared.
    double getEnvelopeSampleRate() const noexcept { return engine.getFollower().getEnvelope().getSampleRate(); }
    double getLfoSampleRate() const noexcept { return engine.getFilter().getLfoSampleRate(); }
    // The cutoff the last block gave the filter, and its running design. Audio thread, or between
    // blocks.
    float getLastCutoff() const noexcept { return engine.getFilter().getLastCutoff(); }
    const Dsp::Filter& getRunningFilter() const noexcept { return engine.getFilter().getRunningFilter(); }
    // Where the channel strip's gain ramps are, left (0) and right (1). Audio thread, or between
    // blocks.
    float getStripGain (int channel) const noexcept { return engine.getStripGain (channel); }

protected:
    // For a class built on this one: the message-manager lock stays held until that class's own
    // constructor ends (it calls release()), so the message thread never calls into a half-built
    // object.
    struct KeepLockWhileBuilt {};
    PlovixProcessor (std::shared_ptr<SharedProcessData> services, KeepLockWhileBuilt);

    // Set while the plug-in layer builds the editor: the host asked for it on a thread that is not
    // yet the plug-in's, so it hears of nothing meanwhile.
    bool constructingEditor = false;

private:
    // A block, playing or bypassed: the frame's steps around the engine.
    void playBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool playing);
    // What the engine plays this block, from the parameters, the built-ins and the strip; only
    // that the sound is silence while a load or save runs. Audio thread.
    const PlovixEngine::Controls& readControls (bool playing, bool busy) noexcept;
    // What the envelope moves in a piece of the block: each modulation ramp aimed and moved on once,
    // the filter's controls and the wet share read from the modulated values. Audio thread.
    const PlovixEngine::Modulated& modulate (float envelope, int numSamples) noexcept override;

    // Trigger mode while "Mode" is not 0: the name of "Mode" and whether "Decay" and "Sustain"
    // can be edited follow it (the generator reads "Mode" every block).
    void applyModeRule (bool trigger);
    static juce::String modeName (bool trigger) { return trigger ? "Trigger Mode" : "Track Mode"; }
    // Tells the host to read the parameters' names and units again, once it can hear it.
    void tellHostOfStaleInfo();
    bool isTriggerMode();

    // What each section plays this block, read from the parameters. Audio thread.
    EnvFollowerProcessor::Controls followerControls (const CustomPlayHead& transport) noexcept;
    AutoFilterProcessor::Controls filterControls (float envelope, const CustomPlayHead& transport) noexcept;
    // The same, from the message thread before playing.
    AutoFilterProcessor::Controls currentFilterControls() noexcept;

    // Off the audio thread: "LFO Freq" in units the rate cannot read goes to mid-range measures.
    void repairLfoFreqUnits();

    // The sections' children of a state tree.
    void loadSectionStates (const juce::ValueTree& tree);
    void saveSectionStates (juce::ValueTree& tree);

    MidiParam& param (int index) const noexcept { return *params.getUnchecked (index); }

    // Conversions of stored values that cost, redone only when the value or its ranges move.
    // Audio thread.
    struct TimeCache
    {
        float ms = 0.0f;
        float from = std::numeric_limits<float>::quiet_NaN();
        std::uint32_t shape = 0;
        double bpm = 0.0;
        int beats = 0;
    };
    float timeInMs (TimeCache& cache, const MidiParam& time, const CustomPlayHead& transport) noexcept;
    std::array<TimeCache, 3> times;
    struct SustainCache
    {
        double level = 0.0;
        float from = std::numeric_limits<float>::quiet_NaN();
        std::uint32_t shape = 0;
    } sustain;
    struct RateCache
    {
        double hz = std::numeric_limits<double>::quiet_NaN();
        float from = std::numeric_limits<float>::quiet_NaN();
        std::uint32_t shape = 0;
        double bpm = 0.0;
        int beats = 0;
    } rate;
    NormalisedValueCache freqNormalised, attackSlope, releaseSlope;
    // What the follower's controls were last worked out from, bit for bit: the stores of its
    // parameters, their values and shape versions, the decay slope and the tempo. The same inputs
    // give the same controls, so a block where none moved keeps them without converting anything.
    struct FollowerInputs
    {
        static constexpr int count = 8;
        std::array<const ParameterValueObject*, count> stores {};
        std::array<float, count> values {};
        std::array<std::uint32_t, count> shapes {};
        float decaySlope = 0.0f;
        int beats = 0;
        double bpm = 0.0;
    };
    static_assert (sizeof (FollowerInputs) == 8 * (sizeof (void*) + 8) + 16, "no padding: compared as bytes");
    FollowerInputs followerInputs;
    bool followerInputsRead = false;
    // Whether the follower's inputs moved since they were last read (and takes them). Audio thread.
    bool followerInputsChanged (const CustomPlayHead& transport) noexcept;
    // The played values of "Res", "LFO %" and "Mix" as shares of their ranges, converted again only
    // when the value or the range moves.
    NormalisedValueCache resShare, lfoAmountShare, mixShare;

    // The panels' views: reads go to the sections, settings to the product's setters.
    class ProductFilterView final : public FilterView
    {
    public:
        explicit ProductFilterView (PlovixProcessor& p) noexcept : owner (p) {}
        int getFilterType() const noexcept override { return owner.getFilterType(); }
        juce::uint32 getFilterTypeChanges() const noexcept override { return owner.getFilterTypeChanges(); }
        AutoFilterEngine::Snapshot getFilterSnapshot() const noexcept override { return owner.getFilterSnapshot(); }
        bool setFilterType (int type) override { return owner.setFilterType (type); }
        FFTProcessor& getSpectrumDisplay() noexcept override { return owner.engine.getFilter().getSpectrumDisplay(); }

    private:
        PlovixProcessor& owner;
    };

    class ProductLfoView final : public WaveView
    {
    public:
        explicit ProductLfoView (PlovixProcessor& p) noexcept : owner (p) {}
        DisplayFifo& getWaveDisplay() noexcept override { return owner.engine.getFilter().getLfoDisplay(); }
        int getWaveShape() const noexcept override { return owner.getLfoWave(); }
        void setWaveShape (int shape) override { owner.setLfoWave (shape); }

    private:
        PlovixProcessor& owner;
    };

    PlovixEngine engine;
    // A bypassed block's MIDI: none.
    juce::MidiBuffer noMidi;
    ProductFilterView filterView { *this };
    ProductLfoView lfoView { *this };

    std::atomic<float> decaySlope { 0.0f };
    std::atomic<int> lfoWave { WaveGenerator::sine };
    std::atomic<bool> lfoEnabled { true };
    // The LFO's settings no host parameter carries; states keep them.
    std::atomic<float> lfoTone { 0.0f }, lfoToneDepth { 4.0f }, lfoPitchOffset { 0.0f };

    // A name or units changed since the host was last told.
    bool hostInfoStale = false;

    float lastEnvelope = 0.0f;
    // What the last block handed the engine, and the last piece's modulation.
    PlovixEngine::Controls blockControls;
    PlovixEngine::Modulated lastModulated;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlovixProcessor)
};
