// Preset names that juce::File would read as home folders ("~", "~user") or, with no such user, as
// a relative path whose containment test never ends: they are never saved, and a file of such a
// name found in a pack folder is never loaded, by name, menu, stepping or program change.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "presets/PresetTestSupport.h"

using namespace plovix::test;

namespace
{
// The preset files, and every file of the home folder outside the configuration folder (where the
// library keeps its catalogs).
std::set<juce::String> presetAndHomeFiles()
{
    std::set<juce::String> files;
    for (const auto& path : filesBelowHome())
        if (! path.startsWith (".config/") || path.startsWith (presetFolder().getRelativePathFrom (testHome()) + "/"))
            files.insert (path);
    return files;
}
} // namespace

TEST (HomeFolderNames, APresetNamedLikeAHomeFolderIsNotSaved)
{
    const auto mine = writePreset ("User/Mine.fx", 1.0f);
    const auto mineText = mine.loadFileAsString();
    const auto before = presetAndHomeFiles();

    for (const auto& name : { juce::String ("~"), juce::String ("~root"), "~" + juce::String::repeatedString ("a", 200), juce::String (" ~x") })
    {
        SCOPED_TRACE (name.substring (0, 20));
        FrameTestProcessor p;
        p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", name, nullptr);
        const auto result = p.getPresetSession().savePreset();
        EXPECT_FALSE (result.wasSaved());
        EXPECT_EQ (result.message(), "Invalid Preset Name");
        EXPECT_EQ (PresetFiles::fileNameOf (name), juce::String());
        EXPECT_EQ (PresetFiles::presetFile (presetFolder(), "User", name), juce::File());
        EXPECT_EQ (PresetFiles::presetFile (presetFolder(), name, "Pad"), juce::File());
    }
    EXPECT_EQ (presetAndHomeFiles(), before);
    EXPECT_EQ (mine.loadFileAsString(), mineText);

    // A "~" inside a name is a name like any other.
    FrameTestProcessor p;
    p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Pad~1", nullptr);
    EXPECT_TRUE (p.getPresetSession().savePreset());
    EXPECT_TRUE (presetFolder().getChildFile ("User/Pad~1.fx").existsAsFile());
}

TEST (HomeFolderNames, AFileNamedLikeAHomeFolderIsNeverLoaded)
{
    const auto tildeName = "~" + juce::String::repeatedString ("a", 200);
    writePreset ("Keys/a.fx", 1.0f);
    writePreset ("Keys/b.fx", 2.0f);
    const auto tilde = writePreset ("Keys/" + tildeName + ".fx", makePreset (tildeName, 5.0f));
    const auto tildeText = tilde.loadFileAsString();

    FrameTestProcessor p;
    const auto names = presetNamesOf (p);
    const auto index = names.indexOf (tildeName);

    // By name, and by the menu's index.
    loadAndWait (p, tildeName);
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "");
    if (index >= 0)
    {
        p.getPresetStepper().loadPresetByIndex (index);
        ASSERT_TRUE (waitUntilIdle (p));
        EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "");
    }

    // Stepping goes past it both ways.
    loadAndWait (p, "b");
    p.getPresetStepper().loadNextPreset();
    ASSERT_TRUE (waitUntilIdle (p));
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "a");
    p.getPresetStepper().loadPreviousPreset();
    ASSERT_TRUE (waitUntilIdle (p));
    EXPECT_EQ (p.getPresetSession().getLoadedPreset().getPresetName(), "b");
    EXPECT_NEAR (p.gain->getRealValue(), 2.0f, 1e-6f);

    // A program change for each place in the list.
    FakePlayHead playHead;
    FrameTestProcessor q;
    q.setMainProcessor (true);
    prepare (q, playHead, 48000.0, 128);
    presetNamesOf (q);
    for (int program = 0; program < names.size() + 1; ++program)
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
        q.processBlock (buffer, midi);
        ASSERT_TRUE (deliverPostedMessages());
        ASSERT_TRUE (waitUntilIdle (q));
        EXPECT_NE (q.getPresetSession().getLoadedPreset().getPresetName(), tildeName) << program;
    }

    EXPECT_EQ (tilde.loadFileAsString(), tildeText);
}
