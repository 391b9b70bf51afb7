// The threads and web clients one instance runs: idle, with its editor open, with each page open,
// and once the editor has closed.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/PageOpeners.h"
#include "plugin/PlovixPlugin.h"
#include "online/API_Adaptor.h"
#include "support/DisplayCheck.h"
#include "support/TestHelpers.h"
#include "support/TestServices.h"
#include "ui_kit/PageWindows.h"

#include <functional>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

namespace
{
int countThreads()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

struct Figures
{
    int threads = 0, clients = 0;
};

Figures now() { return { countThreads(), API_Adaptor::getNumLiveClients() }; }

void report (const char* step, Figures f)
{
    std::cout << "[instance] " << step << ": " << f.threads << " threads, " << f.clients << " web clients\n";
}
} // namespace

TEST (InstanceThreads, EachPageGivesBackTheWebClientsItBuiltWhenItCloses)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    const auto services = plovix::test::sharedServices();
    report ("process services alone", now());

    auto product = std::make_unique<PlovixPlugin> (services);
    ASSERT_TRUE (plovix::test::deliverPostedMessages());
    report ("idle instance, editor closed", now());

    std::unique_ptr<juce::AudioProcessorEditor> editor (product->createEditor());
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (plovix::test::deliverPostedMessages());
    const auto open = now();
    report ("editor open", open);

    const std::vector<std::pair<const char*, std::function<void()>>> pages {
        { "preset browser open", [&] { PageOpeners::openPresetBrowser (*product, *editor); } },
        { "save panel open", [&] { PageOpeners::openSavePanel (*product, *editor); } },
        { "account open", [&] { PageOpeners::openAccount (*product, *editor); } },
    };
    for (const auto& [name, openPage] : pages)
    {
        openPage();
        ASSERT_TRUE (plovix::test::deliverPostedMessages());
        report (name, now());
        closePagesOpenedFrom (editor.get());
        EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return API_Adaptor::getNumLiveClients() <= open.clients; })) << name;
    }

    editor.reset();
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return countThreads() <= open.threads; }));
    report ("editor closed again", now());
}
