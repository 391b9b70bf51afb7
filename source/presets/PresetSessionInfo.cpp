// Preset information of the preset session: descriptions of a preset merged into its entry, the
// loaded preset's marketplace asset and the requests that refresh both.
#include "presets/PresetSession.h"

#include "platform/PathSegments.h"
#include "platform/SharedGlobals.h"
#include "online/OnlineSettings.h"
#include "online/WebConnection.h"
#include "presets/PresetFiles.h"
#include "presets/PresetTreeEdit.h"

namespace
{
int idOf (const juce::ValueTree& tree)
{
    return tree.hasProperty ("id") ? (int) tree.getProperty ("id") : -1;
}

float versionOf (const juce::ValueTree& tree)
{
    return (float) (double) tree.getProperty ("product_version", 0.0);
}

bool isOnMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

// Runs fn where another thread may read and edit the preset trees: under the message manager's
// lock (taken before the library's, as every edit of the catalog does), given up when the calling
// thread is told to exit. False when fn did not run.
template <class Fn>
bool withMessageLock (Fn&& fn)
{
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        fn();
        return true;
    }

    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());
    if (! lock.lockWasGained())
        return false;
    fn();
    return true;
}

// Keys older preset files carried; they would travel on in every save.
const char* const legacyKeys[] { "presetGroup", "preset_group", "group", "userEmail", "pluginVersion",
                                 "grainvalt_asset_id", "grainvault_producer_name" };

const juce::String audioInfoPath { "audioclip/get_audio_info/" };

// Folds the record's properties into the entry; ids, ownership and names are only ever added.
void foldPresetInfo (juce::ValueTree entry, const juce::ValueTree& source)
{
    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto key = source.getPropertyName (i);
        const auto value = source.getProperty (key);
        const auto text = value.toString();

        if (key == juce::Identifier ("state") || key == juce::Identifier ("dirty"))
            continue;
        if ((key == juce::Identifier ("name") || key == juce::Identifier ("preset_name")) && text.isEmpty())
            continue;
        if (key == juce::Identifier ("id"))
        {
            if (! entry.hasProperty ("id"))
                entry.setProperty (key, value, nullptr);
            continue;
        }
        if (key == juce::Identifier ("owned"))
        {
            if (! (bool) entry.getProperty ("owned", false) && (bool) value)
                entry.setProperty ("owned", true, nullptr);
            continue;
        }
        // A link to a preset file is not media.
        if (key == juce::Identifier ("download_link") && text.endsWith ("fx"))
            continue;

        if (text != entry.getProperty (key).toString() && PresetFiles::hasRoomFor (entry, key))
            entry.setProperty (key, value, nullptr);
    }

    for (auto* key : legacyKeys)
        entry.removeProperty (key, nullptr);
}

void replaceRecord (juce::ValueTree tree, const juce::ValueTree& source)
{
    tree.removeAllChildren (nullptr);
    tree.removeAllProperties (nullptr);
    tree.copyPropertiesAndChildrenFrom (source, nullptr);
}
} // namespace

juce::ValueTree PresetSession::loadedPresetEntry() const
{
    const auto name = getPresetName();
    if (name.isEmpty())
        return {};

    const PresetTreeEdit edit (presetLibrary);
    const auto entry = findPresetEntry (name);
    return entry.isValid() && entry != meta && idOf (entry) == idOf (meta) ? entry : juce::ValueTree();
}

void PresetSession::mergePresetInfo (juce::ValueTree source)
{
    // Never waits: a merge that meets a load or save in progress is dropped.
    const juce::ScopedTryLock tryLock (owner.getJobLock());
    if (! tryLock.isLocked())
        return;

    // The loaded preset's own copy reaches its entry through the file its save writes: merged
    // here, it would replace itself, or ask for the very file that save is about to write.
    if (source == meta)
        return;

    const auto name = source.getProperty ("name").toString();
    if (name.isEmpty() || source.getProperty ("product_name").toString() != getProductName() || ! source.hasProperty ("id"))
        return;

    // The entry is stored in the library's catalog file, which a deeper record would make unreadable.
    if (! PresetFiles::fitsCatalog (source))
        return;

    auto entry = getOrAddPresetEntry (name);
    if (entry == source)
        return;

    bool askForNewerFile = false;
    {
        const PresetTreeEdit edit (presetLibrary);

        const auto entryId = idOf (entry);
        if (entryId != -1 && entryId != idOf (source))
        {
            // Another record of the service: it replaces the entry only where it is the same
            // preset of the same pack.
            if (entry.getProperty ("name").toString() == name
                && entry.getProperty ("pack").toString() == source.getProperty ("pack").toString())
            {
                // The loaded copy of that same record (not another preset of the name) follows.
                const bool copyOfEntry = loadedPresetEntry() == entry;
                replaceRecord (entry, source);
                if (copyOfEntry)
                {
                    // The loaded preset's own changes are not the record's.
                    const auto dirty = meta.getProperty ("dirty");
                    replaceRecord (meta, source);
                    if (! dirty.isVoid())
                        meta.setProperty ("dirty", dirty, nullptr);
                }
            }
            return;
        }

        if (source.hasType ("asset"))
            return;

        const auto entryVersion = versionOf (entry);
        const auto sourceVersion = versionOf (source);
        if (entryVersion > sourceVersion && entryVersion > 1.0f)
            return;
        // The local file stays until the newer one has arrived in its place.
        askForNewerFile = sourceVersion > entryVersion && entryVersion > 1.0f;

        foldPresetInfo (entry, source);

        // The loaded preset's meta tree is a copy of its own, which would miss the records that
        // arrive for the entry.
        if (meta != entry && meta.isValid() && getPresetName() == name)
            foldPresetInfo (meta, source);
    }

    if (askForNewerFile)
        requestPresetDownload (name);

    owner.sessionChanged();
}

//==============================================================================
int PresetSession::getAssetId()
{
    return idOf (getAssetTree());
}

juce::URL PresetSession::requestAssetMedia()
{
    return assetMediaLink (true);
}

juce::URL PresetSession::assetMediaLink (bool mayRefresh)
{
    const auto asset = getAssetTree();

    // The first of the links the asset has decides, even when it is empty.
    juce::URL url;
    for (auto* key : { "download_link", "audio_link", "preview_link" })
    {
        if (asset.hasProperty (key))
        {
            if (const auto link = asset.getProperty (key).toString(); link.isNotEmpty())
                url = urlFromText (link);
            break;
        }
    }

    // Sample-bank links expire: the service is asked for the asset's record anew.
    const auto marker = OnlineSettings::get().mediaMarker;
    if (mayRefresh && marker.isNotEmpty() && url.toString (true).contains (marker))
        requestSampleBank (false);

    return url;
}

void PresetSession::requestSampleBank (bool blocking)
{
    // The message thread never waits for the service.
    if (blocking && ! isOnMessageThread())
    {
        refreshAssetWaiting();
        return;
    }

    if (! meta.isValid())
        return;

    const auto id = getAssetId();

    if (id != -1)
    {
        {
            const PresetTreeEdit edit (presetLibrary);
            getAssetTree().removeAllProperties (nullptr);
        }

        {
            const juce::SpinLock::ScopedLockType sl (awaitedAssetLock);
            awaitedAssetOf = meta;
            awaitedAssetId = id;
            awaitedAssetFile.clear();
        }
        getApiAdaptor().requestAudioInfoById (id, false, true);
        return;
    }

    if (! meta.hasProperty ("SampleBankName"))
        return;

    const auto fileName = meta.getProperty ("SampleBankName").toString() + "_sample.flac";
    if (isOnMessageThread())
    {
        {
            const juce::SpinLock::ScopedLockType sl (awaitedAssetLock);
            awaitedAssetOf = meta;
            awaitedAssetId = -1;
            awaitedAssetFile = fileName;
        }
        getApiAdaptor().queueAudioInfoByFile (fileName, {});
        return;
    }

    applyAssetRecord (getApiAdaptor().requestAudioInfoByFile (fileName, {}), true);
}

void PresetSession::refreshAssetWaiting()
{
    // The trees are read and edited under the message thread's lock, the service is waited for
    // outside it.
    juce::ValueTree askedFor;
    int id = -1;
    juce::String fileName;
    if (! withMessageLock ([&] {
            if (! meta.isValid())
                return;
            askedFor = meta;
            id = getAssetId();
            if (id != -1)
            {
                const PresetTreeEdit edit (presetLibrary);
                getAssetTree().removeAllProperties (nullptr);
            }
            else if (meta.hasProperty ("SampleBankName"))
            {
                fileName = meta.getProperty ("SampleBankName").toString() + "_sample.flac";
            }
        }))
        return;

    juce::ValueTree record;
    if (id != -1)
    {
        getApiAdaptor().requestAudioInfoById (id, true, true);
        const auto reply = getApiAdaptor().getCachedReply (API_Adaptor::getApiAddress (audioInfoPath));
        if ((int) reply.tree.getProperty ("id", 0) == id)
            record = reply.tree;
    }
    else if (fileName.isNotEmpty())
    {
        record = getApiAdaptor().requestAudioInfoByFile (fileName, {});
    }

    if (! record.isValid())
        return;

    // Only for the preset it was asked for: another one loaded meanwhile keeps its own asset.
    withMessageLock ([&] {
        if (meta == askedFor)
            applyAssetRecord (record, true);
    });
}

void PresetSession::applyAssetInfo (juce::ValueTree info)
{
    applyAssetRecord (info, false);
}

void PresetSession::applyAssetRecord (juce::ValueTree info, bool isRefreshAnswer)
{
    // Its properties land in the asset child of a catalog entry (catalog, product, entry, asset).
    if (! info.hasProperty ("id") || ! InputGate::fitsAt (info, 4))
        return;

    auto asset = getAssetTree();
    const auto infoId = idOf (info);
    const auto assetId = idOf (asset);
    if (infoId == -1 || (assetId != -1 && assetId != infoId))
        return;

    {
        const PresetTreeEdit edit (presetLibrary);

        // The library's entry of the preset hears of its asset's record too: the lists and the
        // export read the entry, not this instance's copy.
        juce::ValueTree entryAsset;
        if (auto entry = loadedPresetEntry(); entry.isValid())
            if (const auto id = idOf (entry.getChildWithName ("asset")); id == -1 || id == infoId)
                entryAsset = entry.getOrCreateChildWithName ("asset", nullptr);

        for (auto target : { asset, entryAsset })
        {
            for (int i = 0; target.isValid() && i < info.getNumProperties(); ++i)
            {
                const auto key = info.getPropertyName (i);
                if (! PresetFiles::hasRoomFor (target, key))
                    continue;
                // Ownership is the service's to say; it only shows what the record holds.
                if (key == juce::Identifier ("owned"))
                    target.setProperty (key, (bool) info.getProperty (key), nullptr);
                else
                    target.setProperty (key, info.getProperty (key), nullptr);
            }
        }
    }

    // A refresh started here empties the asset, so the link is read again after it.
    assetMediaLink (! isRefreshAnswer);
    const auto url = assetMediaLink (false);

    // Media come only from the service's content hosts, and only into the downloads folder.
    if (! url.isEmpty() && OnlineSettings::isContentAddress (url))
    {
        const auto local = API_Adaptor::getLocalFileForUrl (url);
        if (PathSegments::isInside (local, downloadsFolder) && ! local.existsAsFile())
            getApiAdaptor().downloadToLocalFile (url);
    }

    owner.sessionChanged();
}

void PresetSession::applyAudioInfoReply (const ApiReply& reply)
{
    const auto infoId = idOf (reply.tree);
    if (infoId == -1)
        return;

    const auto askedId = firstParameter (reply.url, "id");
    const auto askedFile = firstParameter (reply.url, "filename");
    bool answersRefresh = false;
    {
        const juce::SpinLock::ScopedLockType sl (awaitedAssetLock);
        if (awaitedAssetOf.isValid() && awaitedAssetOf == meta)
        {
            answersRefresh = awaitedAssetId != -1 ? (askedId == juce::String (awaitedAssetId) && infoId == awaitedAssetId)
                                                  : (awaitedAssetFile.isNotEmpty() && askedFile == awaitedAssetFile);
        }
        if (answersRefresh)
            awaitedAssetOf = {};
    }

    // A reply is a fresh record itself: it never asks for another.
    if (answersRefresh || getAssetId() == infoId)
        applyAssetRecord (reply.tree, true);
}

void PresetSession::requestPresetInfo (bool blocking)
{
    if (! owner.isMainProcessor())
        return;

    const auto nameToAsk = [this] {
        if (! meta.isValid())
            return juce::String();
        auto name = meta.getProperty ("name").toString();
        return name.isNotEmpty() ? name : meta.getProperty ("preset_name").toString();
    };

    // Waited for off the message thread only; the name is read under that thread's lock, the
    // reply merged there when it is handled.
    const bool wait = blocking && ! isOnMessageThread();
    juce::String name;
    if (wait)
        withMessageLock ([&] { name = nameToAsk(); });
    else
        name = nameToAsk();

    if (name.isNotEmpty())
        getApiAdaptor().requestPresetByName (getProductName(), name, wait);
}
