// The jobs of the load/save thread and what InternalPlugin keeps in its per-plug-in settings file.
#include "frame/InternalPlugin.h"

#include "frame/SharedProcessData.h"
#include "frame/LoadSaveThread.h"
#include "platform/StateReader.h"
#include "parameters/ParameterNotifier.h"

bool InternalPlugin::isLoading() const
{
    return LoadSaveThread::loadsIn (loadSave->getRunningMode());
}

bool InternalPlugin::isSaving() const
{
    return LoadSaveThread::savesIn (loadSave->getRunningMode());
}

void InternalPlugin::beginSettingsLoad()
{
    if (! isMainProcessor() || settingsRequested.exchange (true))
        return;

    loadSave->request (LoadSaveThread::Mode::settingsLoad);
}

void InternalPlugin::LoadSaveJobs::runLoadSaveJob (LoadSaveThread::Mode mode, juce::ValueTree tree, int generation)
{
    switch (mode)
    {
        case LoadSaveThread::Mode::stateLoad:    processor.runStateLoad (tree, generation, false); break;
        case LoadSaveThread::Mode::settingsLoad: processor.runSettingsLoad (tree); break;
        case LoadSaveThread::Mode::presetSave:   processor.presetSession.runPresetSave (tree); break;
        default: break;
    }
}

void InternalPlugin::runStateLoad (juce::ValueTree tree, int generation, bool restoringHostState)
{
    // What a host's restore changes is the host's own state; a preset the user chose is told as one edit.
    noteLoadBegins();
    const juce::ScopeGuard loadEnds { [this, restoringHostState] { noteLoadEnds (! restoringHostState); } };

    // The host hears of the values set below from the message thread, later. When the job is
    // over, the message thread delivers what is still waiting and only then counts this load as
    // settled, so that none of its notifications marks the preset as changed.
    const struct SettledMarker
    {
        ~SettledMarker()
        {
            juce::MessageManager::callAsync ([weak = juce::WeakReference<InternalPlugin> (&owner), g = generation]
                                             {
                                                 if (weak == nullptr)
                                                     return;
                                                 ParameterNotifier::deliverNow();
                                                 if (weak != nullptr && weak->settledGeneration.load() < g)
                                                     weak->settledGeneration = g;
                                             });
        }
        InternalPlugin& owner;
        int generation;
    } marker { *this, generation };

    auto& worker = *loadSave;

    if (! tree.isValid() || tree.getNumChildren() == 0 || worker.shouldStopJob())
        return;

    // A main processor whose settings were never read reads them now, before the state: values
    // kept in both (session and settings file) must end up as the state has them.
    if (isMainProcessor() && ! settingsRead.load())
    {
        settingsRequested = true;
        runSettingsLoad ({});
    }

    if (! isMainProcessor())
        enabled.loadState (tree);

    // What a host restores, the host reads back itself once the restore returns: told of it as
    // edits, a host would mark the project changed, add undo steps and record automation.
    const struct HeldHostReports
    {
        HeldHostReports (InternalPlugin& p, bool hold) : owner (p), active (hold)
        {
            if (active)
                for (int i = 0; i < owner.getNumParams(); ++i)
                    if (auto* param = owner.getParam (i))
                        param->holdHostReports();
        }
        ~HeldHostReports()
        {
            if (active)
                for (int i = 0; i < owner.getNumParams(); ++i)
                    if (auto* param = owner.getParam (i))
                        param->releaseHostReports();
        }
        InternalPlugin& owner;
        bool active;
    } heldReports { *this, restoringHostState };

    const auto session = tree.getChildWithName ("session");

    for (int i = 0; i < getNumParams() && ! worker.shouldStopJob(); ++i)
    {
        if (auto* param = getParam (i))
        {
            if (param->persistence == ParamPersistence::everywhere || (param->persistence == ParamPersistence::sessionAndSettings && session.isValid()))
            {
                modulations.reset (*param);
                param->loadState (tree, &automators);
            }
        }
    }

    if (worker.shouldStopJob())
        return;

    audioNode.loadState (tree);

    if (session.isValid())
        sessionLoaded (session);

    afterLoadHook (tree);

    if (isMainProcessor())
        beginSettingsLoad();

    sendChangeMessage();

    // Hosts expect to hear of it on their message thread (a VST3 host's restart request must
    // come from there).
    juce::MessageManager::callAsync ([weak = juce::WeakReference<InternalPlugin> (this)]
                                     {
                                         if (weak != nullptr)
                                             weak->tellHostOfLoadedState();
                                     });
}

void InternalPlugin::tellHostOfLoadedState()
{
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withLatencyChanged (true).withParameterInfoChanged (true).withProgramChanged (true));
}

void InternalPlugin::runSettingsLoad (juce::ValueTree tree)
{
    if (settingsRead.load())
        return;

    // The settings file holds what this product keeps beyond projects: never an edit of one.
    noteLoadBegins();
    const juce::ScopeGuard loadEnds { [this] { noteLoadEnds (false); } };

    settingsFile.getTree().setProperty ("loaded", true, nullptr);

    if (tree.isValid())
        for (int i = 0; i < getNumParams(); ++i)
            if (auto* param = getParam (i); param != nullptr && param->persistence == ParamPersistence::settingsOnly)
            {
                modulations.reset (*param);
                learners.loadMappings (*param, tree);
                param->loadSettings (tree, &automators);
            }

    loadSettings();
    settingsRead = true;
    sendChangeMessage();
}

void InternalPlugin::loadSettings()
{
    if (juce::Thread::currentThreadShouldExit())
        return;

    settingsFile.read (getName());
    auto& settings = settingsFile.getTree();

    settings.setProperty ("pluginName", getName(), nullptr);

    live.loadState (settings);
    setLive (live.getRealValue() != 0.0f);

    // Notes and controllers learnt for the Enabled and Live switches are kept with the settings;
    // Enabled's value never is, so a new instance still starts as its constructor left it.
    learners.loadMappings (enabled, settings);
    learners.loadMappings (live, settings);

    armToRec = (bool) settings.getProperty ("armToRec", armToRec);

    for (int i = 0; i < 10; ++i)
        presetFavourites.setFavourite (i, settings.getProperty ("favorite" + juce::String (i), juce::String()).toString());

    for (int i = 0; i < getNumParams(); ++i)
    {
        if (auto* param = getParam (i))
        {
            // What the settings hold of a parameter loads as its state does: unmodulated.
            if (param->persistence != ParamPersistence::everywhere)
                modulations.reset (*param);
            learners.loadMappings (*param, settings);
            param->loadSettings (settings, &automators);
        }
    }

    settingsLoaded (settings);

    // What saveSettings would write for this instance as it starts.
    collectSettings();
    settingsFile.markAsRead();

    // Stopped part-way (the instance is being destroyed): what it holds is not what the file
    // holds, so nothing is written back over the file.
    if (juce::Thread::currentThreadShouldExit())
        settingsFile.forgetFile();
}

void InternalPlugin::collectSettings()
{
    auto& settings = settingsFile.getTree();
    for (int i = 0; i < 10; ++i)
        settings.setProperty ("favorite" + juce::String (i), presetFavourites.getFavourite (i), nullptr);

    live.saveState (settings);
    settings.setProperty ("armToRec", armToRec, nullptr);

    for (int i = 0; i < getNumParams(); ++i)
        if (auto* param = getParam (i))
            param->saveSettings (settings);
}

void InternalPlugin::saveSettings()
{
    collectSettings();
    settingsFile.write();
}

//==============================================================================
bool InternalPlugin::SessionJobs::waitForLoads (int timeoutMs)
{
    return processor.loadSave->waitForLoads (timeoutMs);
}

void InternalPlugin::SessionJobs::startPresetSave (juce::ValueTree toSave)
{
    processor.loadSave->request (LoadSaveThread::Mode::presetSave, toSave);
}

void InternalPlugin::SessionReports::presetProgramChanged()
{
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

void InternalPlugin::SessionReports::presetReplyApplied (const ApiReply& reply, bool isDownload)
{
    if (isDownload)
        processor.downloadReplyHook (reply);
    else
        processor.apiReplyHook (reply);
}
