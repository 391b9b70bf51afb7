// Loading presets by name, downloading missing ones, filing files into their packs, building the
// preset list, and the processor's start-up requests. Message thread.
#include "presets/PresetSession.h"

#include "online/OnlineSettings.h"
#include "online/UserAccount.h"
#include "platform/SharedGlobals.h"
#include "platform/StateReader.h"
#include "presets/ContentLibrary.h"
#include "presets/LibraryManager.h"
#include "presets/Preset_Scanner.h"
#include "presets/PresetFiles.h"
#include "presets/PresetSearcher.h"
#include "presets/PresetTreeEdit.h"

#include <algorithm>

namespace
{
// The preset's decoded state when the file holds one of this processor's states; empty otherwise.
juce::MemoryBlock decodeState (const juce::ValueTree& preset, const juce::Identifier& stateType)
{
    juce::MemoryBlock data;
    data.loadFromHexString (preset.getProperty ("state").toString());
    if (data.isEmpty() || ! StateReader::readState (data.getData(), data.getSize()).hasType (stateType))
        return {};
    return data;
}
} // namespace

bool PresetSession::loadPreset (const juce::String& name)
{
    const auto file = getPresetFile (name);

    if (name == pendingPresetName || name == loaded.getPresetName())
        return true;

    // A name that cannot be a file name has no file and is never asked for.
    const auto downloadTarget = PresetFiles::presetFile (getPresetFolder(), {}, name);
    if (downloadTarget == juce::File())
        return false;

    pendingPresetName = name;

    if (getApiAdaptor().isDownloadPending (downloadTarget))
        return true;

    if (! file.existsAsFile())
    {
        // A download that cannot start (no service, another instance's request of the name)
        // leaves nothing waiting: the preset can be chosen again, and loads once its file is there.
        if (! downloads.requestPresetDownload (name))
            pendingPresetName.clear();
        return name == pendingPresetName;
    }

    // The file is checked before the preset switches to it, so a bad file leaves the current name
    // and sound together. It is left where it is: it may be a user's own, or hand-edited.
    auto fileTree = readPresetFile (file);
    const auto stateData = fileTree.isValid() ? decodeState (fileTree, settings.stateType) : juce::MemoryBlock();
    if (stateData.isEmpty())
    {
        pendingPresetName.clear();
        return false;
    }

    {
        // A copy: the entry is the library's, shared by every instance of the product, and one
        // instance's unsaved changes or "Save As" must not show in another.
        const PresetTreeEdit edit (catalogue.getCatalogueLibrary());
        loaded.setMetaTree (catalogue.getOrAddPresetEntry (name).createCopy());
    }
    loaded.setStateTree (juce::ValueTree ("state"));

    if (PresetFiles::isOldVersion (fileTree))
        assetRecords.requestPresetInfo (false);

    const auto entryVersion = (float) (double) loaded.getMetaTree().getProperty ("product_version", 0.0);
    const bool newerFileAsked = entryVersion != 0.0f && entryVersion > PresetFiles::versionOf (fileTree)
                                && downloads.requestPresetDownload (name);

    owner.applyState (stateData.getData(), (int) stateData.getSize());

    // Only a download keeps the name waiting: once a host state or "Save As" has renamed the
    // preset, choosing this one again must load it.
    if (! newerFileAsked)
        pendingPresetName.clear();

    fileTree.removeProperty ("state", nullptr);
    mergePresetInfo (fileTree);

    tellOnMessageThread ([] (Listener& l) { l.presetProgramChanged(); });
    tellChanged();
    // The applied state may have renamed the preset (a host state that names another).
    return name == loaded.getPresetName() || name == pendingPresetName;
}

void PresetSession::addPresetToPackList (const juce::File& file)
{
    const auto xml = PresetFiles::parse (file);
    // The entries edited here are the library's.
    catalogue.attachToLibrary();

    if (xml == nullptr)
    {
        // Its entry goes; the file stays for whoever can mend it.
        const PresetTreeEdit edit (catalogue.getCatalogueLibrary());
        const auto stem = file.getFileNameWithoutExtension();
        auto presets = catalogue.getPresetsTree();
        for (const auto& entry : presets)
        {
            if (entry.getProperty ("name").toString() == stem)
            {
                presets.removeChild (entry, nullptr);
                break;
            }
        }
        return;
    }

    if (xml->getNumAttributes() == 0)
        return;

    auto tree = PresetFiles::treeOf (*xml);
    if (! tree.isValid())
        return;

    // The catalog keeps no state: every state saved while this entry is loaded would carry it.
    tree.removeProperty ("state", nullptr);

    auto name = tree.getProperty ("name").toString();
    if (name.isEmpty())
        name = tree.getProperty ("preset_name").toString();
    if (name.isEmpty())
        name = file.getFileNameWithoutExtension();

    {
        auto entry = catalogue.getOrAddPresetEntry (name);
        const PresetTreeEdit edit (catalogue.getCatalogueLibrary());
        entry.copyPropertiesAndChildrenFrom (tree, nullptr);
    }

    const auto folder = getPresetFolder();
    if (folder != juce::File() && file.getParentDirectory().getFullPathName().equalsIgnoreCase (folder.getFullPathName()))
    {
        // A pack name that cannot be a folder name files the preset with the user's own.
        auto pack = PresetFiles::fileNameOf (tree.getProperty ("pack").toString());
        if (pack.isEmpty())
            pack = "User";

        const auto packFolder = folder.getChildFile (pack);
        const auto filed = packFolder.getChildFile (file.getFileName());
        if (packFolder.createDirectory() && file.moveFileTo (filed))
        {
            PresetFiles::noteRemoved (folder, file);
            PresetFiles::noteWritten (folder, filed);
        }
    }

    rebuildPresetList (false);
}

void PresetSession::rebuildPresetList (bool noRescan)
{
    catalogue.attachToLibrary();

    if (userPresetsFolder.existsAsFile())
        userPresetsFolder.deleteFile();
    userPresetsFolder.createDirectory();

    // The folder is walked on the searcher's thread, which hands the names over to this one: a
    // library of thousands of presets never holds the message thread up.
    if (juce::Thread::getCurrentThread() == presetSearcher.get())
        return;
    if (! presetSearcher->isThreadRunning())
    {
        presetSearcher->productName = getProductName();
        presetSearcher->catalogToRescan = catalogue.getCatalogueLibrary() != nullptr ? catalogue.getPresetsTree() : juce::ValueTree();
    }
    presetSearcher->request (! noRescan);
}

bool PresetSession::isPresetListPending() const
{
    return presetSearcher->isThreadRunning() || *presetSearcher->handOversInFlight > 0 || presetSearcher->isApplying();
}

void PresetSession::startPresetScanner (ScannerMode mode)
{
    const juce::ScopedLock sl (scannerLock);
    if (scannersStopped)
        return;

    scanners.erase (std::remove_if (scanners.begin(), scanners.end(), [] (const auto& s) { return ! s->isThreadRunning(); }),
                    scanners.end());

    auto scanner = std::make_unique<Preset_Scanner> (*this);
    scanner->mode = mode;
    scanner->startThread (juce::Thread::Priority::background);
    scanners.push_back (std::move (scanner));
}

bool PresetSession::isScannerRunning() const
{
    const juce::ScopedLock sl (scannerLock);
    return std::any_of (scanners.begin(), scanners.end(), [] (const auto& s) { return s->isThreadRunning(); });
}

void PresetSession::stopScanners()
{
    std::vector<std::unique_ptr<Preset_Scanner>> stopping;
    {
        const juce::ScopedLock sl (scannerLock);
        scannersStopped = true;
        stopping.swap (scanners);
    }

    // All are told first, so they end together; a run notices within one poll, and a web request
    // in progress is aborted rather than waited for.
    for (auto& scanner : stopping)
        scanner->stop();
    stopping.clear();
}
