// The colours and icons of parameters' controls: found by host ID, drawn by the controls.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/FrameTestProcessor.h"
#include "frame/PlovixParameters.h"
#include "parameters/MidiParam.h"
#include "ui_kit/IconId.h"
#include "ui_kit/ParameterLooks.h"
#include "ui_kit/QM_Button.h"
#include "ui_kit/QM_Slider.h"
#include "ui_kit/StyleSheet.h"
#include "ui_kit/UiTestHelpers.h"

TEST (ParameterLooks, EachParameterFindsItsLookByHostId)
{
    plovix::test::FrameTestProcessor processor;
    auto& builtIns = processor.getBuiltIns();
    struct Case
    {
        juce::String hostId;
        juce::Colour colour;
        int icon; // -1: none, the control shows the name
    };
    // Expected colours are written out as numbers, so changing one of these looks means changing
    // its row here too.
    const Case cases[] = {
        { builtIns.getEnabled().getParameterID(), juce::Colour (0xffffd700), IconId::power },
        { builtIns.getLive().getParameterID(), juce::Colour (0xffadd8e6), IconId::live },
        { PlovixParameters::specs[(size_t) PlovixParameters::rowOf ("Mode")].hostId, juce::Colour (0xff008000), -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostId);
        const auto& look = parameterLookFor (c.hostId);
        EXPECT_EQ (look.colour, c.colour);
        EXPECT_TRUE (look.hasOwnColour());
        // Paths are compared by their text form. A row with icon -1 expects the text of an empty
        // path, so an icon that turns up unasked fails as well.
        EXPECT_EQ (look.icon.path.toString(), (c.icon >= 0 ? StyleSheet::createIconPath (c.icon) : juce::Path()).toString());
        if (c.icon >= 0)
            EXPECT_EQ (look.icon.fill, juce::Colours::white);
    }

    // The product's other parameters, the other built-ins and anything else: the plain look.
    juce::StringArray plain { builtIns.getMix().getParameterID(), "none", "" };
    // The list is built from the specs, so a newly added parameter is expected to have the plain
    // look until it is excluded here and given a row in the cases above.
    for (const auto& spec : PlovixParameters::specs)
        if (juce::String (spec.hostId) != "Mode")
            plain.add (spec.hostId);
    for (const auto& id : plain)
    {
        SCOPED_TRACE (id);
        EXPECT_FALSE (parameterLookFor (id).hasOwnColour());
        EXPECT_TRUE (parameterLookFor (id).icon.path.isEmpty());
    }
}

TEST (ParameterLooks, ControlsDrawTheirParametersLookUnlessGivenOne)
{
    plovix::test::installStyleSheet();
    // Taken from the lookup instead of being written out, so this test checks only that the
    // controls use it, whatever the colour is.
    const auto modeColour = parameterLookFor ("Mode").colour;
    const ParameterLook own { juce::Colour (0xffe0902a), {} };
    MidiParam mode ("Mode", juce::NormalisableRange<float> (0.0f, 1.0f)), other ("Other", juce::NormalisableRange<float> (0.0f, 1.0f));
    // A value halfway along the range gives the slider a bar to draw, which the last comparison
    // needs in order to see a change of colour.
    other.setRealValue (0.5f);

    QM_Button button (&mode);
    button.setSize (96, 28);
    // No look has been set yet, so this one comes from the parameter passed to the constructor.
    EXPECT_EQ (button.getLook().colour, modeColour);
    // The look must also reach the JUCE colour ID, not just the stored look.
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), modeColour);
    const auto before = plovix::test::snapshot (button);
    button.setLook (own);
    EXPECT_EQ (button.getLook().colour, own.colour);
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), own.colour);
    EXPECT_FALSE (plovix::test::samePixels (before, plovix::test::snapshot (button))) << "the face is drawn in the look's colour";

    // A slider follows the parameter it shows, unless it was given a look, which it keeps.
    QM_Slider slider (&other);
    slider.setSize (120, 24);
    EXPECT_FALSE (slider.getLook().hasOwnColour());
    const auto plainFace = plovix::test::snapshot (slider);
    // No look was given so far, so switching the parameter switches the look.
    slider.setParam (&mode);
    EXPECT_EQ (slider.getLook().colour, modeColour);
    slider.setLook (own);
    // Going back to the first parameter does two things: it shows that the given look survives a
    // switch, and it makes both snapshots show the same parameter at the same value, so only the
    // look can make them differ.
    slider.setParam (&other);
    EXPECT_EQ (slider.getLook().colour, own.colour);
    EXPECT_FALSE (plovix::test::samePixels (plainFace, plovix::test::snapshot (slider))) << "the bar is drawn in the look's colour";
}
