// What a host reads of the product's twenty parameters: the values it writes come back as written,
// every text is the one the plug-in's own controls show and reads back to a value of that text,
// units are named once, and stepped values are stepped.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/PlovixProcessor.h"
#include "parameters/ValueText.h"
#include "support/TestHelpers.h"
#include "ui_kit/QM_Slider.h"
#include "ui_kit/UiTestHelpers.h"
#include "support/TestServices.h"

#include <cmath>
#include <vector>

namespace
{
using P = PlovixProcessor;
const int continuous = juce::AudioProcessor::getDefaultNumParameterSteps();

// The host values a table walks: each step of a stepped parameter, a dense grid of the others.
std::vector<float> hostValuesOf (const MidiParam& param)
{
    std::vector<float> values;
    if (const auto steps = param.getNumSteps(); steps != continuous)
    {
        for (int k = 0; k < steps; ++k)
            values.push_back ((float) k / (float) (steps - 1));
        return values;
    }
    for (int k = 0; k <= 1000; ++k)
        values.push_back ((float) k / 1000.0f);
    for (float odd : { 0.0005f, 0.3333f, 0.61803f, 0.99995f })
        values.push_back (odd);
    return values;
}

// What the editor's control of a parameter shows for the value it holds: its slider's label.
juce::String editorText (QM_Slider& slider)
{
    auto& label = *slider.getNameLabel();
    label.showValue();
    return label.getText();
}

// The largest distance between a value and the value its text names: the text's last digit.
float textResolution (float units)
{
    return 0.051f * std::abs (units) + 0.0051f;
}
} // namespace

TEST (PlovixHostParameters, EveryValueAHostWritesReadsBackAsWrittenAndShowsTheEditorsText)
{
    plovix::test::installStyleSheet();
    PlovixProcessor p { plovix::test::sharedServices() };

    for (int i = 0; i < P::numParams; ++i)
    {
        auto& param = *p.getParam (i);
        SCOPED_TRACE (param.getName());
        const bool stepped = param.getNumSteps() != continuous;
        const auto label = param.getLabel();
        int mismatches = 0;
        QM_Slider slider (&param);
        slider.setName (param.getName());

        for (const auto v : hostValuesOf (param))
        {
            param.setValue (v);
            if (param.getValue() != v && ++mismatches < 5)
                ADD_FAILURE() << "wrote " << v << ", read back " << param.getValue();

            const auto text = param.getText (v, 1024);
            const auto played = param.getRealValue();

            // The host's text of a value is the editor's text of what it plays.
            EXPECT_EQ (text, editorText (slider)) << v;
            // Units are named once.
            EXPECT_TRUE (label.isEmpty() || ! text.endsWith (label)) << text << " with the label " << label;

            // Read back, the text gives a value that is written the same way, and plays the same:
            // exactly where the values are steps, within the text's last digit elsewhere.
            const auto fromText = param.getValueForText (text);
            EXPECT_EQ (param.getText (fromText, 1024), text) << v;
            param.setValue (fromText);
            if (stepped)
                EXPECT_EQ (param.getRealValue(), played) << text;
            else
                EXPECT_NEAR (param.getRealValue(), played, textResolution (played)) << text;
        }
    }
}

TEST (PlovixHostParameters, TheModeIsATwoStateSwitchAndPhaseHasWholeDegrees)
{
    PlovixProcessor p { plovix::test::sharedServices() };
    for (int i = 0; i < P::numParams; ++i)
    {
        auto& param = *p.getParam (i);
        SCOPED_TRACE (param.getName());
        EXPECT_EQ (param.getLabel(), juce::String());

        switch (i)
        {
            case P::modeIndex:
                EXPECT_TRUE (param.isBoolean());
                EXPECT_TRUE (param.isDiscrete());
                EXPECT_EQ (param.getNumSteps(), 2);
                EXPECT_EQ (param.getText (0.0f, 0), "Track Mode");
                EXPECT_EQ (param.getText (1.0f, 0), "Trigger Mode");
                EXPECT_EQ (param.getValueForText ("Trigger Mode"), 1.0f);
                break;
            case P::phaseIndex:
                EXPECT_TRUE (param.isDiscrete());
                EXPECT_EQ (param.getNumSteps(), 361);
                break;
            default:
                EXPECT_FALSE (param.isDiscrete());
                EXPECT_FALSE (param.isBoolean());
                break;
        }
    }

    // A host's write between the switch's two states plays as it always did: not off is on.
    auto& mode = *p.getParam (P::modeIndex);
    mode.setValue (0.37f);
    EXPECT_EQ (mode.getRealValue(), 1.0f);
    EXPECT_EQ (mode.getValue(), 1.0f);
}

// Tied to the tempo, the LFO's rate reads in the note values it plays: never a fraction it does
// not play, and never with a unit of Hz.
TEST (PlovixHostParameters, ASyncedRateReadsTheNoteItPlays)
{
    PlovixProcessor p { plovix::test::sharedServices() };
    auto& rate = *p.getParam (P::lfoFreqIndex);
    rate.getValueObject()->setBeatQuantisation (3); // straight notes

    struct Case
    {
        float hostValue;
        const char* text;
    };
    for (const auto& c : { Case { 0.30f, "1/4" }, Case { 0.35f, "1/4" }, Case { 0.45f, "1/2" }, Case { 0.60f, "1 meas" }, Case { 0.75f, "1 meas" } })
    {
        SCOPED_TRACE (c.hostValue);
        EXPECT_EQ (rate.getText (c.hostValue, 1024), c.text);
        rate.setValue (c.hostValue);
        EXPECT_EQ (formatParameterValue (ValueDisplay::of (rate)), c.text);
    }
    EXPECT_EQ (rate.getLabel(), juce::String());
    EXPECT_TRUE (rate.isDiscrete());
    EXPECT_EQ (rate.getNumSteps(), 8); // 1/64 … 2 measures

    rate.getValueObject()->setBeatQuantisation (0);
    EXPECT_EQ (rate.getText (rate.getValue(), 1024), "1 Hz");
    EXPECT_FALSE (rate.isDiscrete());
}
