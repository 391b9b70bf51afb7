// Presets this processor lacks, fetched from the service and filed on arrival, and the replies of
// its web client: user data, pack and preset records, the loaded preset's asset, purchases and
// uploaded presets. Message thread unless said otherwise.
#include "presets/PresetDownloads.h"

#include "online/API_Adaptor.h"
#include "online/OnlineSettings.h"
#include "online/UserAccount.h"
#include "platform/SharedGlobals.h"
#include "platform/StateReader.h"
#include "presets/PresetAssetRecords.h"
#include "presets/PresetFiles.h"
#include "presets/PresetSession.h"
#include "presets/PresetTreeEdit.h"

namespace
{
// The preset whose download a processor of this process asked for last: a preset is not asked
// for twice in a row, unless its download failed.
juce::CriticalSection lastRequestLock;
juce::String lastRequestedPresetName;

// False when the name was asked for last; else it is now, and `replaced` holds the one before.
bool claimDownloadRequest (const juce::String& name, juce::String& replaced)
{
    const juce::ScopedLock sl (lastRequestLock);
    if (name == lastRequestedPresetName)
        return false;
    replaced = lastRequestedPresetName;
    lastRequestedPresetName = name;
    return true;
}

// A claim whose download never went out: the name asked for before it counts again.
void withdrawDownloadRequest (const juce::String& name, const juce::String& replaced)
{
    const juce::ScopedLock sl (lastRequestLock);
    if (name == lastRequestedPresetName)
        lastRequestedPresetName = replaced;
}

void forgetDownloadRequest (const juce::String& name)
{
    const juce::ScopedLock sl (lastRequestLock);
    if (name == lastRequestedPresetName)
        lastRequestedPresetName.clear();
}

// Whether the preset's state is one of this processor's states.
bool holdsStateOf (const juce::ValueTree& preset, const juce::Identifier& stateType)
{
    juce::MemoryBlock data;
    data.loadFromHexString (preset.getProperty ("state").toString());
    return ! data.isEmpty() && StateReader::readState (data.getData(), data.getSize()).hasType (stateType);
}

int intOr (const juce::ValueTree& tree, const char* key, int fallback)
{
    return tree.hasProperty (key) ? (int) tree.getProperty (key) : fallback;
}

// What a user-information reply may change in the user data.
const char* const userInfoKeys[] { "id", "userId", "email", "name", "user_name", "headline", "userHeadline",
                                   "url", "userURL", "label_name", "profile_image", "balance" };
} // namespace

PresetDownloads::PresetDownloads (PresetSession& presetCore, UserAccount& userAccount, Hooks sessionHooks)
    : core (presetCore), account (userAccount), hooks (std::move (sessionHooks))
{
}

bool PresetDownloads::requestPresetDownload (const juce::String& name)
{
    const auto target = PresetFiles::presetFile (core.getPresetFolder(), {}, name);
    if (target == juce::File())
        return false;

    // Asked for by this processor already, and still on its way.
    if (core.getApiAdaptor().isDownloadPending (target))
        return true;

    // Asked for last by another instance, whose client hears of it, or by this one before.
    juce::String replaced;
    if (! claimDownloadRequest (name, replaced))
        return false;

    if (core.getApiAdaptor().queuePresetDownload (name, core.getProductName()))
        return true;

    withdrawDownloadRequest (name, replaced);
    return false;
}

void PresetDownloads::registerDownloadedPreset (const juce::String& name)
{
    if (const auto file = core.getPresetFile (name); file.existsAsFile())
    {
        core.addPresetToPackList (file);
        hooks.changed();
    }
}

void PresetDownloads::fetchUserInfoIfMissing()
{
    const auto email = account.getUserEmail();
    if (email.isEmpty() || email == placeholderEmail)
        return;

    if (! account.userData.hasProperty ("userId"))
        core.getApiAdaptor().fetchUserData (email, false);
}

//==============================================================================
void PresetDownloads::handlePresetDownload (const ApiReply& reply)
{
    if (! juce::File::isAbsolutePath (reply.text))
        return;

    const juce::File file (reply.text);
    if (file.getFileExtension() != ".fx")
        return;

    const auto name = file.getFileNameWithoutExtension();

    // A reply that is no preset of this product (a refusal sent as a page) is not kept: it would
    // stand in for the preset and stop it from ever being asked for again.
    if (file.existsAsFile())
        if (const auto tree = core.readPresetFile (file); ! tree.isValid() || ! holdsStateOf (tree, hooks.stateType()))
            file.deleteFile();

    if (file.existsAsFile())
    {
        PresetFiles::noteWritten (core.getPresetFolder(), file);
        registerDownloadedPreset (name);
        if (hooks.forgetPendingPreset (name) && core.getPresetFile (name).existsAsFile())
            core.loadPreset (name);
        return;
    }

    // Failed, timed out or never started: the preset may be asked for again.
    hooks.forgetPendingPreset (name);
    forgetDownloadRequest (name);
}

//==============================================================================
void PresetDownloads::handleApiReplies()
{
    const auto cached = core.getApiAdaptor().getRepliesToHandle();
    for (int i = cached.size(); --i >= 0;)
    {
        const auto reply = cached.getReference (i);
        // Removed first: whatever the handling asks for anew may be cached under the same address.
        core.getApiAdaptor().removeReply (reply);
        handleApiReply (reply);
    }
}

void PresetDownloads::handleApiReply (const ApiReply& reply)
{
    const auto& tree = reply.tree;
    const bool isSave = isReplyTo (reply, "presets/update/") || isReplyTo (reply, "presets/upload_preset/");

    if (tree.hasProperty ("error_message"))
    {
        // The other requests failing are the requesters' to tell; a failed save is the user's.
        if (isSave)
        {
            const auto error = tree["error_message"].toString();
            core.getPresetNotices().post (error.isNotEmpty() ? error : "Network Error");
        }
        return;
    }

    if (isReplyTo (reply, "registration/get_user_info/"))
    {
        mergeUserInfoReply (tree);
    }
    else if (isReplyTo (reply, "presets/get_pack/"))
    {
        // A type cannot be empty.
        const auto name = tree["name"].toString();
        if (name.trim().isEmpty())
            return;

        auto pack = core.getCatalogue().getPacksTree().getOrCreateChildWithName (name, nullptr);
        const auto id = intOr (tree, "id", -1);
        if (id != -1)
            pack.copyPropertiesAndChildrenFrom (tree, nullptr);
        else
            pack.setProperty ("id", -1, nullptr);
        hooks.replyApplied (reply, false);
    }
    else if (isReplyTo (reply, "presets/get_preset/"))
    {
        if (tree.getNumChildren() > 0)
        {
            core.mergePresetInfo (tree.getChild (0));
            hooks.replyApplied (reply, false);
            return;
        }

        // The service no longer knows the preset by its id: asked for once more by name.
        if (auto meta = core.getLoadedPreset().getMetaTree(); meta.hasProperty ("id"))
        {
            {
                const PresetTreeEdit edit (core.getCatalogue().getCatalogueLibrary());
                core.getCatalogue().loadedPresetEntry().removeProperty ("id", nullptr);
                meta.removeProperty ("id", nullptr);
            }
            core.getAssetRecords().requestPresetInfo (false);
        }
    }
    else if (isReplyTo (reply, "audioclip/get_audio_info/"))
    {
        if (! tree.isValid())
            return;
        core.getAssetRecords().applyAudioInfoReply (reply);
        hooks.replyApplied (reply, false);
    }
    else if (isReplyTo (reply, "presets/purchase/") || isReplyTo (reply, "clips/purchase"))
    {
        handlePurchaseReply (reply, isReplyTo (reply, "presets/purchase/"));
    }
    else if (isSave)
    {
        const auto record = tree.getChild (0);
        if (! record.isValid())
        {
            core.getPresetNotices().post ("Network Error");
            return;
        }
        core.mergePresetInfo (record);
        core.getPresetNotices().post ("Preset Saved");
    }
    else if (reply.url.toString (false).startsWith ("file"))
    {
        handlePresetDownload (reply);
        hooks.replyApplied (reply, true);
    }
}

void PresetDownloads::handlePurchaseReply (const ApiReply& reply, bool isPresetPurchase)
{
    const auto& tree = reply.tree;

    if (tree.hasProperty ("balance"))
        account.userData.setProperty ("balance", (int) tree["balance"], nullptr);

    auto& records = core.getAssetRecords();
    if (intOr (tree, "clip_id", -1) != -1 && intOr (tree, "clip_id", -1) == records.getAssetId())
        records.setAssetOwned (true);

    // A reply naming another preset was bought from the browser, not for the loaded one.
    if (isPresetPurchase && (! tree.hasProperty ("preset_id") || intOr (tree, "preset_id", -1) == intOr (core.getLoadedPreset().getMetaTree(), "id", -1)))
        records.setPresetOwned (true);

    hooks.replyApplied (reply, false);
}

void PresetDownloads::mergeUserInfoReply (const juce::ValueTree& reply)
{
    // Only a record of the signed-in user, and only what such a record describes.
    const auto email = reply["email"].toString();
    const auto signedIn = account.getUserEmail();
    if (email.isEmpty() || signedIn == placeholderEmail || ! email.equalsIgnoreCase (signedIn))
        return;

    juce::ValueTree record (reply.getType());
    for (auto* key : userInfoKeys)
        if (reply.hasProperty (key))
            record.setProperty (key, reply[key], nullptr);
    account.mergeUserData (record);
}
