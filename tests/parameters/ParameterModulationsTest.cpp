#include "parameters/ParameterModulations.h"
#include "parameters/MidiParam.h"
#include "parameters/ParameterAutomator.h"
#include "parameters/ParameterAutomators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
std::unique_ptr<MidiParam> makeParam (const juce::String& name, float min, float max)
{
    return std::make_unique<MidiParam> (name, juce::NormalisableRange<float> (min, max));
}

// A parameter from 0 to max in a set of its own, set to a fifth of its range and modulated at
// that depth.
struct ModulatedParam
{
    ModulatedParam (const juce::String& name, float max, float depth) : p (makeParam (name, 0.0f, max))
    {
        mods.add (*p);
        p->setValue (0.2f);
        mods.setDepth (*p, depth);
    }

    std::unique_ptr<MidiParam> p;
    ParameterModulations mods;
};
} // namespace

TEST (ParameterModulations, ModulationJumpsFirstThenRampsOverFiftyMilliseconds)
{
    ModulatedParam m ("Freq", 100.0f, 0.5f);
    auto& p = m.p;
    auto& mods = m.mods;

    // The modulated value is what the DSP plays; the store and the host keep the value set.
    mods.modulate (*p, 0.5f, 0);
    EXPECT_TRUE (mods.isModulated (*p));
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 45.0f, 1e-4f); // 0.2 + 0.5 * 0.5 at once
    EXPECT_NEAR (p->getRealValue(), 20.0f, 1e-4f);
    EXPECT_NEAR (p->getValue(), 0.2f, 1e-6f);
    EXPECT_NEAR (mods.getShownNormalisedValue (*p), 0.45f, 1e-6f);

    // A new amount ramps over 2205 samples at 44.1 kHz: the block moves along the ramp by its
    // length; a block that finds the ramp still moving starts again from where it was heading.
    EXPECT_EQ (ParameterModulations::getRampLength (*p), 2205);
    mods.modulate (*p, 0.0f, 1000);
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 20.0f + 25.0f * (1205.0f / 2205.0f), 1e-3f);
    mods.modulate (*p, 0.0f, 1204);
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 20.0f, 1e-4f);
    mods.modulate (*p, 0.5f, 441);
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 20.0f + 25.0f * (441.0f / 2205.0f), 1e-3f);
    mods.modulate (*p, 0.5f, 441);
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 45.0f, 1e-4f);

    // Amounts below 0.0001 count as 0.
    mods.modulate (*p, 0.00005f, 5000);
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 20.0f, 1e-4f);

    // Host writes while modulated are the new unmodulated value.
    mods.modulate (*p, 0.4f, 5000);
    p->setValue (0.6f);
    EXPECT_NEAR (p->getRealValue(), 60.0f, 1e-4f);
    EXPECT_NEAR (p->getValue(), 0.6f, 1e-6f);
    mods.modulate (*p, 0.4f, 1);
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 80.0f, 1e-3f);
}

TEST (ParameterModulations, ClearingModulationFadesItOutUnlessANewAmountArrives)
{
    ModulatedParam m ("Res", 1.0f, 1.0f);
    auto& p = m.p;
    auto& mods = m.mods;
    mods.modulate (*p, 0.5f, 0);

    // A fade that no block aims again: blocks the owner does not play move it on and end it.
    mods.clear (*p, true);
    EXPECT_NEAR (p->getRealValue(), 0.2f, 1e-6f);
    mods.advance (1);
    EXPECT_TRUE (mods.isModulated (*p));
    mods.advance (2204);
    EXPECT_FALSE (mods.isModulated (*p));
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 0.2f, 1e-6f);

    // A new amount while ending keeps the modulation running.
    mods.modulate (*p, 0.5f, 0);
    mods.clear (*p, true);
    mods.modulate (*p, 0.25f, 10000);
    EXPECT_TRUE (mods.isModulated (*p));
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 0.45f, 1e-5f);

    mods.reset (*p);
    EXPECT_FALSE (mods.isModulated (*p));
    EXPECT_EQ (mods.getDepth (*p), 0.0f);
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 0.2f, 1e-6f);
}

TEST (ParameterModulations, TheModulatedValueFollowsStoreWritesRangesAndARunningAutomator)
{
    // A settled modulation works its value out again only when something moved: a value written
    // straight into the store, new ranges, an automator starting or stopping.
    ModulatedParam m ("Amount", 100.0f, 0.5f);
    auto& p = m.p;
    auto& mods = m.mods;
    mods.modulate (*p, 0.5f, 64);
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 45.0f, 1e-4f);
    mods.modulate (*p, 0.5f, 64);
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 45.0f, 1e-4f);

    p->getValueObject()->setValue (10.0f);
    EXPECT_NEAR (p->getUnmodulatedRealValue(), 10.0f, 1e-4f);
    mods.modulate (*p, 0.5f, 64);
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 35.0f, 1e-4f);
    EXPECT_NEAR (p->getValue(), 0.1f, 1e-6f);
    EXPECT_NEAR (p->getRealValue(), 10.0f, 1e-4f);

    // New ranges keep the value set and give the offset's share of the new range.
    p->getValueObject()->setValue (20.0f);
    p->getValueObject()->setRangeLimits (0.0f, 200.0f);
    p->setRange (0.0f, 200.0f);
    mods.modulate (*p, 0.5f, 64);
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 70.0f, 1e-3f);

    // A running automator's value is the one played; once it stops the modulation's is back.
    ParameterAutomators automators;
    automators.add (*p);
    auto* automator = automators.getOrCreate (*p);
    automator->setEnabled (true);
    automator->setBaseValue (0.8f);
    automator->writeTarget();
    mods.modulate (*p, 0.5f, 64);
    EXPECT_EQ (mods.getModulatedRealValue (*p), p->getRealValue());
    automator->setEnabled (false);
    p->getValueObject()->setValue (40.0f);
    mods.modulate (*p, 0.5f, 64);
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 90.0f, 1e-3f);

    // A narrowed range clamps the played value into the full range only: the value set stays.
    p->setRange (0.0f, 60.0f);
    mods.modulate (*p, 0.5f, 64);
    EXPECT_NEAR (p->getUnmodulatedRealValue(), 40.0f, 1e-3f);
    EXPECT_NEAR (p->getValue(), 0.2f, 1e-6f);
}

TEST (ParameterModulations, ASettledModulationFollowsHostWritesNewDepthsAndItsEndBlockByBlock)
{
    // A block that finds the ramp settled on its target passes it without the lock: what moved
    // meanwhile (the host's value, the depth, an end) must still show at the next block.
    ModulatedParam m ("Amount", 100.0f, 0.5f);
    auto& p = m.p;
    auto& mods = m.mods;
    mods.modulate (*p, 0.5f, 64);
    mods.modulate (*p, 0.5f, 64);
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 45.0f, 1e-4f);

    p->setValue (0.6f);
    mods.modulate (*p, 0.5f, 64);
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 85.0f, 1e-4f);

    // A new depth ramps from the settled offset to the new one.
    mods.setDepth (*p, 0.3f);
    mods.modulate (*p, 0.5f, 64);
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 100.0f * (0.6f + 0.25f - 0.1f * 64.0f / 2205.0f), 1e-3f);
    mods.modulate (*p, 0.5f, 5000);
    mods.modulate (*p, 0.5f, 64);
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 75.0f, 1e-3f);

    // Ended at once: the unmodulated value, and the next block starts over from it.
    mods.clear (*p, false);
    EXPECT_FALSE (mods.isModulated (*p));
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 60.0f, 1e-4f);
    mods.modulate (*p, 0.5f, 64);
    EXPECT_TRUE (mods.isModulated (*p));
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 75.0f, 1e-3f);

    // Ending with a fade: a block with the same amount is not passed by. It keeps the modulation,
    // ramping from where the fade was heading (no offset) back to the offset.
    mods.clear (*p, true);
    mods.modulate (*p, 0.5f, 64);
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 100.0f * (0.6f + 0.15f * 64.0f / 2205.0f), 1e-3f);
    mods.modulate (*p, 0.5f, 5000);
    EXPECT_TRUE (mods.isModulated (*p));
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 75.0f, 1e-3f);
}

TEST (ParameterModulationsConcurrency, ModulationBlocksOnAnAudioThreadWhileAnotherThreadEndsAndWrites)
{
    // The audio thread's block step reads a settled ramp without the lock while another thread
    // ends the modulation, writes the host value and changes the depth: afterwards the
    // modulation still behaves as if fresh.
    ModulatedParam m ("Amount", 100.0f, 0.5f);
    auto& p = m.p;
    auto& mods = m.mods;
    std::atomic<bool> stop { false };

    std::thread audio ([&] {
        while (! stop.load())
            mods.modulate (*p, 0.5f, 64);
    });
    for (int i = 0; i < 2000; ++i)
    {
        mods.clear (*p, i % 2 == 0);
        p->setValue (0.1f + 0.0001f * (float) (i % 100));
        mods.setDepth (*p, i % 3 == 0 ? 0.5f : 0.4f);
    }
    stop.store (true);
    audio.join();

    mods.clear (*p, false);
    p->setValue (0.2f);
    mods.setDepth (*p, 0.5f);
    mods.modulate (*p, 0.5f, 64);
    mods.modulate (*p, 0.5f, 64);
    EXPECT_TRUE (mods.isModulated (*p));
    EXPECT_NEAR (mods.getModulatedRealValue (*p), 45.0f, 1e-4f);
    EXPECT_NEAR (p->getRealValue(), 20.0f, 1e-4f);
}

TEST (ParameterModulationsConcurrency, AStateLoadWhileAnAudioThreadModulatesKeepsTheLoadedValue)
{
    // The audio thread steps a moving modulation as fast as it can while a load resets it and
    // writes the value: the loaded value is what the store keeps, every time.
    auto p = makeParam ("Amount", 0.0f, 100.0f);
    ParameterModulations mods;
    mods.add (*p);
    p->setValue (0.2f);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        for (int k = 0; ! stop.load(); ++k)
        {
            mods.setDepth (*p, 0.5f);
            mods.modulate (*p, k % 2 == 0 ? 0.3f : 0.7f, 64);
            blocks.fetch_add (1);
        }
    });

    juce::ValueTree state ("State");
    p->saveState (state);
    auto node = state.getChildWithName (p->getStateNodeType());
    int lost = 0;
    for (int i = 0; i < 3000; ++i)
    {
        const auto loaded = 10.0f + (float) (i % 50);
        node.setProperty ("value", (double) loaded, nullptr);
        mods.reset (*p); // as the instance does before it loads a parameter
        p->loadState (state);
        const int seen = blocks.load();
        while (blocks.load() < seen + 3)
            std::this_thread::yield();
        lost += std::abs (p->getUnmodulatedRealValue() - loaded) > 1.0e-3f;
    }
    stop.store (true);
    audio.join();
    EXPECT_EQ (lost, 0);
}

TEST (ParameterModulations, EachParameterKeepsItsOwnRampAndOneOutsideTheSetPlaysItsStoredValue)
{
    auto a = makeParam ("A", 0.0f, 100.0f);
    auto b = makeParam ("B", 0.0f, 100.0f);
    auto outside = makeParam ("Outside", 0.0f, 100.0f);
    ParameterModulations mods;
    mods.add (*a);
    mods.add (*b);
    mods.add (*a); // added once only

    for (auto* p : { a.get(), b.get(), outside.get() })
        p->setValue (0.2f);

    mods.setDepth (*a, 0.5f);
    mods.setDepth (*b, 1.0f);
    mods.setDepth (*outside, 1.0f);
    mods.modulate (*a, 0.5f, 0);
    mods.modulate (*b, 0.5f, 0);
    mods.modulate (*outside, 0.5f, 0);

    struct Row { const MidiParam* param; bool modulated; float played, depth; };
    const Row rows[] = { { a.get(), true, 45.0f, 0.5f }, { b.get(), true, 70.0f, 1.0f }, { outside.get(), false, 20.0f, 0.0f } };
    for (const auto& row : rows)
    {
        EXPECT_EQ (mods.isModulated (*row.param), row.modulated) << row.param->getName();
        EXPECT_NEAR (mods.getModulatedRealValue (*row.param), row.played, 1e-4f) << row.param->getName();
        EXPECT_NEAR (mods.getShownNormalisedValue (*row.param), row.played / 100.0f, 1e-6f) << row.param->getName();
        EXPECT_EQ (mods.getDepth (*row.param), row.depth) << row.param->getName();
    }

    // Fading one out leaves the other where it is; advancing the set moves only the fade on.
    mods.clear (*a, true);
    mods.advance (ParameterModulations::getRampLength (*a));
    EXPECT_FALSE (mods.isModulated (*a));
    EXPECT_NEAR (mods.getModulatedRealValue (*a), 20.0f, 1e-4f);
    EXPECT_TRUE (mods.isModulated (*b));
    EXPECT_NEAR (mods.getModulatedRealValue (*b), 70.0f, 1e-4f);

    // A reset (a load) ends it at once and drops the depth.
    mods.reset (*b);
    EXPECT_FALSE (mods.isModulated (*b));
    EXPECT_EQ (mods.getDepth (*b), 0.0f);
    EXPECT_NEAR (mods.getShownNormalisedValue (*b), 0.2f, 1e-6f);
}
