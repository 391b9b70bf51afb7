/*
 * Fetches content files and audio information from the service. A download passes from
 * queueDownload into the request queue, then through startDownload into a slot in downloadTasks,
 * and ends in finished, which stores a reply for the waiting requesters and sends a change
 * message. The queue is guarded by queueLock, while the slots and the requester lists are guarded
 * by downloadLock. Audio information is either read on the calling thread or queued, and
 * fetchAudioFiles turns such information into a download.
 */
#include "online/API_Adaptor.h"

#include "online/ApiFields.h"
#include "online/ContentDownloadTask.h"
#include "online/DownloadLimits.h"
#include "online/JsonToJuceReader.h"
#include "online/LocalContentFiles.h"
#include "online/OnlineSettings.h"

namespace
{
constexpr int downloadConnectTimeoutMs = 20000;
constexpr int audioInfoTimeoutMs = 3000;
constexpr int audioFilesTimeoutMs = 10000;

// Content comes only from the service's own host and the content hosts; installers also from the
// web site.
bool mayDownloadFrom (const juce::URL& address, const juce::File& target)
{
    // The kind is derived from the target file, not from the address, so the same web site address
    // can be accepted for one target and refused for another.
    return OnlineSettings::isContentAddress (address)
           || (downloadKindOf (target) == DownloadKind::installer && OnlineSettings::isWebSiteAddress (address));
}
} // namespace

juce::File API_Adaptor::getLocalFileForUrl (const juce::URL& url)
{
    return localFileForContentUrl (url);
}

// True means the request was handed to the queue while the adaptor was not closing, not that the
// file has arrived. The absolute path test comes first because juce::File must not be built from a
// relative path.
bool API_Adaptor::queueDownload (const juce::URL& url, const juce::String& targetPath, int requester)
{
    if (! juce::File::isAbsolutePath (targetPath) || ! mayDownloadFrom (url, juce::File (targetPath)))
        return false;

    const juce::File target (targetPath);
    // An existing file is never fetched again. The false returned for it looks the same as a
    // refusal, so a caller that cares has to check for the file itself.
    if (target.existsAsFile())
        return false;
    if (! target.getParentDirectory().createDirectory())
        return false;

    enqueueRequest (url, ApiRequestKind::download, targetPath, requester);
    return ! closing;
}

void API_Adaptor::downloadToLocalFile (const juce::URL& url, int requester)
{
    if (url.isEmpty())
        return;

    const auto target = getLocalFileForUrl (url);
    // A default File means the address has no local place. This and a refusal by queueDownload
    // both end silently, as nothing is returned.
    if (target == juce::File())
        return;
    queueDownload (url, target.getFullPathName(), requester);
}

bool API_Adaptor::queuePresetDownload (const juce::String& presetName, juce::String productName)
{
    // Drops the three characters of the prefix, so "QM Delta" is asked for as "Delta". The match
    // is case-sensitive and needs the space: "QMDelta" stays as it is.
    if (productName.startsWith ("QM "))
        productName = productName.substring (3);

    const auto url = getApiAddress ("presets/download_preset/")
                         .withParameter ("preset_name", presetName)
                         .withParameter ("product_name", productName);

    const auto target = getLocalFileForUrl (url);
    return target != juce::File() && queueDownload (url, target.getFullPathName());
}

bool API_Adaptor::downloadPreset (const juce::String& presetName, const juce::AudioProcessor& processor)
{
    return queuePresetDownload (presetName, processor.getName());
}

// Returns true when the request has joined a running task or got a slot of its own. The slots are
// looked at twice, because the lock is released while connecting and they may have changed by
// then.
bool API_Adaptor::startDownload (const juce::URL& url, const juce::String& target, int requester)
{
    if (! serviceConfigured() || ! juce::File::isAbsolutePath (target))
        return false;

    {
        // Checked before connecting, so a download that has no slot costs no connection.
        const juce::File targetFile (target);
        // Held for this block only. Connecting can take up to downloadConnectTimeoutMs, and
        // finished and isDownloadPending need the same lock meanwhile.
        const juce::ScopedLock sl (downloadLock);
        int used = 0;
        for (const auto& task : downloadTasks)
        {
            if (task == nullptr || task->hasFinished())
                continue;
            // The file is on its way already: the running task announces it when it is done. One
            // whose transfer has ended is announcing an earlier request, handled already maybe.
            if (! task->hasTransferEnded() && task->getTargetLocation() == targetFile)
            {
                // One transfer serves several requesters; a number that asks twice is still told
                // once.
                downloadRequesters[target].addIfNotAlreadyThere (requester);
                return true;
            }
            // Tasks whose transfer has ended but which have not finished still count, as they
            // occupy their slot until then.
            ++used;
        }
        if (used >= maxDownloads)
            return false;
    }

    const juce::File targetFile (target);
    const auto limits = DownloadLimits::of (downloadKindOf (targetFile));
    WebRequestOptions options { downloadConnectTimeoutMs, false };
    options.maxBytes = limits.maxBytes;
    // A redirect may not take the download to a host content does not come from.
    options.allow = [targetFile] (const juce::URL& address) { return mayDownloadFrom (address, targetFile); };

    auto stream = workerConnection.open (url, options);
    if (stream == nullptr || threadShouldExit())
        return false;

    auto task = std::make_unique<ContentDownloadTask> (std::move (stream), targetFile,
                                                     static_cast<juce::URL::DownloadTaskListener*> (this), limits);

    // Declared before the lock so that it is destroyed after the lock is released. Deleting a task
    // under downloadLock could deadlock if the deletion waited for a callback, since finished
    // takes that lock too.
    std::unique_ptr<ContentDownloadTask> replaced;
    const juce::ScopedLock sl (downloadLock);
    // Reuses the first empty or finished slot. The move leaves task null, which the lines below
    // read as "placed".
    for (auto& slot : downloadTasks)
    {
        if (slot == nullptr || slot->hasFinished())
        {
            replaced = std::move (slot);
            slot = std::move (task);
            break;
        }
    }
    // Grows the list only if no slot could be reused. With a limit of 2 and one running task, the
    // new one becomes the second entry; with two running, it stays in hand.
    if (task != nullptr && downloadTasks.size() < (size_t) maxDownloads)
        downloadTasks.push_back (std::move (task));
    // Assigns instead of adding, so numbers left under this path by an earlier task are dropped.
    if (task == nullptr)
        downloadRequesters[targetFile.getFullPathName()] = { requester };
    // A task still in hand here has no slot: deleting it cancels it unannounced.
    return task == nullptr;
}

// A default File asks whether anything at all is pending. The queue is checked before the tasks,
// in the direction a request travels; the other way round, one that moved between the two checks
// could be missed. The locks are taken one after the other, never nested.
bool API_Adaptor::isDownloadPending (const juce::File& file) const
{
    const auto targets = [&file] (const juce::String& path) {
        return file == juce::File() || (juce::File::isAbsolutePath (path) && juce::File (path) == file);
    };
    {
        const juce::ScopedLock sl (queueLock);
        if (downloadInHand.isNotEmpty() && targets (downloadInHand))
            return true;
        for (const auto& request : requestQueue)
            if (request.kind == ApiRequestKind::download && targets (request.target))
                return true;
    }

    const juce::ScopedLock sl (downloadLock);
    for (const auto& task : downloadTasks)
        // What the listener hears may be handled before the task counts as finished: by then the
        // file is no longer pending.
        if (task != nullptr && ! task->hasTransferEnded() && (file == juce::File() || task->getTargetLocation() == file))
            return true;
    return false;
}

void API_Adaptor::progress (juce::URL::DownloadTask*, juce::int64 downloaded, juce::int64 total)
{
    // Zero is handled apart to avoid dividing by it. Otherwise the multiplication comes first, in
    // 64 bits: 512 of 2048 bytes gives 51200 / 2048 = 25, while dividing first would give 0. All
    // downloads share this one value, so the latest report wins.
    if (total == 0)
        downloadProgress = 100;
    else if (total > 0)
        downloadProgress = (int) juce::jlimit ((juce::int64) 0, (juce::int64) 100, downloaded * 100 / total);
    else
        downloadProgress = 0; // the server gave no length
}

void API_Adaptor::finished (juce::URL::DownloadTask* task, bool)
{
    // Success or not, the owner hears of it; a failed download left no file behind.
    const auto target = task->getTargetLocation();
    // Requester 0 stands in when no list is found, so a reply is stored even then. A list that is
    // found replaces it: { 4, 7 } stores two replies, for 4 and for 7.
    juce::Array<int> waiting { 0 };
    {
        const juce::ScopedLock sl (downloadLock);
        const auto found = downloadRequesters.find (target.getFullPathName());
        if (found != downloadRequesters.end())
        {
            waiting = found->second;
            // The list is copied out and erased under the lock, and the replies are stored after
            // it is released. A later download of the same path starts with a new list.
            downloadRequesters.erase (found);
        }
    }
    for (const auto requester : waiting)
        storeReply (juce::URL (target), target.getFullPathName(), requester);
    downloadProgress = 0;
    // Sent after the replies are stored, so that listeners find them when they look.
    sendChangeMessage();
}

//==============================================================================
namespace
{
juce::URL audioInfoByFileAddress (const juce::String& fileName, const juce::String& pack, const juce::ValueTree& userData)
{
    auto url = apifields::withIfNotEmpty (API_Adaptor::getApiAddress ("audioclip/get_audio_info/"), "pack", pack);
    if (userData.hasProperty ("email"))
        url = url.withParameter ("email", apifields::userEmail (userData));
    return url.withParameter ("filename", fileName);
}
} // namespace

// Waits on the calling thread and also stores the reply, so listeners can pick it up as well as
// the caller. An empty name sends nothing and gives an invalid tree.
juce::ValueTree API_Adaptor::requestAudioInfoByFile (const juce::String& fileName, const juce::String& pack)
{
    if (fileName.isEmpty())
        return {};

    const auto url = audioInfoByFileAddress (fileName, pack, userData());
    const auto reply = makeAndStoreReply (url, postAndRead (url, audioInfoTimeoutMs));
    sendChangeMessage();
    return reply.tree;
}

void API_Adaptor::queueAudioInfoByFile (const juce::String& fileName, const juce::String& pack)
{
    if (fileName.isNotEmpty())
        enqueueRequest (audioInfoByFileAddress (fileName, pack, userData()), ApiRequestKind::fetch, {});
}

void API_Adaptor::requestAudioInfoById (int id, bool blocking, bool owned, int requester)
{
    // Only negative ids are refused; 0 is sent, unlike in requestUserInfoById.
    if (id < 0)
        return;

    auto url = getApiAddress ("audioclip/get_audio_info/").withParameter ("id", juce::String (id));
    if (owned)
        url = url.withParameter ("owned", "1");
    url = apifields::withIfNotEmpty (url, "email", apifields::userEmail (userData()));

    if (blocking)
        storeReply (url, postAndRead (url, audioInfoTimeoutMs), requester);
    else
        enqueueRequest (url, ApiRequestKind::fetch, {}, requester);
}

void API_Adaptor::fetchAudioFiles (int id, const juce::String& pack)
{
    auto url = getApiAddress ("audioclip/get_audio_info/").withParameter ("id", juce::String (id));
    if (userData().hasProperty ("email"))
        url = url.withParameter ("email", apifields::userEmail (userData()));
    url = apifields::withIfNotEmpty (url, "pack", pack);

    juce::ValueTree info ("resp");
    JsonToJuceReader reader;
    reader.parseJson (postAndRead (url, audioFilesTimeoutMs), info);

    juce::String link;
    // The presence of download_link decides, not its content: the preview is used only when that
    // property is missing altogether.
    if (info.hasProperty ("download_link"))
        link = info["download_link"].toString();
    else if (info.hasProperty ("preview_link"))
        link = info["preview_link"].toString();

    if (link.isNotEmpty())
        downloadToLocalFile (urlFromText (link));
}
