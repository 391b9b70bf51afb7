#include "parameters/MidiParam.h"
#include "parameters/ParameterAutomator.h"
#include "parameters/ParameterNotifier.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
std::unique_ptr<MidiParam> makeParam (const juce::String& name, float min, float max)
{
    return std::make_unique<MidiParam> (name, juce::NormalisableRange<float> (min, max));
}
} // namespace

TEST (MidiParam, HostWritesAreConvertedClampedQuantisedAndRounded)
{
    struct Case
    {
        const char* what;
        float full[2];
        float current[2];
        bool inverted;
        bool integers;
        float skew;
        float hostIn;
        float stored;
        float hostOut;
        float normalised;
    };

    const Case cases[] = {
        { "plain", { 0, 10 }, { 0, 10 }, false, false, 1.0f, 0.25f, 2.5f, 0.25f, 0.25f },
        { "inverted", { 0, 10 }, { 0, 10 }, true, false, 1.0f, 0.25f, 7.5f, 0.25f, 0.75f },
        { "integer rounding truncates", { 0, 10 }, { 0, 10 }, false, true, 1.0f, 0.37f, 3.0f, 0.3f, 0.3f },
        { "negative integers truncate toward zero", { -10, 10 }, { -10, 10 }, false, true, 1.0f, 0.32f, -3.0f, 0.35f, 0.35f },
        { "current range clamps", { 0, 10 }, { 2, 5 }, false, false, 1.0f, 0.9f, 5.0f, 0.5f, 0.5f },
        { "current range clamps below", { 0, 10 }, { 2, 5 }, false, false, 1.0f, 0.1f, 2.0f, 0.2f, 0.2f },
        { "out of range host values", { 0, 10 }, { 0, 10 }, false, false, 1.0f, 1.7f, 10.0f, 1.0f, 1.0f },
        { "skewed", { 0, 100 }, { 0, 100 }, false, false, 0.5f, 0.5f, 25.0f, 0.5f, 0.5f },
    };

    for (const auto& c : cases)
    {
        auto p = makeParam ("P", c.full[0], c.full[1]);
        p->setSkew (c.skew);
        p->getValueObject()->setCurrentRange (c.current[0], c.current[1]);
        p->setInverted (c.inverted);
        p->getValueObject()->setIntegerRounding (c.integers);

        p->setValue (c.hostIn);
        EXPECT_NEAR (p->getRealValue(), c.stored, 1e-5f) << c.what;
        EXPECT_NEAR (p->getValue(), c.hostOut, 1e-5f) << c.what;
        EXPECT_NEAR (p->getNormalisedValue(), c.normalised, 1e-5f) << c.what;
    }
}

TEST (MidiParam, HostWritingTheValueItReadsChangesNothing)
{
    auto p = makeParam ("Gain", 0.0f, 10.0f);
    p->setValue (0.5f);
    p->getParamState().removeProperty ("value", nullptr);
    int told = 0;

    struct Counter : ParameterValueObject::Listener
    {
        int& n;
        explicit Counter (int& c) : n (c) {}
        void parameterValueChanged (ParameterValueObject*) override { ++n; }
    } counter (told);

    p->getValueObject()->addListener (&counter);
    p->setValue (p->getValue());
    EXPECT_EQ (told, 0);
    EXPECT_FALSE (p->getParamState().hasProperty ("value"));
    p->getValueObject()->removeListener (&counter);
}

TEST (MidiParam, ModulationJumpsFirstThenRampsOverFiftyMilliseconds)
{
    auto p = makeParam ("Freq", 0.0f, 100.0f);
    p->setValue (0.2f);
    p->setModulationDepth (0.5f);

    p->setModulation (0.5f);
    EXPECT_TRUE (p->isModulated());
    EXPECT_NEAR (p->getRealValue(), 45.0f, 1e-4f); // 0.2 + 0.5 * 0.5 at once
    EXPECT_NEAR (p->getValue(), 0.2f, 1e-6f);      // the host still sees the unmodulated value

    // The next amount ramps over 2205 samples at 44.1 kHz.
    EXPECT_EQ (p->getModulationRampLength(), 2205);
    p->setModulation (0.0f);
    p->advanceModulation (1000);
    EXPECT_NEAR (p->getRealValue(), 20.0f + 25.0f * (1205.0f / 2205.0f), 1e-3f);
    p->advanceModulation (1204);
    EXPECT_GT (p->getRealValue(), 20.0f);
    p->advanceModulation (1);
    EXPECT_NEAR (p->getRealValue(), 20.0f, 1e-4f);

    // Amounts below 0.0001 count as 0.
    p->setModulation (0.00005f);
    p->advanceModulation (5000);
    EXPECT_NEAR (p->getRealValue(), 20.0f, 1e-4f);

    // Host writes while modulated move the base, not the store.
    p->setModulation (0.4f);
    p->advanceModulation (5000);
    p->setValue (0.6f);
    EXPECT_NEAR (p->getModulationBase(), 0.6f, 1e-6f);
    EXPECT_NEAR (p->getValue(), 0.6f, 1e-6f);
    p->advanceModulation (1);
    EXPECT_NEAR (p->getRealValue(), 80.0f, 1e-3f);
}

TEST (MidiParam, ClearingModulationFadesItOutUnlessANewAmountArrives)
{
    auto p = makeParam ("Res", 0.0f, 1.0f);
    p->setValue (0.2f);
    p->setModulationDepth (1.0f);
    p->setModulation (0.5f);

    p->clearModulation (true);
    EXPECT_NEAR (p->getRealValue(), 0.2f, 1e-6f); // the unmodulated value at once
    p->advanceModulation (1);
    EXPECT_NEAR (p->getRealValue(), 0.2f + 0.5f * (2204.0f / 2205.0f), 1e-4f);
    EXPECT_TRUE (p->isModulated());
    p->advanceModulation (2204);
    EXPECT_FALSE (p->isModulated());
    EXPECT_NEAR (p->getRealValue(), 0.2f, 1e-6f);

    // A new amount while ending keeps the modulation running.
    p->setModulation (0.5f);
    p->clearModulation (true);
    p->setModulation (0.25f);
    p->advanceModulation (10000);
    EXPECT_TRUE (p->isModulated());
    EXPECT_NEAR (p->getRealValue(), 0.45f, 1e-5f);

    p->resetModulation();
    EXPECT_FALSE (p->isModulated());
    EXPECT_EQ (p->getModulationDepth(), 0.0f);
    EXPECT_NEAR (p->getRealValue(), 0.2f, 1e-6f);
}
