/*
 * Asks the web site for an update record, compares its date with that of the loaded module and,
 * when the record is newer, opens the installer's address and hands the stream to a
 * ContentDownloadTask. The check runs on this object's thread, while the transfer goes on in the
 * task's own thread after run has returned. downloadTask is shared between run, isDownloading and
 * the destructor, so it is touched only under taskLock.
 */
#include "online/AutoUpdater.h"

#include "platform/SharedGlobals.h"
#include "online/ContentDownloadTask.h"
#include "online/DownloadLimits.h"
#include "online/JsonToJuceReader.h"
#include "online/OnlineSettings.h"
#include "online/WebPageLauncher.h"

namespace
{
// The web site answers the check only to these.
const juce::String checkHeaders {
    "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_5) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/45.0.2454.101 Safari/537.36\r\n"
    "Cache-Control: no-cache, no-store, must-revalidate\r\n"
    "Pragma: no-cache\r\n"
};

constexpr int checkTimeoutMs = 10000;
constexpr int installerConnectTimeoutMs = 20000;

// The check and its installer come from the web site, or from a host content comes from.
bool isUpdateAddress (const juce::URL& address)
{
    return OnlineSettings::isWebSiteAddress (address) || OnlineSettings::isContentAddress (address);
}
} // namespace

juce::File getInstallerFile()
{
    return updatesFolder.getChildFile (getProductDisplayName().replace (" ", "_") + ".exe");
}

AutoUpdater::AutoUpdater()
    : juce::Thread ("AutoUpdater Thread"),
      productName (getProductDisplayName())
{
}

AutoUpdater::~AutoUpdater()
{
    // The order matters: the flag is set before the cancel so that run stops at its next check,
    // and the task is deleted only after the thread has ended, since run could otherwise still
    // store a new one.
    signalThreadShouldExit();
    connection.cancel();
    waitForThreadToExit (-1);

    const juce::ScopedLock sl (taskLock);
    downloadTask.reset();
}

juce::File AutoUpdater::getModuleFile()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

bool AutoUpdater::isDownloading() const
{
    const juce::ScopedLock sl (taskLock);
    // False while the check itself is still running, and false again once a download has ended,
    // whether it succeeded or failed.
    return downloadTask != nullptr && ! downloadTask->hasFinished();
}

void AutoUpdater::run()
{
    // Rearming comes before the exit check. The destructor sets the flag before it cancels, so a
    // cancel that came ahead of the rearm is still noticed here.
    connection.rearm();
    if (threadShouldExit())
        return;

    const auto site = OnlineSettings::get().webSiteAddress;
    if (site.isEmpty())
        return;

    const juce::URL check (site + "?action=checkUpdate&product=" + juce::URL::addEscapeChars (productName, true)
                           + "&os=" + OnlineSettings::get().updatePlatform);

    // A POST with an empty body: the fields stay in the address.
    WebRequestOptions options;
    options.post = false;
    options.command = "POST";
    options.timeoutMs = checkTimeoutMs;
    options.extraHeaders = checkHeaders;
    options.allow = isUpdateAddress;
    const auto result = connection.read (check, options);
    if (! result.opened || threadShouldExit())
        return;

    juce::ValueTree response ("response");
    JsonToJuceReader reader;
    reader.parseJson (result.text, response);

    const auto update = response.getChildWithName ("update");
    if (! update.isValid())
        return;

    // The date is in seconds, file times in milliseconds: 1700000000 is compared as 1700000000000.
    // A missing or unreadable date gives 0 and so no download; an equal time does not count as
    // newer.
    const auto date = update["date"].toString().getLargeIntValue();
    if (updatesFolder.getFullPathName().isEmpty() || ! updatesFolder.isDirectory())
        updatesFolder.createDirectory();

    const auto path = update["path"].toString();
    const auto moduleTime = getModuleFile().getLastModificationTime().toMilliseconds();
    if (moduleTime >= date * 1000)
        return;

    const auto limits = DownloadLimits::of (DownloadKind::installer);
    WebRequestOptions download { installerConnectTimeoutMs, false };
    download.maxBytes = limits.maxBytes;
    download.allow = isUpdateAddress;
    // The path is appended to the site address with only its blanks escaped: "files/My App.exe"
    // becomes "files/My%20App.exe".
    auto stream = connection.open (juce::URL (site + path.replace (" ", "%20")), download);
    if (stream == nullptr || threadShouldExit())
        return;

    auto task = std::make_unique<ContentDownloadTask> (std::move (stream), getInstallerFile(), nullptr, limits);
    // Declared before the lock, so it is destroyed after the lock is released. Deleting the old
    // task waits for its thread, and isDownloading would otherwise be held up for that long.
    std::unique_ptr<ContentDownloadTask> previous;
    const juce::ScopedLock sl (taskLock);
    previous = std::move (downloadTask);
    downloadTask = std::move (task);
}

void AutoUpdater::openProductPage (const juce::String& name)
{
    // "QM Big Synth" opens "products/BigSynth".
    auto product = name.startsWith ("QM ") ? name.substring (3) : name;
    product = product.removeCharacters (" ");
    WebPageLauncher::openWebSitePage ("products/" + juce::URL::addEscapeChars (product, false));
}
