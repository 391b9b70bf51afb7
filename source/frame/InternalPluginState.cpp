// Host state and preset state of InternalPlugin: the PresetStateTree, how it is built and
// written, and how incoming state is recognised and installed for the load/save thread.
#include "frame/InternalPlugin.h"

#include "frame/BoundedMessageLock.h"
#include "frame/SharedProcessData.h"
#include "frame/LoadSaveThread.h"
#include "platform/StateReader.h"
#include "platform/ProductIdentity.h"
#include "parameters/MakeIdentifier.h"

#include <optional>

namespace
{
// How long a host thread waits for a running job before it installs a new state, or for a
// restore it asked for before it saves.
constexpr int jobWaitMs = 5000;
// How long a host thread's save or restore waits for the message thread before it goes on without it.
constexpr int messageLockWaitMs = 2000;
// Loads begun while a host thread waited for the message thread are waited for this often at most.
constexpr int maxStateBuildAttempts = 3;
} // namespace

juce::Identifier InternalPlugin::getStateTypeName() const
{
    const auto name = makeIdentifier (getName());
    return name.isEmpty() ? juce::Identifier ("invalid") : juce::Identifier (name);
}

juce::ValueTree InternalPlugin::buildStateTree (bool withSession)
{
    for (int attempt = 1;; ++attempt)
    {
        // A state the host restored must be what it gets back, even when it asks before the
        // load/save thread has applied it (or while it reads the settings, which hold values too).
        const bool loadsDone = loadSave->waitForLoads (jobWaitMs);

        // A host may ask on a thread of its own (a VST3 host on Linux does until an editor opens):
        // the message thread's trees and parameters hold still while they are read. Building goes
        // on without the lock when the calling thread is told to stop, or when the message thread
        // does not answer in time: a host that asks while its own message thread waits for it
        // would otherwise never get its state.
        const BoundedMessageLock messageLock (messageLockWaitMs);

        // While this thread waited for the lock, the message thread may have begun a load (a
        // preset chosen): its name with the old values would be a state that never was. Waited
        // for without the lock, which the load may need; a load that outlasted the wait above is
        // not waited for again.
        if (loadsDone && attempt < maxStateBuildAttempts && loadSave->hasLoads())
            continue;

        return buildStateTreeNow (withSession);
    }
}

juce::ValueTree InternalPlugin::buildStateTreeNow (bool withSession)
{
    juce::ValueTree tree (getStateTypeName());
    tree.copyPropertiesAndChildrenFrom (presetSession.getLoadedPreset().getMetaTree(), nullptr);

    if (withSession)
        sessionSave (tree.getOrCreateChildWithName ("session", nullptr));

    enabled.saveState (tree);

    for (int i = 0; i < getNumParams(); ++i)
        if (auto* param = getParam (i))
            if (param->persistence == ParamPersistence::everywhere || (param->persistence == ParamPersistence::sessionAndSettings && withSession))
                param->saveState (tree);

    audioNode.saveState (tree);
    beforeSaveHook (tree);
    return tree;
}

void InternalPlugin::getStateInformation (juce::MemoryBlock& destination)
{
    const auto tree = buildStateTree (true);
    destination.reset();
    juce::MemoryOutputStream out (destination, false);
    tree.writeToStream (out);
}

void InternalPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    loadStateFromData (data, sizeInBytes, true);
}

void InternalPlugin::loadStateFromData (const void* data, int size, bool restoringHostState)
{
    presetStepper.markDefaultPresetRequested();

    if (data == nullptr || size <= 0)
        return;

    if (auto xml = StateReader::parseXmlBlock (data, (size_t) size))
    {
        loadStateFromXml (*xml, restoringHostState);
        return;
    }

    loadStateTree (StateReader::readTreeStream (data, (size_t) size), restoringHostState);
}

void InternalPlugin::loadStateFromXml (const juce::XmlElement& element, bool restoringHostState)
{
    loadStateTree (StateReader::treeFromXml (element), restoringHostState);
}

void InternalPlugin::loadStateTree (juce::ValueTree tree, bool restoringHostState)
{
    installTree (tree, restoringHostState, restoringHostState, true);
}

void InternalPlugin::installTree (juce::ValueTree tree, bool restoringHostState, bool keepsPresetInfo, bool assetNeedsId)
{
    // A tree of another type is not this processor's state: applying it would reset every
    // parameter it lacks to its default.
    if (! tree.isValid() || tree.getType() != getStateTypeName())
        return;

    // A save or settings read still running ends first: it may need the message thread, which
    // the lock below holds still.
    loadSave->finishRunningJob (jobWaitMs);

    // The host's restore comes on a thread of its own; the trees it replaces and the parameters
    // it sets are the message thread's too, which may be reading or editing them now (as the
    // state building above, or the editor's controls).
    std::optional<BoundedMessageLock> messageLock;
    if (restoringHostState)
        messageLock.emplace (messageLockWaitMs);

    presetSession.takeInstalledState (tree, restoringHostState, keepsPresetInfo, assetNeedsId);

    // The whole state is in place when this returns: a host reads every value straight after.
    applyStateNow (presetSession.getLoadedPreset().getStateTree().createCopy(), ++loadGeneration, restoringHostState);
}

void InternalPlugin::applyStateNow (juce::ValueTree tree, int generation, bool restoringHostState)
{
    loadSave->runHere (LoadSaveThread::Mode::stateLoad, jobWaitMs, [&] { runStateLoad (tree, generation, restoringHostState); });
}

