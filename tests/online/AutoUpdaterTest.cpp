/*
 * Drives AutoUpdater against a local test web server: its thread asks for the current installer,
 * and the file is fetched only when the date in the reply is later than that of the module. Each
 * check needs the server's answer set first, then the thread started and messages pumped until it
 * ends. The requests the server recorded and the installer file on disk show what the updater did.
 * The last test swaps the page opener for one that records addresses instead of opening them.
 */
#include "online/OnlineTestSupport.h"

#include "online/AutoUpdater.h"
#include "online/WebPageLauncher.h"

using plovix::test::OnlineTest;
using plovix::test::pumpMessagesUntil;
using plovix::test::TestWebServer;

class AutoUpdaterTest : public OnlineTest
{
protected:
    // The date is sent in whole seconds, the unit moduleSeconds() returns, so a test places an
    // update before or after the module by adding or subtracting seconds.
    void answerCheckWith (juce::int64 date, const juce::String& path)
    {
        server.setJson ({}, R"({"update":{"date":)" + juce::String (date) + R"(,"path":")" + path + R"("}})");
    }

    static juce::int64 moduleSeconds() { return AutoUpdater::getModuleFile().getLastModificationTime().toMilliseconds() / 1000; }

    static void runCheck (AutoUpdater& updater)
    {
        updater.startThread();
        // A failed ASSERT leaves only this helper, so the calling test still runs on. The thread's
        // end does not mean that a download has ended: tests that expect one wait for it
        // separately.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! updater.isThreadRunning(); }, 10000));
    }
};

TEST_F (AutoUpdaterTest, NamedThreadNotStartedAndAFixedInstallerName)
{
    AutoUpdater updater;
    EXPECT_EQ (updater.getThreadName(), "AutoUpdater Thread");
    EXPECT_EQ (updater.getProductName(), "QM Plovix");
    EXPECT_FALSE (updater.isThreadRunning());
    EXPECT_EQ (getInstallerFile(), updatesFolder.getChildFile ("QM_Plovix.exe"));
    EXPECT_EQ (server.getNumRequests(), 0);
}

// For its tests that run code on several threads at once, which the sanitizer step runs.
using AutoUpdaterConcurrency = AutoUpdaterTest;

TEST_F (AutoUpdaterConcurrency, ANewerInstallerIsDownloadedAndAnOlderOneIsNot)
{
    TestWebServer::Reply installer;
    installer.body = juce::MemoryBlock ("MZ-installer", 12);
    // The reply below gives this path with plain spaces; the request must arrive with each space
    // as %20, so the installer is registered under the encoded form.
    server.setReply ("downloads/QM%20Plovix%208.3.exe", installer);

    {
        // One hour older than the module: the check is the only request, and no file appears.
        answerCheckWith (moduleSeconds() - 3600, "downloads/QM Plovix 8.3.exe");
        AutoUpdater updater;
        runCheck (updater);
        EXPECT_FALSE (updater.isDownloading());
        EXPECT_EQ (server.getNumRequests(), 1);
        EXPECT_FALSE (getInstallerFile().exists());
    }

    // One day newer than the module, with the same path as before, so the date alone makes the
    // difference.
    answerCheckWith (moduleSeconds() + 86400, "downloads/QM Plovix 8.3.exe");
    AutoUpdater updater;
    runCheck (updater);
    // isDownloading() is also false when no download has begun, so the file must exist as well
    // before its content is read.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return getInstallerFile().existsAsFile() && ! updater.isDownloading(); }, 10000));
    EXPECT_EQ (getInstallerFile().loadFileAsString(), "MZ-installer");

    const auto requests = server.getRequests();
    // The older check, the newer check and the download make three, so index 1 is the second check
    // and index 2 the installer.
    ASSERT_EQ (requests.size(), 3u);
    const auto& check = requests[1];
    EXPECT_EQ (check.method, "POST");
    EXPECT_EQ (check.path, "");
    EXPECT_EQ (check.field ("action"), "checkUpdate");
    EXPECT_EQ (check.field ("product"), "QM Plovix");
    EXPECT_EQ (check.field ("os"), "winPlug");
    EXPECT_TRUE (check.body.isEmpty());
    EXPECT_TRUE (check.headers["User-Agent"].startsWith ("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_5)"));
    EXPECT_EQ (check.headers["Cache-Control"], "no-cache, no-store, must-revalidate");
    EXPECT_EQ (check.headers["Pragma"], "no-cache");
    EXPECT_EQ (requests[2].method, "GET");
    EXPECT_EQ (requests[2].path, "downloads/QM%20Plovix%208.3.exe");
}

TEST_F (AutoUpdaterConcurrency, AFailedInstallerDownloadLeavesNoFileAndBadRepliesDoNothing)
{
    server.setFile ("downloads/missing.exe", juce::MemoryBlock ("gone", 4), 404);
    answerCheckWith (moduleSeconds() + 86400, "downloads/missing.exe");
    AutoUpdater updater;
    runCheck (updater);
    // Waiting for the second request proves the download was really asked for; without it the next
    // wait could pass before anything started.
    ASSERT_TRUE (server.waitForRequests (2));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! updater.isDownloading(); }));
    EXPECT_FALSE (getInstallerFile().exists());

    for (const auto* reply : { "not json", R"({"other":{}})", "" })
    {
        // The same updater runs again for each reply, so the count starts afresh: one request
        // means a check with no download after it.
        server.clearRequests();
        server.setJson ({}, reply);
        runCheck (updater);
        EXPECT_EQ (server.getNumRequests(), 1) << reply;
    }
}

TEST_F (AutoUpdaterConcurrency, DestroyingDuringAHeldCheckReturnsPromptly)
{
    server.setReply ({}, { 200, "application/json", {}, 0, true });
    auto updater = std::make_unique<AutoUpdater>();
    updater->startThread();
    // The request must be waiting at the server before the updater goes, or the test would only
    // time the end of an idle thread.
    ASSERT_TRUE (server.waitForHeld (1));

    const auto start = juce::Time::getMillisecondCounter();
    updater.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, plovix::test::droppedBeforeTimeOutMs);
}

TEST_F (AutoUpdaterTest, ProductPagesOpenOnlyThroughTheLauncherOnOurSite)
{
    juce::StringArray opened;
    // The opener outlives this test unless replaced, and it holds a reference to the local list,
    // so it is cleared at the end.
    WebPageLauncher::setOpener ([&] (const juce::URL& url) { opened.add (url.toString (true)); return true; });

    auto settings = OnlineSettings::get();
    settings.webSiteAddress = "https://www.quillmoor.invalid/";
    settings.apiBaseAddress = "https://api.quillmoor.invalid/";
    OnlineSettings::set (settings);

    // The page name loses the leading "QM " and its spaces: "QM Plovix" gives products/Plovix.
    AutoUpdater::openProductPage ("QM Plovix");
    AutoUpdater::openProductPage ("Other Product Name");
    EXPECT_TRUE (WebPageLauncher::openServicePage ("customer/view"));
    EXPECT_EQ (opened, juce::StringArray ("https://www.quillmoor.invalid/products/Plovix",
                                          "https://www.quillmoor.invalid/products/OtherProductName",
                                          "https://api.quillmoor.invalid/customer/view"));

    EXPECT_FALSE (WebPageLauncher::isAllowed ("https://elsewhere.invalid/"));
    // The right host is not enough: quotes, spaces or shell characters in the address also get it
    // refused.
    EXPECT_FALSE (WebPageLauncher::isAllowed ("https://www.quillmoor.invalid/\"; rm -rf ~"));
    EXPECT_FALSE (WebPageLauncher::isAllowed ("https://www.quillmoor.invalid/$(id)"));

    // A site that is not https (the loopback test server) opens nothing.
    pointAt (server.getBaseAddress());
    opened.clear();
    AutoUpdater::openProductPage ("QM Plovix");
    EXPECT_TRUE (opened.isEmpty());
    WebPageLauncher::setOpener ({});
}
