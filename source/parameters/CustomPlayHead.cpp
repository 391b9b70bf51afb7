#include "parameters/CustomPlayHead.h"

#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr std::uint32_t frameRatePresent = 1u << 31, frameRateDrop = 1u << 30, frameRatePullDown = 1u << 29;
} // namespace

std::uint32_t CustomPlayHead::packFrameRate (const juce::Optional<FrameRate>& rate)
{
    if (! rate.hasValue())
        return 0;
    return frameRatePresent | (rate->isDrop() ? frameRateDrop : 0u) | (rate->isPullDown() ? frameRatePullDown : 0u)
           | ((std::uint32_t) rate->getBaseRate() & 0xffffu);
}

juce::Optional<juce::AudioPlayHead::FrameRate> CustomPlayHead::unpackFrameRate (std::uint32_t packed)
{
    if ((packed & frameRatePresent) == 0)
        return {};
    return FrameRate()
        .withBaseRate ((int) (packed & 0xffffu))
        .withDrop ((packed & frameRateDrop) != 0)
        .withPullDown ((packed & frameRatePullDown) != 0);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> CustomPlayHead::getPosition() const
{
    PositionInfo info;
    const auto signature = timeSignature.load (relaxed);
    info.setTimeSignature (TimeSignature { (int) (signature >> 32), (int) (std::uint32_t) signature });
    info.setFrameRate (unpackFrameRate (frameRate.load (relaxed)));
    info.setBpm (getBpm());
    info.setPpqPositionOfLastBarStart (lastBarStart.load (relaxed));
    info.setPpqPosition (ppq.load (relaxed));

    const auto flags = transportFlags.load (relaxed);
    info.setIsPlaying ((flags & playingFlag) != 0);
    info.setIsRecording ((flags & recordingFlag) != 0);
    info.setIsLooping ((flags & loopingFlag) != 0);

    if (const auto samples = timeInSamples.load (relaxed); samples != noSamples)
        info.setTimeInSamples (samples);
    if (const auto seconds = timeInSeconds.load (relaxed); ! std::isnan (seconds))
        info.setTimeInSeconds (seconds);
    return info;
}

double CustomPlayHead::getBpm() const
{
    // The override is cleared only after the stored tempo holds it, so no reader falls back to
    // the tempo it replaced.
    const auto waiting = bpmOverride.load();
    return std::isnan (waiting) ? bpm.load() : waiting;
}

void CustomPlayHead::takeTempoOverride()
{
    auto waiting = bpmOverride.load();
    if (std::isnan (waiting))
        return;

    bpm.store (waiting);
    // A newer tempo set meanwhile stays waiting for the next update.
    bpmOverride.compare_exchange_strong (waiting, std::numeric_limits<double>::quiet_NaN());
}

void CustomPlayHead::advance (int numSamples, float sampleRate)
{
    takeTempoOverride();
    transportFlags.fetch_or (playingFlag, relaxed);

    // The running sample count is kept in single precision: beyond 2^24 samples it moves in
    // steps of the float spacing, as stored positions have always done.
    const auto previous = timeInSamples.load (relaxed);
    const auto samples = (std::int64_t) ((float) (previous == noSamples ? 0 : previous) + (float) numSamples);
    timeInSamples.store (samples, relaxed);

    const auto startPpq = getPpqPosition();
    lastPpq.store (startPpq, relaxed);
    const auto increment = (float) numSamples * ((float) getBpm() * 0.016666668f * (1.0f / sampleRate));
    ppq.store (startPpq + (double) increment, relaxed);

    if (sampleRate > 0.0f)
        timeInSeconds.store ((double) ((float) samples / sampleRate), relaxed);
}

// Copies tempo, flags, ppq and bar start, keeping the stored time signature and tempo and the
// last ppq when the host leaves them out. Frame rate and times follow the host exactly (absent
// when it gives none); loop points, origin, bar count and host time are not taken.
void CustomPlayHead::copyFrom (juce::AudioPlayHead* host)
{
    if (host == nullptr)
        return;

    const auto hostPosition = host->getPosition();
    if (! hostPosition.hasValue())
        return;

    takeTempoOverride();

    if (const auto signature = hostPosition->getTimeSignature())
        timeSignature.store (packTimeSignature (signature->numerator, signature->denominator), relaxed);

    bpm.store (hostPosition->getBpm().orFallback (getBpm()), relaxed);

    transportFlags.store ((hostPosition->getIsPlaying() ? playingFlag : 0u)
                              | (hostPosition->getIsRecording() ? recordingFlag : 0u)
                              | (hostPosition->getIsLooping() ? loopingFlag : 0u),
                          relaxed);

    const auto newPpq = hostPosition->getPpqPosition().orFallback (lastPpq.load (relaxed));
    ppq.store (newPpq, relaxed);
    lastPpq.store (newPpq, relaxed);

    lastBarStart.store (hostPosition->getPpqPositionOfLastBarStart().orFallback (0.0), relaxed);

    frameRate.store (packFrameRate (hostPosition->getFrameRate()), relaxed);
    timeInSeconds.store (hostPosition->getTimeInSeconds().orFallback (std::numeric_limits<double>::quiet_NaN()), relaxed);
    timeInSamples.store (hostPosition->getTimeInSamples().orFallback (noSamples), relaxed);
}
