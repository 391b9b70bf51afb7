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
