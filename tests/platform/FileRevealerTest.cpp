/*
 * Checks that revealing a file hands its folder to a program called xdg-open as one untouched
 * argument, and that the call reports failure when there is no such program or no folder to show.
 * A fake file manager takes over PATH while a test runs, and its script writes the arguments it
 * got to a record file. The launch is seen only through that file, so the first test pumps
 * messages until it appears and then compares its text.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "platform/FileRevealer.h"
#include "support/TestHelpers.h"

#include <cstdlib>

using plovix::test::pumpMessagesUntil;

namespace
{
// Puts a stand-in "xdg-open" (or none) first and alone on PATH for the test's lifetime.
class FakeFileManager
{
public:
    // The record appears by a rename from a ".tmp" name, so whoever sees the file sees all of its
    // lines. The script sets a PATH of its own because it could not find mv on the test's.
    explicit FakeFileManager (bool present)
    {
        folder.createDirectory();
        if (present)
        {
            // Writes each argument on a line of its own; a shell would have expanded "$(...)" before.
            script.replaceWithText ("#!/bin/sh\nPATH=/usr/bin:/bin\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.getFullPathName()
                                    + ".tmp\" && mv \"" + record.getFullPathName() + ".tmp\" \"" + record.getFullPathName() + "\"\n",
                                    false, false, "\n");
            script.setExecutePermission (true);
        }
        // Kept for the destructor. The new value puts a relative entry ahead of the folder, so the
        // lookup has to get past it.
        previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        ::setenv ("PATH", ("relative-entry:" + folder.getFullPathName()).toRawUTF8(), 1);
    }

    ~FakeFileManager()
    {
        ::setenv ("PATH", previousPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    // Has to stay declared before script and record, which are built from it.
    const juce::File folder = plovix::test::testHome().getChildFile ("fake bin");
    const juce::File script = folder.getChildFile ("xdg-open");
    const juce::File record = folder.getChildFile ("arguments");

private:
    juce::String previousPath;
};
} // namespace

TEST (FileRevealer, OpensTheHoldingFolderAsOneArgumentWithoutAShell)
{
    FakeFileManager fileManager (true);
    // A shell would split this name at its blanks and run touch, leaving a file "pwned" behind.
    const auto folder = plovix::test::testHome().getChildFile ("Up dates $(touch pwned) `id` \"q\"");
    const auto installer = folder.getChildFile ("Setup 1.2.exe");
    ASSERT_TRUE (installer.create().wasOk());

    ASSERT_TRUE (plovix::platform::revealInFileManager (installer));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return fileManager.record.existsAsFile(); }, 10000));
    EXPECT_EQ (fileManager.record.loadFileAsString(), folder.getFullPathName() + "\n");
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (folder.getParentDirectory().getChildFile ("pwned").exists());

    // A folder is shown itself.
    fileManager.record.deleteFile();
    ASSERT_TRUE (plovix::platform::revealInFileManager (folder));
    // Without the deletion above, the wait would end at once on the first call's record.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return fileManager.record.existsAsFile(); }, 10000));
    EXPECT_EQ (fileManager.record.loadFileAsString(), folder.getFullPathName() + "\n");
}

TEST (FileRevealer, FailsWithoutAFileManagerOrAFolder)
{
    FakeFileManager noFileManager (false);
    const auto installer = plovix::test::testHome().getChildFile ("Setup.exe");
    ASSERT_TRUE (installer.create().wasOk());

    EXPECT_FALSE (plovix::platform::revealInFileManager (installer));
    EXPECT_FALSE (plovix::platform::revealInFileManager (juce::File()));
    EXPECT_FALSE (plovix::platform::revealInFileManager (plovix::test::testHome().getChildFile ("gone/Setup.exe")));
}
