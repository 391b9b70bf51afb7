/*
 * Drives WaveGenerator through its audio path and checks what reaches the buffer, the list of
 * pending corrections and the display. Most tests bring an oscillator to a known pitch and mode
 * with setUp, then either collect stereo output block by block or call renderBlock and inspect the
 * events it leaves pending. Spectrum and zero-crossing helpers turn the collected samples into
 * numbers to compare. Oscillator state carries over from one call to the next, and gains ramp
 * across a block, so many checks skip the first block or rely on it having been rendered.
 */
#include "dsp/WaveGenerator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Phase step in radians per sample: 441 Hz at 44100 Hz gives 2 pi / 100, about 0.0628, so a cycle
// lasts exactly 100 samples.
float incrementFor (double hz, double sampleRate)    { return (float) (hz * twoPi / sampleRate); }

struct Rendered
{
    std::vector<float> left, right;
};

// The length is a count of samples, not seconds. The block size matters to callers because gain
// changes ramp over one block, so it decides how many leading samples belong to the ramp.
Rendered renderSeconds (WaveGenerator& osc, int numSamples, int blockSize = 512)
{
    Rendered out;
    juce::AudioBuffer<float> block (2, blockSize);
    for (int done = 0; done < numSamples; done += blockSize)
    {
        // The last block may be short: 20000 samples in blocks of 512 end with one of 32, and just
        // those are appended.
        const int n = juce::jmin (blockSize, numSamples - done);
        // A silent or stopped oscillator leaves the buffer as it finds it, so without the clear
        // the previous block would be collected again.
        block.clear();
        osc.render (block, n);
        out.left.insert (out.left.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
        out.right.insert (out.right.end(), block.getReadPointer (1), block.getReadPointer (1) + n);
    }
    return out;
}

// The increment is in radians per sample, so it fits only the rate passed to prepare here. A test
// that wants a tone offset sets it before calling this, so that setBaseIncrement, coming last,
// takes it into account.
void setUp (WaveGenerator& osc, int shape, WaveGenerator::BandLimitMode mode, double hz, double sampleRate)
{
    osc.prepare ((float) sampleRate);
    osc.setWaveType (shape);
    osc.bandLimitMode = mode;
    osc.setBaseIncrement (incrementFor (hz, sampleRate));
}

// Power spectrum (Blackman-Harris window) of `size` samples from `start`.
std::vector<double> powerSpectrum (const std::vector<float>& signal, int start, int order)
{
    // The caller must supply at least start + size samples. With order 14 and start 2048 that is
    // 2048 + 16384 = 18432, which fits in the 20000 rendered.
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    // Normalising is switched off because the results are compared as ratios, where the window's
    // gain cancels out.
    juce::dsp::WindowingFunction<float> window ((size_t) size, juce::dsp::WindowingFunction<float>::blackmanHarris, false);

    // The transform works in place and needs room for twice the FFT size, although just the first
    // half is filled with signal.
    std::vector<float> data ((size_t) size * 2, 0.0f);
    std::copy (signal.begin() + start, signal.begin() + start + size, data.begin());
    window.multiplyWithWindowingTable (data.data(), (size_t) size);
    fft.performFrequencyOnlyForwardTransform (data.data());

    // Keeps the bins below half the sample rate and squares their magnitudes, so that sums over
    // bins are energies.
    std::vector<double> power ((size_t) size / 2);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = (double) data[k] * data[k];
    return power;
}

struct SpectrumSplit
{
    double harmonic = 0.0, other = 0.0;
};

// Energy near the harmonics of the fundamental versus everywhere else (aliases land there).
SpectrumSplit splitAtHarmonics (const std::vector<double>& power, double fundamental, double sampleRate)
{
    // The spectrum holds half the FFT size, hence the factor of two. For 16384 points at 44100 Hz
    // a bin is about 2.69 Hz wide, and the guard of 6 bins covers about 16 Hz on either side of a
    // harmonic.
    const double binHz = sampleRate / (double) (power.size() * 2);
    const int guard = 6; // the window's main lobe
    SpectrumSplit split;
    // The lowest bins would round to harmonic number zero and count any DC offset as harmonic
    // energy, so they are left out.
    for (size_t k = (size_t) guard; k < power.size(); ++k)
    {
        const double hz = (double) k * binHz;
        // With a 5000 Hz fundamental, the ninth harmonic at 45000 Hz folds down to 900 Hz. The
        // nearest multiple is then 0, which is 900 Hz away, so that bin counts as other.
        const double nearest = std::round (hz / fundamental) * fundamental;
        (std::abs (hz - nearest) <= guard * binHz ? split.harmonic : split.other) += power[k];
    }
    return split;
}

// Returns the index of the first sample after each sign change. Zero counts as positive, so a
// stretch of exact zeros after a positive sample adds no crossing.
std::vector<int> zeroCrossings (const std::vector<float>& x, int from)
{
    std::vector<int> at;
    for (int i = from + 1; i < (int) x.size(); ++i)
        if ((x[(size_t) i - 1] < 0.0f) != (x[(size_t) i] < 0.0f))
            at.push_back (i);
    return at;
}
} // namespace

TEST (WaveGeneratorRendering, BandLimitedJumpsAliasFarLessThanNaiveOnes)
{
    // The rate is no whole multiple of the pitch, so the first folded harmonics fall between the
    // true ones, where splitAtHarmonics can tell them apart. Four harmonics fit below 22050 Hz.
    constexpr double rate = 44100.0, hz = 5000.0;

    for (int shape : { (int) WaveGenerator::risingSaw, (int) WaveGenerator::fallingSaw, (int) WaveGenerator::square })
    {
        SCOPED_TRACE ("shape " + std::to_string (shape));
        WaveGenerator limited, naive;
        setUp (limited, shape, WaveGenerator::BandLimitMode::bandLimited, hz, rate);
        setUp (naive, shape, WaveGenerator::BandLimitMode::plain, hz, rate);

        // The analysis starts at sample 2048, well past the gain ramp of the first 512-sample
        // block.
        const auto a = splitAtHarmonics (powerSpectrum (renderSeconds (limited, 20000).left, 2048, 14), hz, rate);
        const auto b = splitAtHarmonics (powerSpectrum (renderSeconds (naive, 20000).left, 2048, 14), hz, rate);

        // The inputs are powers, hence the factor 10: a limit of 20 dB means the band-limited wave
        // may hold at most a hundredth of the naive wave's energy between the harmonics.
        const double aliasReductionDb = 10.0 * std::log10 (b.other / a.other);
        EXPECT_GE (aliasReductionDb, 20.0);
        // ... and the wave itself is still there.
        EXPECT_NEAR (10.0 * std::log10 (a.harmonic / b.harmonic), 0.0, 3.0);
    }
}

TEST (WaveGeneratorRendering, OneHertzSineCrossesZeroEveryHalfSecond)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        WaveGenerator osc;
        setUp (osc, WaveGenerator::sine, WaveGenerator::BandLimitMode::bandLimited, 1.0, rate);

        // Four seconds contain eight half cycles. The phase starts at 0.01 rather than 0, which
        // moves the first crossing about 70 samples earlier but leaves the spacing alone.
        const auto out = renderSeconds (osc, (int) rate * 4 + 100);
        const auto crossings = zeroCrossings (out.left, 512); // after the first block's gain ramp
        // Without this check an output with no crossings would skip the loop below and pass.
        ASSERT_GE (crossings.size(), 7u);
        for (size_t i = 1; i < crossings.size(); ++i)
            EXPECT_NEAR (crossings[i] - crossings[i - 1], rate / 2, 1.0) << rate << " crossing " << i;
    }
}

TEST (WaveGeneratorRendering, NothingHappensAboveHalfTheSampleRateOrWhenStoppedOrSilent)
{
    // A step of 3.2 radians is more than pi, so it lies above half the sample rate. The second
    // case is stopped, and the third runs at zero volume.
    const struct { float increment, volume; } cases[] = { { 3.2f, 1.0f }, { 0.0f, 1.0f }, { 0.1f, 0.0f } };

    for (const auto& c : cases)
    {
        WaveGenerator osc;
        osc.prepare (44100.0f);
        osc.bandLimitMode = WaveGenerator::BandLimitMode::bandLimited;
        // Written directly instead of through setBaseIncrement, so the exact step under test is
        // the one render sees.
        osc.increment = c.increment;
        osc.volume = c.volume;

        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        osc.render (buffer, 256);

        EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f) << c.increment;
        // Phase 0.01 and counter 0 are the starting values, so together they show that the
        // oscillator did not move, beyond merely being silent.
        EXPECT_FLOAT_EQ ((float) osc.phase, 0.01f);
        EXPECT_EQ (osc.displayCounter, 0);
    }
}

TEST (WaveGeneratorRendering, SquareEdgesBecomeAlternatingStepEvents)
{
    WaveGenerator osc;
    setUp (osc, WaveGenerator::square, WaveGenerator::BandLimitMode::bandLimited, 441.0, 44100.0); // 100 samples a cycle

    // From phase 0.01, pi is reached after (pi - 0.01) / 0.0628 = 49.84 steps, during the fiftieth
    // step, which is sample 49 counted from zero. Later edges follow every 50 samples.
    osc.renderBlock (250); // edges at samples 49, 99, 149, 199 and 249
    const auto events = osc.blepMixer.getPendingEvents();
    const int edgeSamples[] = { 49, 99, 149, 199, 249 };

    ASSERT_EQ (events.size(), 5u);
    for (size_t k = 0; k < events.size(); ++k)
    {
        // The amount is the value before the edge minus the value after it: the fall at pi gives 1
        // - (-1) = 2, and the rise at the end of the cycle gives -2.
        EXPECT_EQ (events[k].stepAmount, k % 2 == 0 ? 2.0f : -2.0f) << k;
        EXPECT_EQ (events[k].rampAmount, 0.0f);
        // Positions run negative from the start of the block and keep the fraction of a sample.
        // The edge at sample 49 must lie above -49 and no higher than -48.
        EXPECT_GT (events[k].position, (float) -edgeSamples[k]);
        EXPECT_LE (events[k].position, (float) (1 - edgeSamples[k]));
    }
}

TEST (WaveGeneratorRendering, PlainModeAndSineMakeNoEvents)
{
    using Mode = WaveGenerator::BandLimitMode;
    // Shapes 4 and 1 do jump, so for them it is plain mode that keeps the list empty. Shapes 0 and
    // 5 must add nothing even when band-limited.
    for (auto [shape, mode] : { std::pair { 4, Mode::plain }, std::pair { 1, Mode::plain }, std::pair { 0, Mode::bandLimited },
                                std::pair { 5, Mode::bandLimited } })
    {
        WaveGenerator osc;
        setUp (osc, shape, mode, 441.0, 44100.0);
        osc.renderBlock (1000);
        EXPECT_EQ (osc.blepMixer.getNumPending(), 0) << shape << " " << (int) mode;
    }
}

TEST (WaveGeneratorRendering, TriangleCornersBecomeRampEventsOneSampleLater)
{
    WaveGenerator osc;
    setUp (osc, WaveGenerator::triangle, WaveGenerator::BandLimitMode::bandLimited, 441.0, 44100.0);
    osc.blepMixer.setCutoffRatio (0.5f);

    osc.renderBlock (100); // corners at pi/2 (sample 24) and 3pi/2 (sample 74)
    const auto events = osc.blepMixer.getPendingEvents();

    ASSERT_EQ (events.size(), 2u);
    // Ramp amounts carry the sign of the change in slope, the opposite convention to step amounts,
    // which are positive for a fall.
    EXPECT_LT (events[0].rampAmount, 0.0f); // the peak bends down
    EXPECT_GT (events[1].rampAmount, 0.0f); // the trough bends up
    EXPECT_NEAR (events[0].rampAmount, -events[1].rampAmount, 0.01f * std::abs (events[1].rampAmount));
    // The corner at sample 24 is reported one sample later, so the window is centred on -25 and
    // reaches one sample to each side.
    EXPECT_GT (events[0].position, -25.0f - 1.0f);
    EXPECT_LE (events[0].position, -25.0f + 1.0f);
    EXPECT_EQ (events[0].stepAmount, 0.0f);
}

TEST (WaveGeneratorRendering, HardSyncRestartsTheAudiblePhaseOnEveryMasterCycle)
{
    for (float tone : { 0.0f, 7.0f, 12.0f })
    {
        SCOPED_TRACE (tone);
        WaveGenerator osc;
        osc.setSemitoneOffset (tone);
        setUp (osc, WaveGenerator::sine, WaveGenerator::BandLimitMode::bandLimited, 220.5, 44100.0); // master: 200 samples

        int restarts = 0;
        // Rendering one sample per call lets the phases be inspected after each sample. The 950
        // samples contain four complete master cycles of 200.
        for (int i = 0; i < 950; ++i)
        {
            osc.renderBlock (1);
            const double master = osc.masterPhase, masterInc = osc.masterIncrement.load();
            // A master phase smaller than its own step means that it wrapped during this sample.
            if (tone != 0.0f && masterInc > master)
            {
                ++restarts;
                // master / masterInc is the fraction of a sample since the wrap, and the audible
                // phase must have covered the same fraction of its own step. An octave up, a wrap
                // a quarter of a sample ago gives 0.0628 / 4 = 0.0157.
                EXPECT_NEAR (osc.phase, osc.increment.load() * master / masterInc, 1.0e-5) << i;
            }
        }
        EXPECT_EQ (osc.blepMixer.getNumPending(), restarts); // one event per restart, none without a tone
        EXPECT_EQ (restarts, tone == 0.0f ? 0 : 4);
    }
}

TEST (WaveGeneratorRendering, CentrePanGivesMinusThreeDecibelsOnEachChannelAfterTheFirstRamp)
{
    WaveGenerator osc;
    setUp (osc, WaveGenerator::square, WaveGenerator::BandLimitMode::plain, 441.0, 44100.0);
    osc.volume = 0.5f;

    const auto out = renderSeconds (osc, 1024, 256);
    // -3 dB is a factor of about 0.708, so at volume 0.5 the level is about 0.354.
    const float level = std::pow (10.0f, -3.0f / 20.0f) * 0.5f;

    // First block: both channels ramp up from silence.
    EXPECT_EQ (out.left[0], 0.0f);
    // Sample 128 is halfway through the 256-sample ramp and 28 samples into its cycle, where the
    // square is at +1, so the signed value can be compared.
    EXPECT_NEAR (out.left[128], level * 0.5f, 1.0e-5f);
    for (size_t i = 256; i < 1024; ++i)
    {
        ASSERT_NEAR (std::abs (out.left[i]), level, 1.0e-6f) << i;
        ASSERT_EQ (out.right[i], out.left[i]) << i;
    }
}

TEST (WaveGeneratorRendering, PanIsKeptOffTheEdgesAndStereoInvertsTheRightChannel)
{
    WaveGenerator osc;
    setUp (osc, WaveGenerator::square, WaveGenerator::BandLimitMode::plain, 441.0, 44100.0);
    osc.pan = 0.0f;
    osc.stereo = true;

    renderSeconds (osc, 256);
    // The limited pan is written back to the control itself, not just applied to the gains.
    EXPECT_FLOAT_EQ (osc.pan.load(), 0.01f);

    osc.pan = 0.5f;
    // Stereo is still on from above. The first 512-sample block moves from the old pan to the
    // centre, and only after it do both channels have equal gain, so the comparison starts at
    // sample 512.
    const auto out = renderSeconds (osc, 1024);
    for (size_t i = 512; i < 1024; ++i)
        ASSERT_EQ (out.right[i], -out.left[i]) << i;
}

TEST (WaveGeneratorRendering, VolumeChangesRampAcrossTheBlock)
{
    WaveGenerator osc;
    setUp (osc, WaveGenerator::square, WaveGenerator::BandLimitMode::plain, 441.0, 44100.0);
    // Brings the gain from silence up to full level, so the next block has something to ramp down
    // from.
    renderSeconds (osc, 256, 256);

    osc.volume = 0.0f;
    const auto out = renderSeconds (osc, 256, 256);
    const float start = std::pow (10.0f, -3.0f / 20.0f);
    // The ramp reaches zero at the start of the following block, not at the last sample: at 64 the
    // gain is three quarters of the start, and at 255 it is still 1/256 of it.
    for (int j : { 0, 64, 200, 255 })
        EXPECT_NEAR (std::abs (out.left[(size_t) j]), start * (1.0f - j / 256.0f), 1.0e-5f) << j;

    // Silent and fully ramped down: the next block does nothing at all.
    const double phase = osc.phase;
    renderSeconds (osc, 256, 256);
    EXPECT_EQ (osc.phase, phase);
}

TEST (WaveGeneratorRendering, MasterAboveTwentyHertzIsHighPassedAtHalfItsFrequency)
{
    constexpr double rate = 44100.0;
    const struct { double hz, expectedGain; } cases[] = {
        { 10.0, 1.0 },                                          // left alone
        { 100.0, 1.0 / std::sqrt (1.0 + std::pow (0.5, 4.0)) }, // second-order high-pass at 50 Hz
    };

    for (const auto& c : cases)
    {
        WaveGenerator filtered, plain;
        // The plain oscillator serves as the reference, so volume and pan gains cancel in the
        // ratio of the peaks.
        setUp (filtered, WaveGenerator::sine, WaveGenerator::BandLimitMode::bandLimited, c.hz, rate);
        setUp (plain, WaveGenerator::sine, WaveGenerator::BandLimitMode::plain, c.hz, rate);

        const auto a = renderSeconds (filtered, (int) rate).left;
        const auto b = renderSeconds (plain, (int) rate).left;

        float peakA = 0.0f, peakB = 0.0f;
        // Measures the second half second, after the gain ramp and the filter's start-up have
        // passed. Even at 10 Hz that spans five cycles, enough to catch the peak.
        for (size_t i = (size_t) rate / 2; i < a.size(); ++i)
        {
            peakA = juce::jmax (peakA, std::abs (a[i]));
            peakB = juce::jmax (peakB, std::abs (b[i]));
        }
        EXPECT_NEAR (peakA / peakB, c.expectedGain, 0.005) << c.hz;
    }
}

TEST (WaveGeneratorRendering, DisplayGetsTheRenderedSamples)
{
    WaveGenerator osc;
    setUp (osc, WaveGenerator::square, WaveGenerator::BandLimitMode::plain, 441.0, 44100.0);

    // Ten blocks of 100 samples give five display values each. The expected values are +-1 even in
    // the first block, so the display takes the shape ahead of the volume, pan and ramp gains.
    renderSeconds (osc, 1000, 100);
    EXPECT_EQ (osc.displayFifo.getNumReady(), 50);

    std::vector<float> values (50);
    osc.displayFifo.read (values.data(), 50);
    for (size_t j = 0; j < values.size(); ++j)
        EXPECT_EQ (values[j], (j * 20) % 100 < 49 ? 1.0f : -1.0f) << j; // samples 0, 20, 40, ... of each cycle
}

TEST (WaveGeneratorRendering, LongBlocksRenderLikeShortOnes)
{
    // The host's block size must not change the sound.
    WaveGenerator a, b;
    setUp (a, WaveGenerator::risingSaw, WaveGenerator::BandLimitMode::bandLimited, 3000.0, 44100.0);
    setUp (b, WaveGenerator::risingSaw, WaveGenerator::BandLimitMode::bandLimited, 3000.0, 44100.0);

    // At 3000 Hz a 4096-sample block holds about 278 jumps and a 100-sample block six or seven, so
    // the two runs load the corrections very differently.
    const auto longBlocks = renderSeconds (a, 8192, 4096).left;
    const auto shortBlocks = renderSeconds (b, 8192, 100).left;
    for (size_t i = 4096; i < longBlocks.size(); ++i) // after the first block's gain ramps
        ASSERT_NEAR (longBlocks[i], shortBlocks[i], 1.0e-4f) << i;
}

TEST (WaveGeneratorRenderingConcurrency, ControlsChangedOnAnotherThreadWhileRendering)
{
    // Wave-type changes drop the pending corrections under the mixer's lock; the other controls
    // are single values. Whatever lands mid-block, the output stays a bounded signal.
    WaveGenerator osc;
    setUp (osc, WaveGenerator::risingSaw, WaveGenerator::BandLimitMode::bandLimited, 2000.0, 44100.0);

    std::atomic<bool> done { false };
    std::thread controls ([&]
    {
        for (int i = 0; ! done; ++i)
        {
            // Cycles through types 1 to 5 and leaves out 0. Skew moves between -0.5 and about
            // 0.36, and the overtone depth between 4 and 123.
            osc.setWaveType (1 + i % 5);
            osc.skew = (float) (i % 7) / 7.0f - 0.5f;
            osc.setPhaseOffsetTarget ((float) (i % 4));
            osc.blepOvertoneDepth = (float) (4 + i % 120);
            std::this_thread::yield();
        }
    });

    juce::AudioBuffer<float> buffer (2, 300);
    float peak = 0.0f;
    for (int b = 0; b < 2000; ++b)
    {
        buffer.clear();
        osc.render (buffer, 300);
        peak = juce::jmax (peak, buffer.getMagnitude (0, 300));
        ASSERT_LE (osc.blepMixer.getNumPending(), BlepMixer::eventCapacity);
    }
    // The control thread loops until it sees this flag, so it has to be set before the join.
    done = true;
    controls.join();

    EXPECT_TRUE (std::isfinite (peak));
    // The shape's +-1 plus the corrections that overlap while jumps come from every side: most runs
    // peak near 1.7, a few beyond 4 when the changes line several corrections up. A torn or
    // runaway state goes far past this.
    EXPECT_LT (peak, 8.0f);
}
