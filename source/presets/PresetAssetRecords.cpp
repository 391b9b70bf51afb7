// The loaded preset's marketplace asset: its media link, the service's records of the asset and
// of the preset, the refreshes that fetch them, and what the preset's purchase changes.
#include "presets/PresetAssetRecords.h"

#include "online/API_Adaptor.h"
#include "online/OnlineSettings.h"
#include "online/WebConnection.h"
#include "platform/PathSegments.h"
#include "platform/SharedGlobals.h"
#include "presets/PresetFiles.h"
#include "presets/PresetSession.h"
#include "presets/PresetTreeEdit.h"

namespace
{
int idOf (const juce::ValueTree& tree)
{
    return tree.hasProperty ("id") ? (int) tree.getProperty ("id") : -1;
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

const juce::String audioInfoPath { "audioclip/get_audio_info/" };

void setOwned (juce::ValueTree tree, bool owned)
{
    if (tree.isValid() && (bool) tree.getProperty ("owned", false) != owned)
        tree.setProperty ("owned", owned, nullptr);
}
} // namespace

PresetAssetRecords::PresetAssetRecords (PresetSession& presetCore, std::function<bool()> asksForRecords, std::function<void()> onChange)
    : core (presetCore), asksForPresetRecords (std::move (asksForRecords)), changed (std::move (onChange))
{
}

int PresetAssetRecords::getAssetId()
{
    return idOf (core.getLoadedPreset().getAssetTree());
}

juce::URL PresetAssetRecords::requestAssetMedia()
{
    return assetMediaLink (true);
}

juce::URL PresetAssetRecords::assetMediaLink (bool mayRefresh)
{
    const auto asset = core.getLoadedPreset().getAssetTree();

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

void PresetAssetRecords::requestSampleBank (bool blocking)
{
    // The message thread never waits for the service.
    if (blocking && ! isOnMessageThread())
    {
        refreshAssetWaiting();
        return;
    }

    if (! core.getLoadedPreset().getMetaTree().isValid())
        return;

    const auto id = getAssetId();

    if (id != -1)
    {
        {
            const PresetTreeEdit edit (core.getCatalogue().getCatalogueLibrary());
            core.getLoadedPreset().getAssetTree().removeAllProperties (nullptr);
        }

        {
            const juce::SpinLock::ScopedLockType sl (awaitedAssetLock);
            awaitedAssetOf = core.getLoadedPreset().getMetaTree();
            awaitedAssetId = id;
            awaitedAssetFile.clear();
        }
        core.getApiAdaptor().requestAudioInfoById (id, false, true);
        return;
    }

    if (! core.getLoadedPreset().getMetaTree().hasProperty ("SampleBankName"))
        return;

    const auto fileName = core.getLoadedPreset().getMetaTree().getProperty ("SampleBankName").toString() + "_sample.flac";
    if (isOnMessageThread())
    {
        {
            const juce::SpinLock::ScopedLockType sl (awaitedAssetLock);
            awaitedAssetOf = core.getLoadedPreset().getMetaTree();
            awaitedAssetId = -1;
            awaitedAssetFile = fileName;
        }
        core.getApiAdaptor().queueAudioInfoByFile (fileName, {});
        return;
    }

    applyAssetRecord (core.getApiAdaptor().requestAudioInfoByFile (fileName, {}), true);
}

void PresetAssetRecords::refreshAssetWaiting()
{
    // The trees are read and edited under the message thread's lock, the service is waited for
    // outside it.
    juce::ValueTree askedFor;
    int id = -1;
    juce::String fileName;
    if (! withMessageLock ([&] {
            if (! core.getLoadedPreset().getMetaTree().isValid())
                return;
            askedFor = core.getLoadedPreset().getMetaTree();
            id = getAssetId();
            if (id != -1)
            {
                const PresetTreeEdit edit (core.getCatalogue().getCatalogueLibrary());
                core.getLoadedPreset().getAssetTree().removeAllProperties (nullptr);
            }
            else if (core.getLoadedPreset().getMetaTree().hasProperty ("SampleBankName"))
            {
                fileName = core.getLoadedPreset().getMetaTree().getProperty ("SampleBankName").toString() + "_sample.flac";
            }
        }))
        return;

    juce::ValueTree record;
    if (id != -1)
    {
        core.getApiAdaptor().requestAudioInfoById (id, true, true);
        const auto reply = core.getApiAdaptor().getCachedReply (API_Adaptor::getApiAddress (audioInfoPath));
        if ((int) reply.tree.getProperty ("id", 0) == id)
            record = reply.tree;
    }
    else if (fileName.isNotEmpty())
    {
        record = core.getApiAdaptor().requestAudioInfoByFile (fileName, {});
    }

    if (! record.isValid())
        return;

    // Only for the preset it was asked for: another one loaded meanwhile keeps its own asset.
    withMessageLock ([&] {
        if (core.getLoadedPreset().getMetaTree() == askedFor)
            applyAssetRecord (record, true);
    });
}

void PresetAssetRecords::applyAssetInfo (juce::ValueTree info)
{
    applyAssetRecord (info, false);
}

void PresetAssetRecords::applyAssetRecord (juce::ValueTree info, bool isRefreshAnswer)
{
    // Its properties land in the asset child of a catalog entry (catalog, product, entry, asset).
    if (! info.hasProperty ("id") || ! InputGate::fitsAt (info, 4))
        return;

    auto asset = core.getLoadedPreset().getAssetTree();
    const auto infoId = idOf (info);
    const auto assetId = idOf (asset);
    if (infoId == -1 || (assetId != -1 && assetId != infoId))
        return;

    {
        const PresetTreeEdit edit (core.getCatalogue().getCatalogueLibrary());

        // The library's entry of the preset hears of its asset's record too: the lists and the
        // export read the entry, not this instance's copy.
        juce::ValueTree entryAsset;
        if (auto entry = core.getCatalogue().loadedPresetEntry(); entry.isValid())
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
            core.getApiAdaptor().downloadToLocalFile (url);
    }

    changed();
}

void PresetAssetRecords::applyAudioInfoReply (const ApiReply& reply)
{
    const auto infoId = idOf (reply.tree);
    if (infoId == -1)
        return;

    const auto askedId = firstParameter (reply.url, "id");
    const auto askedFile = firstParameter (reply.url, "filename");
    bool answersRefresh = false;
    {
        const juce::SpinLock::ScopedLockType sl (awaitedAssetLock);
        if (awaitedAssetOf.isValid() && awaitedAssetOf == core.getLoadedPreset().getMetaTree())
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

void PresetAssetRecords::requestPresetInfo (bool blocking)
{
    if (! asksForPresetRecords())
        return;

    const auto nameToAsk = [this] {
        if (! core.getLoadedPreset().getMetaTree().isValid())
            return juce::String();
        auto name = core.getLoadedPreset().getMetaTree().getProperty ("name").toString();
        return name.isNotEmpty() ? name : core.getLoadedPreset().getMetaTree().getProperty ("preset_name").toString();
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
        core.getApiAdaptor().requestPresetByName (core.getProductName(), name, wait);
}

// A purchase belongs to the preset, not to this instance: the library's entry, which every
// instance lists, is told as well as the loaded copy. The entry is read by other threads under
// the library's lock.
void PresetAssetRecords::setPresetOwned (bool owned)
{
    const PresetTreeEdit edit (core.getCatalogue().getCatalogueLibrary());
    setOwned (core.getLoadedPreset().getMetaTree(), owned);
    setOwned (core.getCatalogue().loadedPresetEntry(), owned);
}

void PresetAssetRecords::setAssetOwned (bool owned)
{
    const PresetTreeEdit edit (core.getCatalogue().getCatalogueLibrary());
    setOwned (core.getLoadedPreset().getMetaTree().getChildWithName ("asset"), owned);
    setOwned (core.getCatalogue().loadedPresetEntry().getChildWithName ("asset"), owned);
}
