// The replies of the processor's own web client: user data, pack and preset records, the loaded
// preset's asset, purchases, uploaded presets and finished downloads. Message thread.
#include "presets/PresetSession.h"

#include "online/OnlineSettings.h"
#include "online/UserAccount.h"
#include "presets/PresetTreeEdit.h"

namespace
{
int intOr (const juce::ValueTree& tree, const char* key, int fallback)
{
    return tree.hasProperty (key) ? (int) tree.getProperty (key) : fallback;
}

// What a user-information reply may change in the user data.
const char* const userInfoKeys[] { "id", "userId", "email", "name", "user_name", "headline", "userHeadline",
                                   "url", "userURL", "label_name", "profile_image", "balance" };
} // namespace

void PresetSession::handleApiReplies()
{
    const auto cached = getApiAdaptor().getRepliesToHandle();
    for (int i = cached.size(); --i >= 0;)
    {
        const auto reply = cached.getReference (i);
        // Removed first: whatever the handling asks for anew may be cached under the same address.
        getApiAdaptor().removeReply (reply);
        handleApiReply (reply);
    }
}

void PresetSession::handleApiReply (const ApiReply& reply)
{
    const auto& tree = reply.tree;
    const bool isSave = isReplyTo (reply, "presets/update/") || isReplyTo (reply, "presets/upload_preset/");

    if (tree.hasProperty ("error_message"))
    {
        // The other requests failing are the requesters' to tell; a failed save is the user's.
        if (isSave)
        {
            const auto error = tree["error_message"].toString();
            presetNotices.post (error.isNotEmpty() ? error : "Network Error");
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

        auto pack = packs.getOrCreateChildWithName (name, nullptr);
        const auto id = intOr (tree, "id", -1);
        if (id != -1)
            pack.copyPropertiesAndChildrenFrom (tree, nullptr);
        else
            pack.setProperty ("id", -1, nullptr);
        owner.replyApplied (reply, false);
    }
    else if (isReplyTo (reply, "presets/get_preset/"))
    {
        if (tree.getNumChildren() > 0)
        {
            mergePresetInfo (tree.getChild (0));
            owner.replyApplied (reply, false);
            return;
        }

        // The service no longer knows the preset by its id: asked for once more by name.
        if (meta.hasProperty ("id"))
        {
            {
                const PresetTreeEdit edit (presetLibrary);
                loadedPresetEntry().removeProperty ("id", nullptr);
                meta.removeProperty ("id", nullptr);
            }
            requestPresetInfo (false);
        }
    }
    else if (isReplyTo (reply, "audioclip/get_audio_info/"))
    {
        if (! tree.isValid())
            return;
        applyAudioInfoReply (reply);
        owner.replyApplied (reply, false);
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
            presetNotices.post ("Network Error");
            return;
        }
        mergePresetInfo (record);
        presetNotices.post ("Preset Saved");
    }
    else if (reply.url.toString (false).startsWith ("file"))
    {
        handlePresetDownload (reply);
        owner.replyApplied (reply, true);
    }
}

void PresetSession::handlePurchaseReply (const ApiReply& reply, bool isPresetPurchase)
{
    const auto& tree = reply.tree;

    if (tree.hasProperty ("balance"))
        account.userData.setProperty ("balance", (int) tree["balance"], nullptr);

    if (intOr (tree, "clip_id", -1) != -1 && intOr (tree, "clip_id", -1) == getAssetId())
        setAssetOwned (true);

    // A reply naming another preset was bought from the browser, not for the loaded one.
    if (isPresetPurchase && (! tree.hasProperty ("preset_id") || intOr (tree, "preset_id", -1) == intOr (meta, "id", -1)))
        setPresetOwned (true);

    owner.replyApplied (reply, false);
}

void PresetSession::mergeUserInfoReply (const juce::ValueTree& reply)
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
