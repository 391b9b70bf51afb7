// The threads and web clients one instance runs: idle, with its editor open, with each page open,
// and once the editor has closed.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/AP_Editor.h"
#include "editor/EditorContext.h"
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

// An instance builds one web client, through its online session, whichever pages its editor shows;
// the process adds one more for its content library once a page needs that, shared by every
// instance. Closing pages and the editor gives back every thread they started.
TEST (InstanceThreads, AnInstanceBuildsOneWebClientWhateverPagesItsEditorOpens)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    const auto services = plovix::test::sharedServices();
    const auto alone = now();
    report ("process services alone", alone);

    auto product = std::make_unique<PlovixPlugin> (services);
    ASSERT_TRUE (plovix::test::deliverPostedMessages());
    report ("idle instance, editor closed", now());

    // The instance's one client, plus the library's when it is built.
    const auto expectedClients = [&]
    {
        return alone.clients + (product->getOnlineSession().getClientIfBuilt() != nullptr ? 1 : 0)
               + (services->library.isLibraryBuilt() ? 1 : 0);
    };

    std::unique_ptr<juce::AudioProcessorEditor> editor (product->createEditor());
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (plovix::test::deliverPostedMessages());
    const auto open = now();
    report ("editor open", open);
    EXPECT_EQ (open.clients, expectedClients());

    // The pages open with the context the editor was handed: the instance's sessions.
    auto* productEditor = dynamic_cast<AP_Editor*> (editor.get());
    ASSERT_NE (productEditor, nullptr);
    const auto& context = productEditor->getLayout().getPageContext();
    EXPECT_EQ (&context.online, &product->getOnlineSession());
    EXPECT_EQ (&context.presets, &product->getPresetSession());
    const std::vector<std::pair<const char*, std::function<void()>>> pages {
        { "preset browser open", [&] { PageOpeners::openPresetBrowser (context, *editor); } },
        { "save panel open", [&] { PageOpeners::openSavePanel (context, *editor); } },
        { "account open", [&] { PageOpeners::openAccount (context, *editor); } },
    };
    for (const auto& [name, openPage] : pages)
    {
        openPage();
        ASSERT_TRUE (plovix::test::deliverPostedMessages());
        const auto withPage = now();
        report (name, withPage);
        EXPECT_NE (product->getOnlineSession().getClientIfBuilt(), nullptr) << name;
        EXPECT_EQ (withPage.clients, expectedClients()) << name;
        closePagesOpenedFrom (editor.get());
    }

    // All pages at once still share the one client.
    for (const auto& page : pages)
        page.second();
    ASSERT_TRUE (plovix::test::deliverPostedMessages());
    report ("every page open", now());
    EXPECT_EQ (API_Adaptor::getNumLiveClients(), expectedClients());
    closePagesOpenedFrom (editor.get());

    const auto withLibrary = now().clients;
    editor.reset();
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return countThreads() <= open.threads; }));
    EXPECT_EQ (API_Adaptor::getNumLiveClients(), withLibrary);
    report ("editor closed again", now());
}
