/*
 * Joins one processor's parameters, preset session, load and save worker and playback context, and
 * sorts work by thread. Parameter changes and preset steps reported on other threads are only
 * noted, in an atomic or a FIFO, and runPendingActions carries them out later on the message
 * thread. loadGeneration and settledGeneration tell a user's edit from values a load brings.
 * watchSavedSettings compares fingerprints of the settings, with noteLoadBegins and noteLoadEnds
 * marking the loads, to tell the host of edits that are not parameter changes. registerParameters
 * needs the parameters to exist already.
 */
#include "frame/InternalPlugin.h"

#include "frame/LoadSaveThread.h"
#include "frame/SharedProcessData.h"
#include "parameters/ParameterAutomator.h"
#include "platform/ProductIdentity.h"

namespace
{
std::atomic<bool> userInfoRequested { false };

juce::NormalisableRange<float> unitRange() { return juce::NormalisableRange<float> (0.0f, 1.0f); }
} // namespace

InternalPlugin::InternalPlugin (const juce::String& name, const BusesProperties& buses, std::shared_ptr<SharedProcessData> services)
    : juce::AudioPluginInstance (buses),
      sharedData (std::move (services)),
      processTransport (sharedData->transport),
      enabled ("intPlugEnabled", unitRange()),
      mix ("Mix", unitRange()),
      live ("live", unitRange()),
      onlineSession (sharedData->account),
      productName (name),
      presetSession ({ productName, getStateTypeName() }, sessionOwner, sessionJobs, onlineSession, sharedData->account,
                     sharedData->library)
{
    presetSession.addListener (&sessionReports);

    mix.setName ("Mix");
    // Mix leaves the 0..1 range before its value is set, so the normalised 1.0 below stands for
    // 100 %.
    mix.getValueObject()->setRangeLimits (0.0f, 100.0f);
    mix.setRange (0.0f, 100.0f);
    mix.setNormalisedValue (1.0f, true, 0.0);
    mix.getValueObject()->setDefault (1.0f);
    mix.setUnits ("%");

    live.setName ("Live");
    live.setRealValue (0.0f);
    live.setMidiApplyMode (MidiApplyMode::toggle);
    // A change made on the parameter itself comes back through changeListenerCallback to setLive,
    // which sets the MIDI mode of enabled to match.
    live.addChangeListener (&listeners); // message thread

    enabled.setName ("Enabled");
    enabled.setRealValue (1.0f);
    enabled.setMidiApplyMode (MidiApplyMode::toggle);
    enabled.getValueObject()->setDefault (1.0f);
    enabled.persistence = ParamPersistence::sessionAndSettings;
    enabled.sendChangeMessage();

    loadSave = std::make_unique<LoadSaveThread> (loadSaveJobs, lock);

    // The context shares in the services, so the transport lives as long as any holder.
    setPlaybackContext (std::make_shared<PlaybackContext> (std::shared_ptr<CustomPlayHead> (sharedData, &processTransport.playHead)));

    // Last, because a running pump reaches the preset session and the parameters, which must be
    // complete by then.
    actionPump.start();
}

InternalPlugin::~InternalPlugin()
{
    // The pump stops first, so no preset step starts while the rest is taken down; the workers
    // stop next, before the settings are saved and the parameters released.
    actionPump.stop();
    stopWorkerThreads();

    masterReference.clear();

    live.removeChangeListener (&listeners);

    if (isMainProcessor())
        saveSettings();

    releaseParams();
}

void InternalPlugin::stopWorkerThreads()
{
    // Reachable through ProcessorLoadSave as well as from the destructor, so both calls must bear
    // being repeated.
    presetSession.stopWorkerThreads();
    loadSave->stop();
}

//==============================================================================
void InternalPlugin::prepareToPlay (double sampleRate, int preparedBlock)
{
    // A host that names no block size still sends blocks: everything is sized for a usual one.
    const int samplesPerBlock = preparedBlock > 0 ? preparedBlock : fallbackBlockSize;
    // Holding the callback lock keeps a block from running while rate, sizes and buffers change.
    const juce::ScopedLock sl (getCallbackLock());
    setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);

    // Room for a generous block of short events, so copying the block's MIDI never allocates.
    constexpr int midiBytes = 2048 * 16;
    midiWorkingCopy.ensureSize (midiBytes);

    // The transport is shared by the whole process, so only the main processor may write its rate
    // and block size to it.
    if (isMainProcessor())
    {
        if (juce::PluginHostType().isBitwigStudio())
            directGestureFlag = false;

        processTransport.sampleRate = sampleRate;
        processTransport.blockSize = samplesPerBlock;
    }

    playback->prepare (sampleRate, samplesPerBlock);
}

void InternalPlugin::setPlaybackContext (PlaybackContext::Ptr context)
{
    if (context == nullptr)
        return;

    playback = std::move (context);

    // A parameter that does not exist yet receives the context in registerParameters; null is
    // turned away above, so playback is never emptied here.
    for (int i = 0; i < getNumParams(); ++i)
        if (auto* param = getParam (i))
            param->setPlaybackContext (playback);

    for (auto* param : { &enabled, &mix, &live })
        param->setPlaybackContext (playback);

    audioNode.setPlaybackContext (playback);
}

void InternalPlugin::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    if (newPlayHead != nullptr && newPlayHead != getPlayHead())
        juce::AudioPluginInstance::setPlayHead (newPlayHead);
}

bool InternalPlugin::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& in = layouts.getMainInputChannelSet();
    const auto& out = layouts.getMainOutputChannelSet();
    return in == out && (in.size() == 1 || in.size() == 2);
}

const juce::String InternalPlugin::getParameterName (int index)
{
    if (auto* param = getParam (index))
        return param->getName (10);
    return {};
}

void InternalPlugin::fillInPluginDescription (juce::PluginDescription& d) const
{
    d.name = getName();
    d.descriptiveName = getName();
    d.fileOrIdentifier = getName();
    d.pluginFormatName = "custom";
    d.category = "Native";
    d.manufacturerName = ProductIdentity::maker();
    d.version = ProductIdentity::version();
    d.uniqueId = pluginUniqueId;
    d.deprecatedUid = pluginUniqueId;
    d.lastFileModTime = juce::Time (0);
    d.numInputChannels = getTotalNumInputChannels();
    d.numOutputChannels = getTotalNumOutputChannels();
    d.isInstrument = getTotalNumInputChannels() == 0 || wrapperType == wrapperType_Standalone;
}

juce::Component* InternalPlugin::createDebugComponent()
{
    sharedData->debugEnabled.store (true);
    return nullptr;
}

//==============================================================================
void InternalPlugin::registerParameters()
{
    // Starting at the count already registered makes a repeated call add only what is missing, and
    // keeps each host index equal to its getParam slot, which parameterValueChanged relies on.
    // getParam must not return null here.
    for (int i = getParameters().size(); i < getNumParams(); ++i)
    {
        auto* param = getParam (i);
        // The plug-in instance base hides addParameter; the processor's own is the one meant here.
        static_cast<juce::AudioProcessor*> (this)->addParameter (param);
        param->addListener (&listeners); // reports and gestures: message thread (the notifier's tick)
        param->setPlaybackContext (playback);
        automators.add (*param);
        modulations.add (*param);
        learners.add (*param);
        // What the constructors set, a host reads itself when it lists the parameter. Reported
        // instead, it reaches a VST3 host from the plug-in's own message thread while that host is
        // still building its parameter list, and lands in tables not yet sized.
        param->dropUnsentHostReport();
    }

    // After the registered ones, whose host index is their slot.
    learners.add (enabled);
    learners.add (live);

    // GestureSet ignores indexes beyond its size, so gestures go unseen until this has run.
    gesturesInProgress.reserve (getParameters().size());

    // The address is tested first, so an account that still has the placeholder does not use up
    // the one request the process makes.
    if (sharedData->account.getUserEmail() != placeholderEmail && ! userInfoRequested.exchange (true))
        presetSession.getDownloads().fetchUserInfoIfMissing();
}

void InternalPlugin::setLive (bool isLive)
{
    // Between gestures live mode leaves enabled off, so leaving it switches enabled back on. The
    // test needs the old value of live and must come before it is overwritten.
    if (! isLive && live.getRealValue() != 0.0f && enabled.getRealValue() != 1.0f)
        enabled.setNormalisedValue (enabled.getFullRange().convertTo0to1 (enabled.getFullRange().snapToLegalValue (1.0f)), true, 0.0);

    live.setRealValue (isLive ? 1.0f : 0.0f);
    enabled.setMidiApplyMode (isLive ? MidiApplyMode::hold : MidiApplyMode::toggle);
    enabled.sendChangeMessage();
}

void InternalPlugin::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // Counted even while live is off, so that the set is right if live comes on in mid-gesture.
    if (gestureIsStarting)
        gesturesInProgress.add (parameterIndex);
    else
        gesturesInProgress.remove (parameterIndex);

    if (live.getValueObject() == nullptr || live.getRealValue() == 0.0f)
        return;

    // With live on, the first touched parameter switches enabled on, a second changes nothing, and
    // enabled goes off only when the last one is let go.
    const bool active = ! gesturesInProgress.isEmpty();
    const bool on = enabled.getValueObject() != nullptr && enabled.getRealValue() != 0.0f;
    if (active == on)
        return;

    enabled.beginGesture();
    const auto target = active ? 1.0f : 0.0f;
    if (enabled.getRealValue() != target)
        enabled.setNormalisedValue (enabled.getFullRange().convertTo0to1 (target), true, 0.0);
    enabled.endGesture();
}

//==============================================================================
void InternalPlugin::GestureSet::reserve (int numParameters)
{
    // The set only grows. Replacing the array is not atomic, so no other thread may be using the
    // set meanwhile.
    if (numParameters <= size)
        return;

    auto newFlags = std::make_unique<std::atomic<bool>[]> ((size_t) numParameters);
    for (int i = 0; i < numParameters; ++i)
        newFlags[(size_t) i].store (i < size && flags[(size_t) i].load());
    flags = std::move (newFlags);
    size = numParameters;
}

void InternalPlugin::GestureSet::add (int index) noexcept
{
    // exchange reports the former flag, so a gesture started twice counts once, and remove cannot
    // take count below zero.
    if (juce::isPositiveAndBelow (index, size) && ! flags[(size_t) index].exchange (true))
        ++count;
}

void InternalPlugin::GestureSet::remove (int index) noexcept
{
    if (juce::isPositiveAndBelow (index, size) && flags[(size_t) index].exchange (false))
        --count;
}

bool InternalPlugin::GestureSet::contains (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, size) && flags[(size_t) index].load();
}

//==============================================================================
void InternalPlugin::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == static_cast<juce::ChangeBroadcaster*> (&live))
        setLive (live.getRealValue() != 0.0f);
}

void InternalPlugin::parameterValueChanged (int parameterIndex, float)
{
    // Read once and passed on, so the change stays tied to the state it was made in. While
    // settledGeneration differs, a load is still under way and its values are not edits.
    const auto generation = loadGeneration.load();
    if (parameterIndex < 0 || settledGeneration.load() != generation)
        return;

    auto* param = getParam (parameterIndex);
    if (param == nullptr || param->isMetaParameter())
        return;

    // The host's wrapper reports its writes from the audio thread too: the preset trees are only
    // touched on the message thread, so a change elsewhere is left there for the action pump.
    if (juce::MessageManager::existsAndIsCurrentThread())
        markChangedByParameter (generation);
    else
        parameterChangedInGeneration = generation;
}

// For example, a change noted in generation 3 is dropped if loadGeneration has reached 4 by the
// time the pump runs.
void InternalPlugin::markChangedByParameter (int generation)
{
    // A load that began after the change resets the flag itself; the change belongs to the old state.
    if (generation != loadGeneration.load() || presetSession.getLoadedPreset().isPresetDirty() || isLoading() || isSaving())
        return;

    presetSession.getLoadedPreset().setPresetDirty (true);
}

const juce::String InternalPlugin::getProgramName (int)
{
    return presetSession.getLoadedPreset().getProgramName();
}

//==============================================================================
void InternalPlugin::post (PendingAction action) noexcept
{
    // Takes no lock and allocates nothing, so it does not hold up an audio block; when the FIFO is
    // full both block sizes are 0 and the action is dropped.
    const auto scope = pendingActionFifo.write (1);
    if (scope.blockSize1 > 0)
        pendingActions[(size_t) scope.startIndex1] = action;
    else if (scope.blockSize2 > 0)
        pendingActions[(size_t) scope.startIndex2] = action;
}

void InternalPlugin::runPendingActions()
{
    // Taken before the preset steps, as those may begin a load and the change would then count as
    // outdated. Several changes since the last run leave one note.
    if (const auto generation = parameterChangedInGeneration.exchange (-1); generation >= 0)
        markChangedByParameter (generation);

    // Each action may load a preset, which may post nothing further; take what is there now.
    for (int remaining = pendingActionFifo.getNumReady(); remaining > 0; --remaining)
    {
        PendingAction action {};
        {
            // This scope ends the read before the action runs, so the slot is free again during a
            // long load.
            const auto scope = pendingActionFifo.read (1);
            if (scope.blockSize1 > 0)
                action = pendingActions[(size_t) scope.startIndex1];
            else if (scope.blockSize2 > 0)
                action = pendingActions[(size_t) scope.startIndex2];
            else
                return;
        }

        switch (action)
        {
            // Asked by an early block; a state installed since (a host's session) wins over it.
            case PendingAction::defaultPreset:
                if (loadGeneration.load() == 0)
                    presetStepper.loadDefaultPreset();
                break;
            case PendingAction::nextPreset:     presetStepper.loadNextPreset(); break;
            case PendingAction::previousPreset: presetStepper.loadPreviousPreset(); break;
        }
    }
}

//==============================================================================
void InternalPlugin::foldSavedSettings (SettingsFingerprint& fingerprint)
{
    for (int i = 0; i < getNumParams(); ++i)
    {
        auto* param = getParam (i);
        auto* store = param != nullptr ? param->getValueObject() : nullptr;
        if (store == nullptr)
            continue;

        // The store's address goes in too, so a replaced store counts as a change even at the same
        // version. Fingerprints are therefore only comparable within one run.
        fingerprint.add ((std::uint64_t) reinterpret_cast<std::uintptr_t> (store));
        fingerprint.add ((std::uint64_t) store->getShapeVersion());

        // A state keeps an automator only while it runs: its base is the parameter's value, its
        // depth and rate are not kept.
        if (auto* automator = automators.find (*param); automator != nullptr && param->isAutomated())
        {
            fingerprint.add ((std::uint64_t) automator->getOscillator().getWaveType());
            fingerprint.add (automator->getSkewStore()->getValue());
            fingerprint.add (automator->getPhaseStore()->getValue());
        }
        else
        {
            // A marker for no running automator, so that starting or stopping one changes the
            // fingerprint.
            fingerprint.add (std::uint64_t {});
        }
    }
}

void InternalPlugin::noteLoadBegins() noexcept
{
    // Every call needs its noteLoadEnds: while loadsRunning is above 0, watchSavedSettings tells
    // the host nothing.
    ++loadsRunning;
    ++loadsBegun;
}

void InternalPlugin::noteLoadEnds (bool chosenByUser) noexcept
{
    // The results are stored before loadsRunning drops, so a watcher that sees no load running
    // finds them complete.
    SettingsFingerprint after;
    foldSavedSettings (after);
    settingsAfterLoad.store (after.value);
    lastLoadChosenByUser.store (chosenByUser);
    --loadsRunning;
}

void InternalPlugin::watchSavedSettings()
{
    if (! isMainProcessor())
        return;

    // A load brings the settings the host has, or a preset the user chose: a change not told yet
    // is replaced by them. Once it is over, they are what later edits are told against; a preset
    // that changed them is an edit of the project itself.
    if (loadsRunning.load() > 0 || ! areLoadsSettled())
    {
        savedSettingsUntold = false;
        return;
    }

    // Remembered to be compared again after the fingerprint is taken, which spots a load that
    // began in between.
    const auto loads = loadsBegun.load();
    if (loads != savedSettingsLoads || ! savedSettingsKnown)
    {
        SettingsFingerprint current;
        foldSavedSettings (current);
        // After a load the baseline is what that load left, not what is there now, so an edit made
        // since shows up as a difference further down. Before any load the present settings serve.
        const auto afterLoads = loads == 0 ? current.value : settingsAfterLoad.load();
        // If the baseline was 5 and a load leaves 9, the host hears of it only when the user chose
        // that load; a restored session is taken over silently.
        savedSettingsUntold = savedSettingsKnown && loads != 0 && lastLoadChosenByUser.load() && afterLoads != savedSettings;
        savedSettings = afterLoads;
        savedSettingsLoads = loads;
        savedSettingsKnown = true;
    }

    SettingsFingerprint now;
    foldSavedSettings (now);
    if (loadsBegun.load() != loads || loadsRunning.load() > 0)
        return; // a load began meanwhile: it may be half in what was just read

    if (now.value != savedSettings)
    {
        savedSettings = now.value;
        savedSettingsUntold = true;
    }

    // While the host cannot be told the flag stays set, so a later call reports it, and several
    // edits make one report.
    if (savedSettingsUntold && canTellHostNow())
    {
        savedSettingsUntold = false;
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    }
}

//==============================================================================
MidiParam& BuiltInControls::getEnabled() noexcept { return processor.enabled; }
MidiParam& BuiltInControls::getMix() noexcept { return processor.mix; }
MidiParam& BuiltInControls::getLive() noexcept { return processor.live; }
// Goes through the processor rather than the parameter, so that enabled is restored and its MIDI
// mode changes in the same call.
void BuiltInControls::setLive (bool live) { processor.setLive (live); }
ChannelStrip& BuiltInControls::getChannelStrip() noexcept { return processor.audioNode; }

void ProcessorSettings::beginLoad() { processor.beginSettingsLoad(); }
juce::ValueTree ProcessorSettings::getTree() const { return processor.settingsFile.getTree(); }
bool ProcessorSettings::isArmedToRecord() const noexcept { return processor.armToRec; }
void ProcessorSettings::setArmedToRecord (bool armed) noexcept { processor.armToRec = armed; }

LoadSaveThread& ProcessorLoadSave::getThread() noexcept { return *processor.loadSave; }
juce::CriticalSection& ProcessorLoadSave::getLock() noexcept { return processor.lock; }
bool ProcessorLoadSave::isLoading() const { return processor.isLoading(); }
bool ProcessorLoadSave::isSaving() const { return processor.isSaving(); }
bool ProcessorLoadSave::isBusy() const { return processor.isLoadOrSaveBusy(); }
bool ProcessorLoadSave::hasPendingActions() const noexcept { return processor.hasPendingActions(); }
bool ProcessorLoadSave::areLoadsSettled() const noexcept { return processor.areLoadsSettled(); }
juce::ValueTree ProcessorLoadSave::buildStateTree (bool withSession) { return processor.buildStateTree (withSession); }

void ProcessorLoadSave::loadStateFromData (const void* data, int size, bool restoringHostState)
{
    processor.loadStateFromData (data, size, restoringHostState);
}

void ProcessorLoadSave::loadStateTree (juce::ValueTree tree, bool restoringHostState)
{
    // A ValueTree is a handle: moving it makes no copy, and the nodes stay shared with its other
    // holders.
    processor.loadStateTree (std::move (tree), restoringHostState);
}

void ProcessorLoadSave::stopWorkerThreads() { processor.stopWorkerThreads(); }
