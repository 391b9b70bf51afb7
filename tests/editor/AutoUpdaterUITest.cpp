/*
 * Drives the updater panel against a local web server and checks what it shows, downloads, deletes
 * and opens. A test first puts in place the version list, the installed-version records and the
 * installer files, since the panel takes its state from these as it opens. It then builds the
 * panel, pumps messages until the list has arrived, and paints, because row buttons are looked up
 * after a paint. Clicks end in two replaceable hooks, one for the file manager and one for the
 * browser, which note what they were given and answer as the test chooses. Rows appear in the
 * reverse of the order in which products were listed, so row indexes have to be turned round when
 * compared with a table.
 */
#include "online/OnlineTestSupport.h"
#include "support/DisplayCheck.h"
#include "support/TestServices.h"

#include "online/AutoUpdater.h"
#include "editor/AutoUpdaterUI.h"
#include "online/WebPageLauncher.h"
#include "platform/FileRevealer.h"
#include "ui_kit/PageWindows.h"
#include "ui_kit/UiTestHelpers.h"
#include "parameters/MakeIdentifier.h"

#include <memory>
#include <vector>

using plovix::test::OnlineTest;
using plovix::test::pumpMessagesUntil;
using plovix::test::TestWebServer;

namespace
{
const juce::String versionsPath { "updates/get_all_current_versions/" };

struct Product
{
    juce::String name, version, download; // version as JSON: a number or a quoted text
};

// The assertion leaves just this helper when it fails. The calling test is marked as failed but
// carries on with its next line.
void setMtime (const juce::File& file, double daysAgo)
{
    const auto time = juce::Time::getCurrentTime() - juce::RelativeTime::days (daysAgo);
    ASSERT_TRUE (file.setLastModificationTime (time)) << file.getFullPathName();
}

void makeFile (const juce::File& file, double daysAgo = 0.0)
{
    // Creating the file also creates missing parent folders, which is how "nested/Older.exe" and
    // "Full.exe/keep.txt" get theirs.
    ASSERT_TRUE (file.create().wasOk()) << file.getFullPathName();
    file.replaceWithText ("MZ");
    // The time has to be set last, because writing the text would move it back to now and make an
    // old file look fresh.
    setMtime (file, daysAgo);
}

// Every file below the folder (not following links), as paths.
juce::StringArray filesBelow (const juce::File& folder)
{
    // Folders are listed along with files, so a stray empty folder shows up too. The sort makes
    // two listings comparable, as directory iteration promises no order.
    juce::StringArray paths;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
        paths.add (entry.getFile().getFullPathName());
    paths.sort (false);
    return paths;
}

// Notes the change message that announces a finished download into the file; the panel hears the
// same message in the same dispatch.
struct DownloadAnnouncement : juce::ChangeListener
{
    DownloadAnnouncement (API_Adaptor& a, int r, const juce::File& f) : adaptor (a), requester (r), file (f) { adaptor.addChangeListener (this); }
    ~DownloadAnnouncement() override { adaptor.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // Change messages carry no detail, so each one prompts a look at the cached reply for this
        // file and requester; a time other than zero means it is there. Once true the flag stays
        // true, whatever later messages find.
        heard = heard || adaptor.getCachedReply (juce::URL (file), requester).time != 0;
    }

    API_Adaptor& adaptor;
    const int requester;
    const juce::File file;
    bool heard = false;
};

// A short retry delay for one test.
struct ShortRetryDelay
{
    // The exchange stores 50 ms and hands back the old value in one step, and the destructor puts
    // that value back. The delay is shared by every panel, so without this a later test would
    // retry at the short delay too.
    ShortRetryDelay() : previous (AutoUpdaterUI::minimumRetryDelayMs.exchange (50)) {}
    ~ShortRetryDelay() { AutoUpdaterUI::minimumRetryDelayMs = previous; }
    const int previous;
};
} // namespace

// Gives each test the shared services, a server to fill and the two recording hooks. Tests set the
// server and files up first, then open a panel with openPanel, or build one directly when no list
// is expected to arrive.
class AutoUpdaterUITest : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        // Held as a processor holds it: it records this product's version in the user data.
        shared = plovix::test::sharedServices();
        // The hook captures this fixture, so it must be taken out again in TearDown before the
        // fixture goes. It notes the file before answering, so a refused attempt is recorded as
        // well.
        plovix::platform::setFileRevealer ([this] (const juce::File& file)
        {
            revealed.add (file);
            return revealerWorks;
        });
        // Works like the file hook: the address is kept even when the answer is that the browser
        // failed. The argument to toString keeps any query in the recorded text.
        WebPageLauncher::setOpener ([this] (const juce::URL& url)
        {
            opened.add (url.toString (true));
            return browserWorks;
        });
    }

    void TearDown() override
    {
        // Both hooks are replaced first because they point into this fixture, and a call after its
        // destruction would use freed memory. The windows and the base fixture are dealt with
        // afterwards.
        plovix::platform::setFileRevealer ({});
        WebPageLauncher::setOpener ({});
        removeFloatingWindowsFromDesktop();
        OnlineTest::TearDown();
    }

    // The path is appended as it stands, with no escaping, so a test decides exactly which
    // characters and percent escapes the panel receives.
    juce::String link (const juce::String& path) const { return server.getBaseAddress() + path; }

    // The products in this order in the reply, which lists them last first.
    void listProducts (const std::vector<Product>& products)
    {
        // The JSON is put together by hand so that a version can go in raw: 2.5 becomes a number
        // and "\"8.28\"" a quoted text. One product gives {"p0":{"product":"QM
        // Halvern","version":1.1,"download":"..."}}. Nothing is escaped, so names and links must
        // not contain quotes or backslashes.
        juce::StringArray members;
        int n = 0;
        for (const auto& p : products)
            members.add ("\"p" + juce::String (n++) + "\":{\"product\":\"" + p.name + "\",\"version\":" + p.version
                         + ",\"download\":\"" + p.download + "\"}");
        server.setJson (versionsPath, "{" + members.joinIntoString (",") + "}");
    }

    void recordInstalled (const juce::String& record, double version)
    {
        // The record name is the product name without its "QM " prefix: "Corvantis" is matched
        // with the listed "QM Corvantis". An existing record is reused and its version
        // overwritten.
        shared->account.userData.getOrCreateChildWithName (record, nullptr).setProperty ("version", version, nullptr);
    }

    std::unique_ptr<AutoUpdaterUI> openPanel()
    {
        auto panel = std::make_unique<AutoUpdaterUI> (shared->autoUpdater.get(), shared->account.userData, plovix::test::onlineSession());
        // An EXPECT is used because ASSERT returns without a value and would not compile in a
        // function that returns a panel. On a timeout the test therefore goes on with an empty
        // panel. A list with no products would wait out the whole ten seconds, so tests of empty
        // lists don't come through here.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return panel->getVersionsTree().getNumChildren() > 0; }, 10000));
        paint (*panel);
        return panel;
    }

    // The picture is thrown away; what counts is that the component has been drawn, after which
    // the tests read its buttons.
    static void paint (juce::Component& c) { plovix::test::snapshot (c); }

    static juce::StringArray rowProducts (const AutoUpdaterUI& panel)
    {
        juce::StringArray names;
        for (const auto& row : panel.getVersionsTree())
            names.add (row["product"].toString());
        return names;
    }

    // Holding this pointer keeps the services alive for the whole test, including TearDown, since
    // members are destroyed after it has run.
    std::shared_ptr<SharedProcessData> shared;
    juce::Array<juce::File> revealed;
    juce::StringArray opened;
    // The hooks read these through the fixture at each call, so a test can change the answer
    // between two clicks without installing a new hook.
    bool revealerWorks = true, browserWorks = true;
};

TEST_F (AutoUpdaterUITest, RowsShowBothVersionsAndTheButtonForEachState)
{
    // The running product recorded 8.28 under its name without "QM ".
    recordInstalled ("Corvantis", 2.0);
    recordInstalled ("Tessaly", 3.5);
    recordInstalled ("Mornay", 1.0);
    // The files must exist before the panel opens. This one bears the name in the product's own
    // link, which is how it is recognised as that product's installer.
    const auto leftover = updatesFolder.getChildFile ("QM_Plovix_8.28.exe");
    makeFile (leftover);
    makeFile (updatesFolder.getChildFile ("Brisk.exe"));
    makeFile (updatesFolder.getChildFile ("Mornay 1.5.exe"));

    struct Row
    {
        Product product;
        bool installed;
        float installedVersion;
        const char* text;
        bool enabled;
        juce::uint32 buttonColour;
    };
    // The state follows from two questions: is the recorded version lower than the listed one, and
    // is the installer already on disk? Corvantis has 2.0 against 2.5 and no file, so it offers
    // "Get Update". Mornay has 1.0 against 1.5 and its link decodes to "Mornay 1.5.exe", which
    // exists, so it offers "Install". Brisk has no record but does have a file, so it also offers
    // "Install", in the colour of a product that isn't installed.
    const Row rows[] = {
        { { "QM Plovix", "\"8.28\"", link ("dl/QM_Plovix_8.28.exe") }, true, 8.28f, "Up To Date", false, 0xffffa500 },
        { { "QM Corvantis", "2.5", link ("dl/Corvantis.exe") }, true, 2.0f, "Get Update", true, 0xff008000 },
        { { "QM Mornay", "1.5", link ("dl/Mornay%201.5.exe") }, true, 1.0f, "Install", true, 0xff0000ff },
        { { "QM Halvern", "\"1.10\"", link ("dl/Halvern.exe") }, false, 0.0f, "Download", true, 0xffffa500 },
        { { "QM Brisk", "1", link ("dl/Brisk.exe") }, false, 0.0f, "Install", true, 0xffffa500 },
        // Installed above the available version: the button stays as first made.
        { { "QM Tessaly", "3.0", link ("dl/Tessaly.exe") }, true, 3.5f, "Download", true, 0xffffa500 },
    };
    std::vector<Product> products;
    for (const auto& r : rows)
        products.push_back (r.product);
    listProducts (products);

    auto panel = openPanel();
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 500, 550));

    const auto request = server.getRequests (versionsPath).front();
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.fieldNames(), juce::StringArray ("OS"));
    EXPECT_EQ (request.field ("OS"), "Windows");

    const int n = (int) std::size (rows);
    ASSERT_EQ (panel->getVersionsTree().getNumChildren(), n);
    for (int j = 0; j < n; ++j)
    {
        // Undoes the reversal: with six products, row 0 is compared with rows[5], Tessaly, and row
        // 5 with rows[0], Plovix.
        const auto& expected = rows[n - 1 - j];
        const auto& name = expected.product.name;
        SCOPED_TRACE (name);
        EXPECT_EQ (rowProducts (*panel)[j], name);
        EXPECT_EQ (panel->isProductInstalled (name), expected.installed);
        EXPECT_FLOAT_EQ (panel->getInstalledVersion (name), expected.installedVersion);

        auto* button = panel->getActionButton (j);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getButtonText(), expected.text);
        EXPECT_EQ (button->isEnabled(), expected.enabled);
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId).getARGB(), expected.buttonColour);
        EXPECT_TRUE (button->getToggleState());
        // Rows are 22 pixels apart and buttons 20 high, which leaves a gap of 2. Row 0 starts at
        // 34 and row 5 at 34 + 110 = 144.
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (365, 34 + 22 * j, 113, 20));

        auto* pageLink = panel->getLinkButton (j);
        ASSERT_NE (pageLink, nullptr);
        EXPECT_EQ (pageLink->getButtonText(), name);
        // The page address uses the product name as an identifier, with the space dropped: "QM
        // Halvern" leads to "products/QMHalvern".
        EXPECT_EQ (pageLink->getTooltip(), server.getBaseAddress() + "products/" + makeIdentifier (name));
        EXPECT_EQ (pageLink->getBounds(), juce::Rectangle<int> (20, 34 + 22 * j, 113, 20));
    }

    // Equal versions: the installer left over from the update is gone; the others stay.
    EXPECT_FALSE (leftover.exists());
    EXPECT_TRUE (updatesFolder.getChildFile ("Brisk.exe").existsAsFile());
    // Opening, painting and reading the rows cost a single request for the list.
    EXPECT_EQ (server.getNumRequests (versionsPath), 1);
}

TEST_F (AutoUpdaterUITest, DownloadFetchesIntoUpdatesThenInstallShowsTheFileAndClosesThePage)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    TestWebServer::Reply installer;
    installer.contentType = "application/octet-stream";
    // The length 10 counts the visible characters and leaves out the terminating zero, so the
    // downloaded file can be compared with the same text.
    installer.body = juce::MemoryBlock ("MZ-halvern", 10);
    server.setReply ("dl/Halvern%20Setup%201.1.exe", installer);
    listProducts ({ { "QM Halvern", "1.1", link ("dl/Halvern%20Setup%201.1.exe") } });

    // With the updater dropped, opening a window has to make a new one. The checks below show that
    // both windows end up with the same updater: had the second call replaced it, the first panel
    // would no longer match.
    shared->autoUpdater.reset();
    showUpdaterWindow (*shared, plovix::test::onlineSession());
    showUpdaterWindow (*shared, plovix::test::onlineSession());
    ASSERT_EQ (Screen::getOpenScreens().size(), 2);
    ASSERT_NE (shared->autoUpdater, nullptr);

    std::vector<AutoUpdaterUI*> panels;
    for (auto* screen : Screen::getOpenScreens())
    {
        auto* window = dynamic_cast<SettingsWindow*> (screen->getContent());
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getTitle(), "Quillmoor Software Plugins");
        panels.push_back (dynamic_cast<AutoUpdaterUI*> (window->getContent()));
        ASSERT_NE (panels.back(), nullptr);
        EXPECT_EQ (panels.back()->getUpdater(), shared->autoUpdater.get());
    }
    // Closing the first window shows that the second works without it, and lets the later wait for
    // no open windows succeed. The first entry in panels dangles from here on, so only the last
    // may be used.
    delete Screen::getOpenScreens().getFirst();

    auto* panel = panels.back();
    // The paint is part of the condition because the list arrives at an unknown moment and the
    // button is found after a paint that follows it.
    ASSERT_TRUE (pumpMessagesUntil ([&] { paint (*panel); return panel->getActionButton (0) != nullptr; }, 10000));
    auto* button = panel->getActionButton (0);
    EXPECT_EQ (button->getButtonText(), "Download");

    const auto target = updatesFolder.getChildFile ("Halvern Setup 1.1.exe");
    // The listener has to be registered before the click, or a quick download could be announced
    // before anything was listening.
    DownloadAnnouncement announcement (panel->getWebClient(), panel->getRequester(), target);
    button->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return announcement.heard; }, 10000));
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (target.loadFileAsString(), "MZ-halvern");
    EXPECT_EQ (server.getRequests ("dl/Halvern%20Setup%201.1.exe").front().method, "GET");

    // The finished download's change message left the list alone.
    EXPECT_EQ (panel->getVersionsTree().getNumChildren(), 1);
    // The row is painted again before its label is read, now that the installer is on disk.
    paint (*panel);
    EXPECT_EQ (button->getButtonText(), "Install");
    // Finishing a download doesn't show the file by itself; that takes the second click.
    EXPECT_TRUE (revealed.isEmpty());

    // A triggered click is posted as a message and not run at once, so the effect must be awaited
    // by pumping.
    button->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return Screen::getOpenScreens().isEmpty(); }, 5000));
    EXPECT_EQ (revealed, juce::Array<juce::File> { target });
    EXPECT_TRUE (opened.isEmpty());
    EXPECT_TRUE (target.existsAsFile());
    // The count is still 1, so the second click used the file on disk and did not fetch it again.
    EXPECT_EQ (server.getNumRequests ("dl/Halvern%20Setup%201.1.exe"), 1);
}

TEST_F (AutoUpdaterUITest, InstallFallsBackToTheProductPageThenReportsTheFailure)
{
    // Product pages now have a different address from the service that supplies the list, so the
    // checks below can tell which of the two a link was built from.
    auto settings = OnlineSettings::get();
    settings.webSiteAddress = "https://www.quillmoor.invalid/";
    OnlineSettings::set (settings);
    server.setJson ("send_error_email/", "{}");
    const auto installer = updatesFolder.getChildFile ("Halvern.exe");
    makeFile (installer);
    listProducts ({ { "QM Halvern", "1.1", link ("dl/Halvern.exe") } });

    // With the file manager refusing, the click has to move on to the product page. The file is
    // still recorded, which proves the order: file manager first, then browser.
    revealerWorks = false;
    auto panel = openPanel();
    EXPECT_EQ (panel->getLinkButton (0)->getTooltip(), "https://www.quillmoor.invalid/products/QMHalvern");
    // Calling the handler directly runs it before the next line, so the results can be checked
    // without pumping.
    panel->buttonClicked (panel->getActionButton (0));
    EXPECT_EQ (revealed, juce::Array<juce::File> { installer });
    EXPECT_EQ (opened, juce::StringArray ("https://www.quillmoor.invalid/products/QMHalvern"));
    EXPECT_FALSE (panel->isVisible());

    // Neither the file manager nor the browser: the failure is reported and the installer kept.
    panel->setVisible (true);
    browserWorks = false;
    panel->buttonClicked (panel->getActionButton (0));
    EXPECT_TRUE (panel->isVisible());
    // The report travels over the network, so the test waits for it to arrive and then checks that
    // there was exactly one.
    ASSERT_TRUE (server.waitForRequests ("send_error_email/", 1));
    ASSERT_EQ (server.getNumRequests ("send_error_email/"), 1);
    const auto report = server.getRequests ("send_error_email/").front();
    EXPECT_EQ (report.field ("subject"), "ERROR");
    EXPECT_EQ (report.field ("message"), "Could not run installer");
    EXPECT_TRUE (installer.existsAsFile());

    // The product link opens through the same launcher.
    opened.clear();
    browserWorks = true;
    panel->getLinkButton (0)->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return opened.size() == 1; }));
    EXPECT_EQ (opened[0], "https://www.quillmoor.invalid/products/QMHalvern");
}

TEST_F (AutoUpdaterUITest, OldInstallersAreDeletedWhenThePanelOpens)
{
    const auto outside = plovix::test::testHome().getChildFile ("elsewhere");
    struct Case
    {
        juce::File file;
        double daysAgo;
        bool kept;
    };
    // The ages bracket the limit: 2.5 days is kept and 3.5 days is deleted. "notes.txt" shows that
    // age alone is not enough, as it is 30 days old but not an installer, and "nested/Older.exe"
    // shows that subfolders are searched.
    const Case cases[] = {
        { updatesFolder.getChildFile ("Old.exe"), 3.5, false },
        { updatesFolder.getChildFile ("Old.pkg"), 10.0, false },
        { updatesFolder.getChildFile ("nested/Older.exe"), 5.0, false },
        { updatesFolder.getChildFile ("Fresh.exe"), 2.5, true },
        { updatesFolder.getChildFile ("notes.txt"), 30.0, true },
        { outside.getChildFile ("Linked.exe"), 30.0, true }, // reached only through a link to its folder
    };
    for (const auto& c : cases)
        makeFile (c.file, c.daysAgo);
    // "Linked.exe" would qualify by both name and age, so it survives only if the search does not
    // go through this link.
    ASSERT_TRUE (outside.createSymbolicLink (updatesFolder.getChildFile ("link"), true));

    server.setJson (versionsPath, "{}");
    // The files are checked straight after construction with no messages pumped, so the deletion
    // has to happen inside the constructor. The panel accepts a null updater here.
    AutoUpdaterUI panel (nullptr, shared->account.userData, plovix::test::onlineSession());
    for (const auto& c : cases)
        EXPECT_EQ (c.file.existsAsFile(), c.kept) << c.file.getFullPathName();
}

TEST_F (AutoUpdaterUITest, InstallerFilesAreDirectChildrenOfUpdatesNamedByTheLinkOnly)
{
    const auto base = server.getBaseAddress();
    struct Case
    {
        juce::String address;
        juce::String fileName; // empty: no file
    };
    // The name is the last part of the path, without the query and with escapes decoded:
    // "Setup%201.2.exe?token=1" gives "Setup 1.2.exe". Checks have to follow the decoding, since
    // "%2E%2E" turns into ".." and "evil%2F" into "evil/". Angle brackets are dropped, so
    // "a%3Cb%3E.exe" becomes "ab.exe", while a decoded backslash rejects the whole name. A tilde
    // matters only at the front, so "Setup~1.exe" passes.
    const Case cases[] = {
        { base + "dl/Setup%201.2.exe?token=1", "Setup 1.2.exe" },
        { base + "dl/$(touch pwned)", "$(touch pwned)" },
        { base + "dl/%24(touch%20pwned)", "$(touch pwned)" },
        { base + "dl/a%3Cb%3E.exe", "ab.exe" },
        { base + "dl/..", {} },
        { base + "dl/%2E%2E", {} },
        { base + "dl/.", {} },
        { base + "dl/evil%2F", {} },
        { base + "dl/", {} },
        { base + "dl/..%5C..%5Cevil.exe", {} },
        // Escapes that decode to no UTF-8, and names juce::File would read as home folders.
        { base + "dl/%AF.exe", {} },
        { base + "dl/Setup%C3.exe", {} },
        { base + "dl/~root", {} },
        { base + "dl/%7Eroot.exe", {} },
        { base + "dl/~" + juce::String::repeatedString ("a", 5000), {} },
        { base + "dl/Setup~1.exe", "Setup~1.exe" },
        { base, {} },
        { {}, {} },
    };
    for (const auto& c : cases)
    {
        const auto file = AutoUpdaterUI::getInstallerFileForUrl (c.address);
        // A refused name must give the null File. Asking the updates folder for a child with an
        // empty name would not express that.
        EXPECT_EQ (file, c.fileName.isEmpty() ? juce::File() : updatesFolder.getChildFile (c.fileName)) << c.address;
    }

    // An empty folder in the way is removed; one with contents is left whole and gives no file.
    ASSERT_TRUE (updatesFolder.getChildFile ("Empty.exe").createDirectory());
    // Creating the inner file makes "Full.exe" a folder with contents.
    makeFile (updatesFolder.getChildFile ("Full.exe/keep.txt"));
    EXPECT_EQ (AutoUpdaterUI::getInstallerFileForUrl (base + "dl/Empty.exe"), updatesFolder.getChildFile ("Empty.exe"));
    EXPECT_FALSE (updatesFolder.getChildFile ("Empty.exe").exists());
    EXPECT_EQ (AutoUpdaterUI::getInstallerFileForUrl (base + "dl/Full.exe"), juce::File());
    EXPECT_TRUE (updatesFolder.getChildFile ("Full.exe/keep.txt").existsAsFile());
}

TEST_F (AutoUpdaterUITest, HostileLinksTouchNothingOutsideUpdatesAndRunNothing)
{
    // Any address without a set reply now returns a small installer. A request made for a bad link
    // would thus succeed and show up in the counts or on disk, instead of being hidden by an
    // error.
    server.setFallback ([] (const TestWebServer::Request&)
    {
        TestWebServer::Reply reply;
        reply.contentType = "application/octet-stream";
        reply.body = juce::MemoryBlock ("MZ", 2);
        return reply;
    });
    const juce::StringArray links { link ("dl/.."), link ("dl/%2E%2E"), link ("dl/evil%2F"), link ("dl/$(touch pwned)") };
    std::vector<Product> products;
    for (int i = 0; i < links.size(); ++i)
        products.push_back ({ "QM Hostile " + juce::String (i), "1", links[i] });
    listProducts (products);

    auto panel = openPanel();
    const auto home = plovix::test::testHome();
    // Listed after the panel has opened, so that files written while opening are not counted as
    // results of the clicks.
    const auto before = filesBelow (home);

    auto& client = panel->getWebClient();
    // Here i is a row, not an index into links, and the rows are reversed. That makes no
    // difference because every row is clicked.
    for (int i = 0; i < links.size(); ++i)
        panel->buttonClicked (panel->getActionButton (i));
    // Most of these clicks should start nothing, so there is no result to wait for. The test waits
    // instead until the client is idle, has an empty queue and has no download pending.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! client.isWorking() && client.getNumWaitingRequests() == 0 && ! client.isDownloadPending ({}); }, 10000));
    // Only the last link names a file (the web client may refuse the address itself).
    EXPECT_LE (server.getNumRequests() - server.getNumRequests (versionsPath), 1);

    // As a file it is shown in the file manager like any other; nothing is run.
    const auto pwnedInstaller = updatesFolder.getChildFile ("$(touch pwned)");
    // If the client refused the address there is no file yet. Making it here lets the second round
    // of clicks run the same way in both cases.
    if (! pwnedInstaller.existsAsFile())
        makeFile (pwnedInstaller);
    paint (*panel);
    for (int i = 0; i < links.size(); ++i)
        panel->buttonClicked (panel->getActionButton (i));
    // Four clicks give one entry, so the three links without a file name reveal nothing, and the
    // fourth passes its odd name on unchanged as a plain file.
    EXPECT_EQ (revealed, juce::Array<juce::File> { pwnedInstaller });

    auto after = filesBelow (home);
    // These two paths are taken out of the second listing only, so they must have been absent from
    // the first. Anything else that was added or removed makes the lists differ.
    after.removeString (updatesFolder.getFullPathName());
    after.removeString (pwnedInstaller.getFullPathName());
    EXPECT_EQ (after, before);
    // If a shell had expanded the name, its touch command would have left a file called "pwned" in
    // the working directory.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST_F (AutoUpdaterUITest, AnEmptyOrFailedVersionListIsAskedForAgainAfterABackOff)
{
    // An empty list from the service, then no service at all.
    server.setJson (versionsPath, "{}");
    for (const auto& address : { server.getBaseAddress(), closedPortAddress() })
    {
        // The address is set and the old requests are cleared before the panel exists, since the
        // panel starts asking without being told to.
        pointAt (address);
        server.clearRequests();
        AutoUpdaterUI panel (nullptr, shared->account.userData, plovix::test::onlineSession());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isRequestPending(); }, 10000)) << address;
        // The wait is already running down when it is read, so the check is for a lower bound and
        // not an exact delay.
        EXPECT_GE (panel.getMillisecondsUntilNextRequest(), 4000) << address;
        EXPECT_EQ (panel.getVersionsTree().getNumChildren(), 0);
        // Nothing listens at the closed port, so in the second pass this server must see no
        // request at all.
        EXPECT_EQ (server.getNumRequests (versionsPath), address == server.getBaseAddress() ? 1 : 0);
    }

    // With a short back-off the panel keeps asking until a list arrives, and then stops.
    const ShortRetryDelay shortDelay;
    pointAt (server.getBaseAddress());
    server.clearRequests();
    AutoUpdaterUI panel (nullptr, shared->account.userData, plovix::test::onlineSession());
    // The server still answers with the empty list. Three requests mean the first one and at least
    // two retries.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumRequests (versionsPath) >= 3; }, 10000));
    // The reply is swapped while the panel is running, so the list has to come in through one of
    // its own retries.
    listProducts ({ { "QM Halvern", "1.1", link ("dl/Halvern.exe") } });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return panel.getVersionsTree().getNumChildren() == 1; }, 10000));
    const auto asked = server.getNumRequests (versionsPath);
    EXPECT_EQ (panel.getMillisecondsUntilNextRequest(), 0);
    EXPECT_FALSE (panel.isRequestPending());
    EXPECT_EQ (server.getNumRequests (versionsPath), asked);
}

TEST_F (AutoUpdaterUITest, WithNoServiceThePageSaysSoAndAsksNothing)
{
    pointAt ({});
    AutoUpdaterUI panel (nullptr, shared->account.userData, plovix::test::onlineSession());
    EXPECT_FALSE (AutoUpdaterUI::hasService());
    EXPECT_FALSE (panel.isRequestPending());
    // None of its timer's ticks asks either.
    for (int tick = 0; tick < 3; ++tick)
        panel.timerCallback();
    paint (panel);
    // Messages posted by the ticks or the paint are delivered first, so a request started from one
    // of them would be seen by the checks below.
    ASSERT_TRUE (plovix::test::deliverPostedMessages());
    EXPECT_FALSE (panel.isRequestPending());
    EXPECT_FALSE (panel.getWebClient().isWorking());
    EXPECT_EQ (panel.getWebClient().getNumWaitingRequests(), 0);
    EXPECT_EQ (server.getNumRequests(), 0);
}

TEST_F (AutoUpdaterUITest, MoreRowsThanFitMakeThePanelAndItsPageTaller)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    std::vector<Product> products;
    for (int i = 0; i < 30; ++i)
        products.push_back ({ "QM Product " + juce::String (i), "1", link ("dl/p" + juce::String (i) + ".exe") });
    listProducts (products);

    showUpdaterWindow (shared->autoUpdater.get(), shared->account.userData, plovix::test::onlineSession());
    auto* window = dynamic_cast<SettingsWindow*> (Screen::getOpenScreens().getLast()->getContent());
    ASSERT_NE (window, nullptr);
    auto* panel = dynamic_cast<AutoUpdaterUI*> (window->getContent());
    // Rows count from 0, so button 29 belongs to the last of the 30 products.
    ASSERT_TRUE (pumpMessagesUntil ([&] { paint (*panel); return panel->getActionButton (29) != nullptr; }, 10000));
    // The header of 34, 30 rows of 22 and a footer of 45 add up to 739, well above the 550 of a
    // panel whose rows fit.
    EXPECT_EQ (panel->getHeight(), 34 + 22 * 30 + 45);
    EXPECT_EQ (window->getHeight(), panel->getHeight() + SettingsWindow::titleHeight + SettingsWindow::bottomMargin);
}

//==============================================================================
// The gallery's picture of the page: one product in each state, in both themes.
class UpdaterGallery : public AutoUpdaterUITest
{
};

// The empty subclass gives this test a suite name of its own, so it can be picked or left out with
// a test filter.
TEST_F (UpdaterGallery, PageWithAProductInEachState)
{
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    auto& sheet = plovix::test::installStyleSheet();
    // Plovix needs no record here, because holding the shared services has already recorded its
    // version.
    recordInstalled ("Corvantis", 2.0);
    recordInstalled ("Mornay", 1.0);
    recordInstalled ("Tessaly", 3.0);
    makeFile (updatesFolder.getChildFile ("Mornay Setup 1.5.exe"));
    // Listed last first, so the page shows them in the opposite order.
    listProducts ({ { "QM Brisk Delay", "\"2.0\"", link ("dl/Brisk%20Delay%20Setup%202.0.exe") },
                    { "QM Tessaly", "3.0", link ("dl/Tessaly%20Setup%203.0.exe") },
                    { "QM Halvern", "\"1.10\"", link ("dl/Halvern%20Setup%201.1.exe") },
                    { "QM Mornay", "1.5", link ("dl/Mornay%20Setup%201.5.exe") },
                    { "QM Corvantis", "2.5", link ("dl/Corvantis%20Setup%202.5.exe") },
                    { "QM Plovix", "\"8.28\"", link ("dl/QM%20Plovix%208.28.exe") } });

    for (const auto& [theme, seed] : { std::pair { "dark", plovix::test::productSeed() }, std::pair { "light", plovix::test::lightSeed() } })
    {
        sheet.setColourScheme (seed, 1.0f, 0.0f);
        auto* panel = new AutoUpdaterUI (shared->autoUpdater.get(), shared->account.userData, plovix::test::onlineSession());
        SettingsWindow window ("Quillmoor Software Plugins", panel);
        ASSERT_TRUE (pumpMessagesUntil ([&] { paint (window); return panel->getActionButton (5) != nullptr; }, 10000));
        paint (window);

        juce::StringArray texts;
        for (int row = 0; row < 6; ++row)
            texts.add (panel->getActionButton (row)->getButtonText());
        // Plovix comes first although it was listed last. Tessaly is "Up To Date" because its
        // record of 3.0 equals the listed 3.0, and Mornay offers "Install" because its decoded
        // link names the file made above.
        EXPECT_EQ (texts, juce::StringArray ("Up To Date", "Get Update", "Install", "Download", "Up To Date", "Download"));

        // The page over its cover, with a margin of the darkened theme around it.
        constexpr int margin = 24;
        juce::Image image (juce::Image::ARGB, window.getWidth() + 2 * margin, window.getHeight() + 2 * margin, true);
        juce::Graphics g (image);
        g.fillAll (sheet.findColour (baseBackgroundColourId));
        // The cover is 0xb2 of 255, about 70 percent black. The cast selects the 8-bit overload,
        // as a plain int would fit the float one equally well.
        g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0xb2));
        g.drawImageAt (plovix::test::snapshot (window), margin, margin);
        // Each theme writes its own file, such as "updater-page-dark.png", so the second pass
        // doesn't overwrite the first.
        EXPECT_TRUE (plovix::test::writeGalleryPng (image, juce::String ("updater-page-") + theme + ".png"));
    }
}
