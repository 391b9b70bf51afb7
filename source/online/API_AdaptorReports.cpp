/*
 * Reports to the service: a crash log left on disk, the start of a usage session and error
 * messages. The crash log and the session are each guarded by a flag that lets only the first call
 * through. The crash log goes from sendCrashLog by way of the message thread to uploadCrashLog,
 * which posts the file and deletes it once received. Error messages choose their route by the
 * calling thread.
 */
#include "online/API_Adaptor.h"

#include "online/ApiFields.h"
#include "online/BackgroundPosts.h"
#include "platform/SharedGlobals.h"

namespace
{
constexpr int crashLogTimeoutMs = 4000;
constexpr int errorReportTimeoutMs = 5000;

juce::File crashLogFile()
{
    return userSupportFolder.getChildFile ("crashLog");
}

juce::String regionText()
{
    auto region = juce::SystemStats::getUserRegion();
    auto language = juce::SystemStats::getDisplayLanguage();
    // Each part falls back on its own: region "DE" without a language gives "DE en", and with both
    // missing the text is "US en".
    return (region.isEmpty() ? juce::String ("US") : region) + " " + (language.isEmpty() ? juce::String ("en") : language);
}
} // namespace

void API_Adaptor::sendCrashLog()
{
    // The exchange sets the flag and reads its old value in one step, so of two simultaneous
    // callers only one goes on. The flag is set before anyone knows whether a log exists.
    if (crashLogSent.exchange (true))
        return;

    // The adaptor may be deleted before the message thread gets to this call. The weak reference
    // is then null and nothing happens, where a plain this would dangle.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<API_Adaptor> (this)]
                                     {
                                         if (auto* adaptor = weak.get())
                                             adaptor->uploadCrashLog();
                                     });
}

void API_Adaptor::uploadCrashLog()
{
    const auto log = crashLogFile();
    if (! log.existsAsFile() || ! serviceConfigured())
        return;

    const auto email = userData().hasProperty ("email") ? apifields::userEmail (userData()) : placeholderEmail;
    const auto url = getApiAddress ("crashlogs/report_crash/")
                         .withParameter ("product_name", getProductName())
                         .withParameter ("version", onlineProductVersion)
                         .withParameter ("OS", apifields::operatingSystemText())
                         .withParameter ("user_email", email)
                         .withFileToUpload ("crash_file", log, "text/plain");

    // Only a received upload removes the log; otherwise the next run sends it again.
    posts->post (url, serviceRequestOptions (crashLogTimeoutMs), [log] (const WebResult& result)
                 {
                     // Status 204 deletes the log; 500 or a failed connection keeps it. The lambda
                     // holds its own copy of the file path and doesn't touch the adaptor.
                     if (result.opened && result.status >= 200 && result.status < 300)
                         log.deleteFile();
                 });
}

void API_Adaptor::startUsageSession()
{
    // Once per process, whichever instance's editor opens first.
    if (usageSessionSent.exchange (true))
        return;

    // In a plug-in this is the name of the host program's file; in a standalone application it is
    // the application's own.
    const auto host = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName();
    const auto url = getApiAddress ("usage/start_session/")
                         .withParameter ("user_email", apifields::userEmail (userData()))
                         .withParameter ("product_name", getProductName())
                         .withParameter ("version", onlineProductVersion)
                         .withParameter ("OS", apifields::operatingSystemText())
                         .withParameter ("host", host)
                         .withParameter ("region", regionText());

    enqueueRequest (url, ApiRequestKind::fetch, {});
}

// On the message thread the request is queued on the client. On any other thread the call itself
// waits for the service, limited by errorReportTimeoutMs, and discards the reply.
void sendErrorEmail (API_Adaptor& client, const juce::String& subject, const juce::String& message)
{
    if (OnlineSettings::get().apiBaseAddress.isEmpty())
        return;

    const auto url = API_Adaptor::getApiAddress ("send_error_email/")
                         .withParameter ("subject", subject)
                         .withParameter ("message", message);

    // The message thread never waits for the service: the client's worker sends it.
    if (juce::MessageManager::existsAndIsCurrentThread())
        client.enqueueRequest (url, ApiRequestKind::fetch, {});
    else
        readFromWeb (url, serviceRequestOptions (errorReportTimeoutMs));
}
