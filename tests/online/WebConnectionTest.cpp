#include "online/OnlineTestSupport.h"

#include "online/WebConnection.h"

#include <future>

using plovix::test::OnlineTest;
using plovix::test::TestWebServer;

namespace
{
class WebConnectionTest : public OnlineTest
{
};
} // namespace

// For its tests that run code on several threads at once, which the sanitizer step runs.
using WebConnectionConcurrency = WebConnectionTest;

TEST_F (WebConnectionConcurrency, CancellingAThreadsScopedConnectionAbortsOnlyThatThreadsBlockingRequest)
{
    server.setReply ("held/", { 200, "text/plain", { "late", 4 }, 0, true });
    const auto address = juce::URL (server.getBaseAddress() + "held/");

    WebConnection scanner;
    auto scoped = std::async (std::launch::async, [&] {
        const ScopedThreadConnection scope (scanner);
        return readFromWeb (address, { plovix::test::patienceMs });
    });
    auto other = std::async (std::launch::async, [&] { return readFromWeb (address, { plovix::test::patienceMs }); });
    ASSERT_TRUE (server.waitForHeld (2));

    // Well before the requests' own time-out, which a slow run must not reach either.
    scanner.cancel();
    ASSERT_EQ (scoped.wait_for (std::chrono::milliseconds (plovix::test::patienceMs / 2)), std::future_status::ready);
    EXPECT_FALSE (scoped.get().opened);

    server.releaseHeld();
    const auto result = other.get();
    EXPECT_EQ (result.status, 200);
    EXPECT_EQ (result.text, "late");

    // Cancelled stays cancelled: a later request through it is not even sent.
    const ScopedThreadConnection scope (scanner);
    EXPECT_FALSE (readFromWeb (address, { plovix::test::patienceMs }).opened);
    EXPECT_EQ (server.getNumRequests ("held/"), 2);
}

// Redirects are followed only to addresses the first one would be allowed to be: "127.1" reaches
// this machine's loopback through the resolver, but is not an address the client opens.
TEST_F (WebConnectionTest, RedirectsAreFollowedOnlyToAllowedAddresses)
{
    const auto port = juce::String (server.getPort());
    server.setReply ("target", { 200, "text/plain", { "here", 4 } });
    const auto redirect = [] (int status, const juce::String& to) {
        TestWebServer::Reply reply { status, "text/plain", { "moved", 5 } };
        reply.location = to;
        return reply;
    };
    server.setReply ("allowed/", redirect (302, "http://127.0.0.1:" + port + "/target"));
    server.setReply ("relative/", redirect (301, "/target"));
    server.setReply ("refused/", redirect (302, "http://127.1:" + port + "/target"));
    server.setReply ("post/", redirect (307, "/target"));

    struct Case { const char* path; bool post; int status; const char* text; int targetRequests; };
    const Case cases[] = {
        { "allowed/", false, 200, "here", 1 },
        { "relative/", true, 200, "here", 1 },  // after a POST, the redirect is a GET
        { "refused/", false, 0, "", 0 },        // a redirect that may not be followed fails the request
        { "post/", true, 307, "moved", 0 },     // a POST's body is not sent on again
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        server.clearRequests();
        const auto result = readFromWeb (juce::URL (server.getBaseAddress() + c.path), { 5000, c.post });
        EXPECT_EQ (result.opened, c.status != 0);
        EXPECT_EQ (result.status, c.status);
        EXPECT_EQ (result.text, c.text);
        EXPECT_EQ (server.getNumRequests ("target"), c.targetRequests);
    }
}

// Deadlines fire from a thread of their own, into reads running on several threads, while a client
// goes with a background post under way: every read ends, and none touches what has gone.
TEST_F (WebConnectionConcurrency, DeadlinesEndReadsOnSeveralThreadsAtOnce)
{
    TestWebServer::Reply trickle { 200, "application/json", {} };
    trickle.generatedBytes = -1;
    trickle.trickleIntervalMs = 5;
    server.setFallback ([trickle] (const TestWebServer::Request&) { return trickle; });
    // Long enough for every read to reach the server on a loaded machine under the sanitizer (a
    // read whose deadline ends it before it connects never arrives, and the wait below fails).
    WebConnection::deadlineCapMs = 2000;

    std::vector<std::future<WebResult>> reads;
    for (int i = 0; i < 4; ++i)
        reads.push_back (std::async (std::launch::async, [this]
                                     { return readFromWeb (juce::URL (server.getBaseAddress() + "slow/"), { 5000 }); }));
    {
        API_Adaptor client { account() };
        client.postInBackground (API_Adaptor::getApiAddress ("slow/"), 5000, true, {});
        ASSERT_TRUE (server.waitForRequests (5));
    }
    for (auto& read : reads)
    {
        ASSERT_EQ (read.wait_for (std::chrono::milliseconds (plovix::test::patienceMs)), std::future_status::ready);
        EXPECT_FALSE (read.get().opened);
    }
    WebConnection::deadlineCapMs = 0;
}
