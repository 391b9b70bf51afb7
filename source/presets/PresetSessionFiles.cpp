// The preset files of the preset session: saving the loaded preset as a ".fx" file into its pack
// folder, reading files back and finding a preset's file.
#include "presets/PresetSession.h"

#include "online/UserAccount.h"
#include "platform/FileReplacement.h"
#include "platform/ScopedFileLock.h"
#include "platform/StateReader.h"
#include "presets/ContentLibrary.h"
#include "presets/LibraryManager.h"
#include "presets/PresetFiles.h"
#include "presets/PresetTreeEdit.h"

#include <optional>

namespace
{
// How long a save waits for loads that are under way, so it never writes a half-applied state.
constexpr int loadWaitMs = 5000;
} // namespace

juce::File PresetSession::getPresetFolder() const
{
    return PresetFiles::productFolder (getProductName());
}

PresetSaveResult PresetSession::savePreset()
{
    const auto toSave = takePresetToSave();
    if (! toSave.isValid())
        return {};

    const auto result = writePreset (toSave);
    if (result.wasSaved())
        markPresetSaved();
    return result;
}

void PresetSession::savePresetInBackground (std::function<void (const PresetSaveResult&)> answer)
{
    const auto toSave = takePresetToSave();
    if (! toSave.isValid())
    {
        answer ({});
        return;
    }

    if (saveWriter == nullptr)
        saveWriter = std::make_unique<juce::ThreadPool> (1);

    // Made here: a weak reference's first use is not safe on another thread. The session waits for
    // the writer before it goes (stopWorkerThreads), so the job may use it.
    const juce::WeakReference<PresetSession> weak (this);
    saveWriter->addJob ([this, weak, toSave, answer = std::move (answer)]
                        {
                            const auto result = writePreset (toSave);
                            if (result.wasSaved())
                                markPresetSaved();
                            juce::MessageManager::callAsync ([weak, result, answer]
                                                             {
                                                                 if (weak != nullptr)
                                                                     answer (result);
                                                             });
                        });
}

void PresetSession::markPresetSaved()
{
    // Posted: the preset trees belong to the message thread, and a save may run on another. On
    // the message thread the save panel files the written preset next, which copies the file's
    // own "dirty" back into the entry.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<PresetSession> (this)]
                                     {
                                         if (weak != nullptr)
                                             weak->loaded.setPresetDirty (false);
                                     });
}

juce::ValueTree PresetSession::takePresetToSave()
{
    // The preset trees belong to the message thread; any other caller waits for it.
    std::optional<juce::MessageManagerLock> messageLock;
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && ! juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        messageLock.emplace (juce::Thread::getCurrentThread());
        if (! messageLock->lockWasGained())
            return {};
    }

    jobs.waitForLoads (loadWaitMs);
    if (jobs.isLoading())
        return {};

    const auto meta = loaded.getMetaTree();

    {
        // The entry too: with an older version it would take the service's copy for newer than
        // the file written now, and download it over that file.
        const PresetTreeEdit edit (catalogue.getCatalogueLibrary());
        for (auto tree : { meta, catalogue.loadedPresetEntry() })
        {
            if (! tree.isValid())
                continue;
            tree.setProperty ("product_name", getProductName(), nullptr);
            tree.setProperty ("product_version", PresetFiles::currentVersionText, nullptr);
        }
    }

    // The asset child first, so that the saved state is the one the processor goes on having.
    const auto asset = loaded.getAssetTree().createCopy();

    juce::MemoryBlock stateData;
    owner.captureState (stateData);
    const auto stateText = juce::String::toHexString (stateData.getData(), (int) stateData.getSize());

    juce::ValueTree preset ("Preset");
    preset.appendChild (asset, nullptr);
    preset.copyPropertiesFrom (meta, nullptr);

    if (stateText.isEmpty())
        return {};
    preset.setProperty ("state", stateText, nullptr);

    auto name = preset.getProperty ("name").toString();
    if (name.isEmpty())
        name = preset.getProperty ("preset_name").toString();
    if (name.isEmpty())
        return {};
    preset.setProperty ("preset_name", name, nullptr);

    juce::String pack ("User");
    if (account.isAdminUser())
    {
        pack = preset.getProperty ("pack").toString();
        if (pack.isEmpty())
            pack = "Core";
    }

    juce::ValueTree toSave ("PresetSave");
    toSave.setProperty ("name", name, nullptr);
    toSave.setProperty ("pack", pack, nullptr);
    toSave.appendChild (preset, nullptr);
    return toSave;
}

PresetSaveResult PresetSession::writePreset (const juce::ValueTree& toSave)
{
    const juce::ScopedLock sl (jobs.getJobLock());

    const auto name = toSave.getProperty ("name").toString();
    const auto folder = getPresetFolder();
    const auto target = PresetFiles::presetFile (folder, toSave.getProperty ("pack").toString(), name);
    if (target == juce::File())
        return { PresetSaveResult::Status::invalidName, {} };

    const auto text = PresetFiles::toText (toSave.getChild (0));
    if (text.isEmpty())
        return { PresetSaveResult::Status::notWritten, {} };

    // Saves of one name by other instances or other processes ("Pad" here, "pad" there) take
    // turns. The lock is only tried: a save never waits for another (it may be the message
    // thread's), and without the lock nothing is written, as its other copies could not be
    // removed safely and two files of the name would stay.
    const ScopedFileLock saving (PresetFiles::saveLockFile(), 0);
    if (! saving.isLocked())
        return { saving.isHeldElsewhere() ? PresetSaveResult::Status::savingElsewhere : PresetSaveResult::Status::notWritten, {} };

    // The copies that were there before this save began: never a file another save wrote since.
    // The index answers unless some folder changed behind this process's back.
    const auto earlierCopies = PresetFiles::currentFilesNamed (folder, name);

    // The old file is replaced only by a complete new one.
    if (! replaceFileAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8(), false))
        return { PresetSaveResult::Status::notWritten, {} };
    target.setLastModificationTime (juce::Time::getCurrentTime());
    PresetFiles::noteWritten (folder, target);

    // A name lives in one pack only; the other copies go once the new file is safe (not the new
    // file itself, seen again through a linked folder or in another letter case).
    for (const auto& other : earlierCopies)
        if (other != target && ! PresetFiles::isSameFile (other, target) && target.existsAsFile() && other.deleteFile())
            PresetFiles::noteRemoved (folder, other);

    tellChanged();
    return { PresetSaveResult::Status::saved, target };
}

juce::ValueTree PresetSession::readPresetFile (const juce::File& file) const
{
    const auto xml = PresetFiles::parse (file);
    if (xml == nullptr || xml->getNumAttributes() == 0)
        return {};
    return PresetFiles::treeOf (*xml);
}

juce::File PresetSession::getPresetFile (const juce::String& name) const
{
    if (PresetFiles::fileNameOf (name).isEmpty())
        return {};

    // A file of exactly that name wins over ones that differ only in case.
    const auto matches = PresetFiles::indexedFilesNamed (getPresetFolder(), name);
    juce::Array<juce::File> exact;
    for (const auto& file : matches)
        if (file.getFileNameWithoutExtension() == name)
            exact.add (file);

    return PresetFiles::newestOf (exact.isEmpty() ? matches : exact);
}
