#include "dsp/WaveGenerator.h"

#include "dsp/TriangleWave.h"

#include <cmath>

namespace
{
constexpr float piF = 3.14159265358979323846f;
constexpr float twoPiF = 6.28318530717958647692f;
constexpr double twoPi = 6.28318530717958647692;
constexpr int displayDecimation = 20;
constexpr int sineTableSize = 100;

// std::fmod (x, period), without its cost in the usual case: an angle below one period is itself,
// and one below two periods loses one period by a subtraction that is exact there (the two lie
// within a factor of two of each other), as fmod's result is.
template <class T>
T wrapAngle (T x, T period) noexcept
{
    if (x >= T (0) && x < period)
        return x;
    if (x >= period && x < period + period)
        return x - period;
    return std::fmod (x, period);
}
} // namespace

const juce::Array<float>& getSineTable()
{
    static const juce::Array<float> table = []
    {
        juce::Array<float> values;
        // Accumulated in single precision, which gives exactly 100 entries.
        for (float angle = 0.0f; angle < 6.2831855f; angle += 0.06283186f)
            values.add (std::sin (angle));
        return values;
    }();
    return table;
}

float lookupSine (float angle) noexcept
{
    const auto& table = getSineTable();
    const float x = angle / twoPiF * (float) sineTableSize;
    const float whole = std::floor (x);
    // Callers pass wrapped angles, which need no remainders; any other is wrapped too, so no angle
    // can read outside the table.
    int i = (int) whole;
    if (i < 0 || i >= sineTableSize)
        i = (i % sineTableSize + sineTableSize) % sineTableSize;
    const int next = i + 1 < sineTableSize ? i + 1 : 0;
    return std::lerp (table.getUnchecked (i), table.getUnchecked (next), x - whole);
}

WaveGenerator::WaveGenerator()
{
    phaseOffset.reset ((int) std::floor (44100.0 * 0.05));
    phaseOffset.setCurrentAndTargetValue (0.0f);
    blockBuffer.insertMultiple (0, 0.0f, renderChunk);
    getSineTable();
}

void WaveGenerator::prepare (float newSampleRate)
{
    displayFifo.setSize (displayCapacityFor (newSampleRate));
    prepareRate (newSampleRate);
}

void WaveGenerator::restart() noexcept
{
    masterPhase = 0.0;
    phase = startPhase;
    currentAngle = previousAngle = 0.0f;
    lastOutput = 0.0f;
    channelGain[0] = channelGain[1] = 0.0f;
    displayCounter = 0;
    highPass.reset();
    phaseOffset.setCurrentAndTargetValue (phaseOffset.getTargetValue());
    blepMixer.reset();
}

void WaveGenerator::prepareInPlace (float newSampleRate) noexcept
{
    displayFifo.setSize (juce::jmin (displayCapacityFor (newSampleRate), displayFifo.getStorageSize()));
    prepareRate (newSampleRate);
}

int WaveGenerator::displayCapacityFor (float newSampleRate) noexcept
{
    return juce::jmax (512, (int) (newSampleRate * 0.25f));
}

void WaveGenerator::prepareRate (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;

    applyPhaseTarget();
    if (newSampleRate > 0.0f)
        phaseOffset.reset ((double) newSampleRate, 0.05);

    BlepMixer::buildTables();
}

void WaveGenerator::setWaveType (int type)
{
    waveType.store (type);
    blepMixer.reset();
}

void WaveGenerator::setBaseIncrement (float baseIncrement) noexcept
{
    increment.store (baseIncrement * pitchRatio.load());
    masterIncrement.store (baseIncrement * masterPitchOffset.load());
}

void WaveGenerator::setSemitoneOffset (float semitones) noexcept
{
    const float master = 12.0f * std::log2 (masterPitchOffset.load());
    pitchRatio.store (std::exp2 ((master + semitones) / 12.0f));
}

float WaveGenerator::getSemitoneOffset() const noexcept
{
    return 12.0f * std::log2 (pitchRatio.load()) - 12.0f * std::log2 (masterPitchOffset.load());
}

void WaveGenerator::setPitchOffset (float semitones) noexcept
{
    const float c = std::log2 (pitchRatio.load());
    const float d = std::log2 (masterPitchOffset.load());
    masterPitchOffset.store (std::exp2 (semitones / 12.0f));
    pitchRatio.store (std::exp2 ((12.0f * c - 12.0f * d + semitones) / 12.0f));
}

float WaveGenerator::getShapeValue (float angle) noexcept
{
    switch (waveType.load (std::memory_order_relaxed))
    {
        case sine:       return lookupSine (angle);
        case fallingSaw: return 1.0f - std::fmod (angle + piF, twoPiF) / piF;
        case risingSaw:  return std::fmod (angle + piF, twoPiF) / piF - 1.0f;
        case triangle:   return triangleWave (angle);
        case square:     return angle < piF ? 1.0f : -1.0f;
        case randomWalk:
        {
            const float bound = 10.0f * increment.load (std::memory_order_relaxed);
            const float step = juce::jlimit (-bound, bound, 2.0f * (random.nextFloat() - 0.5f));
            lastOutput = juce::jlimit (-1.0f, 1.0f, lastOutput + step);
            return lastOutput;
        }
        default:         return 0.0f;
    }
}

float WaveGenerator::warpAngle (float angle) const noexcept
{
    return warpAngle (angle, skew.load (std::memory_order_relaxed));
}

float WaveGenerator::warpAngle (float angle, float amount) noexcept
{
    if (amount != 0.0f)
        angle += amount * std::cos (angle);

    angle = wrapAngle (angle, twoPiF);
    return angle < 0.0f ? angle + twoPiF : angle;
}

void WaveGenerator::applyPhaseTarget() noexcept
{
    const float target = phaseTarget.load();
    if (target != phaseOffset.getTargetValue())
        phaseOffset.setTargetValue (target);
}

void WaveGenerator::advance (int numSamples) noexcept
{
    const float inc = increment.load (std::memory_order_relaxed);
    if (numSamples <= 0 || inc == 0.0f)
        return;

    applyPhaseTarget();

    // The display gets the shape at samples (c mod 20) + 20 j of this block.
    const int c = displayCounter;
    const int count = (numSamples - c) / displayDecimation;
    // Values the FIFO has no room for would be dropped: with no display reading, it is full and
    // nothing is computed; nor is anything for a display nobody shows, where the owner asks so.
    // The random walk steps with every value, so it computes them all.
    const bool shown = feedsDisplayUnviewed || displayFifo.isViewed();
    const int kept = getWaveType() == randomWalk ? count : (shown ? juce::jmin (count, displayFifo.getFreeSpace()) : 0);
    const double first = (double) (c % displayDecimation) * inc + phase;
    // Written a batch at a time: each write to the FIFO costs more than the shape it carries.
    float batch[32];
    int inBatch = 0;
    for (int j = 0; j < kept; ++j)
    {
        const auto angle = (float) wrapAngle ((double) displayDecimation * inc * j + first, twoPi);
        batch[inBatch++] = getShapeValue (warpAngle (angle));
        if (inBatch == (int) std::size (batch) || j == kept - 1)
        {
            displayFifo.write (batch, inBatch);
            inBatch = 0;
        }
    }
    displayCounter = (c + numSamples) % displayDecimation;

    const float before = phaseOffset.getCurrentValue();
    phaseOffset.skip (numSamples);
    const float moved = phaseOffset.getCurrentValue() - before;

    // fmod keeps the sign, so a falling offset can leave the phase just below 0; readers wrap it.
    phase = wrapAngle ((double) numSamples * inc + phase + moved, twoPi);
}

void WaveGenerator::saveState (juce::ValueTree& tree) const
{
    tree.setProperty ("waveType", waveType.load(), nullptr);
    tree.setProperty ("masterPitchOffset", (double) masterPitchOffset.load(), nullptr);
    tree.setProperty ("volume", (double) volume.load(), nullptr);
    tree.setProperty ("pan", (double) pan.load(), nullptr);
    tree.setProperty ("skew", (double) skew.load(), nullptr);
    tree.setProperty ("blepOvertoneDepth", (double) blepOvertoneDepth.load(), nullptr);
    tree.setProperty ("phaseAngleTarget", (double) phaseTarget.load(), nullptr);
    tree.setProperty ("stereo", stereo.load(), nullptr);
    tree.setProperty ("hardSync", hardSync.load(), nullptr);
    tree.setProperty ("toneOffset", (double) getSemitoneOffset(), nullptr);
}

void WaveGenerator::loadState (const juce::ValueTree& tree)
{
    // A stored value that is not a finite float keeps the fallback: one NaN or infinity would
    // stay in the phase for good and be saved again as such.
    auto read = [&tree] (const char* key, double fallback)
    {
        const auto value = (float) (double) tree.getProperty (key, fallback);
        return std::isfinite (value) ? value : (float) fallback;
    };

    setWaveType ((int) tree.getProperty ("waveType", 0));
    // A ratio, so above zero: its logarithm gives the tone.
    const auto master = read ("masterPitchOffset", 1.0);
    masterPitchOffset.store (master > 0.0f ? master : 1.0f);
    volume.store (read ("volume", volume.load()));
    pan.store (read ("pan", pan.load()));
    skew.store (read ("skew", skew.load()));
    blepOvertoneDepth.store (read ("blepOvertoneDepth", 64.0));
    setPhaseOffsetTarget (read ("phaseAngleTarget", phaseTarget.load()));
    stereo.store ((bool) tree.getProperty ("stereo", false));
    hardSync.store (true);
    setSemitoneOffset (read ("toneOffset", 0.0));
    // A tone too far off for a float ratio keeps the oscillators together.
    if (const auto ratio = pitchRatio.load(); ! (std::isfinite (ratio) && ratio > 0.0f))
        setSemitoneOffset (0.0f);
}
