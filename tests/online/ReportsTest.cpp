#include "online/OnlineTestSupport.h"
#include "support/TestServices.h"

#include "plugin/PlovixPlugin.h"

#include <thread>

using plovix::test::OnlineTest;
using plovix::test::pumpMessagesUntil;

// The crash log and the usage session go out once per process; ctest runs every test in a
// process of its own.
class ReportsTest : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        ASSERT_TRUE (crashLog.create().wasOk());
        crashLog.replaceWithText ("0 Plovix 0x1234 crash\r\n1 host 0x5678 main");
    }

    void TearDown() override
    {
        crashLog.deleteFile();
        OnlineTest::TearDown();
    }

    const juce::File crashLog = userSupportFolder.getChildFile ("crashLog");
};

TEST_F (ReportsTest, TwoProcessorsUploadTheCrashLogOnceAndItIsDeletedOnceReceived)
{
    if (API_Adaptor::crashLogWasPosted())
        GTEST_SKIP() << "needs a fresh process";
    server.setJson ("crashlogs/report_crash/", "{}");

    {
        PlovixPlugin first { plovix::test::sharedServices() }, second { plovix::test::sharedServices() };
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! crashLog.exists(); }, 10000));
    }
    EXPECT_EQ (server.getNumRequests(), 1);

    const auto request = server.getRequests().front();
    EXPECT_EQ (request.path, "crashlogs/report_crash/");
    EXPECT_EQ (request.partNames(), juce::StringArray ("product_name", "version", "OS", "user_email", "crash_file"));
    EXPECT_EQ (request.field ("product_name"), "Plovix");
    EXPECT_EQ (request.field ("version"), "8.28");
    EXPECT_EQ (request.field ("OS"), juce::SystemStats::getOperatingSystemName() + " (64)");
    EXPECT_EQ (request.field ("user_email"), placeholderEmail);
    EXPECT_EQ (request.parts.back().fileName, "crashLog");
    EXPECT_EQ (request.parts.back().contentType, "text/plain");
    EXPECT_EQ (request.parts.back().data.toString(), "0 Plovix 0x1234 crash\r\n1 host 0x5678 main");
}

TEST_F (ReportsTest, TheCrashLogStaysWhenTheUploadFails)
{
    // The server answers with an error: the log waits for the next run.
    server.setJson ("crashlogs/report_crash/", "{}", 503);
    signIn ("ann@example.com");
    API_Adaptor adaptor { account() };
    adaptor.uploadCrashLog();
    // The upload runs in the background: the caller does not wait for it.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! adaptor.isPosting(); }));
    EXPECT_EQ (server.getRequests().at (0).field ("user_email"), "ann@example.com");
    EXPECT_TRUE (crashLog.existsAsFile());

    // Nobody answers at all.
    pointAt (closedPortAddress());
    adaptor.uploadCrashLog();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! adaptor.isPosting(); }));
    EXPECT_TRUE (crashLog.existsAsFile());

    // No service configured: nothing is even tried.
    pointAt ({});
    adaptor.uploadCrashLog();
    EXPECT_FALSE (adaptor.isPosting());
    EXPECT_TRUE (crashLog.existsAsFile());
}

TEST_F (ReportsTest, AnAdaptorGoneBeforeItsPostedUploadLeavesTheLog)
{
    if (API_Adaptor::crashLogWasPosted())
        GTEST_SKIP() << "needs a fresh process";
    {
        API_Adaptor adaptor { account() };
        EXPECT_TRUE (API_Adaptor::crashLogWasPosted());
    }
    // Messages run in order: once this marker has run, so has the posted upload.
    bool markerRan = false;
    juce::MessageManager::callAsync ([&] { markerRan = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return markerRan; }));
    EXPECT_EQ (server.getNumRequests(), 0);
    EXPECT_TRUE (crashLog.existsAsFile());
}

TEST_F (ReportsTest, OneUsageSessionForTwoEditors)
{
    if (API_Adaptor::usageSessionWasSent())
        GTEST_SKIP() << "needs a fresh process";
    server.setJson ("usage/start_session/", "{}");

    PlovixPlugin processor { plovix::test::sharedServices() };
    for (int i = 0; i < 2; ++i)
        std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());

    ASSERT_TRUE (server.waitForRequests ("usage/start_session/", 1));
    EXPECT_TRUE (API_Adaptor::usageSessionWasSent());
    const auto request = server.getRequests ("usage/start_session/").front();
    EXPECT_EQ (request.fieldNames(), juce::StringArray ("user_email", "product_name", "version", "OS", "host", "region"));
    EXPECT_EQ (request.field ("user_email"), "");
    EXPECT_EQ (request.field ("product_name"), "Plovix");
    EXPECT_EQ (request.field ("host"), juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName());

    const auto region = request.field ("region");
    EXPECT_EQ (region.upToFirstOccurrenceOf (" ", false, false).length(), 2) << region;
    EXPECT_TRUE (region.fromFirstOccurrenceOf (" ", false, false).isNotEmpty()) << region;

    // Both editors asked the instance's one client; only the first queued anything.
    EXPECT_EQ (server.getNumRequests ("usage/start_session/"), 1);

    // A later editor, in this instance or another, queues nothing.
    API_Adaptor later { account() };
    later.startUsageSession();
    EXPECT_EQ (later.getNumWaitingRequests(), 0);
}

// For its tests that run code on several threads at once, which the sanitizer step runs.
using ReportsConcurrency = ReportsTest;

TEST_F (ReportsConcurrency, ErrorReportsPostSubjectAndMessage)
{
    // On the message thread it goes out in the background; elsewhere it is sent on the spot.
    API_Adaptor client { account() };
    sendErrorEmail (client, "ERROR", "connection error Too large");
    ASSERT_TRUE (server.waitForRequests (1));
    std::thread ([&client] { sendErrorEmail (client, "ERROR", "from a worker"); }).join();
    EXPECT_EQ (server.getRequests().at (1).field ("message"), "from a worker");
    const auto request = server.getRequests().at (0);
    EXPECT_EQ (request.path, "send_error_email/");
    EXPECT_EQ (request.fieldNames(), juce::StringArray ("subject", "message"));
    EXPECT_EQ (request.field ("message"), "connection error Too large");
}
