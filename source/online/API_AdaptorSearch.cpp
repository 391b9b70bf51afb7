/*
 * Turns searches and look-ups into service addresses with their fields, then either queues them
 * for the worker through enqueueRequest or hands them to fetch, which returns an ApiReply.
 * searchQuery is the shared state: each web search stores its query there, and loadNextPage raises
 * the page in it and goes back through runSearch, which picks the search by kind. A search inside
 * one pack rewrites searchQuery through startPackSearch, so that paging stays with that pack.
 * Look-ups of a single pack or preset leave searchQuery alone.
 */
#include "online/API_Adaptor.h"

#include "online/ApiFields.h"
#include "platform/ProductIdentity.h"

namespace
{
constexpr int stopWorkerTimeoutMs = 10000;
const juce::String searchPlatform { ProductIdentity::displayName() };

// The clip and clip-pack searches: the same fields, but each decides which BPM bounds count.
juce::URL clipSearch (const juce::URL& address, const ApiSearchQuery& query, bool sendLow, bool sendHigh,
                      const juce::String& email)
{
    // The search text is sent even when empty; artist name, type, genre and e-mail are left out
    // when empty.
    auto url = address.withParameter ("search", query.search).withParameter ("searchPlatform", searchPlatform);
    if (query.pageCount > 0)
        url = url.withParameter ("page", juce::String (query.page));
    if (sendLow)
        url = url.withParameter ("bpm_low", apifields::numberText (query.bpmLow));
    if (sendHigh)
        url = url.withParameter ("bpm_high", apifields::numberText (query.bpmHigh));

    // Id and name share the field "artist", so only one may be added, and the id wins: with id 42
    // and a name set, only artist=42 is sent. -1 means no id.
    if (query.artistId != -1)
        url = url.withParameter ("artist", juce::String (query.artistId));
    else
        url = apifields::withIfNotEmpty (url, "artist", query.artistName);
    url = apifields::withIfNotEmpty (url, "type", query.type);
    url = apifields::withIfNotEmpty (url, "genre", query.genre);
    return apifields::withIfNotEmpty (url, "email", email);
}

// The user's e-mail for the preset look-ups: only for a real, signed-in address.
juce::URL withLookupEmail (const juce::URL& url, const juce::String& email)
{
    return email.isNotEmpty() && email != placeholderEmail ? url.withParameter ("user_email", email) : url;
}
} // namespace

// An unknown kind sends nothing, but its query is stored all the same.
void API_Adaptor::runSearch (const ApiSearchQuery& query)
{
    searchQuery = query;
    // The searches take a reference and overwrite searchQuery, and a pack search then changes it
    // further. The copy keeps the query they read independent of those writes.
    const auto copy = searchQuery;
    switch (searchQuery.kind)
    {
        case 0: searchAudio (copy); break;
        case 1: searchPacks (copy); break;
        case 2: searchPresets (copy); break;
        case 3: searchPresetPacks (copy); break;
        default: break;
    }
}

void API_Adaptor::loadNextPage()
{
    // Page 2 of 3 moves on to 3; page 3 of 3 returns without a request. The page is raised before
    // the request is queued, and nothing here takes it back if that request fails.
    if (searchQuery.page >= searchQuery.pageCount)
        return;
    ++searchQuery.page;
    runSearch (ApiSearchQuery (searchQuery));
}

void API_Adaptor::searchAudio (const ApiSearchQuery& query)
{
    searchQuery = query;
    // Inside a pack only the pack id and the page are taken from the query; search text, BPM
    // bounds, genre, type and artist are not sent. Paging after searchAudioInPack also arrives
    // here, because packId stays set.
    if (query.packId != -1)
    {
        searchAudioInPack (query.packId, query.page);
        return;
    }

    // A low bound counts from 80 and a high bound from 85, each judged alone: with 79.5 and 120,
    // only bpm_high=120 is sent.
    const auto url = clipSearch (getApiAddress ("audioclip/search_audio/"), query,
                                 query.bpmLow >= 80.0f, query.bpmHigh >= 85.0f, apifields::userEmail (userData()));
    enqueueRequest (url, ApiRequestKind::fetch, {});
}

void API_Adaptor::searchPacks (const ApiSearchQuery& query)
{
    searchQuery = query;
    // The worker is stopped before the new request is queued, so the stop cannot hit this search
    // itself. searchAudio does so only for a search inside a pack.
    stopWorker (stopWorkerTimeoutMs);

    // Here a BPM bound counts unless it is exactly 0, so a low bound of 60 is sent, which
    // searchAudio would leave out.
    const auto url = clipSearch (getApiAddress ("pack/search/"), query, query.bpmLow != 0.0f, query.bpmHigh != 0.0f,
                                 apifields::userEmail (userData()));
    enqueueRequest (url, ApiRequestKind::fetch, {});
}

void API_Adaptor::searchPresets (const ApiSearchQuery& query)
{
    searchQuery = query;

    // The user_email field goes out here even when it is empty, unlike in requestPackPresets.
    auto url = getApiAddress ("presets/get_presets/")
                   .withParameter ("product_name", query.productName)
                   .withParameter ("user_email", apifields::userEmail (userData()))
                   .withParameter ("page", juce::String (query.page));
    if (query.packId != -1)
        url = url.withParameter ("pack_id", juce::String (query.packId));
    url = apifields::withIfNotEmpty (url, "search", query.search);
    // The field is left out rather than sent as "0" when presets the user does not own are wanted
    // too.
    if (query.ownedOnly)
        url = url.withParameter ("owned_only", "1");

    enqueueRequest (url, ApiRequestKind::fetch, {});
}

void API_Adaptor::searchPresetPacks (const ApiSearchQuery& query)
{
    searchQuery = query;

    auto url = getApiAddress ("presets/search_packs/")
                   .withParameter ("search", query.search)
                   .withParameter ("product_name", query.productName)
                   .withParameter ("page", juce::String (query.page));
    url = apifields::withIfNotEmpty (url, "email", apifields::userEmail (userData()));

    enqueueRequest (url, ApiRequestKind::fetch, {});
}

// Prepares searchQuery for paging within one pack. With kind 0, runSearch reaches searchAudio,
// which turns to searchAudioInPack because packId is set; with kind 2 it reaches searchPresets,
// which adds pack_id. Fields not reset here, such as productName, keep their values from the last
// search.
void API_Adaptor::startPackSearch (int packId, int kind)
{
    stopWorker (stopWorkerTimeoutMs);

    // Paging from here continues this pack's search.
    searchQuery.packId = packId;
    // Page 0 of 1 passes the check in loadNextPage, which the usual 1 of 1 would not.
    searchQuery.page = 0;
    searchQuery.pageCount = 1;
    searchQuery.search = {};
    searchQuery.kind = kind;
}

void API_Adaptor::searchAudioInPack (int packId, int page)
{
    // The page parameter is a copy, so resetting searchQuery.page to 0 does not change the page
    // asked for below.
    startPackSearch (packId, 0);

    auto url = getApiAddress ("audioclip/search_audio/")
                   .withParameter ("pack", juce::String (packId))
                   .withParameter ("search", {})
                   .withParameter ("searchPlatform", searchPlatform)
                   .withParameter ("page", juce::String (page));
    url = apifields::withIfNotEmpty (url, "email", apifields::userEmail (userData()));

    enqueueRequest (url, ApiRequestKind::fetch, {});
}

void API_Adaptor::requestPackPresets (int packId)
{
    startPackSearch (packId, 2);

    auto url = getApiAddress ("presets/get_presets/")
                   .withParameter ("pack_id", juce::String (packId))
                   .withParameter ("search", {})
                   .withParameter ("page", "1");
    url = apifields::withIfNotEmpty (url, "user_email", apifields::userEmail (userData()));

    enqueueRequest (url, ApiRequestKind::fetch, {});
}

void API_Adaptor::requestPackInfoByName (const juce::String& packName)
{
    enqueueRequest (getApiAddress ("pack/get_pack_info/").withParameter ("name", packName), ApiRequestKind::fetch, {});
}

void API_Adaptor::requestPackInfoById (int packId)
{
    enqueueRequest (getApiAddress ("pack/get_pack_info/").withParameter ("id", juce::String (packId)), ApiRequestKind::fetch, {});
}

void API_Adaptor::requestPackByName (const juce::String& productName, const juce::String& packName)
{
    const auto url = getApiAddress ("presets/get_pack/")
                         .withParameter ("product_name", productName)
                         .withParameter ("pack_name", packName);
    enqueueRequest (url, ApiRequestKind::fetch, {});
}

void API_Adaptor::requestPackById (int packId)
{
    enqueueRequest (getApiAddress ("presets/get_pack/").withParameter ("pack_id", juce::String (packId)), ApiRequestKind::fetch, {});
}

// Changes the caller's string as well: "QM Synth" comes back as "Synth". The prefix must match in
// case and include the blank.
ApiReply API_Adaptor::listPacks (juce::String& productName)
{
    if (productName.startsWith ("QM "))
        productName = productName.substring (3);
    return fetch (getApiAddress ("presets/list_packs/").withParameter ("product", productName), false);
}

// The caller chooses through blocking how fetch runs; requestPresetById always passes false. In
// both, a missing or placeholder e-mail leaves out user_email.
ApiReply API_Adaptor::requestPresetByName (const juce::String& productName, const juce::String& presetName, bool blocking)
{
    const auto url = getApiAddress ("presets/get_preset/")
                         .withParameter ("preset_name", presetName)
                         .withParameter ("product_name", productName);
    return fetch (withLookupEmail (url, apifields::userEmail (userData())), blocking);
}

ApiReply API_Adaptor::requestPresetById (int presetId)
{
    const auto url = getApiAddress ("presets/get_preset/").withParameter ("preset_id", juce::String (presetId));
    return fetch (withLookupEmail (url, apifields::userEmail (userData())), false);
}

// The requester travels with the request so that the reply is handed only to whoever asked.
void API_Adaptor::requestCurrentVersions (int requester)
{
    const auto url = getApiAddress ("updates/get_all_current_versions/")
                         .withParameter ("OS", OnlineSettings::get().platformName);
    enqueueRequest (url, ApiRequestKind::fetch, {}, requester);
}

void API_Adaptor::interruptAndDownload (const juce::String& url, int requester)
{
    {
        // Under the lock the worker cannot move on to another requester's request meanwhile.
        const juce::ScopedLock sl (queueLock);
        // A request running for somebody else is left alone; the download is then just asked for
        // as usual.
        if (runningRequester == requester)
        {
            // The exit flag is set before the cancel, so a worker whose transfer is broken off
            // already finds it set.
            signalThreadShouldExit();
            workerConnection.cancel();
        }
    }
    downloadToLocalFile (urlFromText (url), requester);
}
