// The web client against a loopback server that replies slowly, hugely, endlessly, wrongly or
// from elsewhere: the message thread is never held, every request ends within its deadline with
// the failure its caller expects, memory stays bounded, and no download is kept beyond its
// limits or from a host content does not come from.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "platform/SharedGlobals.h"
#include "online/AutoUpdater.h"
#include "online/ContentDownloadTask.h"
#include "online/DownloadLimits.h"
#include "editor/ImageBox.h"
#include "editor/LoginLayout.h"
#include "online/OnlineTestSupport.h"
#include "online/WebConnection.h"
#include "support/DisplayCheck.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

#include <future>
#include <optional>
#include <thread>

#include <unistd.h>

using namespace plovix::test;

namespace
{
// Short deadlines, so the servers that never stop talking are given up on quickly.
constexpr int deadlineMs = 1500;
// A request its deadline does not stop runs until the server lets go, which these servers never do
// by themselves (the test gives up after a minute). Ending within this long tells a kept deadline
// from a missed one on any machine; a busy one has made a cut-off download end at 4.3 s.
constexpr double missedDeadlineMs = 10 * deadlineMs;

struct ShortDeadlines
{
    ShortDeadlines()
    {
        WebConnection::deadlineCapMs = deadlineMs;
        DownloadLimits::defaultStallMs = 1000;
        DownloadLimits::defaultGraceMs = 1000;
        DownloadLimits::defaultMinimumBytesPerSecond = 64 * 1024;
    }
    ~ShortDeadlines()
    {
        WebConnection::deadlineCapMs = 0;
        DownloadLimits::defaultStallMs = 30000;
        DownloadLimits::defaultGraceMs = 30000;
        DownloadLimits::defaultMinimumBytesPerSecond = 2048;
    }
};

// A hold of the message thread this long is a wait on the network: every server here stalls for
// seconds, and a request waits up to its deadline. A busy machine delays a thread that is ready
// to run by far less, so load alone never reaches it.
constexpr double networkHoldMs = 1000.0;

// The longest the message thread went without running a 5 ms timer's tick while it lived, with
// the CPU time that thread spent meanwhile (a wait spends none, work spends all of it), and the
// texts of the message pop-ups it saw meanwhile (they fade within seconds).
class MessageThreadWatchdog : private juce::Timer
{
public:
    MessageThreadWatchdog() { startTimer (5); }
    ~MessageThreadWatchdog() override { stopTimer(); }

    double longestHoldMs() const { return juce::jmax (longest, now() - last); }
    // What was seen on ticks, and what shows now: a pop-up opened after the last tick counts too.
    juce::StringArray shownMessages() const
    {
        auto all = shown;
        addOpenWindows (all);
        return all;
    }

    juce::String describeLongestHold() const
    {
        return "held " + juce::String (longest, 1) + " ms, of which " + juce::String (longestCpu, 1) + " ms on the CPU";
    }

private:
    void timerCallback() override
    {
        const auto t = now(), cpu = threadCpuMs();
        if (t - last > longest)
        {
            longest = t - last;
            longestCpu = cpu - lastCpu;
        }
        last = t;
        lastCpu = cpu;
        addOpenWindows (shown);
    }

    static void addOpenWindows (juce::StringArray& texts)
    {
        for (auto* window : DisplayWindow::getOpenWindows())
            texts.addIfNotAlreadyThere (window->getText());
    }

    static double now() { return juce::Time::getMillisecondCounterHiRes(); }

    double last = now(), longest = 0.0;
    double lastCpu = threadCpuMs(), longestCpu = 0.0;
    juce::StringArray shown;
};

// The requests made on the message thread while it lives: the web connection counts them.
class MessageThreadRequests
{
public:
    int made() const { return WebConnection::getRequestsOnMessageThread() - before; }

private:
    const int before = WebConnection::getRequestsOnMessageThread();
};

// The most this process's resident memory grew above its size at the start, sampled while it lives.
class ResidentMemoryWatch
{
public:
    ResidentMemoryWatch() : start (residentBytes()), peak (start), sampler ([this] { sample(); }) {}
    ~ResidentMemoryWatch()
    {
        done = true;
        sampler.join();
    }

    juce::int64 growth() const { return juce::jmax (peak.load(), residentBytes()) - start; }

private:
    static juce::int64 residentBytes()
    {
        const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), " ", "");
        return fields[1].getLargeIntValue() * (juce::int64) ::sysconf (_SC_PAGESIZE);
    }

    void sample()
    {
        while (! done)
        {
            peak = juce::jmax (peak.load(), residentBytes());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    const juce::int64 start;
    std::atomic<juce::int64> peak;
    std::atomic<bool> done { false };
    std::thread sampler;
};

juce::MemoryBlock textBlock (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

TestWebServer::Reply jsonReply (const juce::String& json)
{
    return { 200, "application/json", textBlock (json) };
}

// A hostile way of answering, for every path of the server.
struct Hostile
{
    const char* name;
    TestWebServer::Reply reply;
    // The reply arrived whole with a 2xx status, though nothing usable is in it.
    bool answeredInFull = false;
};

// The body every case would give if the client took it: a success for each caller.
const juce::String successJson { R"({"email":"new@example.com","id":99,"userId":99,"balance":3,"preset_id":3,)"
                                 R"("update":{"date":9999999999,"path":"x.exe"}})" };

std::vector<Hostile> hostileReplies (const juce::String& elsewhere)
{
    std::vector<Hostile> cases;

    auto trickle = jsonReply ({});
    trickle.generatedBytes = -1;
    trickle.trickleIntervalMs = 5; // a byte every 5 ms, for ever
    cases.push_back ({ "trickle", trickle });

    auto silentAfterHeaders = jsonReply (successJson);
    silentAfterHeaders.bytesBeforeHold = 0;
    cases.push_back ({ "silence after the headers", silentAfterHeaders });

    auto silent = jsonReply (successJson);
    silent.holdBeforeReply = true;
    cases.push_back ({ "silence", silent });

    auto huge = jsonReply ({});
    huge.generatedBytes = (juce::int64) 256 * 1024 * 1024;
    cases.push_back ({ "huge", huge });

    auto endless = jsonReply ({});
    endless.generatedBytes = -1;
    cases.push_back ({ "endless", endless });

    auto wrongLength = jsonReply (successJson);
    wrongLength.declaredLength = (juce::int64) successJson.getNumBytesAsUTF8() + 100;
    cases.push_back ({ "wrong length", wrongLength });

    TestWebServer::Reply redirect { 302, "text/plain", textBlock ("moved") };
    redirect.location = elsewhere + "elsewhere/";
    cases.push_back ({ "redirect to another host", redirect });

    cases.push_back ({ "error page with 200", { 200, "text/html", textBlock ("<html><body>Service unavailable</body></html>") }, true });

    cases.push_back ({ "long numbers",
                       jsonReply (R"({"email":"new@example.com","id":123456789012345678901234,"userId":99,"balance":0.0E54444272200,)"
                                  R"("preset_id":3,"update":{"date":99999999999999999999999,"path":"x.exe"}})"),
                       true });
    return cases;
}

class HostileRepliesTest : public SharedDataOnlineTest
{
protected:
    void SetUp() override
    {
        SharedDataOnlineTest::SetUp();
        installStyleSheet();
        shared->account.clearUserData();
        closeMessages();
        // Whatever the other host is asked, it would answer with a success.
        elsewhere.setFallback ([] (const TestWebServer::Request&) { return jsonReply (successJson); });
    }

    void TearDown() override
    {
        closeMessages();
        shared->account.clearUserData();
        elsewhere.releaseHeld();
        SharedDataOnlineTest::TearDown();
    }

    void answerEverythingWith (const TestWebServer::Reply& reply)
    {
        server.releaseHeld();
        server.clearRelease();
        server.setFallback ([reply] (const TestWebServer::Request&) { return reply; });
    }

    // The files in the folders downloads go to: none kept, none half-written.
    static juce::StringArray filesKept()
    {
        juce::StringArray files;
        for (const auto& folder : { downloadsFolder, userPresetsFolder })
            for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
                files.add (entry.getFile().getRelativePathFrom (userSupportFolder));
        return files;
    }

    const ShortDeadlines shortDeadlines;
    TestWebServer elsewhere { "127.0.0.2" };
};

// One request of the client's callers, started and then watched until it ends.
struct Operation
{
    const char* name;
    std::function<void()> start;
    std::function<bool()> ended;
    // Checked once it ended: true when it failed as its caller expects.
    std::function<bool (const Hostile&)> failedAsExpected;
    double startedAt = 0.0, endedAt = 0.0;
};
} // namespace

// For its tests that run code on several threads at once, which the sanitizer step runs.
using HostileRepliesConcurrency = HostileRepliesTest;

TEST_F (HostileRepliesConcurrency, EveryRequestEndsInTimeWithItsFailureAndTheMessageLoopIsNeverHeld)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    const auto image = settingsFolder.getChildFile ("Profile Image.jpeg");
    const auto crashLog = userSupportFolder.getChildFile ("crashLog");

    for (const auto& hostile : hostileReplies (elsewhere.getBaseAddress()))
    {
        SCOPED_TRACE (hostile.name);
        answerEverythingWith (hostile.reply);
        closeMessages();
        shared->account.clearUserData();
        signIn ("ann@example.com", 17);
        ASSERT_TRUE (image.create().wasOk() && image.replaceWithText ("picture"));
        ASSERT_TRUE (crashLog.replaceWithText ("0: Plovix: crash + 0x1"));

        LoginLayout form { plovix::test::services(), plovix::test::onlineSession().getClient() };
        // One client each: a client's posts run one after another, each within its own deadline.
        API_Adaptor purchases { account() }, uploads { account() }, reports { account() }, searches { account() },
            blockingClient { account() };
        AutoUpdater updater;
        std::optional<RequestOutcome> owned;
        std::optional<RequestOutcome> uploaded;
        std::future<ApiReply> blocking;
        const auto searched = [&] { return searches.getCachedReply (API_Adaptor::getApiAddress ("presets/get_presets/")).time != 0; };
        const MessageThreadWatchdog watchdog;
        const MessageThreadRequests onMessageThread;
        const auto shown = [&] (const char* text) { return watchdog.shownMessages().contains (text); };

        std::vector<Operation> operations = {
            { "sign-in", [&] { form.passwordLabel.setText ("s3cret", juce::sendNotificationSync);
                               form.buttonClicked (&form.submitButton); },
              [&] { return ! form.isBusy(); },
              [&] (const Hostile&) { return shared->account.getUserId() == 17 && shown ("Network Error"); } },
            { "purchase", [&] { purchases.purchasePreset (3, [&] (const RequestOutcome& o) { owned = o; }); },
              [&] { return owned.has_value(); },
              [&] (const Hostile&) { return ! owned->succeeded && ! userData().getChildWithName ("Grainvault").isValid()
                                            && owned->message == "Purchase Failed!"; } },
            { "profile picture upload", [&] { uploads.uploadProfileImage (image, [&] (const RequestOutcome& o) { uploaded = o; }); },
              [&] { return uploaded.has_value(); },
              [&] (const Hostile&) { return ! uploaded->succeeded && uploaded->message == "connection error"; } },
            { "crash log upload", [&] { reports.uploadCrashLog(); },
              [&] { return ! reports.isPosting(); },
              // A log the service took in full is gone, whatever the reply said.
              [&] (const Hostile& h) { return crashLog.existsAsFile() != h.answeredInFull; } },
            { "queued search", [&] { searches.searchPresets ({}); },
              [&] { return searched() && ! searches.isWorking(); },
              [&] (const Hostile&)
              {
                  const auto tree = searches.getCachedReply (API_Adaptor::getApiAddress ("presets/get_presets/")).tree;
                  return tree.getNumProperties() + tree.getNumChildren() == 0;
              } },
            { "update check", [&] { updater.startThread(); },
              [&] { return ! updater.isThreadRunning(); },
              [&] (const Hostile&) { return ! updater.isDownloading() && ! getInstallerFile().exists(); } },
            { "blocking look-up on a worker",
              [&] { blocking = std::async (std::launch::async, [&] { return blockingClient.requestPresetByName ("Plovix", "Sweep", true); }); },
              [&] { return blocking.wait_for (std::chrono::seconds (0)) == std::future_status::ready; },
              [&] (const Hostile&) { return blocking.get().tree.getNumProperties() == 0; } },
        };

        for (auto& op : operations)
        {
            op.startedAt = juce::Time::getMillisecondCounterHiRes();
            op.start();
        }
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        {
                                            bool all = true;
                                            for (auto& op : operations)
                                            {
                                                if (op.endedAt == 0.0 && op.ended())
                                                    op.endedAt = juce::Time::getMillisecondCounterHiRes();
                                                all = all && op.endedAt != 0.0;
                                            }
                                            return all;
                                        }));
        // Answers are handled on the message thread: let the last ones run.
        ASSERT_TRUE (deliverPostedMessages());

        EXPECT_EQ (onMessageThread.made(), 0) << "requests made on the message thread";
        EXPECT_LT (watchdog.longestHoldMs(), networkHoldMs) << watchdog.describeLongestHold();
        for (auto& op : operations)
        {
            EXPECT_LT (op.endedAt - op.startedAt, missedDeadlineMs) << op.name;
            EXPECT_TRUE (op.failedAsExpected (hostile)) << op.name << ", shown: " << watchdog.shownMessages().joinIntoString (" | ");
        }
        EXPECT_EQ (elsewhere.getNumRequests(), 0);
    }
}

// A reply within the limit arrives whole; one beyond it is cut off, or not even started when it
// announces its size, and the memory read for it stays within twice the limit.
TEST_F (HostileRepliesConcurrency, RepliesAreReadWithinTheirSizeLimit)
{
    constexpr auto limit = WebRequestOptions::jsonReplyLimit;
    const auto address = juce::URL (server.getBaseAddress() + "any/");

    auto fits = jsonReply ({});
    fits.generatedBytes = limit - 1000;
    answerEverythingWith (fits);
    EXPECT_EQ (readFromWeb (address, { 10000 }).text.length(), (int) (limit - 1000));

    for (const auto& hostile : hostileReplies (elsewhere.getBaseAddress()))
    {
        if (hostile.reply.generatedBytes == 0 || hostile.reply.trickleIntervalMs > 0)
            continue; // only the large ones
        SCOPED_TRACE (hostile.name);
        answerEverythingWith (hostile.reply);

        const ResidentMemoryWatch memory;
        const auto result = readFromWeb (address, { 10000 });
        EXPECT_FALSE (result.opened);
        EXPECT_TRUE (result.text.isEmpty());
        EXPECT_LT (memory.growth(), 2 * limit);
    }
}

TEST_F (HostileRepliesTest, DownloadsKeepNothingBeyondTheirLimitsOrFromElsewhere)
{
    auto pictureElsewhere = TestWebServer::Reply { 200, "image/png", {} };
    pictureElsewhere.generatedBytes = 1000;
    elsewhere.setFallback ([pictureElsewhere] (const TestWebServer::Request&) { return pictureElsewhere; });

    // Bodies that start as the files they stand for, and are too large for them.
    auto hugePicture = TestWebServer::Reply { 200, "image/png", {} };
    hugePicture.generatedBytes = DownloadLimits::pictureBytes + 1;
    hugePicture.filler = juce::MemoryBlock ("\x89PNG\r\n\x1a\n", 8);
    auto endlessPicture = hugePicture;
    endlessPicture.generatedBytes = -1;
    auto endlessPreset = endlessPicture;
    endlessPreset.filler = textBlock ("<Preset/>");

    struct Case
    {
        const char* name;
        TestWebServer::Reply reply;
        bool preset = true, media = false;
        // Presets are not told by their first bytes: an error page is kept as one (and refused
        // by the preset reader when it is loaded).
        juce::StringArray kept = {};
    };
    std::vector<Case> cases;
    for (const auto& hostile : hostileReplies (elsewhere.getBaseAddress()))
        if (juce::String (hostile.name) != "long numbers")
            // Media may be large (half a GB): only the small replies are tried on them.
            cases.push_back ({ hostile.name, hostile.reply, true, hostile.reply.generatedBytes == 0 });
    for (auto& c : cases)
        if (juce::String (c.name) == "error page with 200")
            c.kept = { "Presets/Plovix/Deep Sweep.fx" };
    cases.push_back ({ "huge picture", hugePicture, false });
    cases.push_back ({ "endless picture", endlessPicture, false });
    cases.push_back ({ "endless preset", endlessPreset });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        answerEverythingWith (c.reply);
        userPresetsFolder.deleteRecursively();

        // One client each: a client's downloads connect one after another.
        ImageBox pictures { plovix::test::services(), plovix::test::onlineSession() }, pictureFromElsewhere { plovix::test::services(), plovix::test::onlineSession() };
        API_Adaptor presets { account() }, media { account() };
        pictures.setSize (100, 50);
        const MessageThreadWatchdog watchdog;
        const MessageThreadRequests onMessageThread;
        const auto start = juce::Time::getMillisecondCounterHiRes();

        pictures.setImageUrl (server.getBaseAddress() + "art/cover.png");
        pictureFromElsewhere.setImageUrl (elsewhere.getBaseAddress() + "art/cover.png");
        if (c.preset)
            presets.queuePresetDownload ("Deep Sweep", "QM Plovix");
        if (c.media)
            media.downloadToLocalFile (juce::URL (server.getBaseAddress() + "media/pad.wav"));

        const auto idle = [] (API_Adaptor& a) { return ! a.isWorking() && a.getNumWaitingRequests() == 0 && ! a.isDownloadPending ({}); };
        ASSERT_TRUE (pumpMessagesUntil ([&] { return idle (pictures.webClient) && idle (presets) && idle (media); }));
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

        EXPECT_EQ (onMessageThread.made(), 0) << "requests made on the message thread";
        EXPECT_LT (watchdog.longestHoldMs(), networkHoldMs) << watchdog.describeLongestHold();
        EXPECT_LT (elapsed, missedDeadlineMs);
        EXPECT_FALSE (pictures.image.isValid());
        EXPECT_EQ (filesKept(), c.kept) << filesKept().joinIntoString (", ");
        // A picture from a host content does not come from is not even asked for.
        EXPECT_EQ (elsewhere.getNumRequests(), 0);
    }
}
