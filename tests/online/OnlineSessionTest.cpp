#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "online/OnlineSession.h"
#include "online/UserAccount.h"
#include "support/TestHelpers.h"

#include <thread>

using plovix::test::deliverPostedMessages;
using plovix::test::pumpMessagesUntil;

namespace
{
struct Counter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

// Built on the message thread or on a worker, the one client is built on first use and the
// listeners registered before hear it; one removed hears no more.
TEST (OnlineSessionConcurrency, BuildsItsClientOnFirstUseAndItsListenersHearIt)
{
    UserAccount account;
    for (const bool onWorker : { false, true })
    {
        OnlineSession session { account };
        Counter early, late;
        session.addClientListener (&early);
        EXPECT_EQ (session.getClientIfBuilt(), nullptr);

        API_Adaptor* client = nullptr;
        if (onWorker)
            std::thread ([&] { client = &session.getClient(); }).join();
        else
            client = &session.getClient();

        ASSERT_NE (client, nullptr);
        EXPECT_EQ (session.getClientIfBuilt(), client);
        EXPECT_EQ (&session.getClient(), client) << onWorker;

        session.addClientListener (&late);
        client->sendChangeMessage();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return early.count == 1 && late.count == 1; })) << onWorker;

        session.removeClientListener (&early);
        client->sendChangeMessage();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return late.count == 2; }));
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_EQ (early.count, 1) << onWorker;
    }
}

// A session gone before the message that attaches its listeners runs leaves nothing behind.
TEST (OnlineSessionConcurrency, ASessionGoneBeforeItsListenersAttachIsLeftAlone)
{
    Counter listener;
    UserAccount account;
    {
        OnlineSession session { account };
        session.addClientListener (&listener);
        std::thread ([&] { session.getClient(); }).join();
    }
    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_EQ (listener.count, 0);
}
