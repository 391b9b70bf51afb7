// Host states, presets and a settings file written before the sections were restructured keep
// loading to the same sound (tests/fixtures, written by StateFixturesRecorder.cpp).
#include "frame/StateFixtures.h"

using namespace plovix::test;
using namespace plovix::test::fixtures;

namespace
{
class StateFixture : public ::testing::TestWithParam<const char*>
{
};

// The host's blob or the preset file, through the product's own loading.
void loadFixture (PlovixProcessor& p, const juce::String& name, bool asPreset)
{
    if (asPreset)
    {
        loadPreset (p, presetFile (name));
        return;
    }
    juce::MemoryBlock state;
    ASSERT_TRUE (stateFile (name).loadFileAsData (state));
    loadState (p, state);
}

// One block of silence with the MIDI, on a thread of its own as a host's audio thread.
void playMidi (Product& t, const juce::MidiMessage& message)
{
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        juce::MidiBuffer midi;
        midi.addEvent (message, 3);
        t.p.processBlock (block, midi);
        t.playHead.advance (64, sampleRate);
    });
    audio.join();
}
} // namespace

// For its tests that run code on several threads at once, which the sanitizer step runs.
using StateFixtureConcurrency = StateFixture;

// Loaded into a fresh product it plays what it played when recorded; the state that product
// then gives the host loads, into another, to the same output again.
TEST_P (StateFixtureConcurrency, LoadsToTheRecordedOutputAndSavesAStateThatDoesToo)
{
    const juce::String name (GetParam());
    ASSERT_TRUE (stateFile (name).existsAsFile());
    ASSERT_TRUE (presetFile (name).existsAsFile());
    const bool compared = outputIsCompared (name);
    const auto recorded = compared ? fromText (renderFile (name).loadFileAsString()) : Reference();
    const auto values = valuesFile (name).loadFileAsString();
    ASSERT_TRUE (values.isNotEmpty());

    for (const bool asPreset : { false, true })
    {
        SCOPED_TRACE (asPreset ? "from the preset" : "from the host state");
        juce::MemoryBlock saved;
        Reference first;
        {
            Product t;
            loadFixture (t.p, name, asPreset);
            EXPECT_EQ (valuesOf (t.p), values);
            first = reduce (render (t));
            if (compared)
                expectSameOutput (first, recorded);
            t.p.getStateInformation (saved);
        }

        SCOPED_TRACE ("saved again and restored");
        Product second;
        loadState (second.p, saved);
        EXPECT_EQ (withoutSwings (valuesOf (second.p)), withoutSwings (values));
        const auto again = reduce (render (second));
        if (renderRepeats (name))
            expectSameOutput (again, compared ? recorded : first);
    }
}

INSTANTIATE_TEST_SUITE_P (Recorded, StateFixtureConcurrency, ::testing::ValuesIn (names),
                          [] (const ::testing::TestParamInfo<const char*>& fixture) {
                              return juce::String (fixture.param).replaceCharacter ('-', '_').toStdString();
                          });

// Every file in the fixture folders is one of the table's, so none is left untested.
TEST (StateFixtures, TheTableNamesEveryFixture)
{
    juce::StringArray listed;
    for (const auto* name : names)
        listed.add (name);

    for (const auto* kind : { "states", "presets", "renders", "values" })
    {
        SCOPED_TRACE (kind);
        for (const auto& entry : juce::RangedDirectoryIterator (folder().getChildFile (kind), false, "*", juce::File::findFiles))
            EXPECT_TRUE (listed.contains (entry.getFile().getFileNameWithoutExtension())) << entry.getFile().getFileName();
    }
}

// A product that reads the settings file moves each parameter by the note or controller learnt
// for it, through the block's MIDI as the host hands it over.
TEST (StateFixturesConcurrency, TheSettingsFilesLearntNotesAndControllersMoveTheirParameters)
{
    const auto target = PluginSettingsFile::fileFor (ProductIdentity::shortName());
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (settingsFile().copyFileTo (target));

    // Preparing the product reads its settings.
    Product t;
    for (const auto& l : learnt)
    {
        auto& param = l.param < 0 ? t.p.getBuiltIns().getEnabled() : *t.p.getParam (l.param);
        SCOPED_TRACE (param.getName());
        ASSERT_TRUE (t.p.getLearners().find (param)->hasMappings());

        if (l.note)
        {
            // A learnt note toggles.
            for (int press = 0; press < 2; ++press)
            {
                const auto before = param.getValue();
                playMidi (t, juce::MidiMessage::noteOn (1, l.number, (juce::uint8) 100));
                EXPECT_EQ (param.getValue(), before > 0.5f ? 0.0f : 1.0f);
            }
            continue;
        }

        // A controller sets its share of the range (the cutoff's passes through Hz and back).
        for (const int value : { 127, 0, 89 })
        {
            playMidi (t, juce::MidiMessage::controllerEvent (1, l.number, value));
            EXPECT_NEAR (param.getValue(), (float) value / 127.0f, 0.01f) << value;
        }
    }
}
