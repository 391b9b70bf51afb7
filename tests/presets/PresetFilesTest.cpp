/*
 * Checks how presets are written to disk, found again, listed by pack and read back, using real
 * files below the product's preset folder. A typical test seeds that folder, names the loaded
 * preset through its meta tree, saves or loads through a processor's session, then compares files,
 * results and trees. Saves run either at the call or in the background, and for the background
 * ones a test has to pump messages or wait for idle before it looks at the outcome. The folder,
 * the account and the staff list are shared state, so several tests count files, restore values or
 * clear up around their work.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "platform/ScopedFileLock.h"
#include "platform/StateReader.h"
#include "platform/WideTree.h"
#include "presets/FakePresetOwner.h"
#include "presets/PresetMenu.h"
#include "presets/PresetTestSupport.h"
#include "support/FileSizeLimit.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

#include <limits>
#include <optional>
#include <unistd.h>

using namespace plovix::test;

namespace
{
// Names come back in document order, and comparing two StringArrays is order-sensitive, so a
// caller pins the order of the attributes as well as their presence.
juce::StringArray attributeNames (const juce::XmlElement& element)
{
    juce::StringArray names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add (element.getAttributeName (i));
    return names;
}
} // namespace

// Two of the three seeded files share the name to be saved, one in another pack and one loose in
// the product folder. The save must replace both with a single file in "User" and leave the
// differently named preset alone.
TEST (PresetFiles, SavingAsAUserLeavesOnlyTheUserPacksFileInTheExactLayout)
{
    writePreset ("Keys/Pad.fx", 1.0f);
    writePreset ("Pad.fx", 1.0f);
    writePreset ("Keys/Other.fx", 1.0f);

    FrameTestProcessor p;
    p.gain->setRealValue (6.5f);
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Pad", nullptr);
    ASSERT_TRUE (p.getPresetSession().savePreset());

    const auto file = presetFolder().getChildFile ("User/Pad.fx");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_FALSE (presetFolder().getChildFile ("Keys/Pad.fx").exists());
    EXPECT_FALSE (presetFolder().getChildFile ("Pad.fx").exists());
    EXPECT_TRUE (presetFolder().getChildFile ("Keys/Other.fx").exists());
    // The pattern takes in files of every extension at every depth, so the two expected are
    // User/Pad.fx and Keys/Other.fx, and a leftover of the write would make three.
    EXPECT_EQ (presetFolder().findChildFiles (juce::File::findFiles, true, "*").size(), 2) << "no temporary file left";

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Preset "));
    EXPECT_TRUE (text.endsWith ("</Preset>\r\n"));
    // Removing each CR LF pair first means that a lone CR or LF is the only thing this search can
    // still find.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "every line ends in CR LF";
    EXPECT_TRUE (text.contains ("\r\n  <asset/>\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // Only "name" was set on the meta tree, so the product's two attributes, the state and
    // "preset_name" are added by the save. There is no "pack" because the meta tree has none, even
    // though the file lies in "User".
    EXPECT_EQ (attributeNames (*xml), juce::StringArray ({ "name", "product_name", "product_version", "state", "preset_name" }));
    EXPECT_EQ (xml->getStringAttribute ("product_name"), "Plovix");
    EXPECT_EQ (xml->getStringAttribute ("product_version"), "8.28");
    EXPECT_EQ (xml->getStringAttribute ("preset_name"), "Pad");

    // Lower-case pairs, one space apart, giving back the processor's state exactly.
    const auto stateText = xml->getStringAttribute ("state");
    EXPECT_TRUE (stateText.containsOnly ("0123456789abcdef "));
    EXPECT_FALSE (stateText.contains ("  "));
    juce::MemoryBlock decoded;
    decoded.loadFromHexString (stateText);
    EXPECT_EQ (decoded, stateOf (p));
    // Each byte takes two digits and a space, except that the last has no space: four bytes give
    // "01 02 03 04", which is 4 * 3 - 1 = 11 characters.
    EXPECT_EQ (stateText.length(), (int) decoded.getSize() * 3 - 1);

    // Saving again writes the same file anew: a new state, a new time.
    const auto firstTime = file.getLastModificationTime();
    p.gain->setRealValue (2.0f);
    // Moving the file's time back ten seconds makes the second write visible even when both saves
    // fall within one tick of the file system's clock. An untouched file would stay at minus ten,
    // so the check at minus five separates the two cases.
    file.setLastModificationTime (firstTime - juce::RelativeTime::seconds (10));
    ASSERT_TRUE (p.getPresetSession().savePreset());
    EXPECT_GT (file.getLastModificationTime(), firstTime - juce::RelativeTime::seconds (5));
    const auto again = p.getPresetSession().readPresetFile (file);
    EXPECT_NE (again.getProperty ("state").toString(), stateText);
    EXPECT_EQ (presetFolder().findChildFiles (juce::File::findFiles, true, "*").size(), 2);
}

TEST (PresetFiles, NamesPacksAndWhatIsNotWritten)
{
    // The account is shared, so it is held for the whole test: the e-mail set on it below decides
    // who the processors made in the loop are saving for.
    auto shared = plovix::test::sharedServices();
    // The staff list outlives this test, so the old one is kept here and put back at the end.
    const auto staff = UserAccount::getStaffEmails();
    UserAccount::setStaffEmails ({ "staff@example.com" });
    // An empty string means that the property is not set at all, and a null expectedFile means
    // that the save must write nothing.
    struct Case { const char* name; const char* presetName; const char* pack; bool admin; const char* expectedFile; };
    const Case cases[] = {
        { "", "Only Preset Name", "", false, "User/Only Preset Name.fx" },
        { "Kick", "", "Drums", false, "User/Kick.fx" },   // ordinary users save into "User" whatever the pack
        { "Snare", "", "Drums", true, "Drums/Snare.fx" }, // staff keep the preset's own pack...
        { "Hat", "", "", true, "Core/Hat.fx" },           // ..."Core" without one
        { "", "", "", false, nullptr },                   // nameless: nothing
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name + juce::String ("/") + c.presetName);
        shared->account.userData.setProperty ("email", c.admin ? "staff@example.com" : "ann@example.com", nullptr);

        FrameTestProcessor p;
        auto meta = p.getPresetSession().getLoadedPreset().getMetaTree();
        // Absent and empty are different things to the checks below, which use hasProperty, so an
        // empty value is left unset rather than written as "".
        if (*c.name != 0)
            meta.setProperty ("name", c.name, nullptr);
        if (*c.presetName != 0)
            meta.setProperty ("preset_name", c.presetName, nullptr);
        if (*c.pack != 0)
            meta.setProperty ("pack", c.pack, nullptr);

        // Files of the earlier cases are still there, so the nameless case compares with a count
        // taken just before its save instead of with zero.
        const auto before = presetFolder().findChildFiles (juce::File::findFiles, true, "*.fx").size();
        const auto result = p.getPresetSession().savePreset();
        EXPECT_EQ (result.wasSaved(), c.expectedFile != nullptr);
        if (c.expectedFile == nullptr)
        {
            // Nothing to save is no failure to tell the user of.
            EXPECT_EQ (result.status, PresetSaveResult::Status::nothingToSave);
            EXPECT_TRUE (result.message().isEmpty());
            EXPECT_EQ (presetFolder().findChildFiles (juce::File::findFiles, true, "*.fx").size(), before);
            continue;
        }

        const auto saved = p.getPresetSession().readPresetFile (presetFolder().getChildFile (c.expectedFile));
        ASSERT_TRUE (saved.isValid());
        // "Only Preset Name" shows the difference: "preset_name" is enough to name the file, but
        // the save does not invent a "name" from it.
        EXPECT_EQ (saved.hasProperty ("name"), *c.name != 0) << "a name only where the meta tree has one";
        // The folder and the attribute can disagree. Kick lies in "User" but still says "Drums",
        // and Hat lies in "Core" with no pack at all.
        EXPECT_EQ (saved.getProperty ("pack").toString(), c.pack) << "the pack attribute is the meta tree's";
    }

    shared->account.userData.removeProperty ("email", nullptr);
    UserAccount::setStaffEmails (staff);
}

// One name may exist in several packs. A look-up has to choose one copy without deleting the rest,
// unlike a save, which removes them.
TEST (PresetFiles, LookUpsFindTheNewestCopyAndKeepTheOthers)
{
    const auto older = writeFakePreset ("A/Lead.fx", 1.0f);
    const auto newer = writeFakePreset ("B/Lead.fx", 2.0f);
    const auto now = juce::Time::getCurrentTime();
    // The times are set by hand because two files written in quick succession could carry the same
    // one, and then neither would be the newest.
    older.setLastModificationTime (now - juce::RelativeTime::minutes (5));
    newer.setLastModificationTime (now - juce::RelativeTime::minutes (1));

    FakeOwnedSession s;
    EXPECT_EQ (s.session.getPresetFile ("Lead"), newer);
    EXPECT_TRUE (older.existsAsFile());

    // Case is ignored as on the product's file systems, but an exact name wins.
    const auto lower = writeFakePreset ("C/lead.fx", 3.0f);
    lower.setLastModificationTime (now);
    // C/lead.fx is now the newest of the three, yet "Lead" matches two files exactly and the newer
    // of those wins. "LEAD" matches none exactly, so the newest of all three is taken.
    EXPECT_EQ (s.session.getPresetFile ("Lead"), newer);
    EXPECT_EQ (s.session.getPresetFile ("LEAD"), lower);
    EXPECT_EQ (s.session.getPresetFile ("Missing"), juce::File());
}

// Reading must fail softly: the result is an invalid tree, and the file stays where it is for the
// user to deal with.
TEST (PresetFiles, FilesThatAreNoPresetReadAsInvalidAndStay)
{
    FakeOwnedSession s;
    const auto folder = presetFolder().getChildFile ("User");
    ASSERT_TRUE (folder.createDirectory());

    // In turn: no text at all, a root without attributes, a document cut off inside an attribute,
    // and well-formed XML that is refused for its document type declaration.
    const std::pair<const char*, const char*> files[] = {
        { "Empty.fx", "" },
        { "NoAttributes.fx", "<Preset><asset/></Preset>" },
        { "Truncated.fx", "<?xml version=\"1.0\"?>\r\n<Preset name=\"Trunc" },
        { "Doctype.fx", "<!DOCTYPE x [<!ENTITY e \"e\">]><Preset name=\"&e;\"/>" },
    };
    for (auto [name, text] : files)
    {
        const auto file = folder.getChildFile (name);
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_FALSE (s.session.readPresetFile (file).isValid()) << name;
        EXPECT_TRUE (file.existsAsFile()) << name;
    }

    // Any root element with attributes is read, whatever its tag.
    const auto other = folder.getChildFile ("Other.fx");
    ASSERT_TRUE (other.replaceWithText ("<Thing name=\"x\" pack=\"User\"/>"));
    const auto tree = s.session.readPresetFile (other);
    EXPECT_TRUE (tree.hasType ("Thing"));
    EXPECT_EQ (tree.getProperty ("pack").toString(), "User");
}

// Pack names are gathered from the folders and from the catalogue, then merged and sorted with
// numbers compared by value and case ignored.
TEST (PresetFiles, PacksAndTheirPresetsInNaturalOrder)
{
    for (auto* path : { "b10/x.fx", "b9/x.fx", "User/Pad 10.fx", "User/Pad 2.fx", "User/pad 1.FX", "User/notes.txt",
                        "Loose.fx" })
        writeFakePreset (path, 1.0f);
    ASSERT_TRUE (presetFolder().getChildFile ("pack").createDirectory());

    FakeOwnedSession s;
    s.session.getCatalogue().getPacksTree().appendChild (juce::ValueTree ("Core").setProperty ("name", "Core", nullptr), nullptr);
    // The entry's "name" property counts, not its tag "Dup", so this is a second "User" beside the
    // folder and must be listed once.
    s.session.getCatalogue().getPacksTree().appendChild (juce::ValueTree ("Dup").setProperty ("name", "User", nullptr), nullptr);

    // A folder named "pack" is a pack like any other and is never deleted.
    EXPECT_EQ (PresetMenu (s.session).getPackNames(), juce::StringArray ({ "b9", "b10", "Core", "pack", "User" }));
    EXPECT_TRUE (presetFolder().getChildFile ("pack").isDirectory());

    // Natural order puts 2 before 10, where plain text order would not. The extension matches in
    // any case, so "pad 1.FX" is listed and "notes.txt" is not.
    EXPECT_EQ (PresetMenu (s.session).getPresetNamesInPack ("User"), juce::StringArray ({ "pad 1", "Pad 2", "Pad 10" }));
    EXPECT_EQ (PresetMenu (s.session).getPresetNamesInPack (""), juce::StringArray ({ "Loose" }));
    EXPECT_TRUE (PresetMenu (s.session).getPresetNamesInPack ("Missing").isEmpty());
    // As a path this would lead back to the "User" folder and its three presets. The empty answer
    // shows that a pack name is not followed as a path.
    EXPECT_TRUE (PresetMenu (s.session).getPresetNamesInPack ("../Plovix/User").isEmpty());
}

// The meta tree is loaded with values that XML attributes cannot hold directly and with names XML
// does not allow. What can be kept must survive the trip, and what cannot is dropped without
// spoiling the rest of the file.
TEST (PresetFiles, WhatASaveWritesReadsBackWhole)
{
    FrameTestProcessor p;
    auto meta = p.getPresetSession().getLoadedPreset().getMetaTree();
    meta.setProperty ("name", "Arrays", nullptr);
    meta.setProperty ("tags", juce::Array<juce::var> { "warm", 2, juce::Array<juce::var> { 1.5 } }, nullptr);
    // The size is passed explicitly because the data starts with a zero byte, which would end it
    // if it were read as a C string.
    meta.setProperty ("blob", juce::MemoryBlock ("\x00\x01", 2), nullptr);
    // An XML name cannot start with a digit, nor contain a space as the child "bad name" does
    // below, so both are expected to be missing from the file.
    meta.setProperty ("1st", "no XML name", nullptr);
    auto node = p.getPresetSession().getLoadedPreset().getAssetTree();
    node.setProperty ("id", 7, nullptr);
    node.appendChild (juce::ValueTree ("bad name"), nullptr);
    // As deep as a state may be (the asset is its second level); deeper than a preset may be.
    for (int i = 0; i < InputGate::maxDepth - 2; ++i)
    {
        // Each turn hangs one child below the last and steps into it. With the meta tree and the
        // asset as the first two levels, maxDepth - 2 turns reach exactly InputGate::maxDepth.
        juce::ValueTree child ("deeper");
        node.appendChild (child, nullptr);
        node = child;
    }

    ASSERT_TRUE (p.getPresetSession().savePreset());
    const auto file = presetFolder().getChildFile ("User/Arrays.fx");
    const auto saved = p.getPresetSession().readPresetFile (file);
    ASSERT_TRUE (saved.isValid()) << file.loadFileAsString();

    // Arrays as their JSON text, not "[Array]"; binary data as JUCE writes it.
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (saved["tags"].toString())), juce::JSON::toString (meta["tags"]));
    ASSERT_NE (saved["blob"].getBinaryData(), nullptr);
    EXPECT_EQ (*saved["blob"].getBinaryData(), juce::MemoryBlock ("\x00\x01", 2));
    EXPECT_FALSE (saved.hasProperty ("1st"));
    EXPECT_FALSE (saved.getChildWithName ("asset").getChildWithName ("bad name").isValid());
    EXPECT_EQ ((int) saved.getChildWithName ("asset")["id"], 7);
    // Equality checks both directions: levels beyond the preset's limit are cut off, and none
    // within it are lost.
    EXPECT_EQ (InputGate::depthOf (saved), PresetFiles::maxDepth);

    // It is a preset like any other: it loads.
    FrameTestProcessor q;
    // A second processor loads the file, so nothing left in the first one's trees can stand in for
    // what was read.
    loadAndWait (q, "Arrays");
    EXPECT_EQ (q.getPresetSession().getLoadedPreset().getPresetName(), "Arrays");
}

// The limit is on the whole file name in bytes: 252 for the name and 3 for ".fx" make 255, the
// longest name common file systems take.
TEST (PresetFiles, NamesUpToTheFileNameLimitSaveAndLongerOnesSaySo)
{
    for (const int bytes : { 244, 245, 251, 252, 253, 300 })
    {
        SCOPED_TRACE (bytes);
        // The last letter is two bytes in UTF-8, so a name of 253 bytes has only 252 characters. A
        // limit counted in characters would let it through, and this case would fail.
        const auto name = juce::String::repeatedString ("n", bytes - 2) + juce::String::fromUTF8 ("\xc3\xa9");
        FrameTestProcessor p;
        p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", name, nullptr);
        const bool fits = bytes <= 252;
        const auto result = p.getPresetSession().savePreset();
        EXPECT_EQ (result.wasSaved(), fits);
        EXPECT_EQ (presetFolder().getChildFile ("User").getChildFile (name + ".fx").existsAsFile(), fits);
        if (! fits)
            EXPECT_EQ (result.message(), "Invalid Preset Name");
    }
    // No temporary file stays behind.
    EXPECT_EQ (presetFolder().getChildFile ("User").findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

// The order within a save matters here: the old file may be replaced only by a complete new one,
// and copies in other packs may go only once that has worked.
TEST (PresetFiles, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    writePreset ("User/Pad.fx", 1.0f);
    writePreset ("Keys/Pad.fx", 1.0f);
    const auto target = presetFolder().getChildFile ("User/Pad.fx");
    const auto before = target.loadFileAsString();

    FrameTestProcessor p;
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Pad", nullptr);
    // A long state, so that the write passes the file-size limit below.
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("comments", juce::String::repeatedString ("x", 20000), nullptr);
    // Ends on true, so the check at the end can only fail if the failed save itself marked the
    // preset as saved.
    p.getPresetSession().getLoadedPreset().setPresetDirty (false);
    p.getPresetSession().getLoadedPreset().setPresetDirty (true);

    bool saveEnded = false;
    {
        // Nobody waits for this save: the failure is told to whoever shows the user things.
        const NoticeLog told (p.getPresetSession().getPresetNotices());
        // The 20000 characters of "comments" alone take the file well past 4096 bytes, so the
        // write fails partway. If the limit cannot be applied the save would succeed and prove
        // nothing, hence the assertion.
        const FileSizeLimit limit (4096);
        ASSERT_TRUE (limit.applied);
        p.getPresetSession().requestPresetSave();
        saveEnded = pumpMessagesUntil ([&] { return told.texts.contains ("Preset Not Saved"); }, 10000);
        // The save's work has to be over before this block closes, because both the limit and the
        // notice log end with it.
        ASSERT_TRUE (waitUntilIdle (p));
    }

    EXPECT_TRUE (saveEnded);
    EXPECT_EQ (target.loadFileAsString(), before);
    EXPECT_TRUE (presetFolder().getChildFile ("Keys/Pad.fx").existsAsFile()) << "other copies go only after a save";
    EXPECT_EQ (presetFolder().findChildFiles (juce::File::findFiles, true, "*").size(), 2);
    // A message that marks the preset as saved could still be queued, so the queue is emptied
    // before the flag is read.
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (p.getPresetSession().getLoadedPreset().isPresetDirty()) << "an unsaved preset is not stamped saved";
}

// The save lock is held here in place of another instance, and the three ways to save are tried
// against it: the direct call, the background call with an answer, and the request that returns
// nothing.
TEST (PresetFilesConcurrency, ASaveWhileAnotherRunsWritesNothingAndSaysSo)
{
    // The name differs from "Pad" only in case, so it counts as another copy of the same preset:
    // it must survive the blocked saves and go with the one that succeeds.
    const auto other = writePreset ("Keys/pad.fx", 1.0f);
    const auto otherText = other.loadFileAsString();
    const auto userFile = presetFolder().getChildFile ("User/Pad.fx");

    FrameTestProcessor p;
    auto& session = p.getPresetSession();
    session.getLoadedPreset().getMetaTree().setProperty ("name", "Pad", nullptr);
    const juce::String elsewhere ("Preset Is Being Saved Elsewhere, Try Again");

    {
        // Another instance or process is saving: no save waits for it, and none leaves a second
        // file of the name beside the one it could not remove.
        const ScopedFileLock otherSave (PresetFiles::saveLockFile(), 0);
        ASSERT_TRUE (otherSave.isLocked());

        const auto result = session.savePreset();
        EXPECT_EQ (result.status, PresetSaveResult::Status::savingElsewhere);
        EXPECT_EQ (result.message(), elsewhere);

        // As the save panel saves: the file work on a thread of its own, the answer here.
        std::optional<PresetSaveResult> answer;
        // The callback writes into a local by reference, so the test must not leave this block
        // before the answer has arrived. Pumping messages is what lets it arrive.
        session.savePresetInBackground ([&answer] (const PresetSaveResult& r) { answer = r; });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return answer.has_value(); }));
        EXPECT_EQ (answer->status, PresetSaveResult::Status::savingElsewhere);

        // A save nobody waits for tells whoever shows the user things.
        const NoticeLog told (session.getPresetNotices());
        session.requestPresetSave();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return told.texts.contains (elsewhere); }));
        ASSERT_TRUE (waitUntilIdle (p));

        EXPECT_FALSE (userFile.exists());
        EXPECT_EQ (other.loadFileAsString(), otherText);
    }

    // Once the other save is over, saving works and the other copy goes.
    std::optional<PresetSaveResult> answer;
    session.savePresetInBackground ([&answer] (const PresetSaveResult& r) { answer = r; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return answer.has_value(); }));
    EXPECT_TRUE (answer->wasSaved());
    EXPECT_EQ (answer->file, userFile);
    // The look-up ignores case and the arrays must be equal, so this shows both that User/Pad.fx
    // is there and that Keys/pad.fx is gone.
    EXPECT_EQ (PresetFiles::findPresetFilesNamed (presetFolder(), "pad"), juce::Array<juce::File> { userFile });
}

// After its first save the session may already know what the folder holds. Each later save must
// still look at the disk again, or a copy made in the meantime would remain as a second preset of
// the name.
TEST (PresetFiles, ASaveFindsCopiesAnotherProcessMadeSinceTheFolderWasLastWalked)
{
    FrameTestProcessor p;
    auto& session = p.getPresetSession();
    session.getLoadedPreset().getMetaTree().setProperty ("name", "Pad", nullptr);
    ASSERT_TRUE (session.savePreset());
    const auto userFile = presetFolder().getChildFile ("User/Pad.fx");

    // Written behind this process's back, as another process saving into a pack of its own does.
    for (auto* path : { "Keys/pad.fx", "pAD.fx", "Drums/Deep/PAD.fx" })
    {
        SCOPED_TRACE (path);
        writePreset (path, 1.0f);
        ASSERT_TRUE (session.savePreset());
        EXPECT_EQ (PresetFiles::findPresetFilesNamed (presetFolder(), "pad"), juce::Array<juce::File> { userFile });
    }
}

// A refused preset must leave three things as they were: the loaded preset's name, the processor's
// state and the file's bytes.
TEST (PresetFiles, PresetsWithTooManyAttributesOrUnreadableStatesChangeNothingAndStay)
{
    const auto hexOf = [] (const juce::MemoryBlock& block) { return juce::String::toHexString (block.getData(), (int) block.getSize()); };
    // Taken from a real processor, so the states built from it are acceptable apart from the one
    // thing each case adds.
    const auto stateTree = [] {
        FrameTestProcessor source;
        source.gain->setRealValue (2.0f);
        const auto state = stateOf (source);
        return StateReader::readTreeStream (state.getData(), state.getSize());
    }();
    // The number goes into the binary state stream, which stores a double as it is. Set on the
    // preset itself it would be left out by toText and never reach the reader.
    const auto withNumber = [&stateTree] (double number) {
        auto tree = stateTree.createCopy();
        tree.setProperty ("rating", number, nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    };
    // The inner lambda holds its own copy of the hex text, since it is called by makePreset after
    // this outer call has returned.
    const auto withState = [] (const juce::String& hex) { return [hex] (juce::ValueTree& preset) { preset.setProperty ("state", hex, nullptr); }; };

    struct Case { const char* name; std::string text; };
    const Case cases[] = {
        // 789 KB of attributes that held the message thread for 100 s.
        { "Wide", withExtraAttributes (PresetFiles::toText (makePreset ("Wide", 2.0f)).toStdString(), 80000) },
        { "WideState", PresetFiles::toText (makePreset ("WideState", 2.0f, withState (hexOf (streamWithExtraProperties (stateTree, 80000))))).toStdString() },
        { "NotANumber", PresetFiles::toText (makePreset ("NotANumber", 2.0f, withState (hexOf (withNumber (std::numeric_limits<double>::quiet_NaN()))))).toStdString() },
        { "Infinite", PresetFiles::toText (makePreset ("Infinite", 2.0f, withState (hexOf (withNumber (std::numeric_limits<double>::infinity()))))).toStdString() },
    };
    ASSERT_TRUE (presetFolder().getChildFile ("User").createDirectory());
    for (const auto& c : cases)
        ASSERT_TRUE (presetFolder().getChildFile ("User").getChildFile (juce::String (c.name) + ".fx").replaceWithData (c.text.data(), c.text.size()));

    FrameTestProcessor p;
    p.gain->setRealValue (1.5f);
    // No case has this name, so a load that wrongly took effect would show in the preset name as
    // well as in the state.
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Current", nullptr);
    const auto before = stateOf (p);

    for (const auto& c : cases)
    {
        p.getPresetSession().loadPreset (c.name);
        // loadPreset may hand its work on, so comparing before the processor is idle could pass
        // simply because nothing had happened yet.
        ASSERT_TRUE (waitUntilIdle (p));
        EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "Current") << c.name;
        EXPECT_EQ (stateOf (p), before) << c.name;
    }

    // A rescan leaves them too, and takes the wide one into no catalog entry.
    p.getPresetSession().rebuildPresetList (false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! p.getPresetSession().isPresetListPending(); }));
    EXPECT_FALSE (p.getPresetSession().getCatalogue().findPresetEntry ("Wide").isValid());
    for (const auto& c : cases)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (presetFolder().getChildFile ("User").getChildFile (juce::String (c.name) + ".fx").loadFileAsData (bytes));
        EXPECT_EQ (bytes, juce::MemoryBlock (c.text.data(), c.text.size())) << c.name;
    }
}

// Numbers that are not finite disappear along with their property, but within a list the place is
// kept: [1, NaN] becomes "[1, null]", so later elements do not move up.
TEST (PresetFiles, NumbersThatAreNotFiniteAreLeftOutOfThePresetText)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    juce::ValueTree preset ("Preset");
    preset.setProperty ("name", "Pad", nullptr);
    preset.setProperty ("rating", nan, nullptr);
    preset.setProperty ("level", -std::numeric_limits<double>::infinity(), nullptr);
    preset.setProperty ("list", juce::Array<juce::var> { 1, nan }, nullptr);
    preset.appendChild (juce::ValueTree ("asset").setProperty ("length", nan, nullptr), nullptr);

    const auto text = PresetFiles::toText (preset);
    const auto xml = StateReader::parseXml (text);
    ASSERT_NE (xml, nullptr) << text;
    const auto read = PresetFiles::treeOf (*xml);
    EXPECT_EQ (read["name"].toString(), "Pad");
    EXPECT_FALSE (read.hasProperty ("rating"));
    EXPECT_FALSE (read.hasProperty ("level"));
    EXPECT_EQ (read["list"].toString(), "[1, null]");
    EXPECT_EQ (read.getChildWithName ("asset").getNumProperties(), 0);
}

TEST (PresetFiles, MergedRecordsKeepTheCatalogWithinThePropertyBound)
{
    // Two records of one preset, each as wide as the gate allows, with no property in common.
    const auto record = [] (const char* prefix) {
        // The three identifying properties come first and count towards the limit, so filling
        // starts at i = 3 with "a3" or "b3" and stops at exactly maxProperties.
        juce::ValueTree tree ("Preset");
        tree.setProperty ("name", "Pad", nullptr);
        tree.setProperty ("product_name", "Plovix", nullptr);
        tree.setProperty ("id", 5, nullptr);
        for (int i = tree.getNumProperties(); i < InputGate::maxProperties; ++i)
            tree.setProperty (prefix + juce::String (i), i, nullptr);
        return tree;
    };

    FrameTestProcessor p;
    auto& session = p.getPresetSession();
    session.mergePresetInfo (record ("a"));
    session.mergePresetInfo (record ("b"));
    const auto entry = session.getCatalogue().findPresetEntry ("Pad");
    ASSERT_TRUE (entry.isValid());
    // Joined freely, the two records would have 2 * maxProperties - 3 properties. The merge must
    // stop at the bound, or the entry would no longer fit the catalog.
    EXPECT_EQ (entry.getNumProperties(), InputGate::maxProperties);
    EXPECT_TRUE (PresetFiles::fitsCatalog (entry));

    // A preset wider than a file may be is not written.
    auto wide = record ("a");
    // One property above the limit is enough: the text comes back empty instead of shortened, so a
    // caller can tell that nothing should be written.
    wide.setProperty ("oneMore", 1, nullptr);
    EXPECT_TRUE (PresetFiles::toText (wide).isEmpty());
    EXPECT_FALSE (PresetFiles::fitsCatalog (wide));
}

// Links can make one file reachable under several paths. The search must end, and a save that
// removes other copies must not remove the file it has just written through its second path.
TEST (PresetFiles, LinkedFoldersNeitherLoopNorLoseTheSavedFile)
{
    struct Link
    {
        const char* at;     // below the product folder
        const char* target; // below the product folder; "" for the product folder itself
        const char* text = nullptr; // the link's own text when it is relative
    };
    struct Case
    {
        const char* name;
        std::vector<Link> links;
    };
    const Case cases[] = {
        { "a second name for the user pack", { { "Alias", "User" } } },
        { "a link back to the product folder", { { "User/Loop", "" } } },
        { "both", { { "Alias", "User" }, { "User/Loop", "" } } },
        { "relative links between two packs", { { "Keys/fav0", "Favourites", "../Favourites" },
                                                 { "Favourites/keys0", "Keys", "../Keys" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Links of the previous case would otherwise still be there and change how many paths lead
        // to each file.
        presetFolder().deleteRecursively();
        writePreset ("User/Pad.fx", 1.0f);
        writePreset ("Keys/Other.fx", 1.0f);
        for (const auto& link : c.links)
        {
            const auto target = juce::String (link.target).isEmpty() ? presetFolder() : presetFolder().getChildFile (link.target);
            // The target has to exist before it is linked to. "Favourites" is created here, while
            // for "User" or "Keys" the call just succeeds on the existing folder.
            ASSERT_TRUE (target.createDirectory());
            const auto at = presetFolder().getChildFile (link.at);
            if (link.text != nullptr)
                ASSERT_EQ (::symlink (link.text, at.getFullPathName().toRawUTF8()), 0);
            else
                ASSERT_TRUE (target.createSymbolicLink (at, true));
        }

        // Each file is reached once, or once more through the alias: never dozens of times.
        const auto found = PresetFiles::findPresetFiles (presetFolder(), true);
        // Two real files were written, so fewer means one was missed, while more than four means
        // that a loop was followed round again.
        EXPECT_GE (found.size(), 2);
        EXPECT_LE (found.size(), 4);

        FrameTestProcessor p;
        p.gain->setRealValue (6.5f);
        p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Pad", nullptr);
        ASSERT_TRUE (p.getPresetSession().savePreset());
        const auto file = presetFolder().getChildFile ("User/Pad.fx");
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (p.getPresetSession().readPresetFile (file).getProperty ("name").toString(), "Pad");
        EXPECT_TRUE (presetFolder().getChildFile ("Keys/Other.fx").existsAsFile());
    }
    presetFolder().deleteRecursively();
}

// Names and packs come from preset data and may look like paths. Each is tried in saving, looking
// up, listing and loading, and the files are compared before and after.
TEST (PresetFiles, HostileNamesTouchNothingOutsideTheirPlace)
{
    const auto pad = writePreset ("User/Pad.fx", 1.0f);
    writePreset ("Pad.fx", 1.0f);
    ASSERT_TRUE (userSupportFolder.getChildFile ("evil.fx").replaceWithText ("keep"));
    // Held, so that no file of the shared data is written while the files are compared.
    const auto shared = plovix::test::sharedServices();
    const auto before = filesBelowHome();

    // "User/Pad" is the telling one: joined to the product folder it leads to a preset that
    // exists, so only treating it as a name keeps it from being found.
    for (auto* name : { "../evil", "/abs", "a\\b", "*", "..", ".", "User/Pad", "con:", "" })
    {
        SCOPED_TRACE (name);
        FrameTestProcessor p;
        p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", name, nullptr);
        const auto result = p.getPresetSession().savePreset();
        EXPECT_FALSE (result);
        // A name that cannot be a file name is refused as such; the caller shows why.
        if (*name != 0)
        {
            EXPECT_EQ (result.status, PresetSaveResult::Status::invalidName);
            EXPECT_EQ (result.message(), "Invalid Preset Name");
        }
        EXPECT_EQ (p.getPresetSession().getPresetFile (name), juce::File());
        if (*name != 0) // an empty pack is the product folder's own
        {
            EXPECT_TRUE (PresetMenu (p.getPresetSession()).getPresetNamesInPack (name).isEmpty());
        }

        // The name was set on the meta tree for the save. With fresh trees it is empty again, so a
        // load that took effect would show, and none is skipped because the preset already seems
        // loaded.
        p.getPresetSession().getLoadedPreset().resetPresetTrees();
        p.getPresetSession().loadPreset (name);
        EXPECT_TRUE (waitUntilIdle (p));
        EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "");
    }
    // Compared before the part below, which does move a file.
    EXPECT_EQ (filesBelowHome(), before);
    EXPECT_TRUE (pad.existsAsFile());

    // A download claiming a pack that leads elsewhere is filed with the user's own presets.
    const auto loose = writePreset ("Lost.fx", makePreset ("Lost", 1.0f, [] (auto& t) { t.setProperty ("pack", "../../Escaped", nullptr); }));
    FrameTestProcessor p;
    p.getPresetSession().addPresetToPackList (loose);
    EXPECT_TRUE (presetFolder().getChildFile ("User/Lost.fx").existsAsFile());
    EXPECT_FALSE (loose.exists());
    // "../../Escaped" leads to different places depending on the folder it starts from, so both
    // candidates are checked.
    EXPECT_FALSE (userSupportFolder.getChildFile ("Escaped").exists());
    EXPECT_FALSE (userPresetsFolder.getChildFile ("Escaped").exists());
}
