/*
 * Turns jumps and corners in a rendered waveform into band-limited ones by adding short correction
 * curves after each of them. Two shared tables are computed once from a windowed sinc made
 * minimum-phase, then summed into a step and a ramp and reduced to their difference from the ideal
 * shape. Events are queued through addStep, and mixSteps reads the tables at each event's age,
 * adds the scaled values to the block and carries unfinished events into the next one. The queue
 * is guarded by one lock, and setCutoffRatio influences how fast the tables are read.
 */
#include "dsp/BlepMixer.h"

#include <cmath>

namespace
{
constexpr float twoPiF = 6.28318530717958647692f;
constexpr float piF = 3.14159265358979323846f;

struct Complex
{
    std::vector<float> re, im;
    explicit Complex (size_t n) : re (n, 0.0f), im (n, 0.0f) {}
};

// Direct O(n^2) transforms: the tables are short and built once.
Complex computeTransform (const Complex& x, bool inverse)
{
    const int n = (int) x.re.size();
    const float sign = inverse ? 1.0f : -1.0f; // e^(+j theta) back, e^(-j theta) forward
    Complex result ((size_t) n);
    for (int k = 0; k < n; ++k)
    {
        for (int i = 0; i < n; ++i)
        {
            const float theta = twoPiF * (float) (k * i) / (float) n;
            const float c = std::cos (theta), s = sign * std::sin (theta);
            result.re[(size_t) k] += x.re[(size_t) i] * c - x.im[(size_t) i] * s;
            result.im[(size_t) k] += x.im[(size_t) i] * c + x.re[(size_t) i] * s;
        }
        if (inverse)
        {
            result.re[(size_t) k] /= (float) n;
            // Dividing by n in the inverse direction only makes a forward and an inverse transform
            // together return the original values.
            result.im[(size_t) k] /= (float) n;
        }
    }
    return result;
}

Complex computeDft (const Complex& x)           { return computeTransform (x, false); }
Complex computeInverseDft (const Complex& x)    { return computeTransform (x, true); }

std::vector<float> computeRealCepstrum (const std::vector<float>& signal)
{
    Complex x (signal.size());
    x.re = signal;

    auto spectrum = computeDft (x);
    for (size_t k = 0; k < signal.size(); ++k)
    {
        // Only the log magnitude is kept; the phase is dropped here, which frees
        // computeMinimumPhase to build a new one.
        spectrum.re[k] = std::log (std::hypot (spectrum.re[k], spectrum.im[k]));
        spectrum.im[k] = 0.0f;
    }
    return computeInverseDft (spectrum).re;
}

// Folds the cepstrum onto its causal half and goes back: the minimum-phase signal with the same
// magnitude spectrum.
std::vector<float> computeMinimumPhase (const std::vector<float>& cepstrum)
{
    const int n = (int) cepstrum.size();
    const int half = n / 2;

    Complex folded ((size_t) n);
    folded.re[0] = cepstrum[0];
    for (int k = 1; k < half; ++k)
        folded.re[(size_t) k] = 2.0f * cepstrum[(size_t) k];
    if (n % 2 == 0)
        folded.re[(size_t) half] = cepstrum[(size_t) half];

    auto spectrum = computeDft (folded);
    for (int k = 0; k < n; ++k)
    {
        // The real part now holds the log magnitude and the imaginary part the phase, so exp
        // undoes the logarithm and the angle gives the complex value.
        const float magnitude = std::exp (spectrum.re[(size_t) k]);
        const float angle = spectrum.im[(size_t) k];
        spectrum.re[(size_t) k] = magnitude * std::cos (angle);
        spectrum.im[(size_t) k] = magnitude * std::sin (angle);
    }
    return computeInverseDft (spectrum).re;
}

struct BlepTables
{
    juce::Array<float> blep, blamp;

    BlepTables (int zeroCrossings, float oversampling)
    {
        // With 10 crossings and 8 points for each, n is 2 * 10 * 8 + 1 = 161, and x below runs
        // from -9 to 9.
        const int n = (int) (2.0f * (float) zeroCrossings * oversampling + 1.0f);
        const float zc = (float) zeroCrossings;

        // Blackman-windowed sinc, cut at nine of its ten zero crossings.
        std::vector<float> sinc ((size_t) n), window ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const float x = -0.9f * zc + 1.8f * zc * ((float) i / (float) (n - 1));
            // At the middle point x is 0, where the quotient would be 0 / 0; the sinc's limit
            // there is 1.
            sinc[(size_t) i] = x == 0.0f ? 1.0f : std::sin (piF * x) / (piF * x);

            const float theta = twoPiF * (float) i / (float) (n - 1);
            window[(size_t) i] = 0.42f - 0.5f * std::cos (theta) + 0.08f * std::cos (2.0f * theta);
        }
        juce::FloatVectorOperations::multiply (sinc.data(), window.data(), n);

        // Minimum phase moves the energy to the front, so a correction can start at the
        // discontinuity instead of needing samples before it.
        const auto impulse = computeMinimumPhase (computeRealCepstrum (sinc));

        // Step: running sum. Ramp: second running sum, kept whole after every addition.
        blep.ensureStorageAllocated (n);
        blamp.ensureStorageAllocated (n);
        float step = 0.0f, ramp = 0.0f;
        for (int j = 0; j < n; ++j)
        {
            step += impulse[(size_t) j];
            ramp = std::trunc (ramp + step);
            blep.add (step);
            blamp.add (ramp);
        }

        // Scaled to end at 1, the step becomes 0 at its last point once subtracted from 1 below,
        // so a correction fades out instead of stopping with a click.
        juce::FloatVectorOperations::multiply (blep.getRawDataPointer(), (float) (1.0 / (double) blep.getLast()), n);
        const float rampMax = juce::FloatVectorOperations::findMaximum (blamp.getRawDataPointer(), n);
        juce::FloatVectorOperations::multiply (blamp.getRawDataPointer(), (float) (1.0 / (double) rampMax), n);

        for (int j = 0; j < n; ++j)
        {
            blamp.getReference (j) -= (float) j / (float) (n - 1);
            // What remains is 1 minus the step: near 1 at the start, 0 at the end. Times the
            // negated jump, it cancels the jump at first and then lets it through.
            blep.getReference (j) = (blep[j] - 1.0f) * -1.0f;
        }
    }
};

const BlepTables& tables()
{
    // Built once, by the first mixer; thread-safe initialisation.
    static const BlepTables built (10, 8.0f);
    return built;
}

float readTable (const juce::Array<float>& table, int index, float fraction) noexcept
{
    const float a = table.getUnchecked (index);
    // The last point has no successor and is held, since getUnchecked does no range check; callers
    // keep index inside the table.
    const float b = index + 1 < table.size() ? table.getUnchecked (index + 1) : a;
    return a + (b - a) * fraction;
}
} // namespace

BlepMixer::BlepMixer()
{
    // Reserving the full capacity and building the tables here keeps both costs out of the first
    // addStep and mixSteps.
    pending.reserve ((size_t) eventCapacity);
    buildTables();
}

void BlepMixer::buildTables()                          { tables(); }
const juce::Array<float>& BlepMixer::getBlepTable()    { return tables().blep; }
const juce::Array<float>& BlepMixer::getBlampTable()   { return tables().blamp; }

void BlepMixer::setCutoffRatio (float ratio) noexcept
{
    // The lower bound keeps the read rate above 0, so events keep advancing through the table and
    // are eventually retired.
    cutoffRatio = ratio < 0.001f ? 0.001f : juce::jmin (ratio, 1.0f);
}

void BlepMixer::addStep (BlepEvent event) noexcept
{
    // Replaces any rate the caller set. At the default ratio of 0.5 it is 0.5 * 8 = 4 points per
    // sample, so 161 points last about 40 samples.
    event.tableRate = cutoffRatio * oversampling;

    const juce::ScopedLock sl (lock);
    if (pending.size() < (size_t) eventCapacity)
        pending.push_back (event);
}

void BlepMixer::reset() noexcept
{
    const juce::ScopedLock sl (lock);
    pending.clear(); // keeps the reserved storage: the audio thread adds again without allocating
}

void BlepMixer::mixSteps (float* block, int numSamples) noexcept
{
    const auto& blepTable = getBlepTable();
    const auto& blampTable = getBlampTable();
    const int n1 = blepTable.size();
    const int n2 = blampTable.size();
    const float rampRate = cutoffRatio * oversampling;

    // Held for the whole pass, so a reset never lands in the middle of one.
    const juce::ScopedLock sl (lock);

    // Walks from newest to oldest, so erasing an entry shifts only those already handled.
    for (int index = (int) pending.size() - 1; index >= 0; --index)
    {
        auto& event = pending[(size_t) index];
        const float p = event.position;
        const float r = event.tableRate;

        for (int e = 0; e < numSamples; ++e)
        {
            const float t = (float) e + p;
            const float f = t * r;
            const float g = event.rampAmount != 0.0f ? rampRate * t : 0.0f;

            if ((int) f > n1 && (int) g > n1)
                break;

            // A negative position means the discontinuity lies later in the block: from -3.25,
            // samples 0 to 3 are skipped and sample 4 is the first corrected, at t = 0.75.
            if (f < 0.0f)
                continue;

            const int fi = (int) f;
            if (event.stepAmount != 0.0f && fi < n1)
                block[e] += readTable (blepTable, fi, f - (float) fi) * event.stepAmount;

            const int gi = (int) g;
            if (event.rampAmount != 0.0f && gi >= 0 && gi < n2)
                block[e] += readTable (blampTable, gi, g - (float) gi) * event.rampAmount;
        }

        event.position = p + (float) numSamples;
        // At 4 points per sample and blocks of 32, an event from position 0 stays after one block
        // (128) and goes after two (256 > 161).
        if (event.position * r > (float) n1)
            pending.erase (pending.begin() + index); // never reallocates
    }
}

std::vector<BlepEvent> BlepMixer::getPendingEvents() const
{
    const juce::ScopedLock sl (lock);
    // The copy is made while the lock is held, and it may allocate, so a mixSteps running
    // meanwhile waits for it.
    return pending;
}

int BlepMixer::getNumPending() const noexcept
{
    const juce::ScopedLock sl (lock);
    return (int) pending.size();
}
