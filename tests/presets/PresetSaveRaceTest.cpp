#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "presets/PresetTestSupport.h"
#include "support/ChildProcessTest.h"

#include <iostream>

using namespace plovix::test;

namespace
{
constexpr int rounds = 300;

// Where the two processes tell each other that a round began and that a save of it ended.
juce::File signal (const juce::String& what, int round)
{
    return testHome().getChildFile ("race").getChildFile (what + juce::String (round));
}

// Saves the preset under the name, marked with the round and the saver. A save never waits for
// the other process's: it is written, or refused because the other one is under way.
bool saveRound (FrameTestProcessor& p, const juce::String& name, const juce::String& saver, int round)
{
    auto meta = p.getPresetSession().getLoadedPreset().getMetaTree();
    meta.setProperty ("name", name, nullptr);
    meta.setProperty ("saver", saver, nullptr);
    meta.setProperty ("round", round, nullptr);
    const auto result = p.getPresetSession().savePreset();
    EXPECT_TRUE (result.wasSaved() || result.status == PresetSaveResult::Status::savingElsewhere) << (int) result.status;
    return result.wasSaved();
}
} // namespace

// Run by the next test, in a process of its own, at the same time as that test.
TEST (PresetSaveRace, ChildSavesTheLowerCaseNameEachRound)
{
    if (! isChildTest())
        GTEST_SKIP() << "run by TwoProcessesSavingCaseVariantsKeepExactlyOneFileEachRound";

    FrameTestProcessor p;
    for (int round = 0; round < rounds; ++round)
    {
        ASSERT_TRUE (pumpMessagesUntil ([round] { return signal ("go", round).existsAsFile(); }, 60000));
        const bool saved = saveRound (p, "pad", "child", round);
        ASSERT_TRUE (signal ("child", round).replaceWithText (saved ? "saved" : "refused"));
    }
}

TEST (PresetSaveRace, TwoProcessesSavingCaseVariantsKeepExactlyOneFileEachRound)
{
    ASSERT_TRUE (testHome().getChildFile ("race").createDirectory());

    juce::ChildProcess child;
    {
        ScopedEnvironment childCase ("PLOVIX_CHILD_CASE", "1");
        ASSERT_TRUE (child.start (juce::StringArray { PLOVIX_TEST_BINARY, "--gtest_filter=PresetSaveRace.ChildSavesTheLowerCaseNameEachRound" },
                                  juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    }

    FrameTestProcessor p;
    int roundsChecked = 0, refusals = 0;
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (signal ("go", round).create().wasOk());
        const bool parentSaved = saveRound (p, "Pad", "parent", round);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return signal ("child", round).getSize() > 0 || ! child.isRunning(); }, 60000));
        ASSERT_TRUE (signal ("child", round).existsAsFile()) << child.readAllProcessOutput();
        const bool childSaved = signal ("child", round).loadFileAsString() == "saved";
        // One of two saves at the same time may be refused, never both.
        ASSERT_TRUE (parentSaved || childSaved);
        refusals += (parentSaved ? 0 : 1) + (childSaved ? 0 : 1);

        // Exactly one file of the name, holding one of this round's saves that went through, whole.
        const auto files = PresetFiles::findPresetFilesNamed (presetFolder(), "pad");
        ASSERT_EQ (files.size(), 1);
        const auto saved = p.getPresetSession().readPresetFile (files[0]);
        ASSERT_TRUE (saved.isValid());
        EXPECT_EQ ((int) saved["round"], round);
        const auto saver = saved["saver"].toString();
        EXPECT_TRUE ((saver == "parent" && parentSaved) || (saver == "child" && childSaved)) << saver;
        EXPECT_EQ (files[0].getFileNameWithoutExtension(), saver == "parent" ? "Pad" : "pad");
        ++roundsChecked;
    }

    const auto output = child.readAllProcessOutput();
    EXPECT_TRUE (child.waitForProcessToFinish (60000));
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_EQ (roundsChecked, rounds);
    std::cout << "saves refused while the other process saved: " << refusals << " of " << 2 * rounds << std::endl;
}
