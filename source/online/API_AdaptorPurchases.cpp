#include "online/API_Adaptor.h"

#include "online/ApiFields.h"
#include "online/JsonToJuceReader.h"
#include "ui_kit/DisplayWindow.h"

namespace
{
constexpr int purchaseTimeoutMs = 20000;
constexpr int addToPackTimeoutMs = 4000;
} // namespace

bool API_Adaptor::purchase (const juce::String& path, const juce::String& idField, int id, bool alreadyOwnedIsSuccess)
{
    const auto user = apifields::userId();
    if (user == -1)
    {
        showMessage ("Not Logged In!");
        return false;
    }

    const auto url = getApiAddress (path)
                         .withParameter ("user_id", juce::String (user))
                         .withParameter (idField, juce::String (id));
    const auto text = postAndRead (url, purchaseTimeoutMs);
    storeReply (url, text);

    juce::ValueTree reply ("tree");
    JsonToJuceReader reader;
    reader.parseJson (text, reply);

    if (reply.hasProperty ("balance"))
    {
        // The balance is kept as the number the service sent (12.5 stays 12.5).
        const auto balance = (double) reply["balance"];
        userDataTree.getOrCreateChildWithName ("Grainvault", nullptr).setProperty ("balance", balance, nullptr);
        showMessage ("Purchase Complete!");
        sendChangeMessage();
        return true;
    }

    if (reply.hasProperty ("error_message"))
    {
        const auto error = reply["error_message"].toString();
        if (alreadyOwnedIsSuccess && error == "Already Owned")
            return true;
        showMessage (error);
        return false;
    }

    showMessage ("Purchase Failed!");
    return false;
}

bool API_Adaptor::purchasePreset (int presetId)
{
    return purchase ("presets/purchase/", "preset_id", presetId, true);
}

bool API_Adaptor::purchasePack (int packId)
{
    return purchase ("presets/purchase_pack/", "pack_id", packId, false);
}

bool API_Adaptor::purchaseClip (int clipId)
{
    return purchase ("clips/purchase", "clip_id", clipId, true);
}

void API_Adaptor::reportMarketAssetPurchased (int assetId)
{
    const auto url = getApiAddress ("presets/GV_asset_purchased/")
                         .withParameter ("user_id", juce::String (apifields::userId()))
                         .withParameter ("id", juce::String (assetId));
    enqueueRequest (url, fetchRequest, {});
}

void API_Adaptor::addPresetToPack (int presetId, int packId)
{
    const auto url = getApiAddress ("presets/add_preset_to_pack/")
                         .withParameter ("preset_id", juce::String (presetId))
                         .withParameter ("pack_id", juce::String (packId));
    postAndRead (url, addToPackTimeoutMs);
}
