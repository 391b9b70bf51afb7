// The maintenance thread's installer export: presets and their media copied into pack folders on
// the desktop, in the layout they have below the user support folder, and one ".zip" per pack
// that unpacks into a user's support folder.
#include "presets/Preset_Scanner.h"

#include "online/LocalContentFiles.h"
#include "platform/PathSegments.h"
#include "platform/SharedGlobals.h"
#include "presets/ContentLibrary.h"
#include "presets/PresetMenu.h"
#include "presets/PresetTreeEdit.h"

// Spaces in the product name become underscores, so "My Synth" exports to "My_Synth". An empty
// File comes back when no export folder is set or the plugin is gone, and zipPackFolders stops on
// it.
juce::File Preset_Scanner::getProductExportFolder() const
{
    auto* p = plugin.get();
    if (exportFolder == juce::File() || p == nullptr)
        return {};
    return exportFolder.getChildFile (p->getProductName().replaceCharacter (' ', '_'));
}

void Preset_Scanner::exportPreset (const juce::String& name)
{
    // Entry and asset are taken as detached copies, so the steps below read a snapshot and not the
    // live catalogue.
    juce::ValueTree entry, asset;
    juce::File file;
    juce::String processorName;
    if (! withPlugin ([&] (PresetSession& p) {
            entry = p.getCatalogue().getOrAddPresetEntry (name).createCopy();
            asset = p.getCatalogue().getPresetEntryAsset (name).createCopy();
            file = p.getPresetFile (name);
            processorName = p.getProductName();
        }))
        return;

    // The pack is judged by the folder the file sits in, not by its stored property. Files
    // directly in the product's own folder or in "User" belong to no pack and are left out.
    const auto packFolder = file.getParentDirectory().getFileName();
    if (! file.existsAsFile() || packFolder.isEmpty() || packFolder == processorName || packFolder == "User")
        return;

    const auto packDir = getProductExportFolder().getChildFile (packFolder);
    // The path below the support folder is repeated inside the pack folder: "Presets/Lead/a" of
    // pack "Lead" goes to "Lead/Presets/Lead/a". A target that already exists ends the call, so a
    // repeated export skips presets copied earlier.
    const auto target = confinedChildFile (packDir, file.getRelativePathFrom (userSupportFolder));
    if (target == juce::File() || target.existsAsFile())
        return;

    // The file's folder is the preset's pack: the entry is told so and the file saved again. A
    // file the processor refuses is copied as it is.
    auto pack = entry.getProperty ("pack", "User").toString();
    // A missing property reads as "User" and so counts as a mismatch. The preset is loaded only
    // when the names differ.
    if ((pack.isEmpty() || pack != packFolder) && loadPresetAndWait (name))
    {
        bool save = false;
        if (! withPlugin ([&] (PresetSession& p) {
                auto meta = p.getLoadedPreset().getMetaTree();
                pack = meta.getProperty ("pack", "User").toString();
                // The loaded preset's own tree is asked again, because the catalogue entry can
                // disagree with it. Only a wrong value there leads to a save.
                if (pack.isEmpty() || pack != packFolder)
                {
                    const PresetTreeEdit edit (p.getLibrary().getLibraryManager());
                    meta.setProperty ("pack", packFolder, nullptr);
                    // The live entry has to be looked up here, since a change to the detached copy
                    // would not reach the catalogue.
                    p.getCatalogue().findPresetEntry (name).setProperty ("pack", packFolder, nullptr);
                    save = true;
                }
            }))
            return;

        if (save)
        {
            if (auto* p = plugin.get())
                savePresetOf (*p);
            // The copy below must pick up the saved file, so it waits for the save to end. On a
            // timeout nothing is copied.
            if (! pollUntil ([this] { return ! isBusy(); }, busyLimitMs))
                return;
        }
    }

    // copyFileTo does not create missing folders.
    target.getParentDirectory().createDirectory();
    file.copyFileTo (target);

    // Media: only files of ours below the support folder, only into the pack folder.
    const auto link = asset.getProperty ("download_link").toString();
    // The local path is worked out once, before the download. Without a link it stays empty, and
    // the check after the wait ends the call.
    const auto local = link.isEmpty() ? juce::File() : API_Adaptor::getLocalFileForUrl (urlFromText (link));
    if (local == juce::File() || ! local.existsAsFile())
    {
        auto* p = plugin.get();
        if (p == nullptr || shouldEnd())
            return;
        auto& client = p->getApiAdaptor();
        client.fetchAudioFiles ((int) asset.getProperty ("id", 0), {});
        // The download is queued: its file is copied once it is there.
        pollUntil ([&client] { return isIdle (client); }, mediaWaitMs);
    }

    // Checked again after the wait, whose result is ignored: a download that came too late leaves
    // no file to copy.
    if (local == juce::File() || ! local.existsAsFile() || ! PathSegments::isInside (local, userSupportFolder))
        return;

    const auto mediaTarget = confinedChildFile (packDir, local.getRelativePathFrom (userSupportFolder));
    // Media shared by several presets of a pack is copied once.
    if (mediaTarget != juce::File() && ! mediaTarget.exists())
    {
        mediaTarget.getParentDirectory().createDirectory();
        local.copyFileTo (mediaTarget);
    }
}

// Exports the packs one preset at a time and zips at the end, so the archives see the finished
// folders. A stop request in between skips the zipping too.
void Preset_Scanner::exportAllPacks()
{
    juce::ValueTree packs;
    if (! withPlugin ([&] (PresetSession& p) { packs = p.getCatalogue().buildPackTree().createCopy(); }))
        return;

    for (const auto& pack : packs)
    {
        const auto packName = pack.getProperty ("name").toString();
        if (packName == "User")
            continue;

        juce::StringArray names;
        if (auto* p = plugin.get())
            names = PresetMenu (*p).getPresetNamesInPack (packName);

        const int n = names.size();
        for (int x = 0; x < n; ++x)
        {
            if (shouldEnd())
                return;
            // Shows the share done before this preset: the third of 8 gives 25.0%, and the last
            // one 87.5%.
            tellUser ("EXPORT - " + packName + " : " + names[x] + " " + juce::String ((float) x * 100.0f / (float) n, 1) + "%");
            exportPreset (names[x]);
        }
    }

    if (! shouldEnd())
        zipPackFolders();
}

// Works from the folders found on disk, not from the catalogue, so pack folders left by an earlier
// export are zipped as well.
void Preset_Scanner::zipPackFolders()
{
    const auto productDir = getProductExportFolder();
    if (productDir == juce::File() || ! productDir.createDirectory())
        return;

    // The listing is finished before the archives and their temporary files are written into the
    // same folder.
    juce::Array<juce::File> packFolders;
    for (const auto& entry : juce::RangedDirectoryIterator (productDir, false, "*", juce::File::findDirectories))
        packFolders.add (entry.getFile());

    for (const auto& folder : packFolders)
    {
        if (shouldEnd())
            return;

        juce::ZipFile::Builder builder;
        // Entry names are relative to the pack folder, so its own name is not part of them. 9 is
        // the strongest compression level.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            builder.addFile (entry.getFile(), 9, entry.getFile().getRelativePathFrom (folder));

        // Written beside the archive and renamed over it: an installer is never half written.
        const auto zip = productDir.getChildFile (folder.getFileName() + ".zip");
        juce::TemporaryFile temp (zip);
        {
            // The block closes the stream before the rename. After a failure, the TemporaryFile's
            // destructor removes the partial file and the next pack is tried.
            juce::FileOutputStream out (temp.getFile());
            if (! out.openedOk() || ! builder.writeToStream (out, nullptr))
                continue;
            out.flush();
            // Buffered bytes may reach the disk only in the flush, so a full disk can first show
            // up here.
            if (out.getStatus().failed())
                continue;
        }
        temp.overwriteTargetFileWithTemporary();
    }
}
