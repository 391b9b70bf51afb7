#include "dsp/PlovixEngine.h"

#include "dsp/BlockLevel.h"

#include <type_traits>

namespace
{
constexpr float sampleLimit = PlovixEngine::sampleLimit;

// Copies a channel and says whether it is within the limit (no magnitude above it, no value that
// is not a number), in one pass. Counting without an early exit lets the compiler vectorise it.
bool copyWithinLimit (float* destination, const float* source, int n) noexcept
{
    int outside = 0;
    for (int k = 0; k < n; ++k)
    {
        destination[k] = source[k];
        outside += ! (std::abs (source[k]) <= sampleLimit);
    }
    return outside == 0;
}

// A factor that moves linearly over the block: start + k * step at sample k.
struct FactorRamp
{
    float start, step;

    static FactorRamp between (float from, float to, int n) noexcept
    {
        // Equal ends keep the factor exact, as a plain gain would.
        return LinearRamp::approximatelyEqual (from, to) ? FactorRamp { from, 0.0f } : FactorRamp { from, (to - from) / (float) n };
    }

    float at (int k) const noexcept { return start + (float) k * step; }
};

// How a mix pass went: whether a processed sample it read, or a result it wrote, was beyond the
// limit.
struct MixOutcome
{
    bool processedOutside, resultOutside;
};

// out = (out * wet + dry * dryShare) * gain, sample by sample in that order of operations, checking
// the processed samples on the way in and the results on the way out. A moving wet share is summed
// up sample by sample, as JUCE's gain ramp does, so the mix gives the same samples as that ramp
// would. A gain that holds still is taken as its start, which is what the ramp gives at every sample.
template <bool wetMoves, bool withDry, bool gainMoves>
MixOutcome mixChannel (float* out, const float* dry, int n, FactorRamp wet, FactorRamp dryShare, FactorRamp gain) noexcept
{
    int processedOutside = 0, resultOutside = 0;
    int k = 0;
#if PLOVIX_BLOCK_LEVEL_SSE2
    // Held factors, the usual block: four samples at a time, each the same two products.
    if constexpr (! wetMoves && ! withDry && ! gainMoves)
    {
        const __m128 magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 bound = _mm_set1_ps (sampleLimit);
        const __m128 w = _mm_set1_ps (wet.start), g = _mm_set1_ps (gain.start);
        __m128 processedBeyond = _mm_setzero_ps(), resultBeyond = _mm_setzero_ps();
        const auto mixFours = [&] (auto resultMayExceed) {
            const auto mixFour = [&] (int at) {
                const __m128 x = _mm_loadu_ps (out + at);
                processedBeyond = _mm_or_ps (processedBeyond, _mm_cmpnle_ps (_mm_and_ps (x, magnitudeBits), bound));
                const __m128 y = _mm_mul_ps (_mm_mul_ps (x, w), g);
                _mm_storeu_ps (out + at, y);
                if constexpr (decltype (resultMayExceed)::value)
                    resultBeyond = _mm_or_ps (resultBeyond, _mm_cmpnle_ps (_mm_and_ps (y, magnitudeBits), bound));
            };
            for (; k + 8 <= n; k += 8)
            {
                mixFour (k);
                mixFour (k + 4);
            }
            for (; k + 4 <= n; k += 4)
                mixFour (k);
        };
        // Factors of at most 1 never take a product further from 0 than the sample (rounding keeps
        // the order), so a processed sample within the limit gives a result within it.
        if (std::abs (wet.start) <= 1.0f && std::abs (gain.start) <= 1.0f)
            mixFours (std::false_type {});
        else
            mixFours (std::true_type {});
        processedOutside = _mm_movemask_ps (processedBeyond);
        resultOutside = _mm_movemask_ps (resultBeyond);
    }
#endif
    auto w = wet.start;
    for (; k < n; ++k)
    {
        processedOutside += ! (std::abs (out[k]) <= sampleLimit);
        auto s = out[k] * w;
        if constexpr (wetMoves)
            w += wet.step;
        if constexpr (withDry)
            s += dry[k] * dryShare.at (k);
        if constexpr (gainMoves)
            s *= gain.at (k);
        else
            s *= gain.start;
        out[k] = s;
        resultOutside += ! (std::abs (s) <= sampleLimit);
    }
    return { processedOutside != 0, resultOutside != 0 };
}

using MixFunction = MixOutcome (*) (float*, const float*, int, FactorRamp, FactorRamp, FactorRamp) noexcept;
// Indexed by [wet share moves][dry share added][gain moves].
constexpr MixFunction mixFunctions[2][2][2] = {
    { { mixChannel<false, false, false>, mixChannel<false, false, true> }, { mixChannel<false, true, false>, mixChannel<false, true, true> } },
    { { mixChannel<true, false, false>, mixChannel<true, false, true> }, { mixChannel<true, true, false>, mixChannel<true, true, true> } }
};
} // namespace

//==============================================================================
void LinearRamp::setTarget (float newTarget) noexcept
{
    if (newTarget == target || approximatelyEqual (newTarget, target))
        return;

    target = newTarget;
    if (length <= 0)
    {
        current = target;
        remaining = 0;
        step = 0.0f;
    }
    else
    {
        remaining = length;
        step = (target - current) / (float) length;
    }
}

void LinearRamp::skip (int numSamples) noexcept
{
    if (numSamples < remaining)
    {
        current += (float) numSamples * step;
        remaining -= numSamples;
    }
    else
    {
        current = target;
        remaining = 0;
    }
}

//==============================================================================
void PlovixEngine::prepare (double newSampleRate, int maxBlock, int channels, const AutoFilterProcessor::Controls& filterAtStart)
{
    sampleRate = newSampleRate;
    maxBlock = juce::jmax (1, maxBlock);
    channels = juce::jmax (2, channels);

    dryCapacity = 2 * maxBlock;
    dryChannels = channels;
    for (auto* b : { &dryBuffer, &bypassInput })
        if (b->getNumChannels() != channels || b->getNumSamples() != dryCapacity)
            b->setSize (channels, dryCapacity);

    soundShare = 1.0f;
    soundShareStep = 1.0f / (float) juce::jmax (1.0, std::round (bypassFadeSeconds * sampleRate));

    // What played before leaves nothing behind: the same input gives the same output as in a new
    // engine.
    follower.prepare (sampleRate);
    follower.reset();
    filter.prepare (sampleRate, maxBlock, filterAtStart);
}

void PlovixEngine::process (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept
{
    const int n = buffer.getNumSamples();
    if (sampleRate == 0.0 || n == 0)
        return;

    if (controls.playing && soundShare >= 1.0f)
    {
        // The usual block: played as it is.
        if (n <= dryCapacity && ! controls.silent)
            playPiece (buffer, controls);
        else
            play (buffer, controls);
        return;
    }
    if (! controls.playing && soundShare <= 0.0f)
        return;

    // Back from bypass: the filter starts clean rather than from what it held when bypass began.
    if (controls.playing && soundShare <= 0.0f)
        filter.reset();

    const int count = juce::jmin (buffer.getNumSamples(), bypassInput.getNumSamples());
    keepBypassInput (buffer, count);
    if (controls.playing)
    {
        play (buffer, controls);
        fadeAgainstBypass (buffer, bypassInput, buffer, count, soundShareStep);
        return;
    }

    // Bypass begins: the sound is played on a copy of the block and faded out over the input the
    // block still holds.
    juce::AudioBuffer<float> played (bypassInput.getArrayOfWritePointers(),
                                     juce::jmin (buffer.getNumChannels(), bypassInput.getNumChannels()), count);
    play (played, controls);
    fadeAgainstBypass (buffer, buffer, played, count, -soundShareStep);
}

void PlovixEngine::play (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept
{
    if (controls.silent)
    {
        buffer.clear();
        return;
    }

    const int n = buffer.getNumSamples();
    if (n <= dryCapacity)
    {
        playPiece (buffer, controls);
        return;
    }

    // A host may send a block longer than it prepared for. It is played in pieces the dry copy
    // holds, so the audio thread never grows it.
    auto* const* channels = buffer.getArrayOfWritePointers();
    for (int start = 0; start < n; start += dryCapacity)
    {
        juce::AudioBuffer<float> piece (channels, buffer.getNumChannels(), start, juce::jmin (dryCapacity, n - start));
        playPiece (piece, controls);
    }
}

void PlovixEngine::playPiece (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    // One pass over the input both sanitises it and measures it for the follower, which only
    // reads the piece.
    const bool silentInput = buffer.hasBeenCleared();
    float levels[2] = {};
    if (! silentInput)
        sanitiseInput (buffer, levels);
    const auto envelope = follower.processLevels (levels[0], levels[1], channels, n, controls.follower);

    const Modulated* modulated = nullptr;
    float wetShare = 0.0f;
    if (controls.modulation != nullptr)
    {
        modulated = &controls.modulation->modulate (envelope, n);
        wetShare = modulated->wetShare;
    }

    const auto wetStart = wetRamp.current;
    wetRamp.setTarget (controls.enabled ? wetShare : 0.0f);
    wetRamp.skip (n);
    const auto wetEnd = wetRamp.current;

    // The dry input is kept only for a dry share that is not 0 all through the piece; a silent
    // input adds nothing either. The filter works in place, so the copy is taken before it runs.
    const auto d0 = 1.0f - wetStart;
    const auto d1 = 1.0f - wetEnd;
    const bool addsDry = ! (LinearRamp::approximatelyEqual (d0, d1) && LinearRamp::approximatelyEqual (d0, 0.0f)) && ! silentInput;
    dryInUse = addsDry ? juce::jmin (channels, dryChannels) : 0;
    for (int c = 0; c < dryInUse; ++c)
        juce::FloatVectorOperations::copy (dryBuffer.getWritePointer (c), buffer.getReadPointer (c), n);

    if (modulated != nullptr)
        filter.process (buffer, modulated->filter);

    mixAndStrip (buffer, wetStart, wetEnd, controls.strip);
}

void PlovixEngine::sanitiseInput (juce::AudioBuffer<float>& buffer, float (&levels)[2]) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), dryChannels);

    int c = 0;
    if (channels >= 2)
    {
        // The usual stereo block: both channels in one pass.
        bool within[2];
        rmsLevelsWithin (buffer.getReadPointer (0), buffer.getReadPointer (1), n, sampleLimit, levels[0], levels[1], within[0], within[1]);
        for (c = 0; c < 2; ++c)
            if (! within[c])
            {
                buffer.clear (c, 0, n);
                levels[c] = 0.0f;
            }
    }

    for (; c < channels; ++c)
    {
        float level = 0.0f;
        if (! rmsLevelWithin (buffer.getReadPointer (c), n, sampleLimit, level))
        {
            buffer.clear (c, 0, n);
            level = 0.0f;
        }
        if (c < 2)
            levels[c] = level;
    }
    // Channels beyond those prepared are played without a dry share; the mix checks them.
}

void PlovixEngine::mixAndStrip (juce::AudioBuffer<float>& buffer, float start, float end, const StripGains& strip) noexcept
{
    const int n = buffer.getNumSamples();

    float gainStart[2], gainEnd[2];
    const float targets[2] = { strip.left, strip.right };
    for (int g = 0; g < 2; ++g)
    {
        auto& ramp = stripRamps[g];
        ramp.length = strip.rampLength;
        ramp.setTarget (targets[g]);
        gainStart[g] = ramp.current;
        ramp.skip (n);
        gainEnd[g] = ramp.current;
    }

    const bool addsDry = dryInUse > 0;

    // A silent processed block with no dry share stays silent, strip or not.
    if (buffer.hasBeenCleared() && ! addsDry)
        return;

    const auto wetLine = FactorRamp::between (start, end, n);
    const auto dryLine = FactorRamp::between (1.0f - start, 1.0f - end, n);

    // One pass per channel: the processed samples are checked, mixed with the dry ones, taken
    // through the strip's gain and checked again, so nothing runaway leaves the engine. A channel
    // whose processed samples were beyond the limit is mixed again from silence, as if it had been
    // cleared first.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto gain = c < 2 ? FactorRamp::between (gainStart[c], gainEnd[c], n) : FactorRamp { 1.0f, 0.0f };
        const bool withDry = c < dryInUse;
        const auto mixFunction = mixFunctions[wetLine.step != 0.0f ? 1 : 0][withDry ? 1 : 0][gain.step != 0.0f ? 1 : 0];
        auto* out = buffer.getWritePointer (c);
        const auto* dry = withDry ? dryBuffer.getReadPointer (c) : nullptr;

        auto outcome = mixFunction (out, dry, n, wetLine, dryLine, gain);
        if (outcome.processedOutside)
        {
            juce::FloatVectorOperations::clear (out, n);
            outcome = mixFunction (out, dry, n, wetLine, dryLine, gain);
        }
        if (outcome.resultOutside)
            buffer.clear (c, 0, n);
    }
}

void PlovixEngine::keepBypassInput (const juce::AudioBuffer<float>& buffer, int count) noexcept
{
    const int channels = juce::jmin (buffer.getNumChannels(), bypassInput.getNumChannels());
    for (int c = 0; c < channels; ++c)
    {
        auto* kept = bypassInput.getWritePointer (c);
        // Input beyond the limit or not a number is not mixed in.
        if (! copyWithinLimit (kept, buffer.getReadPointer (c), count))
            juce::FloatVectorOperations::clear (kept, count);
    }
}

void PlovixEngine::fadeAgainstBypass (juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& input,
                                      const juce::AudioBuffer<float>& sound, int count, float step) noexcept
{
    const int channels = juce::jmin (out.getNumChannels(), input.getNumChannels(), sound.getNumChannels());
    auto share = soundShare;
    for (int c = 0; c < channels; ++c)
    {
        auto* o = out.getWritePointer (c);
        const auto* in = input.getReadPointer (c);
        const auto* played = sound.getReadPointer (c);
        share = soundShare;
        for (int k = 0; k < count && (step > 0.0f ? share < 1.0f : share > 0.0f); ++k)
        {
            share = juce::jlimit (0.0f, 1.0f, share + step);
            o[k] = in[k] + (played[k] - in[k]) * share;
        }
    }
    soundShare = channels > 0 ? share : juce::jlimit (0.0f, 1.0f, soundShare + step * (float) count);
}
