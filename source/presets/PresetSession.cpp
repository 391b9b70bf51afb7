// The preset session's life: its threads, the listeners of the loaded preset's trees, and the
// state trees the processor installs.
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
    meta.addListener (this);
    state.addListener (this);
}

PresetSession::~PresetSession()
{
    stopWorkerThreads();
    masterReference.clear();

    onlineSession.removeClientListener (this);
    saveRequest.removeChangeListener (this);

    meta.removeListener (this);
    state.removeListener (this);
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

PresetDownloads::Hooks PresetSession::downloadHooks()
{
    PresetDownloads::Hooks hooks;
    hooks.replyApplied = [this] (const ApiReply& reply, bool isDownload) { listeners.call ([&] (Listener& l) { l.presetReplyApplied (reply, isDownload); }); };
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

void PresetSession::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == meta)
        updatePresetFlags();

    if (isPresetDirty() || isLoadOrSaveBusy())
        return;

    if (property == juce::Identifier ("dirty") && (bool) tree.getProperty (property))
        setPresetDirty (true);
}

void PresetSession::valueTreeRedirected (juce::ValueTree& tree)
{
    if (tree == meta)
        updatePresetFlags();
    tellChanged();
}

void PresetSession::updatePresetFlags()
{
    const auto name = getPresetName();
    presetNameKnown = name.isNotEmpty();

    const juce::SpinLock::ScopedLockType sl (hostPresetNameLock);
    hostPresetName = name;
}

juce::String PresetSession::getProgramName() const
{
    // An empty name fails hosts' program-list checks and shows a blank program.
    const juce::SpinLock::ScopedLockType sl (hostPresetNameLock);
    return hostPresetName.isNotEmpty() ? hostPresetName : juce::String ("Default");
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
        restoreMetaFrom (tree);

    // After the information above: the asset record is the restored preset's, never written
    // into the library's entry of the preset loaded before.
    const auto asset = tree.getChildWithName ("asset");
    if (asset.isValid() && (asset.hasProperty ("id") || ! assetNeedsId))
        assetRecords.applyAssetInfo (asset);

    if (! restoringHostState)
        if (const auto session = tree.getChildWithName ("session"); session.isValid())
            tree.removeChild (session, nullptr);

    state = tree;

    if (! keepsPresetInfo)
        setPresetDirty (false);

    if (isMainProcessor() && (float) (double) tree.getProperty ("product_version", 0.0) != ProductIdentity::storedVersionNumber())
        assetRecords.requestPresetInfo (false);
}

void PresetSession::restoreMetaFrom (const juce::ValueTree& tree)
{
    juce::ValueTree restored ("meta");
    restored.copyPropertiesFrom (tree, nullptr);

    if (const auto asset = tree.getChildWithName ("asset"); asset.isValid())
        restored.appendChild (asset.createCopy(), nullptr);

    meta = restored;
}

void PresetSession::runPresetSave (juce::ValueTree toSave)
{
    // Nobody waits for this save: what went wrong is told to whoever shows the user things.
    if (const auto result = writePreset (toSave); result.wasSaved())
        markPresetSaved();
    else if (const auto text = result.message(); text.isNotEmpty())
        presetNotices.post (text);
}
