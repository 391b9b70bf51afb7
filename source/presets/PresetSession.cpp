// The preset session's life: its threads, what it tells its listeners, and the state trees the
// processor installs.
#include "presets/PresetSession.h"

#include "online/OnlineSession.h"
#include "platform/ProductIdentity.h"
#include "presets/Preset_Scanner.h"
#include "presets/PresetSearcher.h"
#include "presets/PresetTreeEdit.h"

PresetSession::PresetSession (const Settings& sessionSettings, Owner& sessionOwner, LoadSaveJobs& loadSaveJobs, OnlineSession& online,
                              UserAccount& userAccount, ContentLibrary& contentLibrary)
    : settings (sessionSettings), owner (sessionOwner), jobs (loadSaveJobs), onlineSession (online), account (userAccount),
      library (contentLibrary)
{
    presetSearcher = std::make_unique<PresetSearcher> (*this);

    // All on the message thread: change messages, and edits of trees only it changes.
    onlineSession.addClientListener (this);
    saveRequest.addChangeListener (this);
}

PresetSession::~PresetSession()
{
    stopWorkerThreads();
    masterReference.clear();

    onlineSession.removeClientListener (this);
    saveRequest.removeChangeListener (this);
}

void PresetSession::stopWorkerThreads()
{
    stopScanners();
    presetSearcher->stopThread (3000);
    // Every save handed to the writer is written (a job waits for nothing but the disk and the job
    // lock, whose holders wait for nothing without a bound); no answer comes after this.
    if (saveWriter != nullptr)
    {
        while (saveWriter->getNumJobs() > 0)
            juce::Thread::sleep (1);
        saveWriter.reset();
    }
}

void PresetSession::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void PresetSession::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (listener);
}

void PresetSession::tellChanged()
{
    const juce::ScopedLock sl (listenerLock);
    for (auto* listener : listeners)
        listener->presetSessionChanged();
}

void PresetSession::tellOnMessageThread (const std::function<void (Listener&)>& call)
{
    juce::Array<Listener*> told;
    {
        const juce::ScopedLock sl (listenerLock);
        told = listeners;
    }
    // Only the message thread removes listeners: one still listed here stays until its call ends.
    for (auto* listener : told)
    {
        {
            const juce::ScopedLock sl (listenerLock);
            if (! listeners.contains (listener))
                continue;
        }
        call (*listener);
    }
}

LoadedPreset::Hooks PresetSession::loadedPresetHooks()
{
    LoadedPreset::Hooks hooks;
    hooks.changed = [this] { tellChanged(); };
    hooks.loadOrSaveBusy = [this] { return isLoadOrSaveBusy(); };
    hooks.catalogueLibrary = [this] { return catalogue.getCatalogueLibrary(); };
    return hooks;
}

PresetDownloads::Hooks PresetSession::downloadHooks()
{
    PresetDownloads::Hooks hooks;
    hooks.replyApplied = [this] (const ApiReply& reply, bool isDownload) { tellOnMessageThread ([&] (Listener& l) { l.presetReplyApplied (reply, isDownload); }); };
    hooks.stateType = [this] { return settings.stateType; };
    hooks.changed = [this] { tellChanged(); };
    hooks.forgetPendingPreset = [this] (const juce::String& name)
    {
        if (name != pendingPresetName)
            return false;
        pendingPresetName.clear();
        return true;
    };
    return hooks;
}

API_Adaptor& PresetSession::getApiAdaptor()
{
    return onlineSession.getClient();
}

void PresetSession::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &saveRequest)
    {
        if (auto toSave = takePresetToSave(); toSave.isValid())
            jobs.startPresetSave (toSave);
    }
    else if (source != nullptr && source == onlineSession.getClientIfBuilt())
    {
        downloads.handleApiReplies();
    }
}

//==============================================================================
void PresetSession::takeInstalledState (juce::ValueTree tree, bool restoringHostState, bool keepsPresetInfo, bool assetNeedsId)
{
    mergePresetInfo (tree);

    // A preset still on its way was asked for before this session came back: loaded on arrival,
    // it would replace the session.
    if (restoringHostState)
        pendingPresetName.clear();

    // A restored session brings back its preset information exactly as it was saved (its
    // "dirty" included), so that saving again gives the same state. A preset that is being
    // loaded is unchanged.
    if (keepsPresetInfo)
        loaded.restoreMetaFrom (tree);

    // After the information above: the asset record is the restored preset's, never written
    // into the library's entry of the preset loaded before.
    const auto asset = tree.getChildWithName ("asset");
    if (asset.isValid() && (asset.hasProperty ("id") || ! assetNeedsId))
        assetRecords.applyAssetInfo (asset);

    if (! restoringHostState)
        if (const auto session = tree.getChildWithName ("session"); session.isValid())
            tree.removeChild (session, nullptr);

    loaded.setStateTree (tree);

    if (! keepsPresetInfo)
        loaded.setPresetDirty (false);

    if (isMainProcessor() && (float) (double) tree.getProperty ("product_version", 0.0) != ProductIdentity::storedVersionNumber())
        assetRecords.requestPresetInfo (false);
}

void PresetSession::runPresetSave (juce::ValueTree toSave)
{
    // Nobody waits for this save: what went wrong is told to whoever shows the user things.
    if (const auto result = writePreset (toSave); result.wasSaved())
        markPresetSaved();
    else if (const auto text = result.message(); text.isNotEmpty())
        presetNotices.post (text);
}

juce::StringArray PresetSession::getPresetNames()
{
    // The first call asks for the list and a rescan; the list arrives on the message thread.
    if (! presetListBuilt)
    {
        presetListBuilt = true;
        rebuildPresetList (false);
    }
    return catalogue.getListedNames();
}
