// The spectrum view: band counts by width, the curve only for audible input, the fade of its
// intensity, and paints at any size.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/FFTGraphView.h"
#include "dsp/FFTProcessor.h"
#include "frame/FrameTestProcessor.h"
#include "ui_kit/UiTestHelpers.h"

namespace
{
void runSine (FFTProcessor& analyser, float amplitude, int blocks)
{
    juce::AudioBuffer<float> block (2, 512);
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < 512; ++i)
        {
            const float s = amplitude * std::sin (0.05f * (float) (b * 512 + i));
            block.setSample (0, i, s);
            block.setSample (1, i, s);
        }
        analyser.analyse (block);
    }
}
} // namespace

TEST (FFTGraphView, BandsByWidth)
{
    const std::pair<int, int> cases[] = { { 300, 128 }, { 301, 256 }, { 640, 256 }, { 641, 512 } };
    for (const auto& [width, bands] : cases)
        EXPECT_EQ (FFTGraphView::bandsForWidth (width), bands) << width;
}

TEST (FFTGraphView, CurveOnlyForAudibleInputAndIntensityFades)
{
    plovix::test::installStyleSheet();
    FFTProcessor analyser;
    analyser.prepare (44100.0);
    FFTGraphView view (&analyser);
    view.setSize (300, 200);

    // A sine: the curve spans the image and the intensity climbs while blocks keep arriving.
    runSine (analyser, 0.5f, 20);
    view.buildPath();
    EXPECT_EQ (view.getPath().getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 300.0f, 200.0f));
    for (int i = 0; i < 12; ++i)
        view.tick();
    EXPECT_TRUE (view.isAudioRecent());
    EXPECT_EQ (view.getIntensity(), FFTGraphView::maxIntensity);
    const auto lit = plovix::test::snapshot (view);
    EXPECT_FALSE (plovix::test::isBlank (lit));

    // Too quiet to count: no new curve, only the two bound points.
    runSine (analyser, 0.000009f, 20);
    view.buildPath();
    EXPECT_EQ (view.getPath().getBounds().getWidth(), 0.0f);

    // Once blocks stop, audio is no longer recent after 100 ms, and the intensity falls to 0 in
    // 20 ticks from then.
    ASSERT_TRUE (plovix::test::pumpMessagesUntil ([&] {
        view.tick();
        return ! view.isAudioRecent();
    }));
    for (int i = 0; i < 18; ++i)
        view.tick();
    EXPECT_FALSE (view.isAudioRecent());
    EXPECT_GT (view.getIntensity(), 0.0f);
    view.tick();
    EXPECT_EQ (view.getIntensity(), 0.0f);

    for (auto size : { juce::Point<int> (0, 0), { 1, 1 }, { 49, 300 }, { 21, 60 } })
    {
        view.setSize (size.x, size.y);
        plovix::test::snapshot (view);
    }
}
