#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "online/OnlineTestSupport.h"
#include "presets/PresetTestSupport.h"
#include "support/TestServices.h"

#include <functional>
#include <memory>

using namespace plovix::test;

namespace
{
class MissingPresetDownloads : public OnlineTest
{
protected:
    static constexpr const char* downloadPath = "presets/download_preset/";
    static constexpr const char* infoPath = "presets/get_preset/";

    // The service answers a download with "Pad" (gain 7, pack "Keys") once the test lets it.
    void holdPadDownload()
    {
        const auto preset = makePreset ("Pad", 7.0f, [] (auto& t) { t.setProperty ("pack", "Keys", nullptr); });
        const auto text = PresetFiles::toText (preset);
        TestWebServer::Reply reply;
        reply.contentType = "application/octet-stream";
        reply.body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        reply.holdBeforeReply = true;
        server.setReply (downloadPath, reply);
    }
};
} // namespace

TEST (PresetLoading, StepsThroughTheSortedNamesAndWraps)
{
    writePreset ("User/b.fx", 2.0f);
    writePreset ("Keys/a.fx", 1.0f);
    writePreset ("User/C.fx", 3.0f);

    struct Row { const char* loaded; bool next; const char* expected; float gain; };
    const Row rows[] = {
        { "b", true, "C", 3.0f },
        { "b", false, "a", 1.0f },
        { "C", true, "a", 1.0f },   // wraps forward
        { "a", false, "C", 3.0f },  // wraps back
        { "B", true, "C", 3.0f },   // the current name is found ignoring case
        { "Zed", true, "a", 1.0f }, // not in the list: forward to the first...
        { "Zed", false, "b", 2.0f } // ...back to the last but one
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.loaded) + (r.next ? " next" : " previous"));
        FrameTestProcessor p;
        p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", r.loaded, nullptr);
        if (r.next)
            p.getPresetStepper().loadNextPreset();
        else
            p.getPresetStepper().loadPreviousPreset();
        ASSERT_TRUE (waitUntilIdle (p));
        EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), r.expected);
        EXPECT_NEAR (p.gain->getRealValue(), r.gain, 1e-6f);
    }

    // Outside the list an index loads nothing.
    FrameTestProcessor p;
    presetNamesOf (p);
    p.getPresetStepper().loadPresetByIndex (3);
    p.getPresetStepper().loadPresetByIndex (-1);
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "");
    p.getPresetStepper().loadPresetByIndex (1);
    ASSERT_TRUE (waitUntilIdle (p));
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "b");
}

// A preset file that cannot be loaded is stepped over both ways, instead of stopping the
// stepping there for good; it stays on disk, as any file the user may own.
TEST (PresetLoading, SteppingGoesPastAPresetThatCannotBeLoaded)
{
    writePreset ("Keys/a.fx", 1.0f);
    writePreset ("User/c.fx", 3.0f);

    const auto foreign = makePreset ("b", 2.0f, [] (juce::ValueTree& preset) {
        preset.setProperty ("state", juce::String::toHexString ("not a state", 11), nullptr);
    });
    const juce::String badFiles[] = { "", "not a preset {", PresetFiles::toText (foreign) };

    for (const auto& text : badFiles)
    {
        SCOPED_TRACE (text.substring (0, 20));
        const auto bad = presetFolder().getChildFile ("User/b.fx");
        ASSERT_TRUE (bad.replaceWithText (text));

        FrameTestProcessor p;
        loadAndWait (p, "a");
        p.getPresetStepper().loadNextPreset();
        ASSERT_TRUE (waitUntilIdle (p));
        EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "c");
        EXPECT_NEAR (p.gain->getRealValue(), 3.0f, 1e-6f);

        p.getPresetStepper().loadPreviousPreset();
        ASSERT_TRUE (waitUntilIdle (p));
        EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "a");
        EXPECT_TRUE (bad.existsAsFile());
    }
}

TEST (PresetLoading, AnEmptyListStepsNowhere)
{
    FrameTestProcessor p;
    p.getPresetStepper().loadNextPreset();
    p.getPresetStepper().loadPreviousPreset();
    EXPECT_TRUE (waitUntilIdle (p));
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "");
    EXPECT_TRUE (p.getPresetSession().getPresetNames().isEmpty());
}

TEST (PresetLoading, ABadFileLeavesNameAndSoundTogetherAndStays)
{
    const auto folder = presetFolder().getChildFile ("User");
    ASSERT_TRUE (folder.createDirectory());
    FrameTestProcessor other ("Other");
    const auto foreign = stateOf (other);

    const auto good = PresetFiles::toText (makePreset ("Overlong", 4.0f)).toStdString();
    std::string repeatedOverlong, hiddenElements;
    for (int i = 0; i < 4000; ++i)
        repeatedOverlong += "\xe0\x9b\x90";
    for (int i = 0; i < 30000; ++i)
        hiddenElements += "<<?x?>a>";

    const std::pair<const char*, std::string> files[] = {
        { "NotXml", "\x01\x02 garbage <<<" },
        { "NoAttributes", "<Preset/>" },
        { "EmptyState", PresetFiles::toText (makePreset ("EmptyState", 4.0f, [] (auto& t) { t.setProperty ("state", "", nullptr); })).toStdString() },
        { "BadHex", "<Preset name=\"BadHex\" state=\"de ad be ef 00 11\"/>" },
        { "Foreign", PresetFiles::toText (makePreset ("Foreign", 4.0f, [&] (auto& t) {
              t.setProperty ("state", juce::String::toHexString (foreign.getData(), (int) foreign.getSize()), nullptr);
          })).toStdString() },
        // These crashed or hung the host: overlong UTF-8 after leading white space, an
        // instruction followed by text, and elements hidden behind instructions.
        { "Overlong", "\r\n  " + good.substr (0, good.find ("name=")) + "comments=\"" + repeatedOverlong + "\" "
                          + good.substr (good.find ("name=")) },
        { "Instruction", "<Preset name=\"Instruction\"><?x?>b</Preset>" },
        { "Hidden", "<Preset name=\"Hidden\">" + hiddenElements + "</Preset>" },
    };

    FrameTestProcessor p;
    writePreset ("User/Current.fx", 1.5f);
    loadAndWait (p, "Current");
    ASSERT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "Current");
    const auto before = stateOf (p);

    for (const auto& [name, text] : files)
    {
        SCOPED_TRACE (name);
        const auto file = folder.getChildFile (juce::String (name) + ".fx");
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        loadAndWait (p, name);
        EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "Current");
        EXPECT_EQ (stateOf (p), before);
        EXPECT_TRUE (file.existsAsFile());

        // Once mended, the same name loads: the refused load is not pending.
        writePreset (juce::String ("User/") + name + ".fx", 4.0f);
        loadAndWait (p, name);
        EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), name);
        EXPECT_NEAR (p.gain->getRealValue(), 4.0f, 1e-6f);
        loadAndWait (p, "Current");
    }

    // Loading the preset that is loaded does nothing, even when the sound has changed since.
    p.gain->setRealValue (9.0f);
    loadAndWait (p, "Current");
    EXPECT_NEAR (p.gain->getRealValue(), 9.0f, 1e-6f);
}

TEST (PresetLoading, APresetLoadedBeforeLoadsAgainOnceAnotherStateCameIn)
{
    writePreset ("User/A.fx", 3.0f);
    FrameTestProcessor other;
    other.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Other", nullptr);
    other.gain->setRealValue (7.0f);
    const auto otherState = stateOf (other);

    FrameTestProcessor p;
    loadAndWait (p, "A");
    ASSERT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "A");

    // The host puts back a session state, as an undo or an A/B compare does.
    p.setStateInformation (otherState.getData(), (int) otherState.getSize());
    ASSERT_TRUE (waitUntilIdle (p));
    ASSERT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "Other");
    ASSERT_NEAR (p.gain->getRealValue(), 7.0f, 1e-6f);

    loadAndWait (p, "A");
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "A");
    EXPECT_NEAR (p.gain->getRealValue(), 3.0f, 1e-6f);
}

// Instances list the library's entries, shared by the process; each loaded preset is the
// instance's own, or one instance's edits and "Save As" would show in every other.
TEST (PresetLoading, TwoInstancesOfOnePresetKeepTheirOwnChangesAndNames)
{
    writePreset ("Keys/Pad.fx", 2.0f);
    FrameTestProcessor a, b;
    a.getPresetSession().getPresetNames();
    b.getPresetSession().getPresetNames();
    ASSERT_EQ (a.getPresetSession().getCatalogue().getPresetsTree(), b.getPresetSession().getCatalogue().getPresetsTree());
    // The library's scan has filed the preset: its entry stays from then on.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return a.getPresetSession().getCatalogue().findPresetEntry ("Pad").hasProperty ("path"); }));
    loadAndWait (a, "Pad");
    loadAndWait (b, "Pad");

    a.gain->setValueNotifyingHost (0.7f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return a.getPresetSession().getLoadedPreset().isPresetDirty(); }));
    EXPECT_FALSE (b.getPresetSession().getLoadedPreset().isPresetDirty());

    // "Save As" in one: the other keeps its name, and the list keeps both presets.
    juce::NamedValueSet values;
    values.set ("name", "Pad 2");
    values.set ("preset_name", "Pad 2");
    a.getPresetSession().getLoadedPreset().setPresetMetaProperties (values);
    ASSERT_TRUE (a.getPresetSession().savePreset());
    a.getPresetSession().addPresetToPackList (a.getPresetSession().getPresetFile ("Pad 2"));
    EXPECT_EQ (b.getProgramName (0), "Pad");
    EXPECT_TRUE (a.getPresetSession().getCatalogue().findPresetEntry ("Pad").isValid());
    EXPECT_TRUE (a.getPresetSession().getCatalogue().findPresetEntry ("Pad 2").isValid());

    // What belongs to the preset itself, a purchase or its asset's record, reaches the entry.
    b.getPresetSession().getAssetRecords().setPresetOwned (true);
    juce::ValueTree record ("asset");
    record.setProperty ("id", 9, nullptr);
    b.getPresetSession().getAssetRecords().applyAssetInfo (record);
    const auto entry = b.getPresetSession().getCatalogue().findPresetEntry ("Pad");
    EXPECT_TRUE ((bool) entry["owned"]);
    EXPECT_EQ ((int) entry.getChildWithName ("asset")["id"], 9);
    EXPECT_TRUE ((bool) b.getPresetSession().getLoadedPreset().getMetaTree()["owned"]);
    EXPECT_FALSE ((bool) a.getPresetSession().getLoadedPreset().getMetaTree()["owned"]);
}

TEST (PresetLoading, AStepPostedByAProgramChangeAfterTheProcessorIsGoneDoesNothing)
{
    writePreset ("User/A.fx", 1.0f);
    writePreset ("User/B.fx", 2.0f);

    FakePlayHead playHead;
    auto p = std::make_unique<FrameTestProcessor>();
    p->setMainProcessor (true);
    p->getPresetStepper().markDefaultPresetRequested();
    prepare (*p, playHead, 48000.0, 128);

    juce::AudioBuffer<float> buffer (2, 128);
    for (int program : { 5, 6, 4 })
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
        p->processBlock (buffer, midi);
    }
    p.reset();
    ASSERT_TRUE (deliverPostedMessages());
}

TEST_F (MissingPresetDownloads, AMissingPresetIsDownloadedOnceAndThenLoaded)
{
    holdPadDownload();

    FrameTestProcessor p;
    p.getPresetSession().loadPreset ("Pad");
    ASSERT_TRUE (server.waitForHeld (1));
    // Asked for once: loading it again while it comes does nothing.
    p.getPresetSession().loadPreset ("Pad");
    ASSERT_TRUE (deliverPostedMessages());
    p.getPresetSession().loadPreset ("Pad");
    EXPECT_EQ (server.getNumRequests (downloadPath), 1);
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "");

    server.releaseHeld();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return p.getPresetSession().getLoadedPreset().getPresetName() == "Pad"; }, 10000));
    ASSERT_TRUE (waitUntilIdle (p));
    EXPECT_NEAR (p.gain->getRealValue(), 7.0f, 1e-6f);
    EXPECT_TRUE (presetFolder().getChildFile ("Keys/Pad.fx").existsAsFile());
    EXPECT_FALSE (presetFolder().getChildFile ("Pad.fx").exists());

    const auto requests = server.getRequests (downloadPath);
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].field ("product_name"), "Plovix");
    EXPECT_EQ (requests[0].field ("preset_name"), "Pad");
}

// The host restores a session (an undo, a compare) while a preset asked for before is on its way.
TEST_F (MissingPresetDownloads, APresetArrivingAfterARestoredSessionLeavesTheSession)
{
    holdPadDownload();

    FrameTestProcessor session;
    session.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Session", nullptr);
    session.gain->setRealValue (3.5f);
    const auto sessionState = stateOf (session);

    FrameTestProcessor p;
    p.getPresetSession().loadPreset ("Pad");
    ASSERT_TRUE (server.waitForHeld (1));
    p.setStateInformation (sessionState.getData(), (int) sessionState.getSize());
    ASSERT_TRUE (waitUntilIdle (p));

    server.releaseHeld();
    // Filed into its pack by the handler that would load it.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return presetFolder().getChildFile ("Keys/Pad.fx").existsAsFile(); }, 10000));
    ASSERT_TRUE (waitUntilIdle (p));
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "Session");
    EXPECT_NEAR (p.gain->getRealValue(), 3.5f, 1e-6f);

    // Chosen again, the preset loads from its file.
    p.getPresetSession().loadPreset ("Pad");
    ASSERT_TRUE (waitUntilIdle (p));
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "Pad");
    EXPECT_NEAR (p.gain->getRealValue(), 7.0f, 1e-6f);
}

TEST_F (MissingPresetDownloads, AFailedDownloadCanBeAskedForAgain)
{
    server.setJson (downloadPath, "{}", 404);

    FrameTestProcessor p;
    // Asks once, then again until the second request goes out: it does once the first one's
    // failure is known and the preset is neither pending nor the last one asked for.
    const auto askedForAgain = [&] (const juce::String& name) {
        p.getPresetSession().loadPreset (name);
        return server.waitForRequests (downloadPath, 1) && pumpMessagesUntil ([&] {
            p.getPresetSession().loadPreset (name);
            return server.getNumRequests (downloadPath) >= 2;
        }, 10000);
    };

    EXPECT_TRUE (askedForAgain ("Gone"));
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "");
    EXPECT_FALSE (presetFolder().getChildFile ("Gone.fx").exists());

    // A refusal that came as a page, not a preset, is not kept as the preset either.
    ASSERT_TRUE (waitUntilSent (p));
    server.setJson (downloadPath, R"({"error_message": "No such preset"})");
    server.clearRequests();
    EXPECT_TRUE (askedForAgain ("Refused"));
    // Once the last of them has arrived: its file is in place from then until the reply is handled.
    ASSERT_TRUE (waitUntilSent (p));
    EXPECT_TRUE (pumpMessagesUntil ([&] {
        return ! p.getOnlineSession().getClient().isDownloadPending (juce::File())
               && presetFolder().findChildFiles (juce::File::findFiles, true, "Refused.fx").isEmpty();
    }));
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "");

    // A service that cannot be reached fails the same way.
    ASSERT_TRUE (waitUntilSent (p));
    pointAt (closedPortAddress());
    p.getPresetSession().loadPreset ("Unreachable");
    ASSERT_TRUE (waitUntilSent (p));
    pointAt (server.getBaseAddress());
    server.clearRequests();
    EXPECT_TRUE (pumpMessagesUntil ([&] {
        p.getPresetSession().loadPreset ("Unreachable");
        return server.getNumRequests (downloadPath) > 0;
    }, 10000));
    EXPECT_EQ (server.getRequests (downloadPath).front().field ("preset_name"), "Unreachable");
}

// However the download of a missing preset fails to start, the preset is not left waiting for
// it: stepping goes on past it at once, or once the failure is known, and when the file is
// there the preset loads by name and by stepping.
TEST_F (MissingPresetDownloads, ADownloadThatCannotStartLeavesNothingWaiting)
{
    struct Case
    {
        const char* what;
        const char* name;
        bool failsAtOnce;
        std::function<void()> setUp;
    };
    // The other instance of the second row holds the claim on the name while its download runs.
    std::unique_ptr<FrameTestProcessor> other;
    const Case cases[] = {
        { "no service", "Gone", true, [&] { pointAt ({}); } },
        { "another instance's request", "Pad", true, [&] {
             holdPadDownload();
             other = std::make_unique<FrameTestProcessor>();
             other->getPresetSession().loadPreset ("Pad");
             ASSERT_TRUE (server.waitForHeld (1));
         } },
        { "refused by the service", "Refused", false, [&] { server.setJson (downloadPath, "{}", 404); } },
        { "no connection", "Unreachable", false, [&] { pointAt (closedPortAddress()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        presetFolder().deleteRecursively();
        writePreset ("User/A.fx", 1.0f);
        writePreset ("User/Z.fx", 3.0f);
        FrameTestProcessor p;
        loadAndWait (p, "A");
        // Listed, as a pack's preset the service named is, but not on disk.
        p.getPresetSession().getCatalogue().setPresetNames ({ "A", c.name, "Z" });
        c.setUp();
        ASSERT_FALSE (HasFatalFailure());

        p.getPresetStepper().loadNextPreset();
        if (c.failsAtOnce)
        {
            EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "Z");
            ASSERT_TRUE (waitUntilIdle (p));
        }
        else
        {
            EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "A");
        }

        // The file arrives: from the other instance's download, or put there by hand.
        if (other != nullptr)
        {
            server.releaseHeld();
            ASSERT_TRUE (pumpMessagesUntil ([&] { return other->getPresetSession().getLoadedPreset().getPresetName() == "Pad"; }, 10000));
        }
        else
        {
            writePreset (juce::String ("User/") + c.name + ".fx", 7.0f);
        }

        if (c.failsAtOnce)
            p.getPresetSession().loadPreset (c.name);
        else
            pumpMessagesUntil ([&] {
                p.getPresetSession().loadPreset (c.name);
                return p.getPresetSession().getLoadedPreset().getPresetName() == c.name;
            }, 10000);
        EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), c.name);
        ASSERT_TRUE (waitUntilIdle (p));
        EXPECT_NEAR (p.gain->getRealValue(), 7.0f, 1e-6f);

        loadAndWait (p, "A");
        p.getPresetStepper().loadNextPreset();
        EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), c.name);
        ASSERT_TRUE (waitUntilIdle (p));
        EXPECT_NEAR (p.gain->getRealValue(), 7.0f, 1e-6f);

        pointAt (server.getBaseAddress());
        ASSERT_TRUE (waitUntilSent (p));
        other.reset();
    }
}

// Each instance's download reaches its own client; the other instance finds the file on disk.
TEST_F (MissingPresetDownloads, TwoInstancesLoadAPresetEitherOfThemDownloaded)
{
    FrameTestProcessor first, second;
    const struct { FrameTestProcessor& downloads; FrameTestProcessor& finds; const char* name; float gain; } turns[] = {
        { first, second, "Pad", 7.0f },
        { second, first, "Bass", 4.0f },
    };
    for (const auto& turn : turns)
    {
        SCOPED_TRACE (turn.name);
        const auto text = PresetFiles::toText (makePreset (turn.name, turn.gain));
        TestWebServer::Reply reply;
        reply.contentType = "application/octet-stream";
        reply.body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        server.setReply (downloadPath, reply);

        turn.downloads.getPresetSession().loadPreset (turn.name);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return turn.downloads.getPresetSession().getLoadedPreset().getPresetName() == turn.name; }, 10000));
        loadAndWait (turn.finds, turn.name);
        EXPECT_EQ (turn.finds.getPresetSession().getLoadedPreset().getPresetName(), turn.name);
        EXPECT_NEAR (turn.finds.gain->getRealValue(), turn.gain, 1e-6f);
    }
    EXPECT_EQ (server.getNumRequests (downloadPath), 2);
}

// The main processor's first block asks for "Default"; with no service and no file nothing waits
// for it, and once the file is there it loads.
TEST_F (MissingPresetDownloads, AMissingDefaultPresetLeavesNothingWaiting)
{
    pointAt ({});
    FakePlayHead playHead;
    FrameTestProcessor p;
    p.setMainProcessor (true);
    prepare (p, playHead, 48000.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    ASSERT_TRUE (waitUntilIdle (p));
    ASSERT_TRUE (p.getPresetStepper().isDefaultPresetRequested());
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "");

    writePreset ("User/Default.fx", 5.0f);
    loadAndWait (p, "Default");
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "Default");
    EXPECT_NEAR (p.gain->getRealValue(), 5.0f, 1e-6f);
}

TEST_F (MissingPresetDownloads, OldFilesAskForInformationAndNewerEntriesForTheFile)
{
    struct Case { const char* fileVersion; const char* entryVersion; int infoRequests; int downloads; };
    const Case cases[] = {
        { "8.1", nullptr, 1, 0 },
        { "8.28", nullptr, 0, 0 },
        { nullptr, nullptr, 1, 0 }, // no version at all
        { "8.175", nullptr, 1, 0 }, // more than a tenth below
        { "8.18", nullptr, 0, 0 },  // within a tenth
        { "8.28", "9.0", 0, 1 },    // the library knows of a newer file: loaded, and fetched anew
        { "8.28", "0", 0, 0 },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        const auto name = "V" + juce::String (index++);
        SCOPED_TRACE (name + " " + (c.fileVersion != nullptr ? c.fileVersion : "none"));
        writePreset ("User/" + name + ".fx", makePreset (name, 5.0f, [&] (auto& t) {
                         if (c.fileVersion != nullptr)
                             t.setProperty ("product_version", c.fileVersion, nullptr);
                         else
                             t.removeProperty ("product_version", nullptr);
                     }));

        FrameTestProcessor p;
        p.setMainProcessor (true);
        if (c.entryVersion != nullptr)
            p.getPresetSession().getCatalogue().getOrAddPresetEntry (name).setProperty ("product_version", c.entryVersion, nullptr);
        server.clearRequests();

        loadAndWait (p, name);
        ASSERT_TRUE (waitUntilSent (p));
        EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), name);
        EXPECT_NEAR (p.gain->getRealValue(), 5.0f, 1e-6f);
        EXPECT_EQ (server.getNumRequests (infoPath), c.infoRequests);
        EXPECT_EQ (server.getNumRequests (downloadPath), c.downloads);
        if (c.infoRequests > 0)
        {
            const auto request = server.getRequests (infoPath).front();
            EXPECT_EQ (request.field ("preset_name"), name);
            EXPECT_EQ (request.field ("product_name"), "Plovix");
        }
    }
}

TEST_F (MissingPresetDownloads, UserInformationIsAskedForOnlyWhenMissing)
{
    auto shared = plovix::test::sharedServices();
    FrameTestProcessor p;

    struct Case { const char* email; bool hasUserId; int requests; };
    const Case cases[] = {
        { nullptr, false, 0 },            // nobody signed in
        { "ann@example.com", true, 0 },
        { "ann@example.com", false, 1 },
    };
    for (const auto& c : cases)
    {
        shared->account.userData.removeAllProperties (nullptr);
        if (c.email != nullptr)
            shared->account.userData.setProperty ("email", c.email, nullptr);
        if (c.hasUserId)
            shared->account.userData.setProperty ("userId", 17, nullptr);
        server.clearRequests();

        p.getPresetSession().getDownloads().fetchUserInfoIfMissing();
        ASSERT_TRUE (waitUntilSent (p));
        const auto requests = server.getRequests ("registration/get_user_info/");
        ASSERT_EQ ((int) requests.size(), c.requests) << (c.email != nullptr ? c.email : "signed out");
        if (c.requests > 0)
        {
            EXPECT_EQ (requests[0].field ("user_email"), c.email);
        }
    }
}

TEST (PresetLoading, AMaintenanceRunEndsSafelyWithItsProcessor)
{
    {
        FrameTestProcessor p;
        p.getPresetSession().startPresetScanner (ScannerMode::refreshOldPresets);
        p.getPresetSession().startPresetScanner (ScannerMode::loadAllPackPresets);
    }
    EXPECT_TRUE (pumpMessagesUntil ([&] { return threadsNamed ("QM Content") == 0; }, 10000));
}
