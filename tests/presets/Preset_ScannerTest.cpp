#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "online/OnlineTestSupport.h"
#include "presets/Preset_Scanner.h"
#include "presets/PresetTestSupport.h"
#include "support/TestServices.h"

#include <atomic>
#include <memory>

using namespace plovix::test;

namespace
{
juce::MemoryBlock textBlock (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// A staff member signed in, a desktop folder, and the service at the test server.
class PresetScanner : public SharedDataOnlineTest
{
protected:
    void SetUp() override
    {
        SharedDataOnlineTest::SetUp();
        UserAccount::setStaffEmails ({ "staff@example.com" });
        ASSERT_TRUE (desktop.createDirectory());
        server.setJson ("presets/get_preset/", R"({"preset":{"name":"x","product_name":"Plovix"}})");
        server.setJson ("presets/upload_preset/", R"({"preset":{"name":"x","product_name":"Plovix"}})");
        server.setJson ("audioclip/get_audio_info/", "{}");
    }

    // A main processor of the signed-in staff member that counts its loads and state builds.
    std::unique_ptr<FrameTestProcessor> makeProcessor()
    {
        auto p = std::make_unique<FrameTestProcessor>();
        p->setMainProcessor (true);
        signIn ("staff@example.com");
        p->afterLoad = [this] (juce::ValueTree) { ++loads; };
        p->beforeSave = [this] (juce::ValueTree) { ++stateBuilds; };
        // The fixture outlives every processor, whose list goes with it.
        p->getPresetSession().getPresetNotices().addListener (&collector);
        return p;
    }

    // Builds the processor's catalog from the files on disk.
    static void scanLibrary (InternalPlugin& p, int numPresets)
    {
        p.getPresetSession().getPresetNames();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return p.getPresetSession().getCatalogue().getPresetsTree().getNumChildren() == numPresets; }));
    }

    // Runs the processor's scanner in the mode to its end, noting the messages it shows, and
    // waits until the processor's client has sent what the run queued.
    void runMode (InternalPlugin& p, ScannerMode mode)
    {
        Preset_Scanner::start (p.getPresetSession(), mode);
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            noteMessages();
            return ! p.getPresetSession().isScannerRunning();
        }));
        ASSERT_TRUE (waitUntilSent (p));
    }

    // Waits until that many messages starting with the prefix have been shown.
    juce::StringArray waitForMessages (const juce::String& prefix, int count)
    {
        pumpMessagesUntil ([&] {
            noteMessages();
            return messagesStartingWith (prefix).size() >= count;
        });
        return messagesStartingWith (prefix);
    }

    // The notices arrive through the collector as the messages are delivered.
    void noteMessages() {}

    // Notes the lines the run tells the user, as the editor would hear them.
    struct Collector : public PresetNotices::Listener
    {
        explicit Collector (juce::StringArray& into) : messages (into) {}
        void presetNotice (const juce::String& text) override { messages.addIfNotAlreadyThere (text); }
        juce::StringArray& messages;
    };

    juce::StringArray messagesStartingWith (const juce::String& prefix) const
    {
        juce::StringArray found;
        for (const auto& text : messages)
            if (text.startsWith (prefix))
                found.add (text);
        return found;
    }

    const juce::File desktop { Preset_Scanner::desktopFolder() };
    const juce::File logFile { desktop.getChildFile ("broken clip list.txt") };
    const juce::File exportFolder { desktop.getChildFile (juce::String (juce::CharPointer_UTF8 ("pack_installers\xe2\x81\xa9"))) };
    juce::StringArray messages;
    Collector collector { messages };
    std::atomic<int> loads { 0 }, stateBuilds { 0 };
};
} // namespace

TEST_F (PresetScanner, RefreshingAllPresetsReSavesAndUploadsOnlyOldOnes)
{
    const std::pair<const char*, const char*> presets[] = { { "A", "8.28" }, { "B", "8" }, { "C", "7.5" }, { "D", "9.1" } };
    for (const auto& [name, version] : presets)
        writePreset (juce::String ("Keys/") + name + ".fx",
                     makePreset (name, 1.0f, [v = juce::String (version)] (juce::ValueTree& t) { t.setProperty ("product_version", v, nullptr); }));

    auto p = makeProcessor();
    scanLibrary (*p, 4);
    loads = 0;
    stateBuilds = 0;

    runMode (*p, ScannerMode::refreshOldPresets);

    EXPECT_EQ (waitForMessages ("REFRESH", 1), juce::StringArray ("REFRESH - C 75.0"));
    EXPECT_EQ (logFile.loadFileAsString(), ":preset: C\r\n");
    EXPECT_EQ (loads.load(), 1);
    EXPECT_EQ (stateBuilds.load(), 2);
    EXPECT_EQ (server.getNumRequests ("presets/get_preset/"), 2);
    ASSERT_TRUE (server.waitForRequests ("presets/upload_preset/", 2));
    for (const auto& upload : server.getRequests ("presets/upload_preset/"))
    {
        EXPECT_EQ (upload.field ("name"), "C");
        EXPECT_TRUE (upload.partNames().contains ("preset_file"));
    }

    // The re-saved file is of the running version, in its own pack.
    const auto saved = p->getPresetSession().readPresetFile (presetFolder().getChildFile ("Keys/C.fx"));
    EXPECT_EQ (saved["product_version"].toString(), PresetFiles::currentVersionText);
}

// A preset the processor refuses leaves the one before loaded: that one is not saved and
// uploaded again in its place.
TEST_F (PresetScanner, ARefreshSkipsAPresetItCannotLoad)
{
    const auto old = [] (juce::ValueTree& t) { t.setProperty ("product_version", "7.5", nullptr); };
    writePreset ("Keys/A.fx", makePreset ("A", 1.0f, old));
    writePreset ("Keys/B.fx", makePreset ("B", 2.0f, [&] (juce::ValueTree& t) {
        old (t);
        t.setProperty ("state", juce::String::toHexString ("not a state", 11), nullptr);
    }));
    writePreset ("Keys/Current.fx", 3.0f);

    auto p = makeProcessor();
    scanLibrary (*p, 3);
    loadAndWait (*p, "Current");
    runMode (*p, ScannerMode::refreshOldPresets);

    // Both old presets were taken up (in the catalog's order, the percentage after each name).
    juce::StringArray refreshed;
    for (const auto& text : waitForMessages ("REFRESH", 2))
        refreshed.add (text.upToLastOccurrenceOf (" ", false, false));
    refreshed.sort (false);
    EXPECT_EQ (refreshed.joinIntoString ("|"), "REFRESH - A|REFRESH - B");
    juce::StringArray uploaded;
    for (const auto& upload : server.getRequests ("presets/upload_preset/"))
        uploaded.add (upload.field ("name"));
    EXPECT_EQ (uploaded.joinIntoString ("|"), "A|A");
}

// The run re-saves a preset as its file holds it, even the one loaded with unsaved changes.
TEST_F (PresetScanner, ARefreshReadsTheLoadedPresetFromItsFile)
{
    writePreset ("Keys/C.fx", makePreset ("C", 1.0f, [] (juce::ValueTree& t) { t.setProperty ("product_version", "7.5", nullptr); }));
    auto p = makeProcessor();
    scanLibrary (*p, 1);
    loadAndWait (*p, "C");
    p->gain->setValueNotifyingHost (0.3f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return p->getPresetSession().getLoadedPreset().isPresetDirty(); }));

    runMode (*p, ScannerMode::refreshOldPresets);

    ASSERT_EQ (waitForMessages ("REFRESH", 1).size(), 1);
    FrameTestProcessor fresh;
    loadAndWait (fresh, "C");
    EXPECT_NEAR (fresh.gain->getRealValue(), 1.0f, 1e-5f);
    EXPECT_EQ (p->getPresetSession().readPresetFile (p->getPresetSession().getPresetFile ("C"))["product_version"].toString(), PresetFiles::currentVersionText);
}

// Loading an old preset asks the service for its record; a newer file it names is fetched and
// filed in the old one's place. The run saves and uploads that newer preset, not the old one it
// had loaded, even when the record comes later than a load's quiet spell.
TEST_F (PresetScanner, ARefreshSavesTheNewerFileItsLoadFetched)
{
    writePreset ("Keys/C.fx", makePreset ("C", 1.0f, [] (juce::ValueTree& t) { t.setProperty ("product_version", "7.5", nullptr); }));
    const juce::String record (R"({"preset":{"name":"C","product_name":"Plovix","id":12,"pack":"Keys","product_version":"8.28"}})");
    TestWebServer::Reply late;
    late.body.append (record.toRawUTF8(), record.getNumBytesAsUTF8());
    late.delayMs = (Preset_Scanner::settlePolls + 10) * Preset_Scanner::pollMs;
    server.setReply ("presets/get_preset/", late);
    const auto newer = PresetFiles::toText (makePreset ("C", 6.0f, [] (juce::ValueTree& t) {
        t.setProperty ("product_version", "8.28", nullptr);
        t.setProperty ("pack", "Keys", nullptr);
    }));
    TestWebServer::Reply reply;
    reply.contentType = "application/octet-stream";
    reply.body.append (newer.toRawUTF8(), newer.getNumBytesAsUTF8());
    server.setReply ("presets/download_preset/", reply);

    auto p = makeProcessor();
    scanLibrary (*p, 1);
    runMode (*p, ScannerMode::refreshOldPresets);

    ASSERT_EQ (waitForMessages ("REFRESH", 1).size(), 1);
    EXPECT_EQ (server.getNumRequests ("presets/download_preset/"), 1);
    EXPECT_NEAR (p->gain->getRealValue(), 6.0f, 1e-5f);
    FrameTestProcessor fresh;
    loadAndWait (fresh, "C");
    EXPECT_NEAR (fresh.gain->getRealValue(), 6.0f, 1e-5f);
}

TEST_F (PresetScanner, DownloadingAllPackPresetsSkipsTheUserPackAndGivesUpOnLoadsThatNeverStart)
{
    server.setJson ("presets/list_packs/",
                    R"({"packs":[{"name":"User","presets":["Mine"]},{"name":"Keys","presets":["Pad","Gone"]}]})");
    const auto pad = textBlock (PresetFiles::toText (makePreset ("Pad", 4.0f)));
    auto goneAskedAt = std::make_shared<std::atomic<juce::uint32>> (0u);
    server.setFallback ([pad, goneAskedAt] (const TestWebServer::Request& r) {
        TestWebServer::Reply reply;
        if (r.path == "presets/download_preset/" && r.field ("preset_name") == "Pad")
            reply.body = pad;
        else
        {
            if (r.field ("preset_name") == "Gone")
                goneAskedAt->store (juce::Time::getMillisecondCounter());
            reply.status = 404;
        }
        return reply;
    });

    auto p = makeProcessor();
    runMode (*p, ScannerMode::loadAllPackPresets);
    const auto endedAt = juce::Time::getMillisecondCounter();

    // The library asks for the list too, when it is built.
    ASSERT_GE (server.getNumRequests ("presets/list_packs/"), 1);
    for (const auto& r : server.getRequests ("presets/list_packs/"))
        EXPECT_EQ (r.field ("product"), "Plovix");

    juce::StringArray asked;
    for (const auto& r : server.getRequests ("presets/download_preset/"))
        asked.add (r.field ("preset_name"));
    EXPECT_EQ (asked, juce::StringArray ("Pad", "Gone"));

    // The listed preset arrived, was filed and loaded; the missing one was waited for 31 polls.
    EXPECT_TRUE (p->getPresetSession().getPresetFile ("Pad").existsAsFile());
    EXPECT_NEAR (p->gain->getRealValue(), 4.0f, 1e-5f);
    ASSERT_NE (goneAskedAt->load(), 0u);
    EXPECT_GE (endedAt - goneAskedAt->load(), (juce::uint32) (Preset_Scanner::startPolls - 11) * Preset_Scanner::pollMs);
}

TEST_F (PresetScanner, ExportingAPresetFilesItIntoItsPackAndCopiesItOnceWithItsMedia)
{
    writePreset ("Keys/Pad.fx", 2.0f);
    server.setFile ("media/pad.wav", textBlock ("RIFF....WAVE"));
    const auto media = server.getBaseAddress() + "media/pad.wav";
    server.setJson ("audioclip/get_audio_info/", R"({"id":5,"download_link":")" + media + R"("})");

    auto p = makeProcessor();
    loadAndWait (*p, "Pad");
    // The entry knows no pack yet ("User" then) while the file lies in Keys.
    ASSERT_FALSE (p->getPresetSession().getLoadedPreset().getMetaTree().hasProperty ("pack"));
    // The export reads the library's entry; its media is not here yet.
    p->getPresetSession().getCatalogue().getPresetEntryAsset ("Pad").setProperty ("id", 5, nullptr);
    p->getPresetSession().getCatalogue().getPresetEntryAsset ("Pad").setProperty ("download_link", media, nullptr);

    runMode (*p, ScannerMode::exportLoadedPreset);

    const auto packDir = exportFolder.getChildFile ("Plovix/Keys");
    const auto exported = packDir.getChildFile ("Presets/Plovix/Keys/Pad.fx");
    ASSERT_TRUE (exported.existsAsFile());
    EXPECT_EQ (p->getPresetSession().readPresetFile (exported)["pack"].toString(), "Keys");
    EXPECT_EQ (p->getPresetSession().getLoadedPreset().getMetaTree()["pack"].toString(), "Keys");
    // The library's entry as well: a later load must not take it for an older file of another pack.
    EXPECT_EQ (p->getPresetSession().getCatalogue().findPresetEntry ("Pad")["pack"].toString(), "Keys");
    EXPECT_EQ (p->getPresetSession().getCatalogue().findPresetEntry ("Pad")["product_version"].toString(), PresetFiles::currentVersionText);
    // At the place its link maps to below the support folder.
    const auto localMedia = API_Adaptor::getLocalFileForUrl (juce::URL (media));
    EXPECT_EQ (packDir.getChildFile (localMedia.getRelativePathFrom (userSupportFolder)).loadFileAsString(), "RIFF....WAVE");
    EXPECT_EQ (server.getRequests ("audioclip/get_audio_info/").front().field ("id"), "5");

    // A second export finds the preset exported and copies nothing.
    ASSERT_TRUE (exported.replaceWithText ("marker"));
    runMode (*p, ScannerMode::exportLoadedPreset);
    EXPECT_EQ (exported.loadFileAsString(), "marker");
}

TEST_F (PresetScanner, LooseAndUserPresetsAreNotExported)
{
    const std::pair<const char*, const char*> presets[] = { { "", "Loose" }, { "User/", "Mine" } };
    for (const auto& [folder, name] : presets)
    {
        SCOPED_TRACE (name);
        writePreset (juce::String (folder) + name + ".fx", 1.0f);
        auto p = makeProcessor();
        p->getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", name, nullptr);
        runMode (*p, ScannerMode::exportLoadedPreset);
        EXPECT_FALSE (exportFolder.exists());
    }
}

TEST_F (PresetScanner, ExportingAllPacksWritesOneArchivePerPackInPlaceOfAnOldOne)
{
    writePreset ("User/Mine.fx", 1.0f);
    writePreset ("Keys/Pad.fx", 2.0f);
    writePreset ("Keys/Organ.fx", 3.0f);

    auto p = makeProcessor();
    scanLibrary (*p, 3);

    const auto productDir = exportFolder.getChildFile ("Plovix");
    const auto zip = productDir.getChildFile ("Keys.zip");
    ASSERT_TRUE (zip.getParentDirectory().createDirectory());
    ASSERT_TRUE (zip.replaceWithText ("an older archive"));

    runMode (*p, ScannerMode::exportAllPacks);

    EXPECT_EQ (waitForMessages ("EXPORT", 2), juce::StringArray ("EXPORT - Keys : Organ 0.0%", "EXPORT - Keys : Pad 50.0%"));
    EXPECT_FALSE (productDir.getChildFile ("User").exists());

    juce::ZipFile archive (zip);
    juce::StringArray entries;
    for (int i = 0; i < archive.getNumEntries(); ++i)
        entries.add (archive.getEntry (i)->filename);
    entries.sort (false);
    EXPECT_EQ (entries, juce::StringArray ("Presets/Plovix/Keys/Organ.fx", "Presets/Plovix/Keys/Pad.fx"));
    // The archive was written beside the old one and renamed over it.
    EXPECT_EQ (productDir.findChildFiles (juce::File::findFiles, false).size(), 1);
}

TEST_F (PresetScanner, BuildingThePackTreeTwiceListsEachPresetOnce)
{
    writePreset ("User/Mine.fx", 1.0f);
    writePreset ("Keys/Pad.fx", 2.0f);
    writePreset ("Keys/Organ.fx", 3.0f);

    auto p = makeProcessor();
    p->getPresetSession().getCatalogue().buildPackTree();
    const auto packs = p->getPresetSession().getCatalogue().buildPackTree();

    EXPECT_EQ (packs, plovix::test::sharedServices()->library.getLibraryManager()->getPacksChild ("Plovix"));
    const auto keys = packs.getChildWithName ("Keys");
    EXPECT_EQ (keys["name"].toString(), "Keys");
    juce::StringArray names;
    for (const auto& preset : keys.getChildWithName ("presets"))
        names.add (preset["name"].toString());
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ("Organ", "Pad"));
    EXPECT_EQ (packs.getChildWithName ("User").getChildWithName ("presets").getNumChildren(), 1);
}

// For its tests that run code on several threads at once, which the sanitizer step runs.
using PresetScannerConcurrency = PresetScanner;

TEST_F (PresetScannerConcurrency, ANewScannerEmptiesItsLogAndWithoutADesktopWritesNothing)
{
    ASSERT_TRUE (logFile.replaceWithText (":preset: old\r\n"));
    auto p = makeProcessor();
    Preset_Scanner::start (p->getPresetSession(), static_cast<ScannerMode> (99));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! p->getPresetSession().isScannerRunning(); }));
    EXPECT_TRUE (logFile.existsAsFile());
    EXPECT_EQ (logFile.getSize(), 0);

    // With no desktop folder known, not even the working folder gets a log or an export.
    writePreset ("Keys/Pad.fx", 2.0f);
    p->getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Pad", nullptr);
    const auto before = filesBelowHome();
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    {
        Preset_Scanner scanner (p->getPresetSession(), juce::File());
        scanner.mode = ScannerMode::exportLoadedPreset;
        scanner.startThread();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! scanner.isThreadRunning(); }));
    }
    EXPECT_EQ (filesBelowHome(), before);
    EXPECT_FALSE (workingFolder.getChildFile ("broken clip list.txt").exists());
}

TEST_F (PresetScannerConcurrency, ClosingTheProcessorWhileARefreshRunsStopsItSafely)
{
    constexpr int numPresets = 6;
    for (int i = 0; i < numPresets; ++i)
        writePreset ("Keys/Old" + juce::String (i) + ".fx",
                     makePreset ("Old" + juce::String (i), 1.0f, [] (juce::ValueTree& t) { t.setProperty ("product_version", "7", nullptr); }));

    auto p = makeProcessor();
    scanLibrary (*p, numPresets);
    Preset_Scanner::start (p->getPresetSession(), ScannerMode::refreshOldPresets);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return logFile.getSize() > 0; }));

    p.reset();

    EXPECT_TRUE (pumpMessagesUntil ([] { return threadsNamed ("QM Content") == 0; })); // its system thread may take a moment more to go
    EXPECT_LT (juce::StringArray::fromLines (logFile.loadFileAsString().trim()).size(), numPresets);
}

TEST_F (PresetScannerConcurrency, ClosingTheProcessorWhileAWebRequestNeverAnswersAbortsIt)
{
    // Both stalls would hold the run for the request's whole 5 s time-out.
    TestWebServer::Reply beforeHeaders;
    beforeHeaders.holdBeforeReply = true;
    TestWebServer::Reply midBody;
    midBody.body = textBlock (R"({"packs":[{"name":"Keys","presets":{"a":"Pad"}}]})");
    midBody.bytesBeforeHold = 5;

    const struct
    {
        ScannerMode mode;
        const char* path; // the run's first blocking request: the processor's client, its own
        TestWebServer::Reply stall;
    } cases[] = { { ScannerMode::refreshLoadedPreset, "presets/get_preset/", beforeHeaders },
                   { ScannerMode::loadAllPackPresets, "presets/list_packs/", midBody } };

    // The fixture holds the shared data, so the timed close is the processor's own, not the
    // shared data's files too.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        server.clearRelease();
        server.setReply (c.path, c.stall);

        auto p = makeProcessor();
        p->getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Pad", nullptr);
        Preset_Scanner::start (p->getPresetSession(), c.mode);
        // The run asks for the product's name under the message-manager lock first.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumHeld() == 1; }));

        const auto start = juce::Time::getMillisecondCounterHiRes();
        p.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, (double) droppedBeforeTimeOutMs);
        EXPECT_TRUE (pumpMessagesUntil ([] { return threadsNamed ("QM Content") == 0; })); // its system thread may take a moment more to go

        server.releaseHeld();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return server.getNumHeld() == 0; }));
    }
}

// The refreshes of the loaded preset and of all old presets edit its asset, its entry in the
// library and the preset information under the message thread's lock, while the message thread
// merges the replies they bring and reads what they edit.
TEST_F (PresetScannerConcurrency, RefreshesFillTheAssetWhileTheMessageThreadReadsIt)
{
    const auto media = server.getBaseAddress() + "media/C.wav";
    server.setFile ("media/C.wav", textBlock ("RIFF"));
    server.setJson ("presets/get_preset/",
                    R"({"preset":{"name":"C","product_name":"Plovix","id":12,"pack":"Keys","product_version":"7.5","tags":"fresh"}})");
    server.setJson ("audioclip/get_audio_info/", R"({"id":42,"title":"Choir","download_link":")" + media + R"("})");
    writePreset ("Keys/C.fx", makePreset ("C", 1.0f, [] (juce::ValueTree& t) {
                     t.setProperty ("product_version", "7.5", nullptr);
                     t.setProperty ("pack", "Keys", nullptr);
                     t.getChildWithName ("asset").setProperty ("id", 42, nullptr);
                 }));

    auto p = makeProcessor();
    scanLibrary (*p, 1);
    loadAndWait (*p, "C");
    ASSERT_EQ (p->getPresetSession().getAssetRecords().getAssetId(), 42);

    // Every edit of the loaded preset and of the library's entries, on whichever thread it is
    // made, is made where the message thread's lock is held.
    struct EditWatch : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& key) override
        {
            if (! juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager())
                unlocked.add (key.toString());
        }
        juce::StringArray unlocked;
    } watch;
    auto meta = p->getPresetSession().getLoadedPreset().getMetaTree();
    auto presets = p->getPresetSession().getCatalogue().getPresetsTree();
    meta.addListener (&watch);
    presets.addListener (&watch);

    const auto assetTitle = [&] { return p->getPresetSession().getLoadedPreset().getAssetTree()["title"].toString(); };
    const auto entryAssetTitle = [&] { return p->getPresetSession().getCatalogue().findPresetEntry ("C").getChildWithName ("asset")["title"].toString(); };
    const auto runWhileReading = [&] (ScannerMode mode) {
        Preset_Scanner::start (p->getPresetSession(), mode);
        juce::String seen;
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            seen = assetTitle() + entryAssetTitle() + p->getPresetSession().getLoadedPreset().getMetaTree()["tags"].toString();
            return ! p->getPresetSession().isScannerRunning();
        }));
        ASSERT_TRUE (waitUntilSent (*p));
    };

    runWhileReading (ScannerMode::refreshLoadedPreset);
    EXPECT_EQ (assetTitle(), "Choir");
    EXPECT_EQ (p->getPresetSession().getLoadedPreset().getAssetTree()["download_link"].toString(), media);
    EXPECT_EQ (entryAssetTitle(), "Choir");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return p->getPresetSession().getLoadedPreset().getMetaTree()["tags"].toString() == "fresh"; }));

    runWhileReading (ScannerMode::refreshOldPresets);
    ASSERT_TRUE (server.waitForRequests ("presets/upload_preset/", 2));
    const auto saved = p->getPresetSession().readPresetFile (presetFolder().getChildFile ("Keys/C.fx"));
    EXPECT_EQ (saved.getChildWithName ("asset")["title"].toString(), "Choir");
    EXPECT_EQ (saved["product_version"].toString(), PresetFiles::currentVersionText);

    meta.removeListener (&watch);
    presets.removeListener (&watch);
    EXPECT_TRUE (watch.unlocked.isEmpty()) << "edited without the lock: " << watch.unlocked.joinIntoString (", ");
}
