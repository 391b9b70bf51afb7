#include <gtest/gtest.h>

#include "dsp/FilterCases.h"

#include <random>

using namespace plovix::test;

namespace
{
using SmoothedLowPass = Dsp::SmoothedFilterDesign<Dsp::RBJ::Design::LowPass, 2, Dsp::DirectFormI>;

std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = dist (gen);
    return v;
}

// Largest relative difference between two sets of coefficients.
double relativeError (const Dsp::BiquadCoefficients& got, const Dsp::BiquadCoefficients& want)
{
    const double g[] { got.b0, got.b1, got.b2, got.a1, got.a2 }, w[] { want.b0, want.b1, want.b2, want.a1, want.a2 };
    double worst = 0;
    for (int i = 0; i < 5; ++i)
        worst = std::max (worst, std::abs (g[i] - w[i]) / std::max (std::abs (w[i]), 1e-300));
    return worst;
}

// Where a glide from `from` to `to` is after `step` of `length` samples: the slots on a straight
// line, except the sample rate, which applies at once.
Dsp::Params along (const Dsp::Params& from, const Dsp::Params& to, int step, int length)
{
    Dsp::Params p {};
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = from[i] + (to[i] - from[i]) * ((double) step / length);
    p[0] = to[0];
    return p;
}

void processOne (Dsp::Filter& filter)
{
    float l = 0.1f, r = -0.1f;
    float* ch[] { &l, &r };
    filter.process (1, ch);
}
} // namespace

TEST (SmoothedFilterDesign, FirstSettingAppliesAtOnce)
{
    SmoothedLowPass filter (1024);
    EXPECT_FALSE (filter.isInTransition());
    filter.setParams ({ 48000, 5000, 3, 0 });
    EXPECT_FALSE (filter.isInTransition());
    EXPECT_EQ (filter.getCurrentParams(), filter.getParams());
    const auto want = Dsp::RBJ::exactCoefficients<Dsp::RBJ::Design::LowPass> ({ 48000, 5000, 3, 0 });
    EXPECT_EQ (relativeError (filter.getCoefficients(), want), 0.0);

    // Setting the values it already has starts no transition.
    filter.setParam (1, 5000);
    EXPECT_FALSE (filter.isInTransition());
}

TEST (SmoothedFilterDesign, CutoffFollowsTheStraightLineEverySample)
{
    SmoothedLowPass filter (1024);
    const Dsp::Params from { 44100, 1000, 0.7071, 0 }, to { 44100, 2000, 0.7071, 0 };
    filter.setParams (from);
    filter.setParamById (Dsp::ParamId::frequency, 2000);
    EXPECT_EQ (filter.getParams(), to);
    for (int k = 1; k <= 1024; ++k)
    {
        ASSERT_TRUE (filter.isInTransition());
        processOne (filter);
        ASSERT_EQ (filter.getCurrentParams()[1], 1000.0 + 1000.0 * k / 1024.0) << k;
        ASSERT_LT (relativeError (filter.getCoefficients(), Dsp::RBJ::exactCoefficients<Dsp::RBJ::Design::LowPass> (along (from, to, k, 1024))), 1e-6)
            << k;
    }
    EXPECT_FALSE (filter.isInTransition());
    EXPECT_EQ (filter.getCurrentParams(), to);
    EXPECT_EQ (relativeError (filter.getCoefficients(), Dsp::RBJ::exactCoefficients<Dsp::RBJ::Design::LowPass> (to)), 0.0);
}

TEST (SmoothedFilterDesign, NewSettingMidwayRestartsFromThePointReached)
{
    SmoothedLowPass filter (1024);
    filter.setParams ({ 44100, 1000, 0.7071, 0 });
    filter.setParam (1, 2000);
    auto l = noise (1100, 1), r = noise (1100, 2);
    float* ch[] { l.data(), r.data() };
    filter.process (300, ch);
    const Dsp::Params reached { 44100, 1000 + 1000 * 300 / 1024.0, 0.7071, 0 };
    EXPECT_EQ (filter.getCurrentParams(), reached);

    // Only Q is set, yet the whole transition restarts: the cutoff keeps heading for 2000 from
    // where it is, now over a fresh 1024 samples.
    filter.setParamById (Dsp::ParamId::q, 4);
    const Dsp::Params to { 44100, 2000, 4, 0 };
    int k = 0;
    for (const int n : { 1, 511, 300, 212 })
    {
        filter.process (n, ch);
        k += n;
        EXPECT_EQ (filter.getCurrentParams(), along (reached, to, k, 1024)) << k;
    }
    EXPECT_FALSE (filter.isInTransition());

    // Downwards, interrupted after a single sample.
    filter.setParam (1, 500);
    filter.process (1, ch);
    const auto second = along (to, { 44100, 500, 4, 0 }, 1, 1024);
    EXPECT_EQ (filter.getCurrentParams(), second);
    filter.setParam (1, 8000);
    filter.process (1024, ch);
    EXPECT_EQ (filter.getCurrentParams(), (Dsp::Params { 44100, 8000, 4, 0 }));
}

// A control that moves every block restarts the glide every block, each from the point the last
// one reached: the coefficients stay on the exact ones of that point however many restarts come
// in a row, including after a new sample rate and across the Nyquist guard.
TEST (SmoothedFilterDesign, GlideRestartedEveryBlockStaysOnTheExactCoefficients)
{
    SmoothedLowPass filter (480);
    filter.setParams ({ 48000, 400, 2, 0 });
    auto l = noise (64, 5), r = noise (64, 6);
    float* ch[] { l.data(), r.data() };
    std::mt19937 gen (7);
    std::uniform_real_distribution<double> cutoff (60.0, 12000.0);

    struct Block
    {
        double rate, hz;
    };
    std::vector<Block> blocks;
    for (int b = 0; b < 60; ++b)
        blocks.push_back ({ b < 20 ? 48000.0 : 44100.0, cutoff (gen) });
    // A new rate, then the Nyquist guard, each held for a few blocks.
    for (int b = 20; b < 26; ++b)
        blocks[(size_t) b].hz = 3000;
    for (int b = 40; b < 46; ++b)
        blocks[(size_t) b].hz = 22040;

    double worst = 0;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        auto p = filter.getParams();
        p[0] = blocks[b].rate;
        p[1] = blocks[b].hz;
        // A setting held still lets its glide run to the end.
        if (p != filter.getParams())
            filter.setParams (p);
        for (const int n : { 64, 32, 7 })
        {
            filter.process (n, ch);
            const auto exact = Dsp::RBJ::exactCoefficients<Dsp::RBJ::Design::LowPass> (filter.getCurrentParams());
            worst = std::max (worst, relativeError (filter.getCoefficients(), exact));
        }
        ASSERT_LT (worst, 1e-6) << "block " << b;
        // The rate never glides: the filter plays at the audio's own rate.
        ASSERT_EQ (filter.getCurrentParams()[0], blocks[b].rate) << "block " << b;
    }
}

// Runs that meet the Nyquist guard exactly at their boundary, up into it and back down: the first
// run below the guard after runs held at it turns from a fresh anchor, not from the one it had
// before the guard.
TEST (SmoothedFilterDesign, RunsMeetingTheGuardAtTheirBoundaryStayExact)
{
    // A rate whose guard is well inside the cutoff slot's range.
    const double fs = 40000, guard = Dsp::RBJ::cutoffGuard (fs);
    SmoothedLowPass filter (1024);
    // One hertz per step: the up glide is half a hertz below the guard at step 100 and half a
    // hertz above it at step 101.
    filter.setParams ({ fs, guard - 100.5, 2, 0 });
    filter.setParam (1, guard - 100.5 + 1024);
    auto l = noise (200, 8), r = noise (200, 9);
    float* ch[] { l.data(), r.data() };
    const auto expectExact = [&] (int n) {
        filter.process (n, ch);
        const auto exact = Dsp::RBJ::exactCoefficients<Dsp::RBJ::Design::LowPass> (filter.getCurrentParams());
        EXPECT_LT (relativeError (filter.getCoefficients(), exact), 1e-6) << filter.getCurrentParams()[1] - guard;
    };
    expectExact (100);
    expectExact (50);

    // Down from half a hertz above it at step 49 to half a hertz below it at step 50.
    filter.setParam (1, filter.getCurrentParams()[1] - 1024);
    expectExact (49);
    expectExact (20);
    expectExact (100);
}

// Every response, with each kind of slot moving: the per-sample coefficients stay within 1e-6 of
// the directly computed ones, and the output is that of a filter given those exact coefficients
// every sample, in both direct forms.
TEST (SmoothedFilterDesign, PerSampleCoefficientsMatchDirectComputation)
{
    struct Move
    {
        const char* what;
        Settings from, to;
    };
    const std::vector<Move> moves {
        { "cutoff up", { 44100, 1000, 0.7071, 1, -6, 1 }, { 44100, 2000, 0.7071, 1, -6, 1 } },
        { "cutoff sweep down", { 48000, 20000, 4, 0.2, 12, 0.5 }, { 48000, 10, 4, 0.2, 12, 0.5 } },
        { "cutoff low", { 192000, 10, 16, 1.0 / 16, 24, 0.25 }, { 192000, 40, 16, 1.0 / 16, 24, 0.25 } },
        { "width", { 44100, 3000, 1.0 / 16, 1.0 / 16, -6, 0.25 }, { 44100, 3000, 16, 16, -6, 2 } },
        { "gain", { 96000, 500, 1, 1, -24, 1 }, { 96000, 500, 1, 1, 24, 1 } },
        { "everything", { 44100, 150, 0.2, 3, 18, 0.3 }, { 44100, 9000, 9, 0.1, -20, 3 } },
        { "sample rate", { 44100, 5000, 2, 2, 6, 1 }, { 96000, 5000, 2, 2, 6, 1 } },
        { "into the Nyquist guard", { 44100, 15000, 2, 0.5, 6, 1 }, { 44100, 22040, 2, 0.5, 6, 1 } },
        { "out of the Nyquist guard", { 44100, 22040, 2, 0.5, 6, 1 }, { 44100, 15000, 2, 0.5, 6, 1 } },
        { "held at the Nyquist guard", { 44100, 22010, 2, 0.5, 6, 1 }, { 44100, 22050, 2, 0.5, 6, 1 } },
        { "width at the Nyquist guard", { 44100, 22010, 2, 0.5, 6, 1 }, { 44100, 22050, 4, 2, -6, 2 } },
    };
    const int chunks[] { 1, 3, 17, 64, 200, 5 };
    const auto left = noise (1500, 3), right = noise (1500, 4);

    for (const auto& fc : allFilterCases())
        for (const auto& move : moves)
            for (const int length : { 16, 512, 1024 }) // 16: steps too large for the small-angle series
                for (const bool formII : { false, true })
                {
                    SCOPED_TRACE (fc.name + ", " + move.what + ", " + std::to_string (length) + (formII ? ", form II" : ""));
                    const auto from = fc.paramsFor (move.from), to = fc.paramsFor (move.to);
                    auto filter = formII ? fc.makeSmoothedMonoII (length) : fc.makeSmoothedStereo (length);
                    filter->setParams (from);
                    filter->setParams (to);

                    auto outL = left, outR = right;
                    std::vector<float> refL (left.size()), refR (right.size());
                    Dsp::DirectFormI refI[2];
                    Dsp::DirectFormII refII;
                    int done = 0, c = 0;
                    double worst = 0;
                    while (done < (int) left.size())
                    {
                        const int n = std::min (chunks[c++ % 6], (int) left.size() - done);
                        for (size_t i = (size_t) done; i < (size_t) (done + n); ++i)
                        {
                            const auto k = fc.exact (along (from, to, std::min ((int) i + 1, length), length));
                            if (formII)
                                refL[i] = (float) refII.tick (k, left[i]);
                            else
                            {
                                refL[i] = (float) refI[0].tick (k, left[i]);
                                refR[i] = (float) refI[1].tick (k, right[i]);
                            }
                        }
                        float* ch[] { outL.data() + done, outR.data() + done };
                        filter->process (n, ch);
                        done += n;
                        const auto k = fc.exact (along (from, to, std::min (done, length), length));
                        worst = std::max (worst, relativeError (filter->getCoefficients(), k));
                    }
                    for (size_t i = 0; i < left.size(); ++i)
                    {
                        ASSERT_NEAR (outL[i], refL[i], 1e-5 * (1 + std::abs (refL[i]))) << i;
                        if (! formII)
                        {
                            ASSERT_NEAR (outR[i], refR[i], 1e-5 * (1 + std::abs (refR[i]))) << i;
                        }
                    }
                    EXPECT_LT (worst, 1e-6);
                }
}
