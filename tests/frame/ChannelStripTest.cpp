#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "frame/ChannelStrip.h"
#include "parameters/MidiParam.h"

namespace
{
// A channel strip whose processor plays at the given sample rate (the default playback plays at
// 44.1 kHz).
struct Strip : ChannelStrip
{
    explicit Strip (double sampleRate)
    {
        auto context = std::make_shared<PlaybackContext>();
        context->prepare (sampleRate, 512);
        setPlaybackContext (context);
    }
};

} // namespace

TEST (ChannelStrip, GainsFollowVolumePanAndMute)
{

    struct Case { float volume, pan, mute, left, right; };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 0.70795f, 0.70795f },          // centre lowers by 3 dB, not unity
        { 0.0f, -100.0f, 0.0f, 0.99652f, 0.0f },           // right at -297 dB
        { 0.0f, 100.0f, 0.0f, 0.0f, 0.99652f },
        { 0.0f, -50.0f, 0.0f, 0.89125f, 0.35481f },        // -1 dB and -9 dB
        { -80.0f, 0.0f, 0.0f, 0.0001f * 0.70795f, 0.0001f * 0.70795f },
        { 6.0f, 0.0f, 0.0f, 1.99526f * 0.70795f, 1.99526f * 0.70795f },
        { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        ChannelStrip node;
        node.volume->setRealValue (c.volume);
        node.pan->setRealValue (c.pan);
        node.mute->setRealValue (c.mute);

        const auto [left, right, length] = node.targetGains();
        EXPECT_NEAR (left, c.left, 2e-5f) << c.volume << " dB, pan " << c.pan << ", mute " << c.mute;
        EXPECT_NEAR (right, c.right, 2e-5f) << c.volume << " dB, pan " << c.pan << ", mute " << c.mute;
    }
}

TEST (ChannelStrip, RampsLastTenMillisecondsAndRestartFromWhereTheyAre)
{
    struct Case { double sampleRate; int rampLength; };
    for (const auto c : { Case { 0.0, 0 }, Case { 44100.0, 441 }, Case { 48000.0, 480 }, Case { 96000.0, 960 } })
        EXPECT_EQ (Strip (c.sampleRate).targetGains().rampLength, c.rampLength) << c.sampleRate;

    // From 0 to 0.70795 over 441 samples: still under way after three blocks of 128, done in the fourth.
    ChannelStrip node;
    LinearRamp ramp;
    auto follow = [&] (int numSamples)
    {
        const auto gains = node.targetGains();
        ramp.length = gains.rampLength;
        ramp.setTarget (gains.left);
        ramp.skip (numSamples);
    };
    for (int i = 0; i < 3; ++i)
        follow (128);
    EXPECT_LT (ramp.current, 0.70795f - 1e-3f);
    follow (128);
    EXPECT_NEAR (ramp.current, 0.70795f, 1e-5f);

    // Mute ramps down over the ramp length; a target that does not change leaves the ramp alone.
    node.mute->setRealValue (1.0f);
    follow (128);
    const auto step = ramp.step;
    follow (0);
    EXPECT_EQ (ramp.step, step);
    EXPECT_EQ (ramp.remaining, 441 - 128);

    // A new target restarts the ramp from the gain reached so far.
    const auto reached = ramp.current;
    node.mute->setRealValue (0.0f);
    follow (0);
    EXPECT_EQ (ramp.remaining, 441);
    EXPECT_NEAR (ramp.step, (0.70795f - reached) / 441.0f, 1e-7f);
}

TEST (ChannelStrip, SavesAndLoadsItsFourParameters)
{
    ChannelStrip source;
    source.volume->setRealValue (-12.0f);
    source.pan->setRealValue (30.0f);
    source.mute->setRealValue (1.0f);
    source.solo->setRealValue (1.0f);

    juce::ValueTree tree ("Plovix");
    source.saveState (tree);
    ASSERT_EQ (tree.getNumChildren(), 4);
    const char* names[] = { "Volume", "Pan", "Mute", "Solo" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (tree.getChild (i).getType().toString(), names[i]);

    ChannelStrip copy;
    copy.loadState (tree);
    EXPECT_NEAR (copy.volume->getRealValue(), -12.0f, 1e-4f);
    EXPECT_NEAR (copy.pan->getRealValue(), 30.0f, 1e-4f);
    EXPECT_EQ (copy.mute->getRealValue(), 1.0f);
    EXPECT_EQ (copy.solo->getRealValue(), 1.0f);

    // A state without "Volume" gives 0 dB: the default 80/86 goes through the range's skew.
    juce::ValueTree withoutVolume ("Plovix");
    copy.loadState (withoutVolume);
    EXPECT_NEAR (copy.volume->getRealValue(), 0.0f, 1e-3f);
    EXPECT_EQ (copy.mute->getRealValue(), 0.0f);

    // Solo does not enter the gain.
    ChannelStrip soloed;
    soloed.solo->setRealValue (1.0f);
    EXPECT_NEAR (soloed.targetGains().left, 0.70795f, 1e-5f);
}
