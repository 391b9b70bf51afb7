#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/SharedGlobals.h"
#include "online/API_Adaptor.h"
#include "online/AutoUpdater.h"
#include "support/TestHelpers.h"

TEST (API_Adaptor, WorkerIsCreatedButNotStartedAndACrashLogIsKept)
{
    const auto crashLog = userSupportFolder.getChildFile ("crashLog");
    ASSERT_TRUE (crashLog.create().wasOk());
    crashLog.replaceWithText ("0: frame");

    {
        API_Adaptor adaptor;
        EXPECT_EQ (adaptor.getConnectionThread().getThreadName(), "API connection");
        EXPECT_FALSE (adaptor.isWorking());
        adaptor.startUsageSession();
        plovix::test::pumpMessages (50); // the posted crash-log upload runs
    }
    // Nothing is sent yet, so the log must still be there for the real upload.
    EXPECT_EQ (crashLog.loadFileAsString(), "0: frame");
}

TEST (API_Adaptor, DeletingAdaptorGoesAwayOnItsOwn)
{
    juce::WeakReference<API_Adaptor> adaptor (new API_Adaptor_Deleting());
    adaptor->startUsageSession();
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return adaptor.get() == nullptr; }, 3000));
}

TEST (AutoUpdater, NamedThreadNotStarted)
{
    AutoUpdater updater;
    EXPECT_EQ (updater.getThreadName(), "AutoUpdater Thread");
    EXPECT_EQ (updater.getProductName(), "QM Plovix");
    EXPECT_FALSE (updater.isThreadRunning());
}
