/*
 * Exercises how the account's user data tree is loaded from its file and saved back to it. The
 * tests put a file in place, obtain the shared services, change account.userData, let the services
 * go and look at what is on disk. Loading happens while the services are being created and saving
 * while they are destroyed, so the inner scopes, temporaries and resets below decide when a save
 * runs. Saving also depends on the process's age, through a static limit that a test must lower
 * before it can expect a written file.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/SharedProcessData.h"
#include "platform/WideTree.h"
#include "support/FileSizeLimit.h"
#include "support/TestHelpers.h"
#include "support/TestServices.h"

#include <limits>
#include <sys/stat.h>

namespace
{
// Lifts the age limit for one scope. Declare it before the services: locals are destroyed in
// reverse order, so the services' last save still finds the limit at zero.
struct SavingAllowed
{
    SavingAllowed() { UserAccount::minimumProcessAgeForSaveMs = 0; }
    ~SavingAllowed() { UserAccount::minimumProcessAgeForSaveMs = 10000; }
};

juce::File userFile() { return UserAccount::getUserDataFile(); }

// Reads the file with a plain stream instead of through UserAccount, so a test sees what is really
// stored. A file that cannot be opened gives an invalid tree.
juce::ValueTree readUserFile()
{
    juce::FileInputStream in (userFile());
    return in.openedOk() ? juce::ValueTree::readFromStream (in) : juce::ValueTree();
}

void writeUserFile (const juce::ValueTree& tree)
{
    // A test may write its file before any services have run, when the folder need not exist yet.
    userFile().getParentDirectory().createDirectory();
    // FileOutputStream continues at the end of an existing file, so without the delete the new
    // tree would follow the old one and a reader would still get the old.
    userFile().deleteFile();
    juce::FileOutputStream out (userFile());
    tree.writeToStream (out);
}

// The permission bits alone: a regular file's 0100600 masked with 0777 gives 0600. A file that
// cannot be examined gives 0, which no expectation here accepts.
unsigned modeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (unsigned) (info.st_mode & 0777) : 0u;
}

// Searches property names, not values, depth first through the children. Case is ignored, so
// "password" also finds "Old_Password" in a nested child.
bool hasPropertyContaining (const juce::ValueTree& tree, const juce::String& text)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (tree.getPropertyName (i).toString().containsIgnoreCase (text))
            return true;
    for (const auto& child : tree)
        if (hasPropertyContaining (child, text))
            return true;
    return false;
}
} // namespace

TEST (UserDataFile, FirstStartCreatesAnEmptyPrivateFileAndTheFirstSaveFillsIt)
{
    SavingAllowed saving;
    ASSERT_FALSE (userFile().exists());
    {
        // Creating the services already makes the file, empty but with its final permissions. The
        // content comes with the save at the end of this scope.
        auto shared = plovix::test::sharedServices();
        EXPECT_TRUE (userFile().existsAsFile());
        EXPECT_EQ (userFile().getSize(), 0);
        EXPECT_EQ (modeOf (userFile()), 0600u);
        EXPECT_EQ (shared->account.userData.getType().toString(), "userData");
        shared->account.userData.setProperty ("email", "ann@example.com", nullptr);
    }

    const auto saved = readUserFile();
    ASSERT_TRUE (saved.isValid());
    EXPECT_EQ (saved["email"], juce::var ("ann@example.com"));
    // 8.28 rounded to a float and widened to a double has these digits, and the comparison is
    // exact.
    EXPECT_EQ ((double) saved.getChildWithName ("Plovix")["version"], 8.279999732971191);
    EXPECT_EQ (saved["directory"], juce::var (juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName()));
    EXPECT_EQ (modeOf (userFile()), 0600u);
    // The user file is the one file in its folder, so saving has left no temporary file beside it.
    EXPECT_EQ (userFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

TEST (UserDataFile, LoadingStampsTheVersionAndTakesAnExistingDirectory)
{
    const auto kept = plovix::test::testHome().getChildFile ("Kept");
    ASSERT_TRUE (kept.createDirectory());

    // The stored directory is taken if it exists. One that is gone, or a path that is not
    // absolute, gives the desktop instead.
    struct Case { juce::String directory; juce::File expected; };
    const Case cases[] = {
        { kept.getFullPathName(), kept },
        { kept.getChildFile ("gone").getFullPathName(), juce::File::getSpecialLocation (juce::File::userDesktopDirectory) },
        { "relative/path", juce::File::getSpecialLocation (juce::File::userDesktopDirectory) },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree tree ("userData");
        tree.setProperty ("directory", c.directory, nullptr);
        // An older version number, which loading must replace in memory without waiting for a
        // save.
        tree.appendChild (juce::ValueTree ("Plovix").setProperty ("version", 7.5, nullptr), nullptr);
        writeUserFile (tree);

        auto shared = plovix::test::sharedServices();
        EXPECT_EQ (shared->account.directory, c.expected) << c.directory;
        EXPECT_EQ ((double) shared->getProductSettings()["version"], 8.279999732971191);
        // The stamp goes into the Plovix child that was loaded; a second child of that type would
        // make this 2.
        EXPECT_EQ (shared->account.userData.getNumChildren(), 1);
    }
}

TEST (UserDataFile, UnreadableOrShadowedFileGivesAFreshTree)
{
    userFile().getParentDirectory().createDirectory();
    // Text, and a tree of the right type whose property count claims far more than the file holds
    // (read as it stands, it would keep the load busy for seconds to hours).
    const char damaged[] = "userData\0\x04\0\0\0\x01";
    // A number that is not finite, and more properties than any tree may have.
    juce::MemoryOutputStream withNumber;
    // The stream is well formed and has the right type, so the value of "balance" alone has to get
    // it rejected.
    juce::ValueTree ("userData", { { "email", "ann@example.com" }, { "balance", std::numeric_limits<double>::quiet_NaN() } }).writeToStream (withNumber);
    const auto wide = plovix::test::streamWithExtraProperties (juce::ValueTree ("userData"), 80000);
    const auto aside = userFile().getSiblingFile ("user.bad");
    // The lengths are given explicitly because the damaged bytes contain zeros, at which a length
    // taken from the string would stop. The subtraction leaves out the literal's terminator.
    for (const auto& content : { juce::MemoryBlock ("not a value tree at all", 23), juce::MemoryBlock (damaged, sizeof (damaged) - 1),
                                 withNumber.getMemoryBlock(), wide })
    {
        SavingAllowed saving;
        // A file already kept aside is not replaced, so the one from the previous turn has to go
        // or the comparison below would find the old content.
        aside.deleteFile();
        ASSERT_TRUE (userFile().replaceWithData (content.getData(), content.getSize()));
        {
            auto shared = plovix::test::sharedServices();
            EXPECT_EQ (shared->account.userData.getType().toString(), "userData");
            EXPECT_EQ (shared->account.userData.getNumProperties(), 0);
        }

        // Kept aside, not written over by the fresh tree's save.
        juce::MemoryBlock kept;
        ASSERT_TRUE (aside.loadFileAsData (kept));
        EXPECT_EQ (kept, content);
        // The fresh tree was saved under the usual name once the unreadable content had been moved
        // out of the way.
        EXPECT_EQ (readUserFile().getType().toString(), "userData");
    }

    // A second unreadable file does not replace the first one kept aside.
    ASSERT_TRUE (userFile().replaceWithText ("damaged again"));
    // The temporary loads and is destroyed within this statement. The file from the loop's last
    // turn is still aside, so this one needs another name.
    plovix::test::sharedServices();
    EXPECT_TRUE (aside.existsAsFile());
    // The user.bad from the loop and a second file whose name also fits the pattern.
    EXPECT_EQ (userFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "user*.bad").size(), 2);

    // A directory now stands where the file belongs. Loading must still give a usable tree, and
    // must leave the directory there.
    userFile().deleteFile();
    ASSERT_TRUE (userFile().createDirectory());
    auto shared = plovix::test::sharedServices();
    EXPECT_EQ (shared->account.userData.getType().toString(), "userData");
    EXPECT_TRUE (userFile().isDirectory());
}

// A password can enter by a server reply, by a child node or by a property set directly on the
// tree. The three spellings differ in case and in the text around the word, so matching one exact
// name would not be enough.
TEST (UserDataFile, NeverStoresAPassword)
{
    SavingAllowed saving;
    {
        auto shared = plovix::test::sharedServices();
        juce::ValueTree reply ("reply");
        reply.setProperty ("email", "ann@example.com", nullptr);
        reply.setProperty ("password", "hunter2", nullptr);
        shared->account.mergeUserData (reply);
        shared->account.userData.appendChild (juce::ValueTree ("account").setProperty ("Old_Password", "x", nullptr), nullptr);
        shared->account.userData.setProperty ("PASSWORD", "y", nullptr);
    }

    const auto saved = readUserFile();
    EXPECT_EQ (saved["email"], juce::var ("ann@example.com"));
    // Filtering takes the property and keeps the node that held it.
    EXPECT_TRUE (saved.getChildWithName ("account").isValid());
    EXPECT_FALSE (hasPropertyContaining (saved, "password"));
    EXPECT_FALSE (userFile().loadFileAsString().containsIgnoreCase ("hunter2"));
}

TEST (UserDataFile, SaveReplacesAnOpenFileWithAPrivateOne)
{
    SavingAllowed saving;
    writeUserFile (juce::ValueTree ("userData").setProperty ("name", "Old", nullptr));
    // Readable by everyone to begin with, so the 0600 found later must come from the save.
    ASSERT_EQ (::chmod (userFile().getFullPathName().toRawUTF8(), 0644), 0);

    // The temporary services live until the end of this statement, so the save has run before the
    // next line reads the file.
    plovix::test::sharedServices()->account.userData.setProperty ("name", "New", nullptr);
    EXPECT_EQ (readUserFile()["name"], juce::var ("New"));
    EXPECT_EQ (modeOf (userFile()), 0600u);
}

TEST (UserDataFile, FailedWriteKeepsThePreviousFile)
{
    SavingAllowed saving;
    writeUserFile (juce::ValueTree ("userData").setProperty ("name", "Before", nullptr));
    const auto before = userFile().loadFileAsString();

    {
        auto shared = plovix::test::sharedServices();
        shared->account.userData.setProperty ("bulk", juce::String::repeatedString ("x", 200000), nullptr);

        // The limit must be in force during the save. It is declared after the services and would
        // be lifted before they go at the end of the scope, hence the explicit reset below. The
        // 200000 characters cannot fit in 4096 bytes, so the write fails.
        const plovix::test::FileSizeLimit limit (4096);
        ASSERT_TRUE (limit.applied);
        shared.reset();
    }

    EXPECT_EQ (userFile().loadFileAsString(), before);
    // The failed attempt leaves no partial file behind either.
    EXPECT_EQ (userFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

TEST (UserDataFile, YoungProcessDoesNotSave)
{
    const auto age = UserAccount::getProcessAgeMs();
    EXPECT_LT (age, 120000u); // counts from this process's start, not the machine's
    juce::Thread::sleep (50);
    // Ten milliseconds of slack, as the sleep and the age may be measured with different rounding.
    EXPECT_GE (UserAccount::getProcessAgeMs(), age + 40);

    writeUserFile (juce::ValueTree ("userData").setProperty ("name", "Before", nullptr));
    const auto before = userFile().loadFileAsString();

    // A minute more than the present age, so the process still counts as too young when the save
    // is due a moment later.
    UserAccount::minimumProcessAgeForSaveMs = (int) UserAccount::getProcessAgeMs() + 60000;
    plovix::test::sharedServices()->account.userData.setProperty ("name", "After", nullptr);
    EXPECT_EQ (userFile().loadFileAsString(), before);

    // The same change with the limit at zero does reach the file, which shows that the age alone
    // held it back before.
    UserAccount::minimumProcessAgeForSaveMs = 0;
    plovix::test::sharedServices()->account.userData.setProperty ("name", "After", nullptr);
    EXPECT_EQ (readUserFile()["name"], juce::var ("After"));
    // This test moves the limit by hand instead of through SavingAllowed, so it has to put it back
    // for the tests after it.
    UserAccount::minimumProcessAgeForSaveMs = 10000;
}

TEST (UserDataFile, ALogoutStillRemovesTheChildrenEarlierVersionsMergedFromReplies)
{
    juce::ValueTree stored ("userData");
    stored.setProperty ("id", 42, nullptr);
    // The types of the children that came from replies, separated by spaces. A logout removes the
    // children named here; Plovix is not listed and so keeps its settings.
    stored.setProperty ("accountChildTypes", "purchase licence", nullptr);
    stored.appendChild (juce::ValueTree ("purchase").setProperty ("sku", 7, nullptr), nullptr);
    stored.appendChild (juce::ValueTree ("licence"), nullptr);
    stored.appendChild (juce::ValueTree ("Plovix").setProperty ("UISeedColor", "ff102030", nullptr), nullptr);
    writeUserFile (stored);

    auto shared = plovix::test::sharedServices();
    // Loading keeps the child, so its absence further down is the logout's doing.
    ASSERT_TRUE (shared->account.userData.getChildWithName ("purchase").isValid());
    shared->account.clearAccountData();
    EXPECT_FALSE (shared->account.userData.getChildWithName ("purchase").isValid());
    EXPECT_FALSE (shared->account.userData.getChildWithName ("licence").isValid());
    EXPECT_EQ (shared->getProductSettings()["UISeedColor"].toString(), "ff102030");
}

TEST (UserDataFile, AnOverDeepReplyNeverReachesTheFile)
{
    SavingAllowed saving;
    {
        auto shared = plovix::test::sharedServices();
        // A setting unrelated to the reply. If the saved file were too deep to load again, this
        // would be lost with it.
        shared->getProductSettings().setProperty ("UISeedColor", "ff102030", nullptr);

        // A sign-in reply with an object nested 80 deep, as the JSON reader makes it.
        juce::ValueTree reply ("response");
        reply.setProperty ("email", "ann@example.com", nullptr);
        reply.setProperty ("tracking", "x", nullptr);
        reply.setProperty ("list", juce::Array<juce::var> { 1, 2 }, nullptr);
        // Copies of a ValueTree refer to the same node, so appending to node extends reply itself,
        // one level deeper on each turn.
        auto node = reply;
        for (int i = 0; i < 80; ++i)
        {
            juce::ValueTree child ("nested");
            node.appendChild (child, nullptr);
            node = child;
        }
        // The merge picks from the reply: the email is taken, while the unknown property, the
        // array and the nested children are left out.
        shared->account.mergeUserData (reply);
        EXPECT_EQ (shared->account.getUserEmail(), "ann@example.com");
        EXPECT_FALSE (shared->account.userData.hasProperty ("tracking"));
        EXPECT_FALSE (shared->account.userData.hasProperty ("list"));
        EXPECT_FALSE (shared->account.userData.getChildWithName ("nested").isValid());
    }

    // A second load, from the file the scope above has just saved.
    auto shared = plovix::test::sharedServices();
    EXPECT_EQ (shared->account.getUserEmail(), "ann@example.com");
    EXPECT_EQ (shared->getProductSettings()["UISeedColor"].toString(), "ff102030");
    EXPECT_FALSE (userFile().getSiblingFile ("user.bad").exists());
}
