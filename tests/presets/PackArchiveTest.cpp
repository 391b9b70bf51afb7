#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "presets/PackArchive.h"
#include "presets/ZipDirectory.h"
#include "presets/ZipFixture.h"
#include "support/TestHelpers.h"

#include <functional>
#include <map>

using namespace plovix::test;

namespace
{
juce::File target() { return testHome().getChildFile ("target"); }
juce::File outside() { return testHome().getChildFile ("outside"); }

// Every file below the folder with its content; the install's own bookkeeping left out.
std::map<juce::String, juce::String> snapshot (const juce::File& folder)
{
    std::map<juce::String, juce::String> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto path = entry.getFile().getRelativePathFrom (folder);
        if (! path.startsWith ("Settings"))
            files[path] = entry.isDirectory() ? juce::String ("<folder>") : entry.getFile().loadFileAsString();
    }
    return files;
}

bool isBelowAllowedFolder (const juce::String& path)
{
    for (auto* allowed : { "Presets", "Presets/Plovix", "Samples", "Downloads" })
        if (path == allowed)
            return true;
    for (auto* allowed : { "Presets/Plovix/", "Samples/", "Downloads/" })
        if (path.startsWith (allowed))
            return true;
    return false;
}

PackArchive::Outcome installZip (const std::vector<RawZipEntry>& entries)
{
    const auto zip = makeRawZip (entries);
    juce::MemoryInputStream in (zip, false);
    return PackArchive::install (in, target(), PackArchive::contentPackLimits ("Plovix"));
}

const std::string cafeUtf8 = "Samples/Caf\xc3\xa9 Keys/a.wav";
} // namespace

TEST (PackArchive, EveryCaseWritesOnlyWhereItMayAndLeavesTheUsersFilesAlone)
{
    using Outcome = PackArchive::Outcome;
    struct Case
    {
        const char* what;
        std::vector<RawZipEntry> entries;
        Outcome expected;
        const char* installedPath = nullptr;   // a file the install must have written, UTF-8
        std::function<void()> prepare = {};
    };

    const auto shortContent = std::string ("RIFF");
    const Case cases[] = {
        { "UTF-8 names with the flag", { { cafeUtf8, "u", true } }, Outcome::installed, "Samples/Caf\xc3\xa9 Keys/a.wav" },
        { "code page 437 without the flag", { { "Samples/Caf\x82 Keys/a.wav", "c" } }, Outcome::installed, "Samples/Caf\xc3\xa9 Keys/a.wav" },
        { "Latin-1 byte without the flag reads as code page 437", { { "Samples/Caf\xe9 Keys/a.wav", "l" } }, Outcome::installed,
          "Samples/Caf\xce\x98 Keys/a.wav" },
        { "Latin-1 byte that claims to be UTF-8", { { "Samples/Caf\xe9/a.wav", "x", true } }, Outcome::unreadable },
        { "overlong UTF-8 with the flag", { { "Samples/\xc0\xaf/a.wav", "x", true } }, Outcome::unreadable },
        { "the Unicode path field names it", { { "Samples/Caf\xe9 Keys/a.wav", "p", false, unicodePathField ("Samples/Caf\xe9 Keys/a.wav", cafeUtf8) } },
          Outcome::installed, "Samples/Caf\xc3\xa9 Keys/a.wav" },
        { "the user's own presets", { { "Presets/Plovix/Pads/ok.fx", "p" }, { "Presets/Plovix/User/Mine.fx", "evil" } }, Outcome::refused },
        { "the user's presets in other letters", { { "Presets/Plovix/Pads/x.fx", "p" }, { "Presets/Plovix/user/Mine.fx", "evil" } }, Outcome::refused },
        { "outside the allowed folders", { { "Samples/a.wav", "a" }, { "Settings/user", "evil" } }, Outcome::refused },
        { "a link entry", { { "Samples/a.wav", "a" }, { "Samples/link.wav", "/etc/passwd", false, {}, -1, true } }, Outcome::refused },
        { "a bomb declaring more than a gigabyte", { { "Samples/a.wav", shortContent, false, {}, 0x30000000 }, { "Samples/b.wav", shortContent, false, {}, 0x30000000 } },
          Outcome::refused },
        { "a bomb whose entry gives more than it declares", { { "Samples/a.wav", "a" }, { "Samples/b.wav", std::string (200000, '\0'), false, {}, 4 } },
          Outcome::refused },
        { "a linked destination folder", { { "Samples/a.wav", "a" }, { "Samples/Linked/b.wav", "b" } }, Outcome::refused, nullptr,
          [] { ASSERT_TRUE (outside().createSymbolicLink (target().getChildFile ("Samples/Linked"), true)); } },
        { "a file of the user's where the pack has one", { { "Samples/Own/a.wav", "pack" }, { "Samples/new.wav", "n" } }, Outcome::installed,
          "Samples/new.wav" },
        { "a move failing midway, after one of the pack's own files was replaced",
          { { "Samples/Pack/p.wav", "v2" }, { "Samples/Pack/q.wav", "q" }, { "Samples/Pack/r.wav", "r" } }, Outcome::failed, nullptr,
          [] {
              ASSERT_EQ (installZip ({ { "Samples/Pack/p.wav", "v1" } }), PackArchive::Outcome::installed);
              PackArchive::failingMoveForTests = 2;
          } },
        { "the pack's own earlier file is replaced", { { "Samples/Pack/p.wav", "v2" } }, Outcome::installed, "Samples/Pack/p.wav",
          [] { ASSERT_EQ (installZip ({ { "Samples/Pack/p.wav", "v1" } }), PackArchive::Outcome::installed); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        target().deleteRecursively();
        outside().deleteRecursively();
        ASSERT_TRUE (outside().createDirectory());
        ASSERT_TRUE (target().getChildFile ("Presets/Plovix/User/Mine.fx").create().wasOk());
        ASSERT_TRUE (target().getChildFile ("Presets/Plovix/User/Mine.fx").replaceWithText ("mine"));
        ASSERT_TRUE (target().getChildFile ("Samples/Own/a.wav").create().wasOk());
        ASSERT_TRUE (target().getChildFile ("Samples/Own/a.wav").replaceWithText ("own"));
        if (c.prepare)
            c.prepare();
        const auto before = snapshot (target());

        const auto outcome = installZip (c.entries);
        PackArchive::failingMoveForTests = -1;
        EXPECT_EQ ((int) outcome, (int) c.expected);

        const auto after = snapshot (target());
        EXPECT_EQ (after.at ("Presets/Plovix/User/Mine.fx"), "mine");
        EXPECT_EQ (after.at ("Samples/Own/a.wav"), "own");
        EXPECT_EQ (outside().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        for (const auto& [path, content] : after)
        {
            if (before.count (path) == 0 || before.at (path) != content)
            {
                EXPECT_TRUE (isBelowAllowedFolder (path)) << path;
            }
        }

        if (c.expected != Outcome::installed)
        {
            EXPECT_EQ (after, before);
        }
        if (c.installedPath != nullptr)
        {
            EXPECT_TRUE (target().getChildFile (juce::String::fromUTF8 (c.installedPath)).existsAsFile());
        }
        EXPECT_TRUE (target().findChildFiles (juce::File::findDirectories, false, ".unpacking*").isEmpty());
    }
    EXPECT_EQ (target().getChildFile ("Samples/Pack/p.wav").loadFileAsString(), "v2");
}

TEST (PackArchive, DamagedDirectoriesAreUnreadable)
{
    const auto good = makeRawZip ({ { "Samples/a.wav", "a" }, { "Samples/b.wav", "b" } });
    juce::Array<ZipDirectory::Entry> entries;
    {
        juce::MemoryInputStream in (good, false);
        ASSERT_TRUE (ZipDirectory::read (in, entries));
        ASSERT_EQ (entries.size(), 2);
    }

    // Every shorter archive and every single changed byte of the directory either reads whole or not at all.
    for (size_t size = 0; size < good.getSize(); ++size)
    {
        juce::MemoryInputStream in (good.getData(), size, false);
        EXPECT_FALSE (ZipDirectory::read (in, entries)) << size;
    }
    juce::Random random (9);
    for (int i = 0; i < 300; ++i)
    {
        auto damaged = good;
        static_cast<juce::uint8*> (damaged.getData())[random.nextInt ((int) damaged.getSize())] = (juce::uint8) random.nextInt (256);
        juce::MemoryInputStream in (damaged, false);
        if (ZipDirectory::read (in, entries))
        {
            for (const auto& entry : entries)
                EXPECT_TRUE (entry.name.isNotEmpty());
        }
        juce::MemoryInputStream again (damaged, false);
        PackArchive::install (again, target(), PackArchive::contentPackLimits ("Plovix"));
    }
}

// Entry paths are read segment by segment before any folder rule: nothing that the file system
// would read as another folder (a doubled slash, ".", a name led by "~", the user's folder in
// other letters or as a file) gets past them, and depth and length are bounded.
TEST (PackArchive, EntryPathsAreCheckedAsSegmentsBeforeTheFolderRules)
{
    const auto limits = PackArchive::contentPackLimits ("Plovix");
    const auto nested = [] (int segments) {
        std::string path = "Samples";
        for (int i = 1; i < segments - 1; ++i)
            path += "/d";
        return path + "/x.wav";
    };

    // Plain segments of 199 bytes each, 1207 bytes in all.
    std::string tooLong = "Samples";
    for (int i = 0; i < 6; ++i)
        tooLong += "/" + std::string (199, 'n');

    struct Case
    {
        std::string path;
        bool installs;
    };
    const Case cases[] = {
        { "Presets/Plovix//User/Mine.fx", false },
        { "Presets/Plovix/./User/Mine.fx", false },
        { "Presets/Plovix/Keys/../User/Mine.fx", false },
        { "Presets/Plovix/User", false },
        { "Presets/Plovix/User/", false },
        { "Presets/Plovix/uSeR/Mine.fx", false },
        { "Presets/Plovix/User./Mine.fx", false },
        { "Presets/Plovix/User /Mine.fx", false },
        { "Presets\\Plovix\\User\\Mine.fx", false },
        { "Presets/Plovix/Keys/~" + std::string (200, 'a') + ".fx", false },
        { "Presets/Plovix/~/Pad.fx", false },
        { "Samples/~root/x.wav", false },
        { "~/x.wav", false },
        { "./Samples/a.wav", false },
        { "Samples//a.wav", false },
        { "Samples/a.wav//", false },
        { "Samples/" + std::string (256, 'n') + ".wav", false },
        { tooLong, false },
        { nested (33), false },
        { nested (500), false },
        { nested (32), true },
        { "Presets/Plovix/Keys/Users.fx", true },
        { "Presets/Plovix/Userland/a.fx", true },
        { "Presets/Plovix/Keys/a~b.fx", true },
    };
    ASSERT_EQ (limits.maxDepth, 32);
    ASSERT_EQ (limits.maxPathBytes, 1024);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path.substr (0, 80));
        target().deleteRecursively();
        ASSERT_TRUE (target().getChildFile ("Presets/Plovix/User/Mine.fx").create().wasOk());
        ASSERT_TRUE (target().getChildFile ("Presets/Plovix/User/Mine.fx").replaceWithText ("mine"));
        const auto before = snapshot (target());

        const auto outcome = installZip ({ { "Samples/good.wav", "g" }, { c.path, c.path.back() == '/' ? "" : "RIFF" } });
        EXPECT_EQ (outcome == PackArchive::Outcome::installed, c.installs);
        EXPECT_EQ (target().getChildFile ("Presets/Plovix/User/Mine.fx").loadFileAsString(), "mine");
        if (! c.installs)
        {
            EXPECT_EQ ((int) outcome, (int) PackArchive::Outcome::refused);
            EXPECT_EQ (snapshot (target()), before);
        }
        for (const auto& [path, content] : snapshot (target()))
            EXPECT_TRUE (isBelowAllowedFolder (path) || path.startsWith ("Presets/Plovix/User")) << path;
    }
}

// A stop asked for at any point (extracting, checking the destinations, moving the files in) ends
// the install as stopped, with the target as it was; asked for never, the same pack installs.
TEST (PackArchive, AStopAtAnyStepLeavesTheTargetAsItWas)
{
    std::vector<RawZipEntry> entries;
    for (int i = 0; i < 12; ++i)
        entries.push_back ({ "Samples/Kit " + std::to_string (i % 3) + "/hit" + std::to_string (i) + ".wav", "RIFF" });

    target().deleteRecursively();
    ASSERT_TRUE (target().getChildFile ("Samples/Own/a.wav").create().wasOk());
    const auto before = snapshot (target());
    const auto zip = makeRawZip (entries);

    for (int allowed = 0;; ++allowed)
    {
        SCOPED_TRACE (allowed);
        auto limits = PackArchive::contentPackLimits ("Plovix");
        int asked = 0;
        limits.shouldStop = [&] { return ++asked > allowed; };
        juce::MemoryInputStream in (zip, false);
        const auto outcome = PackArchive::install (in, target(), limits);
        if (outcome == PackArchive::Outcome::installed)
        {
            EXPECT_TRUE (target().getChildFile ("Samples/Kit 2/hit11.wav").existsAsFile());
            EXPECT_GT (allowed, 12 + 15) << "every entry, destination and move was asked about";
            break;
        }
        ASSERT_EQ ((int) outcome, (int) PackArchive::Outcome::stopped);
        EXPECT_EQ (snapshot (target()), before);
        EXPECT_TRUE (target().findChildFiles (juce::File::findDirectories, false, ".unpacking*").isEmpty());
        ASSERT_LT (allowed, 1000);
    }
}
