// Loads the built VST3 bundle through JUCE's VST3 hosting, as a DAW would.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "dsp/FilterCases.h"
#include "dsp/MelScale.h"
#include "frame/FrameTestProcessor.h"
#include "frame/InternalPlugin.h"
#include "frame/PlovixProcessor.h"
#include "platform/SharedGlobals.h"
#include "parameters/MidiParam.h"
#include "parameters/ParameterLearners.h"
#include "support/HostedBundle.h"
#include "support/TestHelpers.h"
#include "support/TestServices.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <atomic>
#include <complex>
#include <functional>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using plovix::test::loadBundle;
using plovix::test::ownState;
using plovix::test::ownStateBytes;
using plovix::test::productParameters;

// The plug-in's own state tree inside a hosted state (JUCE's host keeps the component's state as
// base64 in binary-wrapped XML; the wrapper puts a short header before the tree), as text for messages.
juce::String pluginTreeText (const juce::MemoryBlock& hosted)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize());
    juce::MemoryBlock component;
    if (xml == nullptr || ! component.fromBase64Encoding (xml->getChildElementAllSubText ("IComponent", {})))
        return "(unreadable)";
    for (size_t offset = 0; offset < juce::jmin ((size_t) 32, component.getSize()); ++offset)
    {
        const auto tree = juce::ValueTree::readFromData ((const char*) component.getData() + offset, component.getSize() - offset);
        if (tree.isValid() && tree.getNumChildren() > 0)
            return tree.toXmlString();
    }
    return "(no tree)";
}

juce::File bundle() { return plovix::test::vst3Bundle(); }
void prepare (juce::AudioPluginInstance& plugin, juce::AudioPlayHead& playHead) { plovix::test::prepareBundle (plugin, playHead); }

// Feeds quiet blocks until the plug-in answers with sound: while its loading thread works (the
// settings file, with the learnt note, is read after it is created) its output is silent.
bool waitUntilPlaying (juce::AudioPluginInstance& plugin, plovix::test::FakePlayHead& playHead)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    return plovix::test::pumpMessagesUntil ([&] {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.01f, 512);
        plugin.processBlock (buffer, midi);
        playHead.advance (512, 48000.0);
        return buffer.getMagnitude (0, 0, 512) > 0.0f;
    });
}

// Restores the state into the plug-in and waits until the state it saves is the expected one:
// the product and then each section apply their parts on loading threads of their own.
bool restoresTo (juce::AudioPluginInstance& target, const juce::MemoryBlock& from, const juce::MemoryBlock& expected)
{
    target.setStateInformation (from.getData(), (int) from.getSize());
    juce::MemoryBlock saved;
    const bool same = plovix::test::pumpMessagesUntil ([&] {
        target.getStateInformation (saved);
        return saved == expected;
    });
    if (! same)
        ADD_FAILURE() << "saved state differs:\n" << pluginTreeText (saved) << "\nexpected:\n" << pluginTreeText (expected);
    return same;
}

// The per-plug-in settings file a user leaves after learning a note for "Enabled". Written
// before the bundle loads, in the configuration folder the test process and the bundle share.
void learnNoteForEnabled (int note)
{
    juce::ValueTree settings ("settings");
    settings.setProperty ("pluginName", "Plovix", nullptr);
    MidiLearner learner;
    learner.setIdentifier ("intPlugEnabled");
    learner.loadMappings (settings.getOrCreateChildWithName ("intPlugEnabled", nullptr));
    learner.addMapping (MidiMapEntry (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127)));

    const auto file = PluginSettingsFile::fileFor ("Plovix");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    settings.writeToStream (out);
}

// A newly loaded instance of the bundle, prepared with a transport, and its product parameters.
// It finds the note learnt for "Enabled" in its settings file.
struct PreparedBundle
{
    explicit PreparedBundle (int noteForEnabled) : plugin (load (noteForEnabled))
    {
        if (plugin == nullptr)
            return;
        prepare (*plugin, playHead);
        params = productParameters (*plugin);
    }

    static std::unique_ptr<juce::AudioPluginInstance> load (int noteForEnabled)
    {
        learnNoteForEnabled (noteForEnabled);
        return loadBundle();
    }

    plovix::test::FakePlayHead playHead;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::Array<juce::AudioProcessorParameter*> params;
};

// The tones a response is measured at: multiples of 10 Hz, so that a window of 4800 samples at
// 48 kHz holds whole cycles of each and they do not leak into one another.
constexpr std::array<double, 8> toneHz { 100, 190, 370, 720, 1390, 2680, 5180, 10000 };
// One complex value per tone.
using Tones = std::array<std::complex<double>, toneHz.size()>;

// Feeds a hosted plug-in a steady sum of the tones in 512-sample blocks and measures its
// response at each tone, output over input, on the left channel.
class ToneMeter
{
public:
    ToneMeter (juce::AudioPluginInstance& p, plovix::test::FakePlayHead& head) : plugin (p), playHead (head)
    {
        for (int n = 0; n < window; ++n)
            for (size_t k = 0; k < toneHz.size(); ++k)
                turns[(size_t) n][k] = std::polar (1.0, -2.0 * std::numbers::pi * toneHz[k] * n / rate);
    }

    void run (int blocks, const juce::MidiBuffer& firstBlockMidi = {})
    {
        for (int b = 0; b < blocks; ++b)
            runBlock (b == 0 ? firstBlockMidi : juce::MidiBuffer());
    }

    Tones measure (int settleBlocks)
    {
        run (settleBlocks);
        Tones in {}, out {};
        for (int n = 0; n < window;)
        {
            runBlock ({});
            for (int i = 0; i < blockSize && n < window; ++i, ++n)
                for (size_t k = 0; k < toneHz.size(); ++k)
                {
                    in[k] += (double) input.getSample (0, i) * turns[(size_t) n][k];
                    out[k] += (double) block.getSample (0, i) * turns[(size_t) n][k];
                }
        }
        Tones response;
        for (size_t k = 0; k < toneHz.size(); ++k)
            response[k] = out[k] / in[k];
        return response;
    }

    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512, window = 4800;

private:
    void runBlock (const juce::MidiBuffer& midi)
    {
        for (int i = 0; i < blockSize; ++i, ++position)
        {
            double x = 0.0;
            for (size_t k = 0; k < toneHz.size(); ++k)
                x += 0.04 * std::sin (2.0 * std::numbers::pi * toneHz[k] * (double) position / rate + (double) k);
            input.setSample (0, i, (float) x);
            input.setSample (1, i, (float) x);
        }
        block.makeCopyOf (input, true);
        juce::MidiBuffer events (midi);
        plugin.processBlock (block, events);
        playHead.advance (blockSize, rate);
    }

    juce::AudioPluginInstance& plugin;
    plovix::test::FakePlayHead& playHead;
    juce::AudioBuffer<float> input { 2, blockSize }, block { 2, blockSize };
    juce::int64 position = 0;
    std::vector<Tones> turns = std::vector<Tones> (window); // e^(-iwn) per sample and tone
};

// A host's saved state of the product with the auto-filter's response replaced.
juce::MemoryBlock withFilterType (const juce::MemoryBlock& hostState, int type)
{
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
    const auto own = ownStateBytes (component);
    juce::MemoryInputStream in (own, false);
    auto tree = juce::ValueTree::readFromStream (in);
    auto autoFilter = tree.getChildWithName ("AutoFilter");
    if (! autoFilter.hasProperty ("filterType"))
    {
        ADD_FAILURE() << "no auto-filter response in the state";
        return {};
    }
    autoFilter.setProperty ("filterType", type, nullptr);

    juce::MemoryBlock rewritten;
    {
        juce::MemoryOutputStream out (rewritten, false);
        tree.writeToStream (out);
        out.write (own.begin() + in.getPosition(), own.getSize() - (size_t) in.getPosition());
    }
    component->deleteAllTextElements();
    component->addTextElement (rewritten.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*head, result);
    return result;
}

// Counts what the host hears of one of its parameters.
struct HostListener : juce::AudioProcessorParameter::Listener
{
    explicit HostListener (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~HostListener() override { param.removeListener (this); }
    void parameterValueChanged (int, float v) override { last = v; ++changes; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& param;
    std::atomic<int> changes { 0 };
    std::atomic<float> last { -1.0f };
};

// "Freq" in Hz and "Res" as 0 … 1 (it runs 0.1 … 2) in a host's saved state of the product.
std::pair<float, float> savedFreqAndRes (const juce::MemoryBlock& hostState)
{
    const auto autoFilter = ownState (hostState).getChildWithName ("AutoFilter");
    return { autoFilter.getChildWithName ("Freq")["value"], ((float) autoFilter.getChildWithName ("Res")["value"] - 0.1f) / 1.9f };
}
} // namespace

TEST (HostedBundle, LayoutIsAValidLinuxVst3Bundle)
{
    ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
    EXPECT_EQ (bundle().getFileName(), "QM Plovix.vst3");
    EXPECT_TRUE (bundle().getChildFile ("Contents/x86_64-linux/QM Plovix.so").existsAsFile());
}

TEST (HostedBundle, DescribesItselfAsTheProduct)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle().getFullPathName());
    ASSERT_EQ (types.size(), 1);
    const auto& d = *types[0];
    EXPECT_EQ (d.name, "QM Plovix");
    EXPECT_EQ (d.manufacturerName, "Quillmoor Software");
    EXPECT_EQ (d.version, "8.2.8");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_TRUE (d.category.contains ("Filter")) << d.category;
}

TEST (HostedBundle, ProcessesAudioAndRestoresItsState)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    plovix::test::FakePlayHead playHead;
    prepare (*plugin, playHead);

    // Settings away from their defaults, in the product and in both sections; a host hands
    // them to the plug-in with the next block.
    auto params = productParameters (*plugin);
    ASSERT_EQ (params.size(), 20);
    for (int i : { 2, 3, 10, 14, 15, 16 })
        params[i]->setValueNotifyingHost (0.3f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.25f * std::sin ((float) (block * 512 + i) * 0.05f));
        plugin->processBlock (buffer, midi);
        playHead.advance (512, 48000.0);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);

    // A restored state saves back to the same bytes, into a fresh instance and once more from
    // there; so does a fresh instance's very first state.
    auto second = loadBundle();
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (restoresTo (*second, state, state));
    EXPECT_NEAR (productParameters (*second)[14]->getValue(), 0.3f, 0.02f);

    auto fresh = loadBundle();
    auto third = loadBundle();
    ASSERT_NE (fresh, nullptr);
    ASSERT_NE (third, nullptr);
    juce::MemoryBlock freshState;
    fresh->getStateInformation (freshState);
    EXPECT_TRUE (restoresTo (*third, freshState, freshState));

    plugin->releaseResources();
}

TEST (HostedBundle, ShowsTheTwentyParametersInOrder)
{
    struct Row { const char* name; const char* id; };
    // Host identifiers are derived from the parameters' own identifiers.
    const Row rows[] = {
        { "Mix", "Mix" },               { "Track Mode", "Mode" },        { "Threshold", "Threshold" },
        { "Attack", "Attack" },         { "Decay", "Decay" },            { "Sustain", "Sustain" },
        { "Release", "Release" },       { "Attack Slope", "AttackSlope" }, { "Release Slope", "ReleaseSlope" },
        { "Mix Mod", "Mix Mod" },       { "Freq Mod", "Freq Mod" },      { "Res Mod", "Res Mod" },
        { "LFO F Mod", "LFO F Mod" },   { "LFO Amp Mod", "LFO Amp Mod" }, { "Freq", "Base" },
        { "Res", "Res" },               { "LFO Freq", "Freq" },          { "LFO %", "Amp" },
        { "Warp", "Skew" },             { "Phase", "Phase" },
    };

    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    const auto params = productParameters (*plugin);
    ASSERT_EQ (params.size(), 20);

    for (int i = 0; i < 20; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (params[i]->getName (64), rows[i].name);
        auto* hosted = dynamic_cast<juce::AudioPluginInstance::HostedParameter*> (params[i]);
        ASSERT_NE (hosted, nullptr);
        // The VST3 id: the identifier's string hash with the sign bit cleared.
        const auto expected = (juce::uint32) juce::String (rows[i].id).hashCode() & 0x7fffffffu;
        EXPECT_EQ (hosted->getParameterID(), juce::String (expected));
    }
}

TEST (HostedBundle, FreshInstanceIsDryUntilALearntNoteSwitchesItOn)
{
    PreparedBundle hosted (62);
    ASSERT_NE (hosted.plugin, nullptr);
    auto& plugin = hosted.plugin;
    auto& playHead = hosted.playHead;
    // A low cutoff, so that the effect is plainly audible once on.
    hosted.params[14]->setValueNotifyingHost (0.1f);
    ASSERT_TRUE (waitUntilPlaying (*plugin, playHead));

    juce::AudioBuffer<float> buffer (2, 512), input;
    juce::Random random (3);
    float dryError = 0.0f, wetDifference = 0.0f;

    for (int block = 0; block < 24; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        input.makeCopyOf (buffer);

        juce::MidiBuffer midi;
        if (block == 12)
            midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 127), 0);
        plugin->processBlock (buffer, midi);
        playHead.advance (512, 48000.0);

        // Off: every channel is the input times one steady gain (the channel strip), once the
        // strip's 10 ms fade-in is over.
        if (block >= 2 && block < 12)
            for (int c = 0; c < 2; ++c)
            {
                const float gain = buffer.getSample (c, 0) / input.getSample (c, 0);
                EXPECT_GT (gain, 0.5f);
                for (int i = 0; i < 512; ++i)
                    dryError = juce::jmax (dryError, std::abs (buffer.getSample (c, i) - gain * input.getSample (c, i)));
            }

        // On (after the one-block crossfade): the filtered signal is no longer a scaled input.
        if (block >= 14)
        {
            const float gain = buffer.getMagnitude (0, 0, 512) / input.getMagnitude (0, 0, 512);
            for (int i = 0; i < 512; ++i)
                wetDifference = juce::jmax (wetDifference, std::abs (buffer.getSample (0, i) - gain * input.getSample (0, i)));
        }
    }

    EXPECT_LT (dryError, 1.0e-5f);
    EXPECT_GT (wetDifference, 0.05f);
    plugin->releaseResources();
}

TEST (HostedBundle, TheSameStateAlwaysGivesTheSameFilter)
{
    PreparedBundle hosted (62);
    ASSERT_NE (hosted.plugin, nullptr);
    auto& plugin = hosted.plugin;
    auto& params = hosted.params;
    ASSERT_EQ (params.size(), 20);

    // No envelope depths and no LFO amount: the cutoff is "Freq"'s own. All wet.
    for (int i = PlovixProcessor::mixModIndex; i <= PlovixProcessor::lfoAmpModIndex; ++i)
        params[i]->setValueNotifyingHost (0.5f);
    params[PlovixProcessor::lfoAmountIndex]->setValueNotifyingHost (0.0f);
    params[PlovixProcessor::mixIndex]->setValueNotifyingHost (1.0f);

    ToneMeter meter (*plugin, hosted.playHead);
    // Returns once the settings file, with the learnt note, has been read.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    // Switched off, the output is the input through the channel strip alone.
    const auto strip = meter.measure (8);
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 127), 0);
    meter.run (1, note);

    // Each state waits until the plug-in holds the host's writes (it sends none of them back).
    const auto& mel = melSpectrumRange;
    const auto stateWith = [&] (float freq, float res) {
        params[PlovixProcessor::freqIndex]->setValueNotifyingHost (freq);
        params[PlovixProcessor::resIndex]->setValueNotifyingHost (res);
        juce::MemoryBlock saved;
        EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] {
            meter.run (1);
            plugin->getStateInformation (saved);
            const auto [freqHz, heldRes] = savedFreqAndRes (saved);
            return std::abs (ParameterValueObject::positionOf (mel, freqHz) - freq) < 1e-5f && std::abs (heldRes - res) < 1e-5f;
        }));
        meter.run (2);
        plugin->getStateInformation (saved);
        return saved;
    };
    // The states loaded in between differ in "Freq" and "Res" too, so a value of theirs that
    // came back after the next load would show in the measured filter.
    const juce::MemoryBlock others[] = { stateWith (0.7f, 0.2f), stateWith (0.25f, 0.8f) };
    const auto saved = stateWith (0.4f, 0.6f);

    // Restores a state as a host does, and returns the response the plug-in then saves. A save
    // waits for the loads still running, the sections' included. Blocks then run until one has
    // run after the host showed the state's "Freq" and "Res": the host sends the plug-in's
    // reports of its values back as writes with the next block, and a report of this state must
    // not come back after the next state has loaded.
    // For failure messages: what the plug-in holds now.
    const auto held = [&] {
        juce::MemoryBlock now;
        plugin->getStateInformation (now);
        const auto [freqHz, res] = savedFreqAndRes (now);
        return " (the plug-in holds Freq " + juce::String (freqHz) + " Hz, Res " + juce::String (res) + ")";
    };
    const auto restore = [&] (const juce::MemoryBlock& hostState) {
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        juce::MemoryBlock now;
        plugin->getStateInformation (now);
        const auto [freqHz, res] = savedFreqAndRes (hostState);
        EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] {
            const bool shown = std::abs (params[PlovixProcessor::freqIndex]->getValue() - ParameterValueObject::positionOf (mel, freqHz)) < 1e-5f
                               && std::abs (params[PlovixProcessor::resIndex]->getValue() - res) < 1e-5f;
            meter.run (1);
            return shown;
        }, 10000)) << "the host does not show the restored Freq " << freqHz << " Hz and Res " << res << held();
        return (int) ownState (now).getChildWithName ("AutoFilter").getProperty ("filterType", 0);
    };

    // The cookbook filter of the saved "Freq" and "Res": Fc is "Freq" taken to 0 … 1 and back
    // through its mel scale (close to but not the identity), and "Res" gives the quality factor,
    // the bandwidth or the gain. The band shelf's bandwidth and the shelves' slope stay 1.
    const auto [freqHz, resValue] = savedFreqAndRes (saved);
    ASSERT_NEAR (resValue, 0.6f, 1e-6f);
    plovix::test::Settings slots;
    slots.fs = ToneMeter::rate;
    slots.fc = mel.convertFrom0to1 (mel.convertTo0to1 (freqHz));
    slots.q = std::pow (2.0, 8.0 * resValue - 4.0);
    const double width = slots.q;
    const double gain = -24.0 + 48.0 * resValue;
    const double tolerance = std::pow (10.0, 0.01 / 20.0) - 1.0; // 0.01 dB, as a complex ratio

    for (int type = 1; type <= 9; ++type)
    {
        // The responses 1 … 9 in the order of the filter tests' table.
        const auto response = (plovix::test::Response) (type - 1);
        auto expectedSlots = slots;
        expectedSlots.bw = response == plovix::test::Response::bandShelf ? 1.0 : width;
        expectedSlots.gain = gain;
        const auto cookbook = plovix::test::textbook (response, expectedSlots);
        const auto savedOfType = withFilterType (saved, type);
        std::optional<Tones> first;

        int failures = 0;
        for (int load = 0; load < 100 && failures < 3; ++load)
        {
            const int otherType = 1 + (type + load % 8) % 9;
            ASSERT_EQ (restore (withFilterType (others[load % 2], otherType)), otherType);
            ASSERT_EQ (restore (savedOfType), type);
            const auto measured = meter.measure (12);
            if (! first)
                first = measured;

            for (size_t k = 0; k < toneHz.size(); ++k)
            {
                const auto expected = cookbook.response (2.0 * std::numbers::pi * toneHz[k] / ToneMeter::rate);
                const auto filter = measured[k] / strip[k];
                const double error = std::max (std::abs (filter / expected - 1.0), std::abs (measured[k] / (*first)[k] - 1.0));
                if (error > tolerance)
                {
                    ++failures;
                    ADD_FAILURE() << "type " << type << " load " << load << " after type " << otherType << " at " << toneHz[k]
                                  << " Hz: " << juce::Decibels::gainToDecibels (std::abs (filter)) << " dB "
                                  << std::arg (filter) << " rad, expected " << juce::Decibels::gainToDecibels (std::abs (expected))
                                  << " dB " << std::arg (expected) << " rad" << held();
                    break;
                }
            }
        }
    }
    plugin->releaseResources();
}

namespace
{
// The bundle loaded and prepared as a host does before playing, its loading thread done.
struct PlayingBundle
{
    PlayingBundle()
    {
        if (plugin == nullptr)
            return;
        prepare (*plugin, playHead);
        playing = waitUntilPlaying (*plugin, playHead);
    }

    ~PlayingBundle()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    plovix::test::FakePlayHead playHead;
    std::unique_ptr<juce::AudioPluginInstance> plugin = loadBundle();
    bool playing = false;
};

// The host's writes to one parameter: what one application of each gives, per parameter.
struct Written
{
    int index;
    std::function<float (juce::AudioProcessorParameter&)> write;
    std::function<double (float)> applied;
};

const Written writtenParameters[] = {
    { 14, [] (auto& p) { return p.getValueForText ("1000"); }, [] (float v) { return (double) v; } },          // Freq
    { 15, [] (auto&) { return 0.37f; }, [] (float v) { return (double) v; } },                                  // Res
    { 2, [] (auto&) { return 0.61f; }, [] (float v) { return (double) v; } },                                   // Threshold
    { 3, [] (auto&) { return 0.2f; }, [] (float v) { return (double) v; } },                                    // Attack
    { 10, [] (auto&) { return 0.9f; }, [] (float v) { return (double) v; } },                                   // Freq Mod
};
} // namespace

// A host writes a value: the plug-in applies it once and the host, which holds what it wrote,
// hears nothing back. (A value the plug-in reported used to come back in as a new write, moving
// "Freq" one more step up its cutoff scale.)
TEST (HostedBundle, AHostWriteIsAppliedOnce)
{
    PlayingBundle bundle;
    ASSERT_TRUE (bundle.playing);
    auto& plugin = bundle.plugin;
    auto& playHead = bundle.playHead;
    const auto params = productParameters (*plugin);

    juce::AudioBuffer<float> buffer (2, 512);
    const auto play = [&] {
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
        playHead.advance (512, 48000.0);
    };
    // What the plug-in holds, in the host's values: its own state, restored into a second instance.
    const auto heldByPlugin = [&] (int index) {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        PlovixProcessor product { plovix::test::sharedServices() };
        const auto own = ownStateBytes (state);
        product.setStateInformation (own.getData(), (int) own.getSize());
        return product.getParameters()[index]->getValue();
    };

    for (const auto& w : writtenParameters)
    {
        auto& param = *params[w.index];
        SCOPED_TRACE (param.getName (64));
        HostListener heard (param);
        const auto v = w.write (param);

        param.setValue (v);
        for (int i = 0; i < 4; ++i)
            play();
        ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return std::abs (heldByPlugin (w.index) - w.applied (v)) < 1.0e-5; }));
        for (int i = 0; i < 8; ++i)
            play();
        EXPECT_NEAR (heldByPlugin (w.index), w.applied (v), 1.0e-5);
        EXPECT_NEAR (param.getValue(), v, 1.0e-6);
        EXPECT_EQ (heard.changes.load(), 0);
    }

    // "Freq" written from its text shows that text: 1000 Hz, though the scale's two conversions
    // differ (once shown as 1071.9 Hz), and never one step further.
    EXPECT_EQ (params[14]->getText (params[14]->getValue(), 20), "1 kHz");
}

// Host automation while audio runs: each write of a ramp is applied as it comes, once, and none
// comes back, so the parameter follows the ramp step by step and never takes an extra one.
TEST (HostedBundle, AutomationRampIsFollowedWithoutExtraSteps)
{
    PlayingBundle bundle;
    ASSERT_TRUE (bundle.playing);
    auto& plugin = bundle.plugin;
    auto& playHead = bundle.playHead;
    auto& freq = *productParameters (*plugin)[14];
    HostListener heard (freq);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        while (! stop.load())
        {
            buffer.clear();
            juce::MidiBuffer midi;
            plugin->processBlock (buffer, midi);
            playHead.advance (256, 48000.0);
            ++blocks;
        }
    });

    constexpr int steps = 40;
    for (int k = 0; k < steps; ++k)
    {
        const auto v = 0.2f + 0.015f * (float) k;
        freq.setValue (v);
        const auto from = blocks.load();
        EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return blocks.load() >= from + 2; })) << k;
    }
    stop = true;
    audio.join();

    // The last step is where the plug-in stays: the host's own value, read from its state.
    const auto last = 0.2f + 0.015f * (steps - 1);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const auto heldHz = (float) ownState (state).getChildWithName ("Base")["value"];
    EXPECT_NEAR (heldHz, melCutoffHz (last), melCutoffHz (last) * 1.0e-5f);
    EXPECT_EQ (heard.changes.load(), 0);
    EXPECT_NEAR (freq.getValue(), last, 1.0e-6);
}

TEST (HostedBundle, PresetSavedFromItsStateComesBackByProgramChange)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    plovix::test::FakePlayHead playHead;
    prepare (*plugin, playHead);

    juce::AudioBuffer<float> buffer (2, 512);
    const auto play = [&] (std::initializer_list<int> programs) {
        buffer.clear();
        juce::MidiBuffer midi;
        for (int program : programs)
            midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
        plugin->processBlock (buffer, midi);
        playHead.advance (512, 48000.0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    };

    const auto params = productParameters (*plugin);
    ASSERT_EQ (params.size(), 20);
    // "Track Mode" (index 1) is renamed by its value. A renamed parameter makes the plug-in ask
    // the host for a restart from the plug-in's message thread, which JUCE's Linux wrapper runs
    // apart from the host's until an editor is open; JUCE's host asserts on that. It keeps its value.
    const auto mode = params[1]->getValue();
    const auto setAll = [&] (int seed) {
        juce::Random random (seed);
        for (auto* param : params)
            param->setValueNotifyingHost (param == params[1] ? mode : random.nextFloat());
        for (int i = 0; i < 4; ++i)
            play ({});
    };
    const auto values = [&] {
        std::vector<float> v;
        for (auto* param : params)
            v.push_back (param->getValue());
        return v;
    };

    // Settings of the user's, saved as a preset: the product files the bundle's own state.
    setAll (11);
    const auto saved = values();
    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    const auto state = ownStateBytes (hostState);
    {
        PlovixProcessor product { plovix::test::sharedServices() };
        product.setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_FALSE (product.getLoadSave().isBusy());
        product.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Round Trip", nullptr);
        ASSERT_TRUE (product.getPresetSession().savePreset());
    }

    // Changed, then brought back by a program change one step up.
    setAll (12);
    ASSERT_NE (values(), saved);
    play ({ 0 });
    play ({ 1 });
    // The host keeps the values it wrote; the product keeps some on their steps (Phase in whole
    // degrees, the LFO's rate in musical steps) and, once the preset is back, may report those.
    constexpr float stepTolerance = 0.01f;
    const bool restored = plovix::test::pumpMessagesUntil ([&] {
        play ({});
        const auto now = values();
        for (size_t i = 0; i < now.size(); ++i)
            if (std::abs (now[i] - saved[i]) > stepTolerance)
                return false;
        return true;
    });

    const auto now = values();
    for (size_t i = 0; i < now.size(); ++i)
        EXPECT_NEAR (now[i], saved[i], stepTolerance) << params[(int) i]->getName (64);
    EXPECT_TRUE (restored);

    // The host's state names the preset.
    plugin->getStateInformation (hostState);
    EXPECT_EQ (ownState (hostState).getProperty ("name").toString(), "Round Trip");

    plugin->releaseResources();
}

namespace
{
// What a host takes for a user moving a control: a gesture, or a value the plug-in sends it
// (performEdit, which the plug-in can only do from its own message thread). The host's own reading
// of a restore's values (when it calls the restore, or restarts the component) comes on its
// message thread, which is this test's.
struct EditWatch : juce::AudioProcessorListener
{
    explicit EditWatch (juce::AudioProcessor& p) : plugin (p) { plugin.addListener (this); }
    ~EditWatch() override { plugin.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            note ("value " + juce::String (value) + " of parameter " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { note ("begin of " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { note ("end of " + juce::String (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void note (const juce::String& edit)
    {
        const std::scoped_lock hold (lock);
        edits.add (edit);
    }
    juce::StringArray take()
    {
        const std::scoped_lock hold (lock);
        return std::exchange (edits, {});
    }

    juce::AudioProcessor& plugin;
    std::mutex lock;
    juce::StringArray edits;
};

// A host's saved state of the product with the product's own part replaced.
juce::MemoryBlock withOwnState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& own)
{
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
    {
        ADD_FAILURE() << "no component state in the host's state";
        return {};
    }
    component->deleteAllTextElements();
    component->addTextElement (own.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*head, result);
    return result;
}
} // namespace

// A DAW opening sessions: right after setStateInformation returns, the host reads every restored
// value, and neither the restore nor the half second after it looks to the host like a user moving
// a control (which would mark the project modified, add undo steps and write automation).
TEST (HostedBundle, ARestoreIsWholeWhenItReturnsAndSendsTheHostNoEdits)
{
    PlayingBundle bundle;
    ASSERT_TRUE (bundle.playing);
    auto& plugin = *bundle.plugin;
    const auto params = productParameters (plugin);
    ASSERT_EQ (params.size(), PlovixProcessor::numParams);
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);

    juce::AudioBuffer<float> buffer (2, 512);
    const auto play = [&] {
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
        bundle.playHead.advance (512, 48000.0);
    };
    const auto held = [&] (const std::vector<float>& expected) {
        juce::StringArray wrong;
        for (int i = 0; i < params.size(); ++i)
            if (std::abs (params[i]->getValue() - expected[(size_t) i]) > 1.0e-6f)
                wrong.add (params[i]->getName (64) + " " + juce::String (params[i]->getValue()) + " for " + juce::String (expected[(size_t) i]));
        return wrong.joinIntoString (", ");
    };

    // The states come from the product itself, every host parameter set at random, and what a
    // product that restores one holds is what the host must read after the restore. (The source
    // itself reads back the very values written, which may be other host values of the same
    // setting: on a curved range several round to one.)
    PlovixProcessor source { plovix::test::sharedServices() };
    juce::Random random (65);
    EditWatch watch (plugin);
    for (int state = 0; state < 100; ++state)
    {
        SCOPED_TRACE ("state " + juce::String (state));
        for (int i = 0; i < PlovixProcessor::numParams; ++i)
            source.getParameters()[i]->setValueNotifyingHost (random.nextFloat());
        const auto own = plovix::test::stateOf (source);
        std::vector<float> expected;
        {
            PlovixProcessor reference { plovix::test::sharedServices() };
            reference.setStateInformation (own.getData(), (int) own.getSize());
            for (int i = 0; i < PlovixProcessor::numParams; ++i)
                expected.push_back (reference.getParameters()[i]->getValue());
        }
        const auto restored = withOwnState (hostState, own);

        plugin.setStateInformation (restored.getData(), (int) restored.getSize());
        EXPECT_EQ (held (expected), "") << "read right after the restore returned";

        // The observation window: the host's messages and blocks for half a second.
        const auto end = juce::Time::getMillisecondCounter() + 500;
        while (juce::Time::getMillisecondCounter() < end)
        {
            play();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        EXPECT_EQ (watch.take().joinIntoString (", "), "");
        EXPECT_EQ (held (expected), "") << "half a second later";
    }

    // The watch sees what a host sees: a host write that the plug-in moves (a "Phase" of 71.03
    // degrees plays 71) comes back as the plug-in's edit.
    auto& phase = *params[PlovixProcessor::phaseIndex];
    phase.setValue ((180.0f + 71.03f) / 360.0f);
    juce::StringArray edits;
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] {
        play();
        edits.addArray (watch.take());
        return ! edits.isEmpty();
    }));
}

namespace
{
// Everything a host hears from the plug-in that it takes for a user at a control: a value sent
// (performEdit), a gesture, from whatever thread. The host's own writes (setValue) tell no one.
struct EditCount : juce::AudioProcessorListener
{
    explicit EditCount (juce::AudioProcessor& p) : plugin (p) { plugin.addListener (this); }
    ~EditCount() override { plugin.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::scoped_lock hold (lock);
        values.push_back ({ index, value });
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<std::pair<int, float>> takeValues()
    {
        const std::scoped_lock hold (lock);
        return std::exchange (values, {});
    }

    juce::AudioProcessor& plugin;
    std::mutex lock;
    std::vector<std::pair<int, float>> values;
    std::atomic<int> gestures { 0 };
};

// The host's automation of every parameter while its audio thread plays: 100 writes each, of
// values the parameter takes as they are (a stepped one's steps), then two writes a parameter
// moves. Only those two may come back, once each: they tell that every report due has arrived.
void writeEveryParameterWhilePlaying (juce::AudioPluginInstance& plugin, plovix::test::FakePlayHead& playHead)
{
    const auto params = productParameters (plugin);
    ASSERT_EQ (params.size(), PlovixProcessor::numParams);
    EditCount edits (plugin);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::Random random (5);
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));
            juce::MidiBuffer midi;
            plugin.processBlock (buffer, midi);
            playHead.advance (256, 48000.0);
            ++blocks;
        }
    });
    // Each write reaches the plug-in with the audio thread's next block.
    const auto nextBlocks = [&] {
        const auto from = blocks.load();
        return plovix::test::pumpMessagesUntil ([&] { return blocks.load() >= from + 2; });
    };

    for (int i = 0; i < params.size(); ++i)
    {
        auto& param = *params[i];
        const auto steps = param.getNumSteps();
        const bool stepped = steps != juce::AudioProcessor::getDefaultNumParameterSteps();
        for (int k = 0; k < 100; ++k)
        {
            const auto x = 0.5f + 0.45f * std::sin ((float) k * 0.7f + (float) i);
            param.setValue (stepped ? std::round (x * (float) (steps - 1)) / (float) (steps - 1) : x);
            ASSERT_TRUE (nextBlocks());
        }
    }

    // Phase at 71.03 degrees plays 71, and the mode between its states plays as on.
    auto& phase = *params[PlovixProcessor::phaseIndex];
    auto& mode = *params[PlovixProcessor::modeIndex];
    const auto phaseWritten = (180.0f + 71.03f) / 360.0f, phaseBecame = (180.0f + 71.0f) / 360.0f;
    phase.setValue (phaseWritten);
    std::vector<std::pair<int, float>> heard;
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] {
        for (const auto& v : edits.takeValues())
            heard.push_back (v);
        return std::any_of (heard.begin(), heard.end(), [] (const auto& v) { return v.first == PlovixProcessor::phaseIndex; });
    }));
    mode.setValue (0.0f);
    ASSERT_TRUE (nextBlocks());
    mode.setValue (0.37f);
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] {
        for (const auto& v : edits.takeValues())
            heard.push_back (v);
        return std::any_of (heard.begin(), heard.end(), [] (const auto& v) { return v.first == PlovixProcessor::modeIndex; });
    }));

    stop = true;
    audio.join();

    ASSERT_EQ (heard.size(), 2u) << "edits the host did not make";
    EXPECT_EQ (heard[0].first, PlovixProcessor::phaseIndex);
    EXPECT_NEAR (heard[0].second, phaseBecame, 1.0e-6f);
    EXPECT_EQ (heard[1].first, PlovixProcessor::modeIndex);
    EXPECT_EQ (heard[1].second, 1.0f);
    EXPECT_EQ (edits.gestures.load(), 0);
}
} // namespace

// Automation a host plays back is its own: the plug-in never sends it back as a user's edit
// (which a host records, marks the project for and adds undo steps for). Only a write the
// parameter moves comes back, once, with the value it became.
TEST (HostedBundle, HostAutomationIsNeverSentBackAsEdits)
{
    PlayingBundle bundle;
    ASSERT_TRUE (bundle.playing);
    writeEveryParameterWhilePlaying (*bundle.plugin, bundle.playHead);
}

// The same with the editor on the screen, whose controls follow every write.
TEST (HostedEditorConcurrency, HostAutomationIsNeverSentBackAsEditsWhileTheEditorIsOpen)
{
    PlayingBundle bundle;
    ASSERT_TRUE (bundle.playing);
    std::unique_ptr<juce::AudioProcessorEditor> editor (bundle.plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return editor->isShowing(); }));

    writeEveryParameterWhilePlaying (*bundle.plugin, bundle.playHead);
    editor.reset();
}

// What a VST3 host reads of each parameter: a switch as two states with their names (a step
// count of 1 in its parameter info, which the hosting side reads as two steps), whole degrees as
// steps, no label beside texts that carry their units.
TEST (HostedBundle, TheHostSeesSwitchesAndStepsWithTheirTexts)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    const auto params = productParameters (*plugin);
    ASSERT_EQ (params.size(), PlovixProcessor::numParams);
    const auto continuous = juce::AudioProcessor::getDefaultNumParameterSteps();

    for (int i = 0; i < params.size(); ++i)
    {
        auto& param = *params[i];
        SCOPED_TRACE (param.getName (64));
        EXPECT_EQ (param.getLabel(), juce::String());
        const auto steps = i == PlovixProcessor::modeIndex ? 2 : (i == PlovixProcessor::phaseIndex ? 361 : continuous);
        EXPECT_EQ (param.getNumSteps(), steps);
        EXPECT_EQ (param.isDiscrete(), steps != continuous);
    }

    auto& mode = *params[PlovixProcessor::modeIndex];
    EXPECT_EQ (mode.getText (0.0f, 64), "Track Mode");
    EXPECT_EQ (mode.getText (1.0f, 64), "Trigger Mode");
    EXPECT_EQ (mode.getValueForText ("Trigger Mode"), 1.0f);
    EXPECT_EQ (params[PlovixProcessor::freqIndex]->getText (params[PlovixProcessor::freqIndex]->getValueForText ("600"), 64), "600 Hz");
    EXPECT_EQ (params[PlovixProcessor::phaseIndex]->getText (0.3f, 64), juce::String (juce::CharPointer_UTF8 ("-72 \xc2\xb0")));
}

namespace
{
// A render of "Decay" automated upwards, 5 to 71 ms in 128-sample blocks, over drum-like bursts
// that start the envelope again and again in trigger mode: whatever decays ran before, the same
// settings and input must give the same sound.
class DecayRamp
{
public:
    static constexpr int blockSize = 128, blocks = 600;

    explicit DecayRamp (juce::AudioPluginInstance& p) : plugin (p), params (productParameters (p)) {}

    // Prepared as a host's engine starting: the transport at its start, a few quiet blocks.
    void start()
    {
        plugin.releaseResources();
        playHead.timeInSamples = 0;
        playHead.ppqPosition = 0.0;
        plugin.setPlayConfigDetails (2, 2, 48000.0, blockSize);
        plugin.prepareToPlay (48000.0, blockSize);
        plugin.setPlayHead (&playHead);
        quiet (8);
    }

    // The product switched on by its learnt note, in trigger mode, with a short attack, a low
    // sustain and a short release. Only once its settings file is read does it hear the note.
    bool switchOn (int note)
    {
        start();
        juce::AudioBuffer<float> buffer (2, blockSize);
        const bool ready = plovix::test::pumpMessagesUntil ([&] {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0e-4f, blockSize);
            juce::MidiBuffer midi;
            plugin.processBlock (buffer, midi);
            return buffer.getMagnitude (0, 0, blockSize) > 0.0f;
        });
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
        buffer.clear();
        plugin.processBlock (buffer, midi);

        params[PlovixProcessor::modeIndex]->setValue (1.0f);
        params[PlovixProcessor::attackIndex]->setValue (hostValue (0.1f, 6000.0f, 0.3f, 1.0f));
        params[PlovixProcessor::sustainIndex]->setValue (0.1f);
        params[PlovixProcessor::releaseIndex]->setValue (hostValue (1.0f, 5000.0f, 0.3f, 20.0f));
        quiet (4);
        return ready;
    }

    std::vector<float> render()
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::int64 position = 0;
        for (int b = 0; b < blocks; ++b)
        {
            const auto decayMs = 5.0f + 66.0f * (float) b / (float) (blocks - 1);
            params[PlovixProcessor::decayIndex]->setValue (hostValue (0.1f, 5000.0f, 0.3f, decayMs));
            for (int i = 0; i < blockSize; ++i, ++position)
            {
                // 30 ms bursts every 90 ms.
                const bool burst = position % 4320 < 1440;
                const auto x = burst ? 0.5f * (float) std::sin ((double) position * 0.0731) : 0.0f;
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            juce::MidiBuffer midi;
            plugin.processBlock (buffer, midi);
            playHead.advance (blockSize, 48000.0);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return out;
    }

private:
    static float hostValue (float start, float end, float skew, float value)
    {
        return juce::NormalisableRange<float> (start, end, 0.0f, skew).convertTo0to1 (value);
    }

    void quiet (int count)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int b = 0; b < count; ++b)
        {
            buffer.clear();
            juce::MidiBuffer midi;
            plugin.processBlock (buffer, midi);
        }
    }

    juce::AudioPluginInstance& plugin;
    juce::Array<juce::AudioProcessorParameter*> params;
    plovix::test::FakePlayHead playHead;
};

// Where two renders first part, for the message.
juce::String firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return "lengths " + juce::String ((int) a.size()) + " and " + juce::String ((int) b.size());
    float largest = 0.0f;
    std::size_t first = a.size();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
        {
            first = juce::jmin (first, i);
            largest = juce::jmax (largest, std::abs (a[i] - b[i]));
        }
    if (first == a.size())
        return {};
    return "from block " + juce::String ((int) first / DecayRamp::blockSize) + ", by up to " + juce::String (largest);
}
} // namespace

// A host restarting its engine (releaseResources, prepareToPlay) and a second run of the same
// project: the same sound to the bit, whatever envelopes ran before.
TEST (HostedBundle, AnAutomatedDecayRendersTheSameAfterARestartAndInEveryRun)
{
    std::vector<std::vector<float>> renders;
    for (int instance = 0; instance < 2; ++instance)
    {
        learnNoteForEnabled (64);
        auto plugin = loadBundle (48000.0, DecayRamp::blockSize);
        ASSERT_NE (plugin, nullptr);
        DecayRamp ramp (*plugin);
        ASSERT_TRUE (ramp.switchOn (64));

        ramp.start();
        renders.push_back (ramp.render());
        ramp.start();
        renders.push_back (ramp.render());
        plugin->releaseResources();
    }

    EXPECT_GT (*std::max_element (renders[0].begin(), renders[0].end()), 0.01f);
    EXPECT_EQ (firstDifference (renders[0], renders[1]), "") << "after a restart";
    EXPECT_EQ (firstDifference (renders[0], renders[2]), "") << "in a second run";
    EXPECT_EQ (firstDifference (renders[2], renders[3]), "") << "after a restart of the second run";
}
