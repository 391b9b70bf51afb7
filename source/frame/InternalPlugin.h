#pragma once

#include <JuceHeader.h>

#include "frame/AudioNode.h"
#include "frame/PlugLoadSave.h"
#include "frame/PluginSettingsFile.h"
#include "online/OnlineSession.h"
#include "parameters/MidiParam.h"
#include "parameters/NormalisedValueCache.h"
#include "parameters/ObjectWithParamArray.h"
#include "parameters/PlaybackContext.h"
#include "parameters/ProcessTransport.h"
#include "presets/PresetNotices.h"
#include "presets/PresetSaveResult.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class LibraryManager;
class MySharedData;
class Preset_Scanner;
struct ApiReply;

// Base of every processor: the product processor the host sees and the inner section processors.
//
// A subclass gives its buses to the constructor, creates its host parameters with new, adds them
// to the parameter array (ObjectWithParamArray) and calls registerParameters at the end of its
// constructor; it fills prepareHook, processHook and createUI, and may fill the state hooks.
// One processor per plug-in instance is the main processor (isMainProcessor): only it keeps the
// per-plug-in settings file, loads the default preset, updates the shared transport, steps presets
// on program change, sanitises its audio, mixes dry and wet and applies the channel strip.
//
// Threads: processBlock runs on the audio thread and takes no lock of this class, allocates
// nothing for blocks up to the prepared size and never waits. Saved states are applied, the
// settings file is read and presets are saved on the "Plug Load-Save Thread" while it holds
// `lock`; while such a job runs the main processor's output is silent.
class InternalPlugin : public juce::AudioPluginInstance,
                       public juce::Value::Listener,
                       public juce::ChangeBroadcaster,
                       public ObjectWithParamArray,
                       public juce::ChangeListener,
                       public juce::ValueTree::Listener,
                       public juce::AudioProcessorParameter::Listener
{
public:
    class PresetSearcher;

    explicit InternalPlugin (const BusesProperties& buses);
    ~InternalPlugin() override;

    //==============================================================================
    const juce::String getName() const override { return "Plugin"; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioPluginInstance::processBlock;
    // Bypassed, the audio passes as it is; the host still hands its parameter values over. Entering
    // bypass fades the sound out over the dry signal, leaving it fades the sound back in from a
    // restarted filter, so neither clicks.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioPluginInstance::processBlockBypassed;
    double getTailLengthSeconds() const override { return 1.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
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
    // True while the load/save thread runs a settings or state load.
    virtual bool isLoading() const;
    // True while the load/save thread saves a preset.
    virtual bool isSaving() const;

    // Called by prepareToPlay under the callback lock.
    virtual void prepareHook (double sampleRate, int blockSize) = 0;
    // The section's own processing, in place; it may change the events of midi.
    virtual void processHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;

    // "owned" of the current preset and of its "asset" child.
    virtual void setPresetOwned (bool owned);
    virtual void setAssetOwned (bool owned);

    // A new panel for the editor, owned by the caller.
    virtual juce::Component* createUI() = 0;
    // Turns on the debug extras of the views; no debug panel of its own.
    virtual juce::Component* createDebugComponent();

    // Called at the end of loadSettings with the settings tree.
    virtual void settingsLoaded (juce::ValueTree) {}
    // Called with a copy of each pack, preset-record, audio-information and purchase reply once
    // the processor has applied it, and of each finished download.
    virtual void apiReplyHook (const ApiReply&) {}
    virtual void downloadReplyHook (const ApiReply&) {}
    // The browser hands over the full path of an audio clip it has on disk; a processor that
    // plays clips takes it here.
    virtual void loadClipFile (const juce::String&) {}

    // The per-plug-in settings file (main processor): read on the load/save thread, written by the
    // destructor.
    virtual void loadSettings();
    virtual void saveSettings();
    // Puts the favourites, the switches and the parameters' settings into the settings tree.
    void collectSettings();

    // Called on the load/save thread after a state tree has been applied.
    virtual void afterLoadHook (juce::ValueTree) {}
    // Called while a state tree is built, before it is returned.
    virtual void beforeSaveHook (juce::ValueTree) {}
    // Message thread, after a state load: the host reads names, units, latency and the program again.
    virtual void tellHostOfLoadedState();
    // The "session" child of a host state: applied / being built.
    virtual void sessionLoaded (juce::ValueTree) {}
    virtual void sessionSave (juce::ValueTree) {}

    //==============================================================================
    // Stops the maintenance, load/save and preset-search threads, waiting for a running job to end
    // (no maintenance run starts after this). A subclass calls it first thing in its destructor,
    // so that no job runs its hooks while it is destroyed; the base destructor calls it too.
    void stopWorkerThreads();

    // Registers the parameters of the array not yet registered with the host (a repeated call adds
    // nothing); the first call in a process with a signed-in user also asks for missing user data.
    void registerParameters();

    // Live mode: "Enabled" follows the user's gestures on any registered parameter.
    void setLive (bool live);

    // The playback this processor and everything it drives follow: sample rate, block size and
    // transport. A processor starts with one of its own that follows the process's transport and
    // that its prepare step fills in; an owner hands its own down to its inner sections before
    // they play, and the context reaches their parameters, channel strip and DSP parts. Message
    // thread, before playing.
    virtual void setPlaybackContext (PlaybackContext::Ptr context);
    const PlaybackContext::Ptr& getPlaybackContext() const noexcept { return playback; }

    //==============================================================================
    // The per-block pipeline.
    // The block's MIDI (program changes, the shared history, MIDI learn), the parameter automators
    // and, unless the hook takes them over, the modulation ramps. Once per block.
    void processMidiAndAutomation (int numSamples, juce::MidiBuffer& midi);
    // Moves every registered parameter's modulation ramp on by the block and writes the modulated
    // values. Audio thread.
    void advanceModulations (int numSamples) noexcept;
    // While a load or save runs the hook does not: the block goes out silent and the ramps move on
    // so that they keep to one step per block. False, doing nothing, otherwise.
    bool silenceWhileBusy (juce::AudioBuffer<float>& buffer);
    // The dry/wet stage and the channel strip, with the processed block sanitised before and the
    // result after, in one pass over each channel.
    void applyMixAndNode (juce::AudioBuffer<float>& buffer) noexcept;

    // What a program change does: +1 steps to the next preset, -1 to the previous one, 0 nothing.
    // last is the previous program number (-1 before the first).
    static int programChangeStep (int last, int program) noexcept;

    // Silences every channel whose largest magnitude in the block is above 20.0 or not a number.
    static void sanitise (juce::AudioBuffer<float>& buffer) noexcept;

    bool isLoadOrSaveBusy() const { return isLoading() || isSaving(); }

    // Whether requests of the audio thread (the default preset, program-change steps, a changed
    // parameter marking the preset) still wait for the message thread.
    bool hasPendingActions() const noexcept { return pendingActionFifo.getNumReady() > 0 || parameterChangedInGeneration.load() >= 0; }
    // Whether every state installed so far has been applied and its host notifications delivered.
    bool areLoadsSettled() const noexcept { return settledGeneration.load() == loadGeneration.load(); }

    //==============================================================================
    // Host state and preset state.
    juce::Identifier getStateTypeName() const;
    juce::ValueTree buildStateTree (bool withSession);
    void loadStateFromData (const void* data, int size, bool restoringHostState);
    void loadStateFromXml (const juce::XmlElement& element, bool restoringHostState);
    void loadStateTree (juce::ValueTree tree, bool restoringHostState);

    // Starts reading the settings file once (main processor only).
    void beginSettingsLoad();

    //==============================================================================
    // The preset library of the processor (source/presets). Message thread unless said otherwise:
    // the preset trees change there only, under the library's lock once the presets tree is the
    // library's catalog; the audio thread and hosts' threads read atomics and copies.

    // The loaded preset: a copy of its entry ("meta"), its unsaved-changes flag (absent counts as
    // changed) and its "asset" child, created empty when missing. resetPresetTrees starts both
    // the meta and the state tree afresh; holders of the old trees keep their content.
    bool isPresetDirty() const;
    void setPresetDirty (bool dirty);
    void resetPresetTrees();
    juce::ValueTree getAssetTree();
    // The first non-empty of "name", "preset_name", "presetName" of the meta tree.
    juce::String getPresetName() const;

    // The presets tree's entry of that name, appended when missing; a name that differs from the
    // loaded preset's only in case means the loaded preset.
    juce::ValueTree getOrAddPresetEntry (const juce::String& name);
    juce::ValueTree getPresetEntryAsset (const juce::String& name);
    // The presets tree's entry of exactly that name (an empty one finds an entry without a
    // name); invalid when there is none.
    juce::ValueTree findPresetEntry (const juce::String& name) const;
    // The entry the loaded copy describes: the one of its name and id (or of its name, neither
    // having an id). What belongs to the preset itself (a purchase, its asset's record, its saved
    // version) reaches it as well as the copy; another preset of the name is left alone.
    juce::ValueTree loadedPresetEntry() const;
    juce::ValueTree getPresetsTree() const { return presets; }
    juce::ValueTree getPacksTree() const { return packs; }

    // The names presets are stepped through; the first call builds the list.
    juce::StringArray getPresetNames();

    // Ten favourite slots, kept in the settings file.
    void setFavourite (int slot, const juce::String& name);
    juce::String getFavourite (int slot) const;

    // Preset files. savePreset writes the loaded preset to product / pack / name ".fx" ("User",
    // or the preset's own pack, "Core" by default, for staff); the old file stays until the new
    // one is complete, and other copies of the name go only after that. When nothing was written
    // the result says why. Any thread (it waits for the message thread).
    PresetSaveResult savePreset();
    // The tree of a preset file, or an invalid tree for a file that is not XML or whose root has
    // no attributes (the file is left alone).
    juce::ValueTree readPresetFile (const juce::File& file) const;
    // The newest file of the name below the product folder, or File(). Other copies stay.
    juce::File getPresetFile (const juce::String& name) const;
    juce::StringArray getPresetNamesInPack (const juce::String& pack) const;
    // True while the preset list (or a library rescan) is being built or handed over.
    bool isPresetListPending() const;
    // The pack folders and their presets as the last preset list found them (the empty pack
    // holds loose files), so a menu of a large library reads no folder. Message thread.
    std::vector<std::pair<juce::String, juce::StringArray>> getListedPacks() const;
    juce::StringArray getPackNames() const;
    juce::File getPresetFolder() const;
    // The packs tree (the library's packs of the product once it had none of its own) with one
    // child per pack folder on disk, each listing that folder's presets afresh. Message thread.
    juce::ValueTree buildPackTree();

    // Loading, filing and stepping.
    void loadPreset (const juce::String& name);
    // True when a download of the preset by this processor is on its way (its reply follows);
    // false when none could start.
    bool requestPresetDownload (const juce::String& name);
    void registerDownloadedPreset (const juce::String& name);
    void addPresetToPackList (const juce::File& file);
    void rebuildPresetList (bool noRescan);
    void loadNextPreset();
    void loadPreviousPreset();
    void loadPresetByIndex (int index);
    void fetchUserInfoIfMissing();
    // A maintenance run in that mode (Preset_Scanner), owned by this processor until it is gone;
    // finished runs are released when the next one starts.
    void startPresetScanner (int mode);
    // True while a maintenance run of this processor has not ended.
    bool isScannerRunning() const;


    // The end of a library rescan, on the message thread: the presets tree becomes the catalog
    // and a change message follows.
    virtual void setPresetCatalog (juce::ValueTree catalog);

    // Folds a description of a preset (a file's tree, a service record, a restored state, the
    // save panel's form) into the presets tree's entry of its name. Any thread; dropped at once
    // when another thread holds the processor's lock.
    void mergePresetInfo (juce::ValueTree presetTree);

    // The loaded preset's marketplace asset (its "asset" child). requestAssetMedia gives its
    // media link (asking the service anew for sample-bank links), requestSampleBank refreshes
    // its record, applyAssetInfo merges a record of the same asset and fetches missing media,
    // requestPresetInfo asks the service for the loaded preset's record. On the message thread
    // requests are queued even when blocking is asked for; elsewhere blocking ones wait.
    int getAssetId();
    juce::URL requestAssetMedia();
    void requestSampleBank (bool blocking);
    void applyAssetInfo (juce::ValueTree assetTree);
    void requestPresetInfo (bool blocking);
    // An audio-information reply: applied when it describes the loaded preset's asset, or
    // answers the request of a queued refresh of this preset (by its "id" or "filename" field).
    // Message thread.
    void applyAudioInfoReply (const ApiReply& reply);

    // Applies every reply cached by the processor's web client, newest first, and removes each
    // from the cache. Message thread.
    void handleApiReplies();

    //==============================================================================
    void valueChanged (juce::Value&) override {}
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { sendChangeMessage(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override { sendChangeMessage(); }
    void valueTreeRedirected (juce::ValueTree& tree) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    //==============================================================================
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

    //==============================================================================
    // State for callers outside the class: hosts' glue, panels, tools and tests.

    // Only the main processor keeps the settings file, loads the default preset, drives the
    // transport, steps presets and mixes. Set before playing (the factory, or the product's
    // prepare step).
    bool isMainProcessor() const noexcept { return mainProcessor.load(); }
    void setMainProcessor (bool isMain) noexcept { mainProcessor.store (isMain); }

    // The built-in "Enabled", "Mix" and "Live" parameters.
    MidiParam& getEnabledParam() noexcept { return enabled; }
    MidiParam& getMixParam() noexcept { return mix; }
    MidiParam& getLiveParam() noexcept { return live; }

    AudioNode& getChannelStrip() noexcept { return audioNode; }
    const std::shared_ptr<MySharedData>& getSharedData() const noexcept { return sharedData; }
    // The process's transport and MIDI history, shared by every processor.
    ProcessTransport& getTransport() const noexcept { return *processTransport; }
    // The processor's web client, built on first use and shared with its editor's pages: its
    // downloads and uploads show in the editor's status overlay.
    API_Adaptor& getApiAdaptor() { return onlineSession.getClient(); }
    OnlineSession& getOnlineSession() noexcept { return onlineSession; }

    // Whether the browser may offer its presets / audio mode button.
    bool showBrowserModeButton = false;

    // The last measured block's processing time as a share of its duration (1 = real time).
    float getCpuLoad() const noexcept { return cpuLoad.load(); }
    // The last program change seen (main processor), -1 before the first.
    int getLastProgramNumber() const noexcept { return lastProgramNumber; }

    // Whether the one default-preset load has been asked for; marking it asks for none.
    bool isDefaultPresetRequested() const noexcept { return defaultPresetRequested.load(); }
    void markDefaultPresetRequested() noexcept { defaultPresetRequested.store (true); }

    // The preset's information, the installed state and the settings tree. Message thread (the
    // load/save thread works on copies).
    juce::ValueTree getMetaTree() const { return meta; }
    juce::ValueTree getStateTree() const { return state; }
    juce::ValueTree getSettingsTree() const { return settingsFile.getTree(); }
    // Sets properties of the preset's information in the order given, as one edit of the library's
    // catalog (whose readers on other threads copy the entry). Message thread.
    void setPresetMetaProperties (const juce::NamedValueSet& values);

    // The ten favourite slots and the record arm, kept in the settings file.
    const juce::StringArray& getFavourites() const noexcept { return favourites; }
    bool isArmedToRecord() const noexcept { return armToRec; }
    void setArmedToRecord (bool armed) noexcept { armToRec = armed; }

    // The names program changes step through.
    void setPresetNames (const juce::StringArray& names) { presetNames = names; }

    int getPluginUniqueId() const noexcept { return pluginUniqueId; }

    // Starts a preset save on the load/save thread (a change message, as the save panel sends).
    void requestPresetSave() { saveRequest.sendChangeMessage(); }
    // What the user is to hear of preset work that ended later: a save of the load/save thread
    // that wrote nothing, the answer to an upload, a maintenance run's progress.
    PresetNotices& getPresetNotices() noexcept { return presetNotices; }

    // The load/save thread and the lock its jobs hold.
    PlugLoadSave& getLoadSave() noexcept { return *loadSave; }
    juce::CriticalSection& getLock() noexcept { return lock; }

    const GestureSet& getGesturesInProgress() const noexcept { return gesturesInProgress; }

protected:
    // The wet share of this block's dry/wet stage, 0 ... 1: Mix, unless the hook moved it. Audio
    // thread, after the hook.
    virtual float currentWetShare() noexcept { return mixNormalised.get (mix); }

    std::shared_ptr<MySharedData> sharedData;
    std::shared_ptr<ProcessTransport> processTransport;
    int pluginUniqueId = -1;
    // Set by a processor whose process hook aims and advances its modulation ramps itself
    // (MidiParam::modulateBlock), so that this block's modulation acts in this block and every
    // ramp still moves once per block.
    bool hookAdvancesModulation = false;
    MidiParam enabled, mix;
    MidiParam live;

private:
    AudioNode audioNode;
    juce::String pendingPresetName;
    juce::ChangeBroadcaster saveRequest;
    std::unique_ptr<PresetSearcher> presetSearcher;
    // Maintenance runs, guarded by scannerLock.
    mutable juce::CriticalSection scannerLock;
    std::vector<std::unique_ptr<Preset_Scanner>> scanners;
    bool scannersStopped = false;
    bool presetListBuilt = false;
    std::atomic<float> cpuLoad { 0.0f };
    std::atomic<bool> mainProcessor { false };
    GestureSet gesturesInProgress;
    bool armToRec = false;
    int lastProgramNumber = -1;
    // The load/save thread's view of this processor: its jobs, and the blocks they wait for.
    struct LoadSaveJobs : public PlugLoadSave::Owner
    {
        explicit LoadSaveJobs (InternalPlugin& p) : processor (p) {}
        void runLoadSaveJob (int mode, juce::ValueTree tree, int generation) override;
        void waitForBlockToEnd (int timeoutMs) const override { processor.waitForBlockToEnd (timeoutMs); }
        InternalPlugin& processor;
    };
    LoadSaveJobs loadSaveJobs { *this };
    std::unique_ptr<PlugLoadSave> loadSave;
    juce::CriticalSection lock;
    juce::ValueTree packs { "packs" }, presets { "presets" }, meta { "meta" }, state { "state" };
    PluginSettingsFile settingsFile;
    juce::StringArray packNames, presetNames, favourites;
    juce::String defaultPresetName { "Default" };
    std::atomic<bool> defaultPresetRequested { false };
    OnlineSession onlineSession;
    PresetNotices presetNotices;
    juce::AudioBuffer<float> dryBuffer;
    // Frames the dry copy holds without growing; a longer block is played in pieces of this size.
    int dryCapacity = 0;
    static constexpr int fallbackBlockSize = 512;
    // The sound's share against bypass (1 playing, 0 bypassed), its step per sample, and the input
    // kept for a fade. Audio thread, sized in prepareToPlay.
    float soundShare = 1.0f;
    float soundShareStep = 1.0f;
    juce::AudioBuffer<float> bypassInput;
    static constexpr double bypassFadeSeconds = 0.005;
    AudioNode::Ramp wetRamp;
    NormalisedValueCache mixNormalised;

    // The registered parameters the pipeline has work for every block (a running automator, or a
    // modulation it moves: not one the hook moves itself), as last listed; listed again only when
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
    // isLoadOrSaveBusy as the block's pipeline asks it, several times a block: one read of the
    // load/save thread's job instead of two virtual calls.
    bool loadOrSaveRuns() const noexcept;
    template <class Visit>
    void forEachActiveParam (Visit&& visit) noexcept;

    // Waits up to timeoutMs until no block of this processor is being played (none when called
    // from inside one). Off the audio thread.
    void waitForBlockToEnd (int timeoutMs) const;
    std::atomic<int> blocksPlaying { 0 };

    // Applies an installed state tree on the calling thread as one job (see PlugLoadSave::runHere).
    void applyStateNow (juce::ValueTree tree, int generation, bool restoringHostState);

    // The block as played when not bypassed, before any fade against bypass.
    void playBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    // Keeps the first `count` input samples of the block for a fade against bypass.
    void keepBypassInput (const juce::AudioBuffer<float>& buffer, int count) noexcept;
    // out = input + (sound - input) * share over the first `count` samples, the sound's share moving
    // by `step` a sample until it is 0 or 1; where it is, `out` is left as it is.
    void fadeAgainstBypass (juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& input,
                            const juce::AudioBuffer<float>& sound, int count, float step) noexcept;
    // The main processor's block, or a piece of it: the dry copy, the hook, then dry and wet mixed.
    void playWithDry (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    // Sanitises the block's input and keeps a copy of it as the dry signal, in one pass.
    void keepSanitisedDry (juce::AudioBuffer<float>& buffer) noexcept;
    PlaybackContext::Ptr playback;
    // Every block the host hands the hosted processor counts, bypassed or empty ones too: the
    // parameter values it sends come with them.
    void noteHostBlock() noexcept
    {
        if (isMainProcessor())
            playback->noteBlockStarted();
    }

    // Jobs, run by the load/save thread while it holds `lock`.
    // A host's restore holds back the host reports of what it sets: the host reads the values
    // itself once the restore returns.
    void runStateLoad (juce::ValueTree tree, int generation, bool restoringHostState);
    void runSettingsLoad (juce::ValueTree tree);
    void runPresetSave (juce::ValueTree toSave);
    // The state tree from the trees and parameters as they are; the caller has waited for loads.
    juce::ValueTree buildStateTreeNow (bool withSession);

    void installTree (juce::ValueTree tree, bool restoringHostState, bool keepsPresetInfo, bool assetNeedsId);
    void restoreMetaFrom (const juce::ValueTree& tree);
    // Loads the preset that many places away in the stepping list, wrapping round.
    void loadPresetStep (int step);
    // Mirrors the meta tree's name into what other threads read.
    void updatePresetFlags();

    // A save in two steps: what to write, taken where the preset trees live (a tree of type
    // "PresetSave" with "pack" and "name" and the preset as its child; invalid when there is
    // nothing to save), then the file work.
    juce::ValueTree takePresetToSave();
    PresetSaveResult writePreset (const juce::ValueTree& toSave);
    // A written preset has no unsaved changes: clears the flag on the message thread, which owns
    // the preset trees.
    void markPresetSaved();
    // Tells every maintenance run to end and waits for them; none starts afterwards.
    void stopScanners();
    // Makes the presets tree the library's catalog of the product, once.
    void attachPresetCatalog();
    // The file reply of a download this processor asked for: files and loads a preset that
    // arrived, and lets a preset that did not be asked for again.
    void handlePresetDownload (const ApiReply& reply);
    void handleApiReply (const ApiReply& reply);
    void handlePurchaseReply (const ApiReply& reply, bool isPresetPurchase);
    void mergeUserInfoReply (const juce::ValueTree& reply);

    // Requests from the audio thread, carried out on the message thread.
    enum class PendingAction : juce::uint8 { defaultPreset, nextPreset, previousPreset };
    void post (PendingAction action) noexcept;
    void runPendingActions();
    void markChangedByParameter (int generation);

    struct ActionPump : public juce::Timer
    {
        explicit ActionPump (InternalPlugin& p) : owner (p) {}
        void timerCallback() override { owner.runPendingActions(); }
        InternalPlugin& owner;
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

    std::atomic<bool> presetNameKnown { false };

    // The loaded preset's name for hosts' threads.
    juce::SpinLock hostPresetNameLock;
    juce::String hostPresetName;

    // The library whose catalog the presets tree is, once the preset list has been built.
    LibraryManager* presetLibrary = nullptr;

    // The asset's media link; with mayRefresh, a sample-bank link also starts a queued refresh.
    juce::URL assetMediaLink (bool mayRefresh);
    // applyAssetInfo; a record that is itself a refresh's answer starts no further refresh.
    void applyAssetRecord (juce::ValueTree info, bool isRefreshAnswer);
    // requestSampleBank waiting for the service, off the message thread.
    void refreshAssetWaiting();

    // What a queued asset refresh waits for: the loaded preset it was made for, and the asset id
    // asked for (-1 when asked for by the sample bank's file name). Message thread.
    juce::SpinLock awaitedAssetLock;
    juce::ValueTree awaitedAssetOf;
    int awaitedAssetId = -1;
    juce::String awaitedAssetFile;

    // Working copies of the block's MIDI, reserved in prepareToPlay.
    juce::MidiBuffer midiWorkingCopy, automationMidi;
    // What the later pieces of a long block get as their MIDI: the block's events go with the first.
    juce::MidiBuffer noMidi;

    JUCE_DECLARE_WEAK_REFERENCEABLE (InternalPlugin)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPlugin)
};
