#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/SharedProcessData.h"
#include "online/API_Adaptor.h"
#include "online/OnlineSettings.h"
#include "support/TestHelpers.h"
#include "support/TestWebServer.h"
#include "ui_kit/DisplayWindow.h"
#include "support/TestServices.h"

namespace plovix::test
{

// A stalled request that ends sooner than this was dropped, not left to its 5 s time-out. Kept
// well below the time-out so a loaded or sanitised run does not mistake one for the other.
constexpr juce::uint32 droppedBeforeTimeOutMs = 4000;

// Counts an adaptor's change messages; may outlive the adaptor.
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (API_Adaptor& a) : adaptor (&a) { a.addChangeListener (this); }
    ~ChangeCounter() override
    {
        if (auto* a = adaptor.get())
            a->removeChangeListener (this);
    }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::WeakReference<API_Adaptor> adaptor;
    int count = 0;
};

// Counts the change messages of any broadcaster that outlives it.
struct ChangeMessageCount : juce::ChangeListener
{
    explicit ChangeMessageCount (juce::ChangeBroadcaster& b) : broadcaster (b) { b.addChangeListener (this); }
    ~ChangeMessageCount() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

// A test web server that the service and web-site addresses point at, and a signed-out account
// of the test's own for the clients it makes. The staff list is put back afterwards.
class OnlineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = OnlineSettings::get();
        previousStaff = UserAccount::getStaffEmails();
        pointAt (server.getBaseAddress());
    }

    void TearDown() override
    {
        OnlineSettings::set (previous);
        UserAccount::setStaffEmails (previousStaff);
        server.releaseHeld();
    }

    void pointAt (const juce::String& address)
    {
        auto settings = OnlineSettings::get();
        settings.apiBaseAddress = address;
        settings.webSiteAddress = address;
        OnlineSettings::set (settings);
    }

    // A port that refuses connections: the server that had it is gone.
    static juce::String closedPortAddress()
    {
        return "http://127.0.0.1:" + juce::String (TestWebServer::getRefusingPort()) + "/";
    }

    // The account the test's clients are made with.
    UserAccount& account() noexcept { return *accountInUse; }
    juce::ValueTree& userData() noexcept { return accountInUse->userData; }

    void signIn (const juce::String& email = "ann@example.com", int id = 17)
    {
        userData().setProperty ("email", email, nullptr);
        userData().setProperty ("id", id, nullptr);
    }

    static juce::StringArray openMessages()
    {
        juce::StringArray texts;
        for (auto* window : DisplayWindow::getOpenWindows())
            texts.add (window->getText());
        return texts;
    }

    static void closeMessages()
    {
        for (auto* window : juce::Array<DisplayWindow*> (DisplayWindow::getOpenWindows()))
            delete window;
    }

    TestWebServer server;
    OnlineSettings previous;
    juce::StringArray previousStaff;
    UserAccount ownAccount;
    UserAccount* accountInUse = &ownAccount;
};

// An online test that holds the process-wide shared data, whose account is the one signed in.
class SharedDataOnlineTest : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        shared = plovix::test::sharedServices();
        accountInUse = &shared->account;
    }

    std::shared_ptr<SharedProcessData> shared;
};

} // namespace plovix::test
