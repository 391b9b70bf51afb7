/*
 * Buys presets, packs and clips and reports changes around them. The three purchase functions
 * differ only in path, id field and how they treat an item already owned; purchase does the work
 * and turns the service's reply into one answer of owned and message. A successful purchase writes
 * the new balance into the shared user data and sends a change message. The other two functions
 * send their request without handing a result to the caller.
 */
#include "online/API_Adaptor.h"

#include "online/ApiFields.h"
#include "online/JsonToJuceReader.h"
#include "online/UserAccount.h"

namespace
{
constexpr int purchaseTimeoutMs = 20000;
constexpr int addToPackTimeoutMs = 4000;
} // namespace

void API_Adaptor::purchase (const juce::String& path, const juce::String& idField, int id, bool alreadyOwnedIsSuccess,
                            PurchaseAnswer answer)
{
    // Holds its own copy of the answer, because the background callback uses it after purchase has
    // returned. An empty answer is allowed.
    const auto tell = [answer] (bool owned, const juce::String& message)
    {
        if (answer)
            answer ({ owned, message });
    };

    const auto user = apifields::userId (userData());
    // Without a user id nothing is posted, and the answer runs before purchase returns. Callers
    // must be ready for that as well as for a later answer.
    if (user == -1)
        return tell (false, "Not Logged In!");

    const auto url = getApiAddress (path)
                         .withParameter ("user_id", juce::String (user))
                         .withParameter (idField, juce::String (id));

    // The reply is cached whatever it holds before this answer runs; listeners hear of it only
    // through the change message of a success.
    postInBackground (url, purchaseTimeoutMs, true, [this, tell, alreadyOwnedIsSuccess] (const PostAnswer& posted)
                      {
                          const auto& reply = posted.tree;
                          // A balance is what marks success, and it is tested first, so a reply
                          // holding both a balance and an error_message counts as bought.
                          if (reply.hasProperty ("balance"))
                          {
                              // The balance is kept as the number the service sent (12.5 stays 12.5).
                              const auto balance = (double) reply["balance"];
                              // The child is created if the user data has none yet. The change
                              // message follows the write, so listeners read the new balance.
                              account.userData.getOrCreateChildWithName ("Grainvault", nullptr).setProperty ("balance", balance, nullptr);
                              sendChangeMessage();
                              return tell (true, "Purchase Complete!");
                          }

                          if (reply.hasProperty ("error_message"))
                          {
                              const auto error = reply["error_message"].toString();
                              // The text must match exactly. For a preset or clip, "Already Owned"
                              // answers { true, "" }; for a pack it answers { false, "Already
                              // Owned" }. The balance is left alone either way.
                              if (alreadyOwnedIsSuccess && error == "Already Owned")
                                  return tell (true, {});
                              return tell (false, error);
                          }

                          // Reached when the reply has neither property, as with an empty tree.
                          tell (false, "Purchase Failed!");
                      });
}

void API_Adaptor::purchasePreset (int presetId, PurchaseAnswer answer)
{
    purchase ("presets/purchase/", "preset_id", presetId, true, std::move (answer));
}

void API_Adaptor::purchasePack (int packId, PurchaseAnswer answer)
{
    purchase ("presets/purchase_pack/", "pack_id", packId, false, std::move (answer));
}

void API_Adaptor::purchaseClip (int clipId, PurchaseAnswer answer)
{
    purchase ("clips/purchase", "clip_id", clipId, true, std::move (answer));
}

void API_Adaptor::reportMarketAssetPurchased (int assetId)
{
    const auto url = getApiAddress ("presets/GV_asset_purchased/")
                         .withParameter ("user_id", juce::String (apifields::userId (userData())))
                         .withParameter ("id", juce::String (assetId));
    // Only queued: the caller is not told whether the report arrived.
    enqueueRequest (url, ApiRequestKind::fetch, {});
}

void API_Adaptor::addPresetToPack (int presetId, int packId)
{
    const auto url = getApiAddress ("presets/add_preset_to_pack/")
                         .withParameter ("preset_id", juce::String (presetId))
                         .withParameter ("pack_id", juce::String (packId));
    postInBackground (url, addToPackTimeoutMs, false, {});
}
