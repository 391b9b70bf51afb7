// What the slider's faces draw: tiny sizes, the stored-value band and the knob's light.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "parameters/MidiParam.h"
#include "parameters/ParameterModulations.h"
#include "support/DisplayCheck.h"
#include "ui_kit/QM_Slider.h"
#include "ui_kit/UiTestHelpers.h"

namespace
{
// Calls paint() directly, so child components and component effects stay out of the image and
// pixel comparisons see the face alone.
juce::Image paintOnly (QM_Slider& slider)
{
    return plovix::test::draw (slider.getWidth(), slider.getHeight(), [&] (juce::Graphics& g) { slider.paint (g); });
}

// The slider holds pointers to the two members above it. Being declared last, it is destroyed
// first, while both still exist.
struct FaceRig
{
    MidiParam param { "Res", juce::NormalisableRange<float> (0.0f, 1.0f) };
    ParameterModulations modulations;
    QM_Slider slider { &param, &modulations };

    FaceRig (int w, int h)
    {
        // The parameter has to be known to the modulations before a test can modulate it.
        modulations.add (param);
        plovix::test::installStyleSheet();
        slider.setSize (w, h);
    }
};
} // namespace

TEST (QM_SliderFaces, TinySlidersPaintNothingUntilTheyAreSixPixels)
{
    // The bar's limit is tested on its width, the short side: 4 px paints nothing, 6 px does.
    FaceRig narrow (4, 100), thin (6, 100);
    EXPECT_TRUE (plovix::test::isBlank (paintOnly (narrow.slider)));
    EXPECT_EQ (thin.slider.getFace(), QM_Slider::Face::verticalBar);
    EXPECT_FALSE (plovix::test::isBlank (paintOnly (thin.slider)));

    // A shape this close to square is a knob, and at 13 x 19 it is too small to be painted.
    FaceRig smallKnob (13, 19);
    EXPECT_EQ (smallKnob.slider.getFace(), QM_Slider::Face::knob);
    EXPECT_TRUE (plovix::test::isBlank (paintOnly (smallKnob.slider)));
}

TEST (QM_SliderFaces, ABandMarksOnlyWhereTheStoredValueLeavesTheHostValue)
{
    // The same values are checked on a horizontal and a vertical bar.
    for (auto [w, h] : { std::pair { 200, 24 }, std::pair { 24, 200 } })
    {
        SCOPED_TRACE (w);
        FaceRig plain (w, h), inverted (w, h), modulated (w, h);
        plain.param.setNormalisedValue (0.3f, false, 0.0);
        inverted.param.setInverted (true);
        inverted.param.setNormalisedValue (0.3f, false, 0.0); // the host's 0.3, stored as 0.7
        modulated.param.setNormalisedValue (0.3f, false, 0.0);
        modulated.modulations.modulate (modulated.param, 0.8f, 0); // played at 0.3 + 0.8 × depth 0.5

        // All three sliders must show the host the same 0.3. Otherwise a difference between the
        // images could come from the bar's length instead of the band.
        ASSERT_FLOAT_EQ (inverted.param.getValue(), 0.3f);
        ASSERT_FLOAT_EQ (modulated.param.getValue(), 0.3f);
        ASSERT_NEAR (modulated.modulations.getShownNormalisedValue (modulated.param), 0.7f, 1.0e-5f);

        // The plain slider is the yardstick. The inverted one must match it pixel for pixel,
        // although it stores 0.7, because inversion alone is no reason for a band.
        const auto reference = paintOnly (plain.slider);
        EXPECT_TRUE (plovix::test::samePixels (paintOnly (inverted.slider), reference));

        // The band lies between 0.3 and 0.7 of the bar's travel, and only there.
        const auto band = paintOnly (modulated.slider);
        // Turns a proportion into a pixel on the bar's middle line, with a 3 px margin at both
        // ends. In a width of 200, 0.5 gives 3 + 0.5 x 194 = 100. The vertical bar grows upwards,
        // hence 1 - p: there 0.4 lands at y = 3 + 0.6 x 194, cut to 119.
        const auto along = [&] (float p) { return w > h ? juce::Point<int> ((int) (3 + p * (float) (w - 6)), h / 2)
                                                        : juce::Point<int> (w / 2, (int) (3 + (1.0f - p) * (float) (h - 6))); };
        for (auto p : { 0.4f, 0.5f, 0.6f })
            EXPECT_NE (band.getPixelAt (along (p).x, along (p).y), reference.getPixelAt (along (p).x, along (p).y)) << p;
        for (auto p : { 0.15f, 0.85f })
            EXPECT_EQ (band.getPixelAt (along (p).x, along (p).y), reference.getPixelAt (along (p).x, along (p).y)) << p;
    }
}

TEST (QM_SliderFaces, AtZeroTheBarStillShowsOnePercent)
{
    // The travel is 400 - 6 = 394 px from x = 3, so one percent ends just before x = 7. Pixel 4 is
    // inside it and pixel 12 well past it, while x = 200 supplies the bare track's colour.
    FaceRig bar (400, 20);
    bar.param.setNormalisedValue (0.0f, false, 0.0);
    const auto image = paintOnly (bar.slider);
    const auto track = image.getPixelAt (200, 10);
    EXPECT_NE (image.getPixelAt (4, 10), track);  // inside 1 % of 394 px
    EXPECT_EQ (image.getPixelAt (12, 10), track);
}

TEST (QM_SliderFaces, TheKnobsCapLeansTowardsTheScreenEdgeItIsNear)
{
    // The light depends on where the knob is on the display, so there has to be one.
    PLOVIX_SKIP_WITHOUT_DISPLAY();
    const auto area = plovix::test::mainDisplayArea();
    const auto centre = area.getCentre();

    struct Case
    {
        int w, h;
        bool large;
        // The expected light offsets, across and down, with the knob's centre on the display's
        // bottom right corner.
        float k1, k2;
    };
    // 30 x 39 leaves the knob a radius of 11.5: the small knob.
    for (const auto& c : { Case { 64, 64, true, 3.0f, 2.0f }, Case { 30, 39, false, 4.0f, 3.0f } })
    {
        FaceRig knob (c.w, c.h);
        // The slider has no parent component, so JUCE takes its own position as a screen position.
        // In the middle of the display the light is practically centred.
        knob.slider.setCentrePosition (centre);
        auto g = knob.slider.getKnobGeometry();
        EXPECT_EQ (g.large, c.large);
        EXPECT_NEAR (g.lightOffset.x, 0.0f, 0.2f);
        EXPECT_NEAR (g.lightOffset.y, 0.0f, 0.2f);

        knob.slider.setCentrePosition (area.getRight(), area.getBottom());
        // The geometry is a copy taken at the time of the call, so it has to be fetched again
        // after the move.
        g = knob.slider.getKnobGeometry();
        EXPECT_NEAR (g.lightOffset.x, c.k1, 0.05f);
        EXPECT_NEAR (g.lightOffset.y, c.k2, 0.05f);
    }
}
