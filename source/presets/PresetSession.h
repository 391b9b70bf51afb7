#pragma once

#include <JuceHeader.h>

#include "presets/LoadedPreset.h"
#include "presets/PresetAssetRecords.h"
#include "presets/PresetCatalogue.h"
#include "presets/PresetDownloads.h"
#include "presets/PresetNotices.h"
#include "presets/PresetSaveResult.h"
#include "presets/ScannerMode.h"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class API_Adaptor;
class LibraryManager;
class ContentLibrary;
class UserAccount;
class OnlineSession;
class Preset_Scanner;
struct ApiReply;

// The preset library of one processor. This class is the core: preset files, loading and saving
// (through the Owner's capture and apply of a state), the preset list's searcher and maintenance
// runs, and what the user is to hear of them. The loaded preset (LoadedPreset) and the presets
// and packs trees (PresetCatalogue) are its parts; the loaded asset's service records and
// downloads of presets and web replies are its own front ends, as it asks them for records and
// presets. The other front ends (PresetStepper, PresetFavourites, PresetMenu,
// PresetBrowserQueries) live beside it and talk to it only. The processor owns one session; the
// session reaches the processor only through its Owner and tells it through its Listener.
//
// Message thread unless said otherwise: the preset trees change there only, under the library's
// lock once the presets tree is the library's catalog; the audio thread and hosts' threads read
// atomics and copies.
class PresetSession : private juce::ChangeListener
{
public:
    class PresetSearcher;

    // What the session needs of its processor: its state, taken and put back.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        // The processor's state as the host gets it; a preset's state applied as a preset load.
        virtual void captureState (juce::MemoryBlock& destination) = 0;
        virtual void applyState (const void* data, int size) = 0;
    };

    // The thread that loads and saves the processor's state: what runs, the lock its jobs hold,
    // and a preset save handed to it.
    class LoadSaveJobs
    {
    public:
        virtual ~LoadSaveJobs() = default;
        virtual bool isLoading() const = 0;
        virtual bool isSaving() const = 0;
        virtual bool waitForLoads (int timeoutMs) = 0;
        virtual juce::CriticalSection& getJobLock() = 0;
        virtual void startPresetSave (juce::ValueTree toSave) = 0;
    };

    // Who hears of the session's work. Added and removed on the message thread.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // Something of the session changed. Any thread: a save's writer and merges of preset
        // information tell it on theirs, holding locks of their own, so it must not wait.
        virtual void presetSessionChanged() = 0;
        // A preset was loaded by name (hosts show a new program). Message thread.
        virtual void presetProgramChanged() {}
        // A web reply the session has applied (a download's with isDownload). Message thread.
        virtual void presetReplyApplied (const ApiReply&, bool /*isDownload*/) {}
        // A new preset list has arrived (its names are the catalogue's). Message thread.
        virtual void presetListArrived() {}
    };

    // What the session is of: fixed for its life.
    struct Settings
    {
        juce::String productName;
        // The type of the processor's state trees.
        juce::Identifier stateType;
    };

    // The account and the content library are the process's; they outlive the session.
    PresetSession (const Settings& settings, Owner& owner, LoadSaveJobs& jobs, OnlineSession& online, UserAccount& account,
                   ContentLibrary& library);
    ~PresetSession() override;

    // Stops the maintenance runs and the preset-search thread, waiting for a running job to end;
    // no maintenance run starts after this.
    void stopWorkerThreads();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // Only the main processor loads the default preset and asks the service for records; the
    // product makes a processor the main one once it is prepared. Any thread.
    void setMainProcessor (bool isMain) noexcept { mainProcessor.store (isMain); }
    bool isMainProcessor() const noexcept { return mainProcessor.load(); }

    juce::String getProductName() const { return settings.productName; }
    // The processor's web client, built on first use.
    API_Adaptor& getApiAdaptor();
    ContentLibrary& getLibrary() const noexcept { return library; }
    bool isLoadOrSaveBusy() const { return jobs.isLoading() || jobs.isSaving(); }

    // The loaded preset's trees, and the presets and packs trees with the names last listed.
    LoadedPreset& getLoadedPreset() noexcept { return loaded; }
    PresetCatalogue& getCatalogue() noexcept { return catalogue; }
    // The names presets are stepped through; the first call builds the list.
    juce::StringArray getPresetNames();

    //==============================================================================
    // Preset files. savePreset writes the loaded preset to product / pack / name ".fx" ("User",
    // or the preset's own pack, "Core" by default, for staff); the old file stays until the new
    // one is complete, and other copies of the name go only after that. When nothing was written
    // the result says why. Any thread (it waits for the message thread).
    PresetSaveResult savePreset();
    // The same save with the file work on a thread of its own: the preset is taken here, the file
    // is written there, and the answer comes on the message thread (none once the session has
    // gone; at once when there was nothing to save). The message thread never waits for the disk
    // or for another save. Message thread.
    void savePresetInBackground (std::function<void (const PresetSaveResult&)> answer);
    // Starts a preset save on the load/save thread (a change message, as the save panel sends).
    void requestPresetSave() { saveRequest.sendChangeMessage(); }
    // The load/save thread's part of a requested save, under the job lock.
    void runPresetSave (juce::ValueTree toSave);
    // The tree of a preset file, or an invalid tree for a file that is not XML or whose root has
    // no attributes (the file is left alone).
    juce::ValueTree readPresetFile (const juce::File& file) const;
    // The newest file of the name below the product folder, or File(). Other copies stay.
    juce::File getPresetFile (const juce::String& name) const;
    // True while the preset list (or a library rescan) is being built, handed over or applied.
    bool isPresetListPending() const;
    juce::File getPresetFolder() const;

    //==============================================================================
    // Loading and filing. loadPreset answers whether the preset is now the loaded one or on its
    // way (being downloaded).
    bool loadPreset (const juce::String& name);
    void addPresetToPackList (const juce::File& file);
    void rebuildPresetList (bool noRescan);

    // A maintenance run in that mode (Preset_Scanner), owned by this session until it is gone;
    // finished runs are released when the next one starts.
    void startPresetScanner (ScannerMode mode);
    // True while a maintenance run of this session has not ended.
    bool isScannerRunning() const;

    // Folds a description of a preset (a file's tree, a service record, a restored state, the
    // save panel's form) into the presets tree's entry of its name. Any thread; dropped at once
    // when another thread holds the job lock.
    void mergePresetInfo (juce::ValueTree presetTree);

    // A state tree about to be installed by the processor (the caller holds what the install
    // needs): its preset information merged, and with keepsPresetInfo restored as the loaded
    // preset's; its asset record applied; it becomes the state tree. The main processor asks for
    // the record of a preset saved by another version.
    void takeInstalledState (juce::ValueTree tree, bool restoringHostState, bool keepsPresetInfo, bool assetNeedsId);

    // What the user is to hear of preset work that ended later: a save of the load/save thread
    // that wrote nothing, the answer to an upload, a maintenance run's progress.
    PresetNotices& getPresetNotices() noexcept { return presetNotices; }

    //==============================================================================
    // The front ends the core itself asks: the loaded preset's asset and service records, and
    // downloads and web replies.
    PresetAssetRecords& getAssetRecords() noexcept { return assetRecords; }
    PresetDownloads& getDownloads() noexcept { return downloads; }

private:
    const Settings settings;
    Owner& owner;
    LoadSaveJobs& jobs;
    // Changed on the message thread under listenerLock; presetSessionChanged is told under it
    // too (it never waits), the message-thread calls without it, as they may load a preset and
    // wait for the job lock whose holder may be telling a change.
    juce::Array<Listener*> listeners;
    juce::CriticalSection listenerLock;
    std::atomic<bool> mainProcessor { false };
    OnlineSession& onlineSession;
    UserAccount& account;
    ContentLibrary& library;

    juce::String pendingPresetName;
    juce::ChangeBroadcaster saveRequest;
    // Writes the files of savePresetInBackground, one after another; made on first use.
    std::unique_ptr<juce::ThreadPool> saveWriter;
    std::unique_ptr<PresetSearcher> presetSearcher;
    // Maintenance runs, guarded by scannerLock.
    mutable juce::CriticalSection scannerLock;
    std::vector<std::unique_ptr<Preset_Scanner>> scanners;
    bool scannersStopped = false;
    bool presetListBuilt = false;
    PresetNotices presetNotices;

    LoadedPreset loaded { loadedPresetHooks() };
    PresetCatalogue catalogue { settings.productName, library, loaded };

    PresetAssetRecords assetRecords { *this, [this] { return isMainProcessor(); }, [this] { tellChanged(); } };
    PresetDownloads downloads { *this, account, downloadHooks() };

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void tellChanged();
    // Calls each listener that is still there when its turn comes. Message thread.
    void tellOnMessageThread (const std::function<void (Listener&)>& call);
    LoadedPreset::Hooks loadedPresetHooks();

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
    // What the downloads may do beyond the public calls.
    PresetDownloads::Hooks downloadHooks();
    // The end of a library rescan, on the message thread: the presets tree becomes the catalog
    // and a change message follows; then the catalogue's onCatalogSet, when set, is called.
    void setPresetCatalog (juce::ValueTree catalog, LibraryManager* catalogLibrary);

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetSession)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSession)
};
