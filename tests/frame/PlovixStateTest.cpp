// The sections' part of the product's state: the filter's response, the LFO's switch from older
// states and the envelope's decay bend, each applied by the product and saved back; and state
// loads racing host writes of "Res" while blocks play.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/PreparedProduct.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"
#include "support/TestServices.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using P = PlovixProcessor;

using Product = plovix::test::PreparedProduct;

juce::ValueTree lfoChild (juce::ValueTree& tree) { return tree.getChildWithName ("AutoFilter").getChildWithName ("LFO"); }
} // namespace

// "filterType" names a response 1 … 9 as a whole number, stored as an int, a double or text (states
// that came through XML); anything else leaves the response that plays, and a state without it is
// a low pass. A save writes an int.
TEST (PlovixState, FilterTypeTakesOnlyTheResponsesOneToNine)
{
    struct Case
    {
        juce::var stored; // void: no "filterType" at all
        int type;
    };
    constexpr int current = AutoFilterEngine::bandStop;
    const Case cases[] = {
        { 4, AutoFilterEngine::bandPass2 },    { "7", AutoFilterEngine::highShelf }, { 9.0, AutoFilterEngine::allPass },
        { " 2 ", AutoFilterEngine::highPass }, { 1, AutoFilterEngine::lowPass },     { {}, AutoFilterEngine::lowPass },
        { 0, current },                        { 10, current },                      { -1, current },
        { 2.5, current },                      { "abc", current },                   { "", current },
        { juce::int64 (1) << 33, current },    { "-3", current },                    { 1.0e300, current },
    };

    Product t;
    auto tree = t.p.getLoadSave().buildStateTree (true);
    auto filterTree = tree.getChildWithName ("AutoFilter");
    ASSERT_TRUE (filterTree.isValid());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.isVoid() ? juce::String ("(missing)") : c.stored.toString());
        ASSERT_TRUE (t.p.setFilterType (current));
        if (c.stored.isVoid())
            filterTree.removeProperty ("filterType", nullptr);
        else
            filterTree.setProperty ("filterType", c.stored, nullptr);

        t.p.getLoadSave().loadStateTree (tree.createCopy(), true);
        EXPECT_EQ (t.p.getFilterType(), c.type);
        t.block();
        EXPECT_EQ (t.p.getFilterSnapshot().type, c.type);
    }

    ASSERT_TRUE (t.p.setFilterType (AutoFilterEngine::bandShelf));
    const auto saved = t.p.getLoadSave().buildStateTree (true).getChildWithName ("AutoFilter").getProperty ("filterType");
    EXPECT_TRUE (saved.isInt());
    EXPECT_EQ ((int) saved, AutoFilterEngine::bandShelf);
}

// Older versions could switch the LFO off in its own child ("intPlugEnabled" 0): such a state keeps
// the cutoff off the LFO, whatever its amount and rate, and saves the switch back.
TEST (PlovixState, AnOlderStatesLfoSwitchedOffLeavesTheCutoffAlone)
{
    juce::ValueTree lfoOn;
    {
        Product source;
        source.param (P::freqIndex).setRealValue (1000.0f);
        source.param (P::lfoFreqIndex).setRealValue (10.0f); // a cycle in under twenty blocks
        source.param (P::lfoAmountIndex).setRealValue (100.0f);
        lfoOn = source.p.getLoadSave().buildStateTree (true);
    }
    auto lfoOff = lfoOn.createCopy();
    auto enabledNode = lfoChild (lfoOff).getChildWithName ("intPlugEnabled");
    ASSERT_TRUE (enabledNode.isValid());
    enabledNode.setProperty ("value", 0.0, nullptr);

    // The cutoffs of twenty blocks after a load.
    const auto cutoffs = [] (Product& t, const juce::ValueTree& state) {
        t.p.getLoadSave().loadStateTree (state.createCopy(), true);
        juce::Range<float> range;
        for (int b = 0; b < 20; ++b)
        {
            t.block();
            const auto cutoff = t.p.getLastCutoff();
            range = b == 0 ? juce::Range<float> (cutoff, cutoff) : range.getUnionWith (cutoff);
        }
        return range;
    };

    Product t;
    const auto off = cutoffs (t, lfoOff);
    EXPECT_FALSE (t.p.isLfoEnabled());
    EXPECT_FALSE (t.p.getLastFilterControls().lfoEnabled);
    EXPECT_EQ (off.getLength(), 0.0f) << off.getStart() << " … " << off.getEnd() << " Hz";
    auto saved = t.p.getLoadSave().buildStateTree (true);
    EXPECT_EQ ((double) lfoChild (saved).getChildWithName ("intPlugEnabled").getProperty ("value"), 0.0);

    // The same state with the LFO on swings the cutoff around 1 kHz.
    const auto on = cutoffs (t, lfoOn);
    EXPECT_TRUE (t.p.isLfoEnabled());
    EXPECT_LT (on.getStart(), 800.0f);
    EXPECT_GT (on.getEnd(), 1200.0f);
}

// The decay segment's bend, drawn in the envelope graph, comes back with the host's state and
// with a preset, and reaches the envelope in the next block; a state from before it had one gives
// a straight decay.
TEST (PlovixState, DecaySlopeSurvivesAHostStateAndAPresetRoundTrip)
{
    // Where the decay bend reaches the envelope: 0 … 1 for -100 … 100 %.
    const auto handedOn = [] (Product& t) {
        t.block();
        return t.p.getLastFollowerControls().envelope.decaySlope;
    };

    juce::MemoryBlock hostState;
    {
        Product source;
        source.p.setDecaySlope (-40.0f);
        source.p.getPresetSession().getLoadedPreset().getMetaTree().setProperty ("name", "Bent Decay", nullptr);
        ASSERT_TRUE (source.p.getPresetSession().savePreset());
        source.p.setDecaySlope (65.0f);
        source.p.getStateInformation (hostState);
    }

    Product host;
    host.p.setStateInformation (hostState.getData(), (int) hostState.getSize());
    EXPECT_EQ (host.p.getDecaySlope(), 65.0f);
    EXPECT_FLOAT_EQ (handedOn (host), 0.825f);

    Product preset;
    preset.p.setDecaySlope (10.0f);
    preset.p.getPresetSession().loadPreset ("Bent Decay");
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] { return preset.p.getPresetSession().getLoadedPreset().getPresetName() == "Bent Decay"; }));
    EXPECT_EQ (preset.p.getDecaySlope(), -40.0f);
    EXPECT_FLOAT_EQ (handedOn (preset), 0.3f);

    // Saved by a version without the bend.
    auto older = host.p.getLoadSave().buildStateTree (true);
    auto follower = older.getChildWithName ("EnvelopeFollower");
    follower.removeChild (follower.getChildWithName ("DecaySlope"), nullptr);
    host.p.getLoadSave().loadStateTree (older, true);
    EXPECT_EQ (host.p.getDecaySlope(), 0.0f);
    EXPECT_FLOAT_EQ (handedOn (host), 0.5f);
}

// A host restores states on one thread and writes "Res" on another while blocks play on a third
// (the message thread runs meanwhile): nothing breaks, the blocks allocate nothing, and once it is
// over the next block's filter plays the "Res" the parameter holds.
TEST (AutoFilterConcurrency, StateLoadsAndHostResWritesWhileBlocksRunEndWithTheFilterOnRes)
{
    std::vector<juce::MemoryBlock> states;
    for (const auto& [type, freq, res] : { std::tuple { AutoFilterEngine::highPass, 0.45f, 0.4f },
                                          { AutoFilterEngine::bandPass1, 0.3f, 0.8f },
                                          { AutoFilterEngine::lowShelf, 0.55f, 0.25f },
                                          { AutoFilterEngine::bandShelf, 0.7f, 0.6f } })
    {
        PlovixProcessor source { plovix::test::sharedServices() };
        source.getParameters()[P::freqIndex]->setValueNotifyingHost (freq);
        source.getParameters()[P::resIndex]->setValueNotifyingHost (res);
        source.setFilterType (type);
        states.push_back (plovix::test::stateOf (source));
    }

    Product t;
    auto& resParam = *t.p.getParameters()[P::resIndex];
    std::atomic<bool> stop { false }, loadsDone { false }, finite { true };
    std::atomic<int> blocks { 0 };
    std::atomic<std::size_t> allocations { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (7);
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f));
            {
                const plovix::test::AllocationCounter counter;
                t.p.processBlock (buffer, midi);
                allocations += counter.count();
            }
            t.playHead.advance (256, 48000.0);
            if (! std::isfinite (buffer.getMagnitude (0, 256)))
                finite = false;
            ++blocks;
            std::this_thread::yield();
        }
    });

    std::thread loader ([&] {
        for (int load = 0; load < 60; ++load)
        {
            const auto& state = states[(size_t) load % states.size()];
            t.p.setStateInformation (state.getData(), (int) state.getSize());
            std::this_thread::yield();
        }
        loadsDone = true;
    });

    std::thread writer ([&] {
        juce::Random random (3);
        int writes = 0;
        while (! loadsDone.load() || writes < 200)
        {
            resParam.setValueNotifyingHost (random.nextFloat());
            ++writes;
            std::this_thread::yield();
        }
    });

    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return loadsDone.load(); }));
    loader.join();
    writer.join();
    // The audio thread has played on after the last write.
    const int played = blocks.load();
    EXPECT_TRUE (plovix::test::pumpMessagesUntil ([&] { return blocks.load() > played + 2; }));
    stop = true;
    audio.join();

    EXPECT_TRUE (finite.load());
    if (plovix::test::AllocationCounter::isAvailable())
    {
        EXPECT_EQ (allocations.load(), 0u);
    }

    t.block();
    // The host keeps the value it wrote; the engine plays it as converted through the range, which
    // may differ in the last bit. The filter must be exactly the one a new engine makes from that.
    const auto res = t.p.getLastFilterControls().resonance;
    EXPECT_NEAR (res, resParam.getValue(), 1.0e-6f);
    const int type = t.p.getFilterType();
    EXPECT_EQ (t.p.getFilterSnapshot().type, type);
    const AutoFilterEngine expected (type, 48000.0, t.p.getLastCutoff(), res);
    EXPECT_EQ (t.p.getRunningFilter().getParams(), expected.getFilter().getParams()) << "type " << type;
}
