/*
 * Checks the data that the product's instances share in one process: how long it lives, its
 * defaults, the user account, the settings files and the library. Each test asks sharedServices()
 * for a pointer, and the data goes when the last pointer does, writing files that the next
 * instance reads. State therefore passes between tests through the test home and through statics
 * such as the staff list, so tests clear or restore what they change.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/SharedProcessData.h"
#include "online/AutoUpdater.h"
#include "presets/LibraryManager.h"
#include "support/TestHelpers.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/WindowSizes.h"
#include "support/TestServices.h"

#include <thread>

namespace
{
// Lets instances of this test save the "user" file although the process is young.
struct SavingAllowed
{
    // The limit is a static, so it holds for every account in the process. The destructor puts
    // back a fixed 10000, not the value found, so two of these must not overlap.
    SavingAllowed() { UserAccount::minimumProcessAgeForSaveMs = 0; }
    ~SavingAllowed() { UserAccount::minimumProcessAgeForSaveMs = 10000; }
};
} // namespace

TEST (SharedProcessData, OneInstanceWhileHeldAndAFreshOneAfterwards)
{
    // Declared before the pointers so that it is destroyed after them: an instance still held at
    // the end of the test also closes while saving is allowed.
    SavingAllowed saving;
    auto first = plovix::test::sharedServices();
    auto second = plovix::test::sharedServices();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);

    // One saved value and two unsaved ones, each away from its default, so that the fresh instance
    // shows which of them carried over.
    first->account.userData.setProperty ("name", "Ann", nullptr);
    first->debugEnabled = true;
    first->transport.playHead.setBpm (99.0f);
    // A weak pointer watches the instance without keeping it alive: it must outlast the first
    // reset, as second still holds it, and end with the second.
    std::weak_ptr<SharedProcessData> old = first;
    first.reset();
    EXPECT_FALSE (old.expired());
    second.reset();
    EXPECT_TRUE (old.expired());

    // The next one reads the "user" file the last one wrote.
    auto next = plovix::test::sharedServices();
    EXPECT_EQ (next->account.getUserName(), "Ann");
    EXPECT_FALSE (next->debugEnabled);
    EXPECT_EQ (next->transport.playHead.getBpm(), 120.0); // the transport is made afresh with them
}

TEST (SharedProcessData, FreshInstanceDefaults)
{
    auto shared = plovix::test::sharedServices();
    EXPECT_EQ (shared->account.directory, juce::File::getSpecialLocation (juce::File::userDesktopDirectory));
    EXPECT_FALSE (shared->debugEnabled);

    ASSERT_NE (shared->autoUpdater, nullptr);
    EXPECT_EQ (shared->autoUpdater->getThreadName(), "AutoUpdater Thread");
    EXPECT_FALSE (shared->autoUpdater->isThreadRunning());
    // Creating the shared data does not build the library; the first getLibraryManager() call
    // does.
    EXPECT_FALSE (shared->library.isLibraryBuilt());

    // Checked without pumping messages, unlike in the concurrent test below, because this request
    // is made on the message thread itself.
    EXPECT_NE (dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST (SharedProcessDataConcurrency, ConcurrentRequestsShareOneInstanceWithoutHanging)
{
    // Built off the message thread while the message thread asks as well: nothing may wait for
    // the other, and the look-and-feel arrives through the message loop.
    std::vector<std::shared_ptr<SharedProcessData>> got (8);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, so each writes its own element
    // without a lock and nothing is reallocated under them.
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back ([&got, i] { got[i] = plovix::test::sharedServices(); });

    auto onMessageThread = plovix::test::sharedServices();
    // The elements may be read only after the joins. As every pointer is still held then, an
    // instance that was dropped and made again at the same address could not pass for the same
    // one.
    for (auto& t : threads)
        t.join();

    for (const auto& instance : got)
        EXPECT_EQ (instance, onMessageThread);
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([]
    {
        return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
    }));
}

TEST (SharedProcessData, UserAccessorsAndMerging)
{
    auto shared = plovix::test::sharedServices();
    // The instance may have read a user file left by an earlier test, so the defaults are checked
    // from an emptied tree.
    shared->account.clearUserData();
    EXPECT_EQ (shared->account.getUserEmail(), placeholderEmail);
    EXPECT_EQ (shared->account.getUserId(), -1);
    EXPECT_EQ (shared->account.getUserName(), "");

    shared->account.userData.setProperty ("balance", 12.5, nullptr);
    // The amount is kept but reported as 0 until there is an id; after the merge below the same
    // 12.5 comes through.
    EXPECT_EQ (shared->account.getBalance(), 0.0f); // no account id yet

    juce::ValueTree reply ("reply");
    // Given as text on purpose: getUserId() must still return the number 42.
    reply.setProperty ("id", "42", nullptr);
    reply.setProperty ("user_name", "ann_b", nullptr);
    reply.setProperty ("email", "ann@example.com", nullptr);
    reply.setProperty ("session_token", "abc", nullptr);
    reply.appendChild (juce::ValueTree ("purchase").setProperty ("sku", 7, nullptr), nullptr);
    shared->account.mergeUserData (reply);
    // Merging the same reply again must change nothing and add no children.
    shared->account.mergeUserData (reply);

    EXPECT_EQ (shared->account.getUserId(), 42);
    EXPECT_EQ (shared->account.getUserEmail(), "ann@example.com");
    EXPECT_EQ (shared->account.getUserName(), "ann_b");
    EXPECT_EQ (shared->account.getBalance(), 12.5f);
    // Only the account's own properties: nothing else a reply carries reaches the user file.
    EXPECT_EQ (shared->account.userData.getNumChildren(), 0);
    EXPECT_FALSE (shared->account.userData.hasProperty ("session_token"));

    shared->account.userData.setProperty ("name", "Ann", nullptr);
    // "name" wins over "user_name", which served as the fallback while "name" was absent.
    EXPECT_EQ (shared->account.getUserName(), "Ann");

    shared->account.clearUserData();
    EXPECT_EQ (shared->account.userData.getNumProperties(), 0);
    EXPECT_EQ (shared->account.userData.getNumChildren(), 0);
}

TEST (SharedProcessData, SigningOutKeepsTheProductSettings)
{
    auto shared = plovix::test::sharedServices();
    shared->account.clearUserData();
    shared->getProductSettings().setProperty ("UISeedColor", "ff102030", nullptr);
    saveWindowSize (shared->account.userData, "ThemeEditor", { 0, 0, 640, 480 });
    shared->account.userData.setProperty ("directory", "/tmp", nullptr);

    juce::ValueTree reply ("response");
    reply.setProperty ("id", 42, nullptr);
    reply.setProperty ("email", "ann@example.com", nullptr);
    shared->account.mergeUserData (reply);
    // A child that holds nothing but a balance is account data and must go, while the window size
    // and the product settings, also set above, must stay.
    shared->account.userData.getOrCreateChildWithName ("Grainvault", nullptr).setProperty ("balance", 5, nullptr);

    shared->account.clearAccountData();
    EXPECT_EQ (shared->account.getUserId(), -1);
    EXPECT_EQ (shared->account.getUserEmail(), placeholderEmail);
    // The count catches leftovers that are not named here: of the directory, id and email, just
    // the directory may remain.
    EXPECT_EQ (shared->account.userData.getNumProperties(), 1);
    EXPECT_EQ (shared->account.userData["directory"].toString(), "/tmp");
    EXPECT_EQ (shared->getProductSettings()["UISeedColor"].toString(), "ff102030");
    EXPECT_EQ ((int) shared->account.userData.getChildWithName ("ThemeEditor")["width"], 640);
    EXPECT_FALSE (shared->account.userData.getChildWithName ("Grainvault").isValid());
    shared->account.clearUserData();
}

TEST (SharedProcessData, AdminUserNeedsTheWholeStaffAddress)
{
    auto shared = plovix::test::sharedServices();
    // A copy, so it still holds the original list when the static one is replaced below and put
    // back at the end.
    const auto staff = UserAccount::getStaffEmails();
    ASSERT_EQ (staff.size(), 5);
    const auto member = staff[0];

    // The whole address has to match, ignoring case. A longer address that contains a member's, at
    // either end, must fail, and so must the part before the @ alone.
    const std::pair<juce::String, bool> cases[] = {
        { member, true },
        { member.toUpperCase(), true },
        { "x" + member, false },
        { member + ".evil.example", false },
        { member.upToFirstOccurrenceOf ("@", false, false), false },
        { "", false },
    };
    for (const auto& [email, admin] : cases)
    {
        shared->account.userData.setProperty ("email", email, nullptr);
        EXPECT_EQ (shared->account.isAdminUser(), admin) << email;
    }
    shared->account.userData.removeProperty ("email", nullptr);
    EXPECT_FALSE (shared->account.isAdminUser());

    UserAccount::setStaffEmails ({ "boss@example.com" });
    shared->account.userData.setProperty ("email", "Boss@Example.com", nullptr);
    EXPECT_TRUE (shared->account.isAdminUser());
    shared->account.userData.setProperty ("email", member, nullptr);
    // Setting the list replaces it, so a former member is no longer an admin.
    EXPECT_FALSE (shared->account.isAdminUser());
    UserAccount::setStaffEmails (staff);
}

TEST (SharedProcessData, ReadSettingsFileGivesAnInvalidTreeOnEveryFailure)
{
    EXPECT_FALSE (SharedProcessData::readSettingsFile ({}).isValid());
    EXPECT_FALSE (SharedProcessData::readSettingsFile ("Missing").isValid());

    // Also creates the parent folders, which the files written below need.
    ASSERT_TRUE (midiMapsFolder.getChildFile ("AFolder").createDirectory());
    EXPECT_FALSE (SharedProcessData::readSettingsFile ("AFolder").isValid());

    juce::ValueTree settings ("settings");
    settings.setProperty ("favourite", "Bright", nullptr);
    // This stream appends to an existing file, so the name has to be unused in the test home.
    juce::FileOutputStream out (midiMapsFolder.getChildFile ("QM Plovix"));
    settings.writeToStream (out);
    // The stream is still open when the file is read back, so its buffer has to reach the disk
    // first.
    out.flush();
    EXPECT_TRUE (SharedProcessData::readSettingsFile ("QM Plovix").isEquivalentTo (settings));

    // A damaged file is no settings tree.
    ASSERT_TRUE (midiMapsFolder.getChildFile ("Cut").replaceWithData ("settings\0\x05", 10));
    EXPECT_FALSE (SharedProcessData::readSettingsFile ("Cut").isValid());
}

TEST (SharedProcessDataConcurrency, LibraryIsBuiltOnceAndWritesItsCatalogsWithTheSharedData)
{
    SavingAllowed saving;
    {
        // The block drops the last pointer at its end, which makes the library write its catalogs
        // before the files are looked for.
        auto shared = plovix::test::sharedServices();
        auto* library = shared->library.getLibraryManager();
        ASSERT_NE (library, nullptr);
        EXPECT_EQ (shared->library.getLibraryManager(), library);

        LibraryManager* fromThread = nullptr;
        // Joined at once, so the result can be read without a lock and the thread's request is
        // over before the catalog is changed.
        std::thread ([&] { fromThread = shared->library.getLibraryManager(); }).join();
        EXPECT_EQ (fromThread, library);

        library->getCatalogChild ("Plovix").appendChild (juce::ValueTree ("Preset", { { "name", "Warm" } }), nullptr);
    }

    for (const auto& name : { "Samples", "Tracks", "Presets", "Packs", "Settings" })
        EXPECT_TRUE (libraryFolder.getChildFile (name).existsAsFile()) << name;

    auto shared = plovix::test::sharedServices();
    auto* library = shared->library.getLibraryManager();
    // Catalogs are read in the background, so a new library may still be empty here. The assertion
    // keeps the next line from looking at a catalog that has not arrived.
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([library] { return library->haveCatalogsBeenRead(); }, 10000));
    EXPECT_EQ (library->getCatalogChild ("Plovix").getChild (0)["name"], juce::var ("Warm"));
}
