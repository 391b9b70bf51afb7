/*
 * Turns a block's RMS levels into one gate decision and one envelope step. process() measures the
 * channels and passes them to processLevels(), which a caller with its own measurements can enter
 * directly. There the level in dB is compared with the threshold, the generator is started or
 * released, and only then advanced by the block's length, so a crossing already shapes the value
 * returned for that block.
 */
#include "dsp/EnvFollowerProcessor.h"

#include "dsp/BlockLevel.h"

EnvFollowerProcessor::EnvFollowerProcessor() = default;

void EnvFollowerProcessor::prepare (double sampleRate)
{
    generator.prepare ((int) sampleRate);
}

void EnvFollowerProcessor::reset() noexcept
{
    generator.reset();
    envelopeLeft = envelopeRight = 0.0f;
}

float EnvFollowerProcessor::levelInDecibels (float left, float right, int numChannels) noexcept
{
    // A mono block has no second channel to average with.
    const auto m = numChannels >= 2 ? 0.5f * right + 0.5f * left : left;
    // 20 log10 m through the natural logarithm: the library's log10 for floats wraps the same
    // logarithm in two more calls, every block.
    constexpr float decibelsPerNeper = 8.685889638065037f; // 20 / ln 10
    // The test keeps zero away from the logarithm. Levels of 0.1 and 0.3 average to 0.2, about -14
    // dB; a mean below 0.00001 stops at -100.
    return m > 0.0f ? juce::jmax (decibelsPerNeper * std::log (m), -100.0f) : -100.0f;
}

float EnvFollowerProcessor::process (const juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto channels = buffer.getNumChannels();

    const bool silent = buffer.hasBeenCleared();
    float left = 0.0f, right = 0.0f;
    if (channels >= 2 && ! silent)
        rmsLevels (buffer.getReadPointer (0), buffer.getReadPointer (1), n, left, right);
    else if (channels > 0 && ! silent)
        left = rmsLevel (buffer.getReadPointer (0), n);

    return processLevels (left, right, channels, n, controls);
}

float EnvFollowerProcessor::processLevels (float left, float right, int channels, int n, const Controls& controls) noexcept
{
    generator.setControls (controls.envelope);

    levelLeft = channels > 0 ? left : 0.0f;
    // A mono block leaves the old right level standing; levelInDecibels() ignores it then.
    if (channels >= 2)
        levelRight = right;

    const auto level = levelInDecibels (levelLeft, levelRight, channels);
    const auto limit = controls.thresholdDb;

    // A level exactly at the threshold changes nothing. Above it, a running envelope is left alone
    // unless it is in release, which attacks again.
    if (level > limit)
    {
        if (! (generator.isActive() && generator.getStage() != AdsrStage::release))
            generator.startAttack();
    }
    else if (level < limit)
    {
        if (generator.isActive() && generator.getStage() != AdsrStage::release)
            generator.release();
    }

    const auto v = generator.advance (n);
    envelopeLeft = envelopeRight = v;

    // Fed only while a graph shows them.
    if (displays.level.isViewed())
        displays.level.write (level);
    if (displays.envelope.isViewed())
        displays.envelope.write (v);
    return v;
}
