#pragma once

// The saved-state fixtures (tests/fixtures): host states, ".fx" presets and a settings file
// written by the product before its sections were restructured, and what a fresh product that
// loaded each one played over a fixed input. Shared by the test that keeps them loading to the
// same sound and by the recorder that wrote them.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/FrameTestProcessor.h"
#include "frame/PlovixProcessor.h"
#include "parameters/ParameterNotifier.h"
#include "presets/PresetFiles.h"
#include "support/TestHelpers.h"
#include "support/TestServices.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace plovix::test::fixtures
{
// Fixtures by name: <name>.state (the host's blob), <name>.fx (the preset file) and
// <name>.txt (the reference render). None may be re-recorded: new ones are added.
inline constexpr const char* names[] = {
    "defaults",
    "lowpass-trigger-sine-free",
    "highpass-track-falling-saw-synced-strip",
    "bandpass1-trigger-rising-saw-slopes",
    "bandpass2-track-triangle-synced-warp",
    "bandstop-trigger-square-mix-mod",
    "lowshelf-track-random-walk",
    "highshelf-trigger-sine-synced-half",
    "bandshelf-track-triangle-slow",
    "allpass-trigger-square-synced-slow-envelope",
    "narrowed-ranges",
    "automators-base-and-mix",
    "automators-threshold-and-lfo-amount",
    "mods-negative-fast-envelope",
    "mods-positive-dry-half-warp-phase",
    "envelope-mods-on-res-and-lfo-rate",
};

// Whose output is not compared with its recording. The random-walk wave draws from a generator
// seeded afresh by every oscillator, so no two renders of it agree. The version that recorded the
// fixtures moved the filter's resonance and the LFO's rate by the envelope only when its message
// thread ran, which it never did while rendering: that recording kept them where the load put
// them, which the sound no longer does. Both still load to their recorded values, and the second
// one's saved state plays what the first load did.
inline bool outputIsCompared (const juce::String& name)
{
    return name != "lowshelf-track-random-walk" && name != "envelope-mods-on-res-and-lfo-rate";
}

inline bool renderRepeats (const juce::String& name)
{
    return name != "lowshelf-track-random-walk";
}

inline juce::File folder() { return juce::File (PLOVIX_TEST_FIXTURES); }
inline juce::File stateFile (const juce::String& name) { return folder().getChildFile ("states/" + name + ".state"); }
inline juce::File presetFile (const juce::String& name) { return folder().getChildFile ("presets/" + name + ".fx"); }
inline juce::File renderFile (const juce::String& name) { return folder().getChildFile ("renders/" + name + ".txt"); }
// What each host parameter held once the version that wrote the fixtures had loaded one, with the
// filter type and the LFO's wave: a load must give the same.
inline juce::File valuesFile (const juce::String& name) { return folder().getChildFile ("values/" + name + ".txt"); }
// The per-plug-in settings file as the product wrote it, and the notes and controllers it learnt.
inline juce::File settingsFile() { return folder().getChildFile ("settings/midi-maps.settings"); }

struct Learnt
{
    int param; // host parameter index, or -1 for "Enabled"
    bool note;
    int number;
};

inline constexpr Learnt learnt[] = {
    { PlovixProcessor::resIndex, false, 21 },
    { PlovixProcessor::freqIndex, false, 22 },
    { PlovixProcessor::mixIndex, false, 23 },
    { PlovixProcessor::freqModIndex, false, 24 },
    { PlovixProcessor::modeIndex, true, 60 },
    { -1, true, 61 },
};

//==============================================================================
constexpr double sampleRate = 48000.0;
constexpr int preparedBlock = 512;
constexpr double tempo = 126.0;
// One second, in blocks of these sizes in turn: odd, tiny, prepared and longer than prepared.
constexpr int renderLength = 48000;
constexpr int blockSizes[] = { 512, 64, 1, 37, 128, 300, 16, 700, 512, 5, 256, 480 };
// The reference keeps every stride-th sample of each channel and the energy of each window.
constexpr int stride = 256;
constexpr int window = 1024;

// A kick every 100 ms over quiet noise, the right channel a little different from the left.
inline float inputSample (int channel, int i, juce::Random& random)
{
    const int t = i % 4800;
    const auto kick = 0.8f * std::exp (-(float) t / 1500.0f) * std::sin (0.008f * (float) t * (1.0f + 2.0f * std::exp (-(float) t / 400.0f)));
    const auto noise = 0.05f * (random.nextFloat() * 2.0f - 1.0f);
    return channel == 0 ? kick + noise : 0.9f * kick - noise;
}

// A fresh product as a host starts one: prepared, its transport playing at a fixed tempo and
// "Enabled" on (a load never switches it).
struct Product
{
    Product()
    {
        playHead.bpm = tempo;
        p.setPlayConfigDetails (2, 2, sampleRate, preparedBlock);
        p.prepareToPlay (sampleRate, preparedBlock);
        p.setPlayHead (&playHead);
        p.getBuiltIns().getEnabled().setRealValue (1.0f);
        // The settings read a new product starts with.
        EXPECT_TRUE (waitUntilIdle (p));
    }

    ~Product() { p.releaseResources(); }

    FakePlayHead playHead;
    PlovixProcessor p { plovix::test::sharedServices() };
};

inline void loadState (PlovixProcessor& p, const juce::MemoryBlock& state)
{
    // Whole when the call returns.
    p.setStateInformation (state.getData(), (int) state.getSize());
}

// Through the product's own preset loading: the file goes where a user's presets are, and the
// product loads it by name.
inline void loadPreset (PlovixProcessor& p, const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    const auto target = PresetFiles::presetFile (p.getPresetSession().getPresetFolder(), "User", name);
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.copyFileTo (target));
    p.getPresetSession().loadPreset (name);
}

// One second of the input through the product on a thread of its own, as a host's audio thread,
// with no message delivered meanwhile. Both channels, end to end.
inline std::vector<float> render (Product& t)
{
    std::vector<float> left, right;
    std::thread audio ([&] {
        juce::Random random (31);
        int position = 0;
        for (size_t b = 0; position < renderLength; ++b)
        {
            const int n = juce::jmin (blockSizes[b % std::size (blockSizes)], renderLength - position);
            juce::AudioBuffer<float> block (2, n);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    block.setSample (c, i, inputSample (c, position + i, random));

            juce::MidiBuffer midi;
            t.p.processBlock (block, midi);
            t.playHead.advance (n, sampleRate);
            position += n;

            left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
            right.insert (right.end(), block.getReadPointer (1), block.getReadPointer (1) + n);
        }
    });
    audio.join();
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

//==============================================================================
// What a render is compared by.
struct Reference
{
    std::vector<float> samples;
    std::vector<double> energies;
};

inline Reference reduce (const std::vector<float>& out)
{
    Reference r;
    for (size_t i = 0; i < out.size(); i += (size_t) stride)
        r.samples.push_back (out[i]);
    for (size_t start = 0; start < out.size(); start += (size_t) window)
    {
        double sum = 0.0;
        for (size_t i = start; i < juce::jmin (out.size(), start + (size_t) window); ++i)
            sum += (double) out[i] * (double) out[i];
        r.energies.push_back (sum);
    }
    return r;
}

inline juce::String toText (const Reference& r)
{
    juce::String text;
    text << "samples " << (int) r.samples.size() << " every " << stride << "\n";
    for (const auto s : r.samples)
        text << juce::String::formatted ("%.9e\n", (double) s);
    text << "energies " << (int) r.energies.size() << " of " << window << "\n";
    for (const auto e : r.energies)
        text << juce::String::formatted ("%.17g\n", e);
    return text;
}

inline Reference fromText (const juce::String& text)
{
    Reference r;
    const auto lines = juce::StringArray::fromLines (text);
    int line = 0;
    const auto section = [&] (const char* title) {
        const auto count = line < lines.size() && lines[line].startsWith (title) ? lines[line].fromFirstOccurrenceOf (" ", false, false).getIntValue() : 0;
        ++line;
        return count;
    };
    // Read back to the bit: the library's own number parsing may round the last digit otherwise.
    for (int n = section ("samples"); n > 0 && line < lines.size(); --n)
        r.samples.push_back (std::strtof (lines[line++].toRawUTF8(), nullptr));
    for (int n = section ("energies"); n > 0 && line < lines.size(); --n)
        r.energies.push_back (std::strtod (lines[line++].toRawUTF8(), nullptr));
    return r;
}

// A loaded product's parameters as the values files hold them.
inline juce::String valuesOf (PlovixProcessor& p)
{
    juce::String text;
    for (int i = 0; i < p.getNumParams(); ++i)
    {
        auto* q = p.getParam (i);
        // Formatted as UTF-8 bytes: the units may hold a degree sign.
        char line[512];
        std::snprintf (line, sizeof (line), "P%d %s host=%.9g real=%.9g cur=%.9g..%.9g units=%s auto=%d\n", i, q->getName (100).toRawUTF8(),
                       (double) q->getValue(), (double) q->getRealValue(), (double) q->getCurrentRange().start,
                       (double) q->getCurrentRange().end, q->getUnits().toRawUTF8(), (int) q->isAutomated());
        text << juce::String (juce::CharPointer_UTF8 (line));
    }
    text << "type=" << p.getFilterType() << " wave=" << p.getLfoWave() << "\n";
    return text;
}

// The same without where running automators happened to have their parameters when saved: a state
// saved after playing holds other swings than the fixture, over the same bases.
inline juce::String withoutSwings (const juce::String& values)
{
    juce::StringArray lines;
    lines.addLines (values);
    for (auto& line : lines)
        if (line.endsWith ("auto=1"))
            line = line.upToFirstOccurrenceOf (" real=", false, false) + line.fromFirstOccurrenceOf (" cur=", true, false);
    return lines.joinIntoString ("\n");
}

// Samples within 1e-6; each window's energy within a relative 1e-5.
inline void expectSameOutput (const Reference& actual, const Reference& expected)
{
    ASSERT_FALSE (expected.samples.empty());
    ASSERT_EQ (actual.samples.size(), expected.samples.size());
    ASSERT_EQ (actual.energies.size(), expected.energies.size());
    for (size_t i = 0; i < expected.samples.size(); ++i)
        ASSERT_NEAR (actual.samples[i], expected.samples[i], 1.0e-6f) << "sample " << i * (size_t) stride;
    for (size_t w = 0; w < expected.energies.size(); ++w)
        ASSERT_NEAR (actual.energies[w], expected.energies[w], 1.0e-5 * (1.0 + expected.energies[w])) << "window " << w;
}
} // namespace plovix::test::fixtures
