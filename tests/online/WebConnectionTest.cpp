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

TEST_F (WebConnectionTest, CancellingAThreadsScopedConnectionAbortsOnlyThatThreadsBlockingRequest)
{
    server.setReply ("held/", { 200, "text/plain", { "late", 4 }, 0, true });
    const auto address = juce::URL (server.getBaseAddress() + "held/");

    WebConnection scanner;
    auto scoped = std::async (std::launch::async, [&] {
        const ScopedThreadConnection scope (scanner);
        return readFromWeb (address, { 5000 });
    });
    auto other = std::async (std::launch::async, [&] { return readFromWeb (address, { 5000 }); });
    ASSERT_TRUE (server.waitForHeld (2));

    // Well before the request's own 5 s time-out.
    scanner.cancel();
    ASSERT_EQ (scoped.wait_for (std::chrono::milliseconds (2000)), std::future_status::ready);
    EXPECT_FALSE (scoped.get().opened);

    server.releaseHeld();
    const auto result = other.get();
    EXPECT_EQ (result.status, 200);
    EXPECT_EQ (result.text, "late");

    // Cancelled stays cancelled: a later request through it is not even sent.
    const ScopedThreadConnection scope (scanner);
    EXPECT_FALSE (readFromWeb (address, { 5000 }).opened);
    EXPECT_EQ (server.getNumRequests ("held/"), 2);
}
