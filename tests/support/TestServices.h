#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "online/OnlineSession.h"
#include "plugin/ProcessServices.h"

#include <memory>

namespace plovix::test
{
// The process's services the tests build their processors with: one while any test object holds
// it, a fresh one after, as in a host that unloads every instance.
inline std::shared_ptr<SharedProcessData> sharedServices()
{
    return ProcessServices::getInstance();
}

// The same services for views a test builds without a processor: held from the first call until
// every test of the process has run.
inline SharedProcessData& services()
{
    struct Holder : public ::testing::Environment
    {
        std::shared_ptr<SharedProcessData> held = sharedServices();
        void TearDown() override { held.reset(); }
    };
    static auto* holder = static_cast<Holder*> (::testing::AddGlobalTestEnvironment (new Holder()));
    jassert (holder->held != nullptr);
    return *holder->held;
}

// An instance's online session for views a test builds without a processor: built on the first
// call and kept until every test of the process has run, like services().
inline OnlineSession& onlineSession()
{
    struct Holder : public ::testing::Environment
    {
        std::unique_ptr<OnlineSession> held = std::make_unique<OnlineSession> (services().account);
        void TearDown() override { held.reset(); }
    };
    static auto* holder = static_cast<Holder*> (::testing::AddGlobalTestEnvironment (new Holder()));
    jassert (holder->held != nullptr);
    return *holder->held;
}
} // namespace plovix::test
