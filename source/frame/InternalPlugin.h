#pragma once

#include <JuceHeader.h>

#include "frame/ChannelStrip.h"
#include "frame/LoadSaveThread.h"
#include "frame/PluginSettingsFile.h"
#include "online/OnlineSession.h"
#include "parameters/MidiParam.h"
#include "parameters/NormalisedValueCache.h"
#include "parameters/ObjectWithParamArray.h"
#include "parameters/ParameterAutomators.h"
#include "parameters/ParameterLearners.h"
#include "parameters/ParameterModulations.h"
#include "parameters/ParameterNotifier.h"
#include "parameters/PlaybackContext.h"
#include "parameters/RealtimeGrace.h"
#include "parameters/ProcessTransport.h"
#include "presets/PresetFavourites.h"
#include "presets/PresetSession.h"
#include "presets/PresetStepper.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
 #include <xmmintrin.h>
 #define PLOVIX_MXCSR 1
#endif

class SharedProcessData;
struct ApiReply;
class InternalPlugin;

// The built-in controls around the product's sound: "Enabled", "Mix", "Live" and the channel strip.
class BuiltInControls
{
public:
    MidiParam& getEnabled() noexcept;
    MidiParam& getMix() noexcept;
    MidiParam& getLive() noexcept;
    // Live mode: "Enabled" follows the user's gestures on any registered parameter.
    void setLive (bool live);
    ChannelStrip& getChannelStrip() noexcept;

private:
    friend class InternalPlugin;
    explicit BuiltInControls (InternalPlugin& p) noexcept : processor (p) {}
    InternalPlugin& processor;
    JUCE_DECLARE_NON_COPYABLE (BuiltInControls)
};

// A processor's per-plug-in settings file (kept by the main processor only).
class ProcessorSettings
{
public:
    // Starts reading the settings file once, on the load/save thread (main processor only).
    void beginLoad();
    // The settings tree. Message thread (the load/save thread works on a copy).
    juce::ValueTree getTree() const;
    // The record arm, kept in the settings file.
    bool isArmedToRecord() const noexcept;
    void setArmedToRecord (bool armed) noexcept;

private:
    friend class InternalPlugin;
    explicit ProcessorSettings (InternalPlugin& p) noexcept : processor (p) {}
    InternalPlugin& processor;
    JUCE_DECLARE_NON_COPYABLE (ProcessorSettings)
};

// A processor's load/save thread, the lock its jobs hold, and the state loads and saves it runs.
class ProcessorLoadSave
{
public:
    LoadSaveThread& getThread() noexcept;
    juce::CriticalSection& getLock() noexcept;

    // True while the thread runs a settings or state load / saves a preset / does either.
    bool isLoading() const;
    bool isSaving() const;
    bool isBusy() const;

    // Whether requests of the audio thread (the default preset, program-change steps, a changed
    // parameter marking the preset) still wait for the message thread.
    bool hasPendingActions() const noexcept;
    // Whether every state installed so far has been applied and its host notifications delivered.
    bool areLoadsSettled() const noexcept;

    // Host state and preset state: the state tree as it is now, and a state applied.
    juce::ValueTree buildStateTree (bool withSession);
    void loadStateFromData (const void* data, int size, bool restoringHostState);
    void loadStateTree (juce::ValueTree tree, bool restoringHostState);

    // Stops the processor's worker threads, waiting for a running job to end.
    void stopWorkerThreads();

private:
    friend class InternalPlugin;
    explicit ProcessorLoadSave (InternalPlugin& p) noexcept : processor (p) {}
    InternalPlugin& processor;
    JUCE_DECLARE_NON_COPYABLE (ProcessorLoadSave)
};

// What the host sees of the product, around its sound: the built-in controls, MIDI learn and
// automators, host state, presets and the settings file. The product (PlovixProcessor) is its one
// subclass in the plug-in; the frame's tests derive small processors of their own from it.
//
// A subclass gives its buses to the constructor, creates its host parameters with new, adds them
// to the parameter array (ObjectWithParamArray) and calls registerParameters at the end of its
// constructor; it plays its blocks in processBlock, with the block steps below around its sound,
// and may fill the state hooks. The frame builds no editor: the plug-in layer's product does.
// The processor that plays for the host is the main processor (isMainProcessor): only it keeps
// the per-plug-in settings file, loads the default preset, updates the shared transport and steps
// presets on program change. A processor starts as not main: the plug-in's factory or the
// product's prepare step makes it main, and a test chooses.
//
// Threads: the block steps run on the audio thread and take no lock of this class, allocate
// nothing and never wait. Saved states are applied, the settings file is read and presets are
// saved on the "Plug Load-Save Thread" while it holds `lock`; while such a job runs the main
// processor's output is silent.
class InternalPlugin : public juce::AudioPluginInstance,
                       public juce::ChangeBroadcaster,
                       public ObjectWithParamArray
{
public:
    // The process's services are shared by every processor of the process and live as long as
    // the last of them: the plug-in layer makes them, a test program makes its own.
    // The product's name is fixed for the processor's life: its presets and state trees go by it.
    InternalPlugin (const juce::String& productName, const BusesProperties& buses, std::shared_ptr<SharedProcessData> services);
    ~InternalPlugin() override;

    //==============================================================================
    const juce::String getName() const override { return productName; }
    // The frame's part: the playback, the transport's rate and block size, room for the block's
    // MIDI. A subclass prepares its sound after it, under the callback lock.
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 1.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // The loaded preset's name, "Default" before one is loaded. Any thread.
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    const juce::String getParameterName (int index) override;
    using juce::AudioPluginInstance::getParameterName;
    const juce::String getInputChannelName (int channelIndex) const override { return juce::String (channelIndex + 1); }
    const juce::String getOutputChannelName (int channelIndex) const override { return juce::String (channelIndex + 1); }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    //==============================================================================
    // Turns on the debug extras of the views; no debug panel of its own.
    virtual juce::Component* createDebugComponent();

    // The browser hands over the full path of an audio clip it has on disk; a processor that
    // plays clips takes it here.
    virtual void loadClipFile (const juce::String&) {}

    // Whether the browser may offer its presets / audio mode button.
    bool showBrowserModeButton = false;

    // Registers the parameters of the array not yet registered with the host (a repeated call adds
    // nothing); the first call in a process with a signed-in user also asks for missing user data.
    void registerParameters();

    // The automators of the registered parameters (a slot each, added as they register).
    ParameterAutomators& getAutomators() noexcept { return automators; }
    // The envelope's modulation of the registered parameters (a slot each, added as they
    // register): what the DSP plays and where the controls draw it.
    ParameterModulations& getModulations() noexcept { return modulations; }
    const ParameterModulations& getModulations() const noexcept { return modulations; }
    // The learnt MIDI of the registered parameters and of the Enabled and Live switches.
    ParameterLearners& getLearners() noexcept { return learners; }

    // The playback this processor and everything it drives follow: sample rate, block size and
    // transport. A processor starts with one of its own that follows the process's transport and
    // that its prepare step fills in; the context reaches its parameters, automators and channel
    // strip, so none of them needs the processor. Message thread, before playing.
    virtual void setPlaybackContext (PlaybackContext::Ptr context);
    const PlaybackContext::Ptr& getPlaybackContext() const noexcept { return playback; }

    // Only the main processor keeps the settings file, loads the default preset, drives the
    // transport, steps presets and mixes. Set before playing (the factory, or the product's
    // prepare step).
    bool isMainProcessor() const noexcept { return mainProcessor.load(); }
    void setMainProcessor (bool isMain) noexcept
    {
        mainProcessor.store (isMain);
        presetSession.setMainProcessor (isMain);
    }

    // The last measured block's processing time as a share of its duration (1 = real time).
    float getCpuLoad() const noexcept { return cpuLoad.load(); }

    //==============================================================================
    // The built-in "Enabled", "Mix" and "Live" parameters and the channel strip.
    BuiltInControls& getBuiltIns() noexcept { return builtInControls; }
    // The per-plug-in settings file (main processor).
    ProcessorSettings& getSettings() noexcept { return settingsAccess; }
    // The load/save thread, its lock, and the state loads and saves it runs.
    ProcessorLoadSave& getLoadSave() noexcept { return loadSaveAccess; }

    // The preset library of the processor: its presets, packs, favourites, files, downloads and
    // records (source/presets).
    PresetSession& getPresetSession() noexcept { return presetSession; }
    // The preset front ends this processor keeps beside its session: next, previous and program
    // change, and the favourite slots of its settings file.
    PresetStepper& getPresetStepper() noexcept { return presetStepper; }
    PresetFavourites& getPresetFavourites() noexcept { return presetFavourites; }
    // The processor's web client (getClient), built on first use and shared with its editor's
    // pages: its downloads and uploads show in the editor's status overlay.
    OnlineSession& getOnlineSession() noexcept { return onlineSession; }
    // The process's services this processor was given.
    SharedProcessData& getServices() const noexcept { return *sharedData; }
    // The process's transport, recent MIDI and last prepared rate and size (part of the services).
    ProcessTransport& getTransport() const noexcept { return processTransport; }

protected:
    friend class BuiltInControls;
    friend class ProcessorSettings;
    friend class ProcessorLoadSave;

    // True while the load/save thread runs a settings or state load.
    virtual bool isLoading() const;
    // True while the load/save thread saves a preset.
    virtual bool isSaving() const;
    bool isLoadOrSaveBusy() const { return isLoading() || isSaving(); }

    // The per-plug-in settings file (main processor): read on the load/save thread, written by the
    // destructor.
    virtual void loadSettings();
    virtual void saveSettings();
    // Starts reading the settings file once (main processor only).
    void beginSettingsLoad();

    // Message thread, after a state load: the host reads names, units, latency and the program again.
    virtual void tellHostOfLoadedState();

    // What the host's state holds beyond the host parameters' values, folded into one number
    // that moves with any of it.
    struct SettingsFingerprint
    {
        std::uint64_t value = 0xcbf29ce484222325ull;
        void add (std::uint64_t x) noexcept { value = (value ^ x) * 0x100000001b3ull; }
        void add (float x) noexcept { add ((std::uint64_t) std::bit_cast<std::uint32_t> (x)); }
    };
    // Folds in the registered parameters' ranges, units and quantisation and their running
    // automators' settings; a subclass adds the settings of its own that its state keeps.
    // Message thread.
    virtual void foldSavedSettings (SettingsFingerprint& fingerprint);
    // Whether the host may hear from this processor now, on the message thread. Always, here.
    virtual bool canTellHostNow() { return true; }

    // Stops the maintenance, load/save and preset-search threads, waiting for a running job to end
    // (no maintenance run starts after this). A subclass calls it first thing in its destructor,
    // so that no job runs its hooks while it is destroyed; the base destructor calls it too.
    void stopWorkerThreads();

    // What hears the host's reports of the registered parameters and the Live switch's change
    // messages for this processor (see parameterValueChanged and changeListenerCallback below).
    juce::AudioProcessorParameter::Listener& getParameterListener() noexcept { return listeners; }
    juce::ChangeListener& getChangeListener() noexcept { return listeners; }

    // Parameter indices whose host change gesture has begun and not ended. Any thread; takes no
    // lock and never allocates once registerParameters has sized it.
    class GestureSet
    {
    public:
        void reserve (int numParameters);
        void add (int index) noexcept;
        void remove (int index) noexcept;
        bool contains (int index) const noexcept;
        bool isEmpty() const noexcept { return count.load() == 0; }

    private:
        std::unique_ptr<std::atomic<bool>[]> flags;
        int size = 0;
        std::atomic<int> count { 0 };
    };
    const GestureSet& getGesturesInProgress() const noexcept { return gesturesInProgress; }

    // The steps of a block, in the order a processBlock takes them:
    //     const BlockScope block (*this, n);
    //     if (! startBlock (buffer)) return;      // the transport
    //     processMidiAndAutomation (n, midi);
    //     const bool busy = holdWhileBusy (n);    // the sound is silence while it is true
    //     ... the sound ...
    //     passMidiOn (midi, n, busy);
    //
    // Around the whole block: denormals off (unless an outer block has them off already), the
    // block counted for the load/save thread's wait, one read scope for the parameters, the
    // host's block noted, and a block over 64 samples measured for getCpuLoad.
    class BlockScope
    {
    public:
        BlockScope (InternalPlugin& processor, int n) noexcept
            : owner (processor), numSamples (n)
        {
            // A block played inside another's on this thread finds denormals already off: only
            // the outermost looks at the floating-point mode, once, as each read and write of it
            // costs more than most of the block's bookkeeping.
            if (blocksOnThisThread == 0)
            {
#if PLOVIX_MXCSR
                savedMode = _mm_getcsr();
                modeChanged = (savedMode & flushBits) != flushBits;
                if (modeChanged)
                    _mm_setcsr (savedMode | flushBits);
#else
                if (! juce::FloatVectorOperations::areDenormalsDisabled())
                    fallback.emplace();
#endif
            }

            ++blocksOnThisThread;
            owner.blocksPlaying.fetch_add (1, std::memory_order_acq_rel);
            // One scope for the whole block: the parameter reads inside it need no shared counter.
            reading.emplace();
            owner.noteHostBlock();

            // Only longer blocks are measured, so shorter ones do not read the clock.
            if (numSamples > 64 && owner.getSampleRate() != 0.0)
                startTicks = juce::Time::getHighResolutionTicks();
        }

        ~BlockScope()
        {
            if (startTicks != 0)
                owner.noteCpuLoad (startTicks, numSamples);

            reading.reset();
            owner.blocksPlaying.fetch_sub (1, std::memory_order_acq_rel);
            --blocksOnThisThread;
#if PLOVIX_MXCSR
            if (modeChanged)
                _mm_setcsr (savedMode);
#endif
        }

        BlockScope (const BlockScope&) = delete;
        BlockScope& operator= (const BlockScope&) = delete;

    private:
        // Flush-to-zero and denormals-are-zero.
        static constexpr unsigned int flushBits = 0x8040;
        InternalPlugin& owner;
        const int numSamples;
        unsigned int savedMode = 0;
        bool modeChanged = false;
        std::optional<juce::ScopedNoDenormals> fallback;
        std::optional<RealtimeGrace::ReadScope> reading;
        juce::int64 startTicks = 0;
    };
    // False when there is nothing to play: not prepared, an empty block, or no play head (the
    // block then goes out silent). Otherwise the main processor asks for the default preset once
    // and moves the shared transport on.
    bool startBlock (juce::AudioBuffer<float>& buffer) noexcept;
    // The block's MIDI (program changes, the shared history, MIDI learn), the parameter automators
    // and, unless the sound moves them itself, the modulation ramps. Once per block.
    void processMidiAndAutomation (int numSamples, juce::MidiBuffer& midi);
    // While a load or save runs the sound does not play: the block goes out silent and the ramps
    // move on so that they keep to one step per block. Returns whether it runs.
    bool holdWhileBusy (int numSamples) noexcept;
    // The block's MIDI as it leaves: its events within the block, none while a load or save ran.
    void passMidiOn (juce::MidiBuffer& midi, int numSamples, bool busy) noexcept
    {
        // Most blocks carry no MIDI: nothing to move then.
        if (! midi.isEmpty())
            keepMidiWithin (midi, numSamples, busy);
    }
    // Every block the host hands the processor counts, bypassed or empty ones too: the parameter
    // values it sends come with them.
    void noteHostBlock() noexcept
    {
        if (isMainProcessor())
            playback->noteBlockStarted();
    }

    // What a program change does: +1 steps to the next preset, -1 to the previous one, 0 nothing.
    // last is the previous program number (-1 before the first).
    static int programChangeStep (int last, int program) noexcept;
    // The last program change seen (main processor), -1 before the first.
    int getLastProgramNumber() const noexcept { return lastProgramNumber; }

    // Called at the end of loadSettings with the settings tree.
    virtual void settingsLoaded (juce::ValueTree) {}
    // Called with a copy of each pack, preset-record, audio-information and purchase reply once
    // the processor has applied it, and of each finished download.
    virtual void apiReplyHook (const ApiReply&) {}
    virtual void downloadReplyHook (const ApiReply&) {}

    // Puts the favourites, the switches and the parameters' settings into the settings tree.
    void collectSettings();

    // Called on the load/save thread after a state tree has been applied.
    virtual void afterLoadHook (juce::ValueTree) {}
    // Called while a state tree is built, before it is returned.
    virtual void beforeSaveHook (juce::ValueTree) {}

    // The "session" child of a host state: applied / being built.
    virtual void sessionLoaded (juce::ValueTree) {}
    virtual void sessionSave (juce::ValueTree) {}

    // The host's reports of the registered parameters and the change messages of the Live switch
    // (and of whatever a subclass registers getParameterListener / getChangeListener with). A
    // subclass may replace them; what it does not handle it passes on.
    virtual void parameterValueChanged (int parameterIndex, float newValue);
    virtual void parameterGestureChanged (int parameterIndex, bool gestureIsStarting);
    virtual void changeListenerCallback (juce::ChangeBroadcaster* source);

    std::shared_ptr<SharedProcessData> sharedData;
    ProcessTransport& processTransport; // the services'
    int pluginUniqueId = -1;
    // Set by a processor whose sound aims and advances its modulation ramps itself
    // (ParameterModulations::modulate), so that this block's modulation acts in this block and every
    // ramp still moves once per block.
    bool soundAdvancesModulation = false;
    MidiParam enabled, mix;
    MidiParam live;
    // After the built-ins: it detaches its automators before any parameter goes.
    ParameterAutomators automators;
    ParameterModulations modulations;
    ParameterLearners learners;

private:
    // Reached through the accessor objects above (getBuiltIns, getLoadSave).
    // Live mode: "Enabled" follows the user's gestures on any registered parameter.
    void setLive (bool live);

    // Host state and preset state.
    juce::Identifier getStateTypeName() const;
    juce::ValueTree buildStateTree (bool withSession);
    void loadStateFromData (const void* data, int size, bool restoringHostState);
    void loadStateTree (juce::ValueTree tree, bool restoringHostState);

    // Whether requests of the audio thread (the default preset, program-change steps, a changed
    // parameter marking the preset) still wait for the message thread.
    bool hasPendingActions() const noexcept { return pendingActionFifo.getNumReady() > 0 || parameterChangedInGeneration.load() >= 0; }
    // Whether every state installed so far has been applied and its host notifications delivered.
    bool areLoadsSettled() const noexcept { return settledGeneration.load() == loadGeneration.load(); }

    // Hands the reports to the virtual functions above.
    struct Listeners : public juce::AudioProcessorParameter::Listener,
                       public juce::ChangeListener
    {
        explicit Listeners (InternalPlugin& p) : processor (p) {}
        void parameterValueChanged (int index, float value) override { processor.parameterValueChanged (index, value); }
        void parameterGestureChanged (int index, bool starting) override { processor.parameterGestureChanged (index, starting); }
        void changeListenerCallback (juce::ChangeBroadcaster* source) override { processor.changeListenerCallback (source); }
        InternalPlugin& processor;
    };
    Listeners listeners { *this };

    ChannelStrip audioNode;
    std::atomic<float> cpuLoad { 0.0f };
    std::atomic<bool> mainProcessor { false };
    GestureSet gesturesInProgress;
    bool armToRec = false;
    int lastProgramNumber = -1;
    // The load/save thread's view of this processor: its jobs, and the blocks they wait for.
    struct LoadSaveJobs : public LoadSaveThread::Owner
    {
        explicit LoadSaveJobs (InternalPlugin& p) : processor (p) {}
        void runLoadSaveJob (LoadSaveThread::Mode mode, juce::ValueTree tree, int generation) override;
        void waitForBlockToEnd (int timeoutMs) const override { processor.waitForBlockToEnd (timeoutMs); }
        InternalPlugin& processor;
    };
    LoadSaveJobs loadSaveJobs { *this };
    std::unique_ptr<LoadSaveThread> loadSave;
    juce::CriticalSection lock;
    PluginSettingsFile settingsFile;
    BuiltInControls builtInControls { *this };
    ProcessorSettings settingsAccess { *this };
    ProcessorLoadSave loadSaveAccess { *this };
    OnlineSession onlineSession;
    // The preset session's view of this processor: its state, taken and put back.
    struct SessionOwner : public PresetSession::Owner
    {
        explicit SessionOwner (InternalPlugin& p) : processor (p) {}
        void captureState (juce::MemoryBlock& destination) override { processor.getStateInformation (destination); }
        void applyState (const void* data, int size) override { processor.loadStateFromData (data, size, false); }
        InternalPlugin& processor;
    };
    SessionOwner sessionOwner { *this };
    // The load/save thread as the preset session uses it.
    struct SessionJobs : public PresetSession::LoadSaveJobs
    {
        explicit SessionJobs (InternalPlugin& p) : processor (p) {}
        bool isLoading() const override { return processor.isLoading(); }
        bool isSaving() const override { return processor.isSaving(); }
        bool waitForLoads (int timeoutMs) override;
        juce::CriticalSection& getJobLock() override { return processor.lock; }
        void startPresetSave (juce::ValueTree toSave) override;
        InternalPlugin& processor;
    };
    SessionJobs sessionJobs { *this };
    // What the preset session tells: every change reaches this processor's change listeners (from
    // any thread, as a change message), a preset loaded the host.
    struct SessionReports : public PresetSession::Listener
    {
        explicit SessionReports (InternalPlugin& p) : processor (p) {}
        void presetSessionChanged() override { processor.sendChangeMessage(); }
        void presetProgramChanged() override;
        void presetReplyApplied (const ApiReply& reply, bool isDownload) override;
        InternalPlugin& processor;
    };
    SessionReports sessionReports { *this };
    const juce::String productName;
    PresetSession presetSession;
    PresetStepper presetStepper { presetSession };
    PresetFavourites presetFavourites;
    static constexpr int fallbackBlockSize = 512;

    // The registered parameters the frame has work for every block (a running automator), as
    // last listed; listed again only when
    // some parameter's activity or the registered count has changed. More than fit are left to a
    // pass over every parameter. Audio thread.
    struct ActiveParams
    {
        std::array<int, 32> indices {};
        int count = 0, listedFrom = -1;
        bool overflow = false;
        std::uint32_t generation = 0;
    };
    ActiveParams activeParams;
    void listActiveParams() noexcept;
    // isLoadOrSaveBusy as a block asks it: one read of the
    // load/save thread's job instead of two virtual calls.
    bool loadOrSaveRuns() const noexcept;
    template <class Visit>
    void forEachActiveParam (Visit&& visit) noexcept;

    // Waits up to timeoutMs until no block of this processor is being played (none when called
    // from inside one). Off the audio thread.
    void waitForBlockToEnd (int timeoutMs) const;
    std::atomic<int> blocksPlaying { 0 };
    // Blocks being played on this thread, one inside the other.
    static inline thread_local int blocksOnThisThread = 0;
    void noteCpuLoad (juce::int64 startTicks, int numSamples) noexcept;

    void keepMidiWithin (juce::MidiBuffer& midi, int numSamples, bool busy) noexcept;
    void loadStateFromXml (const juce::XmlElement& element, bool restoringHostState);
    // Applies an installed state tree on the calling thread as one job (see LoadSaveThread::runHere).
    void applyStateNow (juce::ValueTree tree, int generation, bool restoringHostState);

    PlaybackContext::Ptr playback;

    // Jobs, run by the load/save thread while it holds `lock`.
    // A host's restore holds back the host reports of what it sets: the host reads the values
    // itself once the restore returns.
    void runStateLoad (juce::ValueTree tree, int generation, bool restoringHostState);
    void runSettingsLoad (juce::ValueTree tree);
    // The state tree from the trees and parameters as they are; the caller has waited for loads.
    juce::ValueTree buildStateTreeNow (bool withSession);

    void installTree (juce::ValueTree tree, bool restoringHostState, bool keepsPresetInfo, bool assetNeedsId);

    // Requests from the audio thread, carried out on the message thread.
    enum class PendingAction : juce::uint8 { defaultPreset, nextPreset, previousPreset };
    void post (PendingAction action) noexcept;
    void runPendingActions();
    void markChangedByParameter (int generation);

    // Each tick on the message thread: when what the host's state keeps beyond the parameters'
    // values has changed other than by a load (a control's range, the filter type, an automator),
    // the host hears once that its project changed, as soon as it can hear it.
    void watchSavedSettings();
    // Around every state or settings load, on the thread that runs it: counted, and what the
    // settings are once it is over kept as what the host has; chosenByUser for a preset (not a
    // host's restore or the settings file).
    void noteLoadBegins() noexcept;
    void noteLoadEnds (bool chosenByUser) noexcept;
    std::uint64_t savedSettings = 0;
    juce::uint32 savedSettingsLoads = 0;
    bool savedSettingsKnown = false, savedSettingsUntold = false;
    std::atomic<juce::uint32> loadsBegun { 0 };
    std::atomic<int> loadsRunning { 0 };
    std::atomic<std::uint64_t> settingsAfterLoad { 0 };
    std::atomic<bool> lastLoadChosenByUser { false };

    // The audio thread's requests and the check of the saved settings, served on the message
    // thread by the notifier's tick together with the parameters' work.
    struct ActionPump : private ParameterNotifier::Client
    {
        explicit ActionPump (InternalPlugin& p) : owner (p) {}
        void start() { notifier.add (this); }
        // Returns once the pump is no longer being served.
        void stop() { notifier.remove (this); }

    private:
        void handlePendingWork() override
        {
            owner.runPendingActions();
            owner.watchSavedSettings();
        }
        InternalPlugin& owner;
        ParameterNotifier::Handle notifier;
    };

    static constexpr int pendingActionCapacity = 64;
    juce::AbstractFifo pendingActionFifo { pendingActionCapacity };
    std::array<PendingAction, pendingActionCapacity> pendingActions {};
    ActionPump actionPump { *this };

    // Parameter changes made by a load arrive at the host listener later, on the message thread;
    // until the last installed state's job has been applied and its notifications delivered,
    // they do not mark the preset dirty.
    std::atomic<int> loadGeneration { 0 }, settledGeneration { 0 };
    // The load generation in which a parameter changed off the message thread, or -1.
    std::atomic<int> parameterChangedInGeneration { -1 };

    // The settings file is read once: asked for / done.
    std::atomic<bool> settingsRequested { false }, settingsRead { false };

    // A working copy of the block's MIDI, reserved in prepareToPlay.
    juce::MidiBuffer midiWorkingCopy;

    JUCE_DECLARE_WEAK_REFERENCEABLE (InternalPlugin)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPlugin)
};
