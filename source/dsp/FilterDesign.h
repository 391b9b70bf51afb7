#pragma once

// A design of one response with its per-channel state, and the smoothed variant whose settings
// glide over a number of samples.
//
//     Dsp::SmoothedFilterDesign<Dsp::RBJ::Design::LowPass, 2, Dsp::DirectFormI> filter (1024);
//     filter.setParamById (Dsp::ParamId::frequency, 1200.0);
//     filter.process (numSamples, channels);

#include "dsp/RbjDesigns.h"

#include <algorithm>
#include <type_traits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace Dsp
{

namespace detail
{
    // Samples between silence checks: few enough that a decaying state is cleared long before
    // it could reach the denormal range.
    inline constexpr int silenceCheckInterval = 32;

#if defined(__SSE2__)
    // A stereo direct form I with left and right in the two lanes of each tap, kept in registers
    // over a run of samples. Every lane does the operations of DirectFormI::tick in its order, so
    // the output is the same to the bit.
    struct StereoTaps
    {
        __m128d x1, x2, y1, y2;

        explicit StereoTaps (const std::array<DirectFormI, 2>& s) noexcept
            : x1 (_mm_set_pd (s[1].x1, s[0].x1)), x2 (_mm_set_pd (s[1].x2, s[0].x2)),
              y1 (_mm_set_pd (s[1].y1, s[0].y1)), y2 (_mm_set_pd (s[1].y2, s[0].y2))
        {
        }

        void storeTo (std::array<DirectFormI, 2>& s) const noexcept
        {
            _mm_storel_pd (&s[0].x1, x1);
            _mm_storeh_pd (&s[1].x1, x1);
            _mm_storel_pd (&s[0].x2, x2);
            _mm_storeh_pd (&s[1].x2, x2);
            _mm_storel_pd (&s[0].y1, y1);
            _mm_storeh_pd (&s[1].y1, y1);
            _mm_storel_pd (&s[0].y2, y2);
            _mm_storeh_pd (&s[1].y2, y2);
        }

        // One frame, left and right in the two lanes.
        __m128d step (__m128d x, __m128d b0, __m128d b1, __m128d b2, __m128d a1, __m128d a2) noexcept
        {
            __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), _mm_mul_pd (b1, x1));
            y = _mm_add_pd (y, _mm_mul_pd (b2, x2));
            y = _mm_sub_pd (y, _mm_mul_pd (a2, y2));
            y = _mm_sub_pd (y, _mm_mul_pd (a1, y1));
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }

        // Filters one frame in place.
        void tickOne (float* left, float* right, __m128d b0, __m128d b1, __m128d b2, __m128d a1, __m128d a2) noexcept
        {
            const __m128d x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left), _mm_load_ss (right)));
            const __m128 out = _mm_cvtpd_ps (step (x, b0, b1, b2, a1, a2));
            _mm_store_ss (left, out);
            _mm_store_ss (right, _mm_shuffle_ps (out, out, 1));
        }

        // Both channels' next two samples, read together as frame 0 and frame 1.
        static __m128 loadTwo (const float* left, const float* right) noexcept
        {
            const __m128 l = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (left)));
            const __m128 r = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (right)));
            return _mm_unpacklo_ps (l, r);
        }

        static __m128d frame0 (__m128 frames) noexcept { return _mm_cvtps_pd (frames); }
        static __m128d frame1 (__m128 frames) noexcept { return _mm_cvtps_pd (_mm_movehl_ps (frames, frames)); }

        static void storeTwo (float* left, float* right, __m128d out0, __m128d out1) noexcept
        {
            const __m128 both = _mm_movelh_ps (_mm_cvtpd_ps (out0), _mm_cvtpd_ps (out1));
            const __m128 byChannel = _mm_shuffle_ps (both, both, _MM_SHUFFLE (3, 1, 2, 0));
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (left), _mm_castps_si128 (byChannel));
            _mm_storeh_pi (reinterpret_cast<__m64*> (right), byChannel);
        }

        // Filters n frames in place with fixed coefficients, two at a time.
        void runFixed (int n, float* left, float* right, __m128d b0, __m128d b1, __m128d b2, __m128d a1, __m128d a2) noexcept
        {
            int j = 0;
            for (; j + 1 < n; j += 2)
            {
                const __m128 frames = loadTwo (left + j, right + j);
                const __m128d out0 = step (frame0 (frames), b0, b1, b2, a1, a2);
                const __m128d out1 = step (frame1 (frames), b0, b1, b2, a1, a2);
                storeTwo (left + j, right + j, out0, out1);
            }
            if (j < n)
                tickOne (left + j, right + j, b0, b1, b2, a1, a2);
        }

        // DirectFormI::clearIfSilent on both lanes at once, without a branch.
        void clearIfSilent() noexcept
        {
            const __m128d magnitude = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
            const __m128d sum = _mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_and_pd (x1, magnitude), _mm_and_pd (x2, magnitude)),
                                                        _mm_and_pd (y1, magnitude)),
                                            _mm_and_pd (y2, magnitude));
            const __m128d silent = _mm_cmplt_pd (sum, _mm_set1_pd (stateFloor));
            x1 = _mm_andnot_pd (silent, x1);
            x2 = _mm_andnot_pd (silent, x2);
            y1 = _mm_andnot_pd (silent, y1);
            y2 = _mm_andnot_pd (silent, y2);
        }
    };

    // Two samples' doubles side by side, for arithmetic written as for one.
    typedef double DoublePair __attribute__ ((vector_size (16)));

    // Lane 0 or 1 of an aligned pair of doubles, in both lanes of a register.
    template <int lane>
    __m128d broadcast (const double* pair) noexcept
    {
        const auto bits = _mm_load_si128 (reinterpret_cast<const __m128i*> (pair));
        return _mm_castsi128_pd (_mm_shuffle_epi32 (bits, lane == 0 ? 0x44 : 0xee));
    }
#endif

    template <int Channels, class State>
    inline constexpr bool stereoTaps =
#if defined(__SSE2__)
        Channels == 2 && std::is_same_v<State, DirectFormI>;
#else
        false;
#endif

    // Filters n samples of the channels in place with fixed coefficients.
    template <int Channels, class State>
    void filterFixed (std::array<State, (size_t) Channels>& state, int n, float* const* channels, const BiquadCoefficients k) noexcept
    {
#if defined(__SSE2__)
        if constexpr (stereoTaps<Channels, State>)
        {
            const __m128d b0 = _mm_set1_pd (k.b0), b1 = _mm_set1_pd (k.b1), b2 = _mm_set1_pd (k.b2);
            const __m128d a1 = _mm_set1_pd (k.a1), a2 = _mm_set1_pd (k.a2);
            float* const left = channels[0];
            float* const right = channels[1];
            StereoTaps taps (state);
            for (int start = 0; start < n; start += silenceCheckInterval)
            {
                taps.runFixed (std::min (n - start, silenceCheckInterval), left + start, right + start, b0, b1, b2, a1, a2);
                taps.clearIfSilent();
            }
            taps.storeTo (state);
            return;
        }
#endif
        for (int start = 0; start < n; start += silenceCheckInterval)
        {
            const int end = std::min (n, start + silenceCheckInterval);
            // Both channels in one loop, so that their recursions overlap.
            for (int i = start; i < end; ++i)
                for (int c = 0; c < Channels; ++c)
                    channels[c][i] = (float) state[(size_t) c].tick (k, channels[c][i]);
            for (auto& s : state)
                s.clearIfSilent();
        }
    }
} // namespace detail

template <class DesignType, int Channels, class StateType>
class FilterDesign : public Filter
{
    static_assert (Channels == 1 || Channels == 2);

public:
    using Design = DesignType;

    FilterDesign() noexcept
    {
        params = getDefaultParams();
        coefficients = RBJ::exactCoefficients<DesignType> (params);
    }

    int getNumParams() const noexcept override { return (int) DesignType::slots.size(); }

    ParamInfo getParamInfo (int index) const noexcept override
    {
        if (index < 0 || index >= getNumParams())
            return { -1, "", 0.0, 0.0, 0.0, false };
        return DesignType::slots[(size_t) index];
    }

    int getNumChannels() const noexcept override { return Channels; }

    void reset() noexcept override
    {
        for (auto& s : state)
            s.reset();
    }

    void process (int numSamples, float* const* channels) noexcept override
    {
        detail::filterFixed<Channels> (state, numSamples, channels, coefficients);
    }

    BiquadCoefficients getCoefficients() const noexcept override { return coefficients; }

protected:
    void paramsChanged() noexcept override { coefficients = RBJ::exactCoefficients<DesignType> (params); }

    std::array<StateType, (size_t) Channels> state {};
    BiquadCoefficients coefficients;
};

// The first setting applies at once. Every later setting moves all slots in a straight line,
// sample by sample, from where they are to the new values over the transition length, and the
// coefficients follow every sample; a setting that arrives mid-way restarts from the point reached.
// A new sample rate is the exception: it is no sound to glide through, so it applies at once and
// the other slots go on from where they are at the new rate.
//
// The per-sample coefficients are computed a run of samples at a time, without trigonometry: the
// cutoff angle moves by a fixed step, so its sine and cosine follow from the last run's end by
// rotations of a few steps at a time, the gain factor likewise by a table of powers, and the bandwidth's
// exponential by a short series around one exact value per run. The rotation anchor is taken
// afresh from the exact values every resyncInterval samples. A run whose cutoff crosses the
// Nyquist guard is computed directly every sample; a run held at the guard throughout, with
// nothing else moving, has one set of coefficients.
template <class DesignType, int Channels, class StateType>
class SmoothedFilterDesign : public FilterDesign<DesignType, Channels, StateType>
{
    using Base = FilterDesign<DesignType, Channels, StateType>;

public:
    explicit SmoothedFilterDesign (int transitionSamples) noexcept
        : transitionLength (std::max (1, transitionSamples)), step (transitionLength), current (this->params)
    {
    }

    int getTransitionLength() const noexcept { return transitionLength; }

    // Where the slots are now: the point of the transition the last sample was filtered at.
    const Params& getCurrentParams() const noexcept { return current; }

    bool isInTransition() const noexcept { return step < transitionLength; }

    void restart() noexcept override
    {
        Base::reset();
        // Unsettled, the next setting is taken at once: this one.
        settled = false;
        paramsChanged();
    }

    void process (int numSamples, float* const* channels) noexcept override
    {
        int done = 0;
        while (done < numSamples && isInTransition())
        {
            const int n = std::min ({ numSamples - done, transitionLength - step, run });
            computeRun (n);
            filterRun (n, channels, done);
            done += n;
        }
        if (done < numSamples)
        {
            float* offset[(size_t) Channels];
            for (int c = 0; c < Channels; ++c)
                offset[c] = channels[c] + done;
            Base::process (numSamples - done, offset);
        }
    }

private:
    static constexpr int run = detail::silenceCheckInterval;
    static constexpr int resyncInterval = 256;
    static constexpr int chains = 8;
    static constexpr int widthIndex = DesignType::widthIndex;
    static constexpr int gainIndex = DesignType::gainIndex;
    static constexpr bool hasGain = gainIndex >= 0;
    static constexpr RBJ::Width width = DesignType::width;
    // Largest distance from the run's exact exponential that the series covers to well below
    // the accuracy asked of the coefficients.
    static constexpr double seriesReach = 0.125;

    void paramsChanged() noexcept override
    {
        // Gliding the rate would play the filter at a rate the audio does not have, and a glide
        // restarted every block would only ever near the new rate, computed directly all along.
        if (settled && this->params[0] != current[0])
        {
            current[0] = this->params[0];
            anchorValid = false;
        }

        if (! settled || sameAsCurrent())
        {
            anchorValid = anchorValid && settled;
            settled = true;
            current = this->params;
            step = transitionLength;
            this->coefficients = RBJ::exactCoefficients<DesignType> (current);
            return;
        }

        start = current;
        step = 0;
        for (size_t i = 0; i < maxParams; ++i)
            delta[i] = this->params[i] - start[i];

        const double fs = start[0];
        angleMoving = delta[1] != 0.0;
        widthMoving = delta[widthIndex] != 0.0;
        gainMoving = hasGain && delta[(size_t) std::max (gainIndex, 0)] != 0.0;

        // The angle scales are divided out once per sample rate: the step is needed before
        // anything else of the block.
        if (fs != scaledRate)
        {
            scaledRate = fs;
            radiansPerHz = 2.0 * std::numbers::pi / fs;
            stepRadiansPerHz = radiansPerHz / transitionLength;
        }
        w0Start = start[1] * radiansPerHz;
        angleStep = delta[1] * stepRadiansPerHz;
        if (angleMoving)
            buildStepTurns();
        if constexpr (hasGain)
            if (gainMoving)
            {
                const double ratio = RBJ::gainFactor (delta[(size_t) gainIndex] / transitionLength);
                const double sqrtRatio = std::sqrt (ratio);
                gainPower[0] = sqrtGainPower[0] = inverseGainPower[0] = 1.0;
                for (int j = 1; j <= run; ++j)
                {
                    gainPower[j] = gainPower[j - 1] * ratio;
                    sqrtGainPower[j] = sqrtGainPower[j - 1] * sqrtRatio;
                    inverseGainPower[j] = inverseGainPower[j - 1] / ratio;
                }
            }
    }

    // Slot by slot, stopping at the first difference: a setting has just written one slot, and
    // reading it back together with its neighbour would wait for that write to land.
    bool sameAsCurrent() const noexcept
    {
        for (size_t i = 0; i < maxParams; ++i)
            if (this->params[i] != current[i])
                return false;
        return true;
    }

    // An angle by its sine and versine (1 - cos).
    struct Turn
    {
        double sine, versine;

        // This angle plus another.
        Turn plus (Turn by) const noexcept
        {
            const double cosine = 1.0 - by.versine;
            return { sine * cosine + (1.0 - versine) * by.sine, versine * cosine + by.versine + sine * by.sine };
        }
    };

    // Rotation by 1 ... chains angle steps. A run turns the anchor by these into `chains`
    // independent chains, each then turned on by chains x the step. The set-up is made every block
    // while a control moves, before anything of the block can be filtered: small steps (all a
    // transition of ordinary length meets) take each rotation from its own series, side by side,
    // rather than one from another; a larger step builds them from the library's.
    void buildStepTurns() noexcept
    {
        static_assert (chains == 8 && run % chains == 0);
        if (std::abs (angleStep) <= smallStep)
        {
            double y[chains];
            for (int c = 0; c < chains; ++c)
                y[c] = (c + 1) * angleStep;
            seriesSinVersine (y, turnSin, turnVersine);
            return;
        }

        Turn e[chains + 1];
        const double half = std::sin (0.5 * angleStep);
        e[1] = { std::sin (angleStep), 2.0 * half * half };
        e[2] = e[1].plus (e[1]);
        e[3] = e[2].plus (e[1]);
        e[4] = e[2].plus (e[2]);
        for (int j = 5; j <= chains; ++j)
            e[j] = e[4].plus (e[j - 4]);

        for (int c = 0; c < chains; ++c)
        {
            turnSin[c] = e[c + 1].sine;
            turnVersine[c] = e[c + 1].versine;
        }
    }

    double along (int slot, int atStep) const noexcept
    {
        return start[(size_t) slot] + delta[(size_t) slot] * ((double) atStep / transitionLength);
    }

    // Largest per-sample step whose rotations by up to `chains` steps the series below cover.
    static constexpr double smallStep = 0.02;

    // The sines and versines (1 - cos) of `chains` angles up to chains x smallStep in magnitude,
    // where the series agree with the library's functions to within an ulp or two at a fraction
    // of their cost. Terms beyond these are below 1e-19 of the result. Each series is taken in
    // powers of x^4 over pairs of terms, so that few operations wait for the one before, and the
    // angles go through side by side.
    static void seriesSinVersine (const double (&x)[chains], double (&sine)[chains], double (&versine)[chains]) noexcept
    {
        for (int c = 0; c < chains; ++c)
        {
            const double x2 = x[c] * x[c], x4 = x2 * x2;
            // sin x / x and (1 - cos x) / x^2, each from x^0 to x^10.
            const double s01 = 1.0 - x2 * (1.0 / 6), s23 = 1.0 / 120 - x2 * (1.0 / 5040), s45 = 1.0 / 362880 - x2 * (1.0 / 39916800);
            const double v01 = 0.5 - x2 * (1.0 / 24), v23 = 1.0 / 720 - x2 * (1.0 / 40320), v45 = 1.0 / 3628800 - x2 * (1.0 / 479001600);
            sine[c] = x[c] * (s01 + x4 * (s23 + x4 * s45));
            versine[c] = x2 * (v01 + x4 * (v23 + x4 * v45));
        }
    }

    // Exact anchor values at the current step: one sine and cosine of the half angle give both.
    void resync() noexcept
    {
        const double w0 = w0Start + step * angleStep;
        const double halfSin = std::sin (0.5 * w0), halfCos = std::cos (0.5 * w0);
        anchorS = 2.0 * halfSin * halfCos;
        anchorV = 2.0 * halfSin * halfSin;
        if constexpr (hasGain)
        {
            anchorA = RBJ::gainFactor (along (gainIndex, step));
            anchorSqrtA = std::sqrt (anchorA);
        }
        sinceResync = 0;
        anchorValid = true;
    }

    // How the run's cutoffs stand to the Nyquist guard: the glide is a straight line, so its
    // ends tell.
    enum class RunKind
    {
        belowGuard,
        heldAtGuard,
        direct
    };

    RunKind kindOfRun (int first, int last) const noexcept
    {
        const double guard = RBJ::cutoffGuard (start[0]);
        const double a = along (1, first), b = along (1, last);
        if (std::max (a, b) <= guard)
            return RunKind::belowGuard;
        if (std::min (a, b) >= guard && ! widthMoving && ! gainMoving)
            return RunKind::heldAtGuard;
        return RunKind::direct;
    }

    // Coefficients for the next n samples of the transition.
    void computeRun (int n) noexcept
    {
        const int first = step + 1;
        const auto kind = kindOfRun (first, first + n - 1);
        if (kind == RunKind::heldAtGuard)
        {
            // Every sample's cutoff is the guard's, and nothing else moves.
            Params p {};
            for (int i = 0; i < maxParams; ++i)
                p[(size_t) i] = along (i, first);
            const auto k = RBJ::exactCoefficients<DesignType> (p);
            for (int j = 0; j < n; ++j)
                store (j, k);
            anchorValid = false;
        }
        else if (kind == RunKind::direct)
        {
            for (int j = 0; j < n; ++j)
            {
                Params p {};
                for (int i = 0; i < maxParams; ++i)
                    p[(size_t) i] = along (i, first + j);
                store (j, DesignType::coefficients (RBJ::exactShape<DesignType> (p)));
            }
            anchorValid = false;
        }
        else
        {
            // A glide restarted from where the last one got to turns on from that point's anchor
            // (a control moving every block restarts it every block); the exact values are taken
            // only when there is no such anchor or it is due anyway.
            if (! anchorValid || sinceResync >= resyncInterval)
                resync();
#if defined(__SSE2__)
            if constexpr (width == RBJ::Width::q && ! hasGain)
                computeQualityRun (n, first);
            else
                computeCoefficientPairs (n, first);
#else
            computeShapes (n, first);
            for (int j = 0; j < n; ++j)
            {
                Shape p;
                p.c = 1.0 - runV[j];
                p.v = runV[j];
                p.s = runS[j];
                p.alphaNum = runNum[j];
                p.alphaDen = runDen[j];
                if constexpr (hasGain)
                {
                    p.A = runA[j];
                    p.sqrtA = runSqrtA[j];
                }
                store (j, DesignType::coefficients (p));
            }
#endif
            anchorS = runS[n - 1];
            anchorV = runV[n - 1];
            if constexpr (hasGain)
            {
                anchorA = runA[n - 1];
                anchorSqrtA = runSqrtA[n - 1];
            }
            sinceResync += n;
        }

        step += n;
        if (step >= transitionLength)
        {
            current = this->params;
            store (n - 1, RBJ::exactCoefficients<DesignType> (current));
        }
        else
        {
            for (int i = 0; i < maxParams; ++i)
                current[(size_t) i] = along (i, step);
        }
        this->coefficients = { runB0[n - 1], runB1[n - 1], runB2[n - 1], runA1[n - 1], runA2[n - 1] };
    }

#if defined(__SSE2__)
    // Shapes as computeShapes gives them, and from them the coefficients two samples at a time.
    void computeCoefficientPairs (int n, int first) noexcept
    {
        computeShapes (n, first);
        // Two samples at a time; an odd run's last pair computes one sample more than it
        // keeps, from entries of the arrays that are there but unused.
        for (int j = 0; j < n; j += 2)
        {
            ShapeOf<detail::DoublePair> p;
            p.v = _mm_load_pd (runV + j);
            p.c = 1.0 - p.v;
            p.s = _mm_load_pd (runS + j);
            p.alphaNum = _mm_load_pd (runNum + j);
            p.alphaDen = _mm_load_pd (runDen + j);
            if constexpr (hasGain)
            {
                p.A = _mm_load_pd (runA + j);
                p.sqrtA = _mm_load_pd (runSqrtA + j);
            }
            else
            {
                p.A = p.sqrtA = _mm_set1_pd (1.0);
            }
            storePair (j, DesignType::coefficients (p));
        }
    }

    // Samples j and j + 1 of the run's coefficients, from the two lanes of a pair.
    template <typename PairCoefficients>
    void storePair (int j, const PairCoefficients& k) noexcept
    {
        _mm_store_pd (runB0 + j, k.b0);
        _mm_store_pd (runB1 + j, k.b1);
        _mm_store_pd (runB2 + j, k.b2);
        _mm_store_pd (runA1 + j, k.a1);
        _mm_store_pd (runA2 + j, k.a2);
    }

    // A quality-factor design without gain, from the rotation chains straight to the
    // coefficients: chains 2i and 2i + 1 are the two lanes of pair i, so each pair is turned, shaped
    // and normalised together, with the same operations as computeShapes and the coefficient loop.
    // Only the run's last round keeps its sines and versines (the anchor of the next run).
    void computeQualityRun (int n, int first) noexcept
    {
        using Pair = detail::DoublePair;
        constexpr int pairs = chains / 2;
        Pair s[pairs], v[pairs];
        if (angleMoving)
        {
            // Turn::plus of the anchor by each chain's rotation.
            const Pair anchorSine { anchorS, anchorS }, anchorVersine { anchorV, anchorV };
            for (int i = 0; i < pairs; ++i)
            {
                const Pair bySin = _mm_load_pd (turnSin + 2 * i), byVersine = _mm_load_pd (turnVersine + 2 * i);
                const Pair cosine = 1.0 - byVersine;
                s[i] = anchorSine * cosine + (1.0 - anchorVersine) * bySin;
                v[i] = anchorVersine * cosine + byVersine + anchorSine * bySin;
            }
        }
        else
        {
            for (int i = 0; i < pairs; ++i)
            {
                s[i] = Pair { anchorS, anchorS };
                v[i] = Pair { anchorV, anchorV };
            }
        }

        const double byVersine = turnVersine[chains - 1], bySine = turnSin[chains - 1], byCosine = 1.0 - byVersine;
        const double widthStart = start[widthIndex], widthStep = delta[widthIndex] / transitionLength;
        // A width that does not move has the same denominator at every step.
        const Pair fixedDen = 2.0 * (widthStart + widthStep * Pair { (double) first, (double) first });
        int round = 0;
        for (;; round += chains)
        {
            for (int i = 0; i < pairs; ++i)
            {
                const int j = round + 2 * i;
                ShapeOf<Pair> p;
                p.v = v[i];
                p.c = 1.0 - p.v;
                p.s = s[i];
                p.alphaNum = p.s;
                p.alphaDen = widthMoving ? 2.0 * (widthStart + widthStep * Pair { (double) (first + j), (double) (first + j + 1) }) : fixedDen;
                p.A = p.sqrtA = Pair { 1.0, 1.0 };
                storePair (j, DesignType::coefficients (p));
            }
            if (round + chains >= n)
                break;
            for (int i = 0; angleMoving && i < pairs; ++i)
            {
                const Pair turnedS = s[i] * byCosine + (1.0 - v[i]) * bySine;
                v[i] = v[i] * byCosine + byVersine + s[i] * bySine;
                s[i] = turnedS;
            }
        }
        for (int i = 0; i < pairs; ++i)
        {
            _mm_store_pd (runS + round + 2 * i, s[i]);
            _mm_store_pd (runV + round + 2 * i, v[i]);
        }
    }
#endif

    void computeShapes (int n, int first) noexcept
    {
        const double s0 = anchorS, v0 = anchorV;
        if (angleMoving)
        {
            // Chain c holds samples c, c + chains, ...: whole rounds fill the run's arrays a little
            // past n at most, never past their end. Sines and versines apart, the rounds vectorise.
            double chainS[chains], chainV[chains];
            const Turn anchor { s0, v0 };
            for (int c = 0; c < chains; ++c)
            {
                const auto turned = anchor.plus ({ turnSin[c], turnVersine[c] });
                chainS[c] = turned.sine;
                chainV[c] = turned.versine;
            }
            const Turn byRound { turnSin[chains - 1], turnVersine[chains - 1] };
            for (int round = 0; round < n; round += chains)
            {
                if (round > 0)
                    for (int c = 0; c < chains; ++c)
                    {
                        const auto turned = Turn { chainS[c], chainV[c] }.plus (byRound);
                        chainS[c] = turned.sine;
                        chainV[c] = turned.versine;
                    }
                for (int c = 0; c < chains; ++c)
                {
                    runS[round + c] = chainS[c];
                    runV[round + c] = chainV[c];
                }
            }
        }
        else
        {
            for (int j = 0; j < n; ++j)
            {
                runS[j] = s0;
                runV[j] = v0;
            }
        }

        if constexpr (hasGain)
        {
            for (int j = 0; j < n; ++j)
            {
                runA[j] = gainMoving ? anchorA * gainPower[j + 1] : anchorA;
                runSqrtA[j] = gainMoving ? anchorSqrtA * sqrtGainPower[j + 1] : anchorSqrtA;
            }
        }

        const double widthStart = start[widthIndex], widthStep = delta[widthIndex] / transitionLength;
        if constexpr (width == RBJ::Width::q)
        {
            for (int j = 0; j < n; ++j)
            {
                runNum[j] = runS[j];
                runDen[j] = 2.0 * (widthStart + widthStep * (first + j));
            }
        }
        else if constexpr (width == RBJ::Width::bandwidth)
        {
            double x[run];
            for (int j = 0; j < n; ++j)
            {
                const double w0 = w0Start + angleStep * (first + j);
                x[j] = RBJ::bandwidthArgument (runS[j], w0, widthStart + widthStep * (first + j));
            }
            // e^x for the run from one exact exponential in its middle and a series around it.
            const double middle = x[n / 2], eMiddle = std::exp (middle);
            double reach = 0.0;
            for (int j = 0; j < n; ++j)
                reach = std::max (reach, std::abs (x[j] - middle));
            if (reach <= seriesReach)
            {
                for (int j = 0; j < n; ++j)
                {
                    const double d = x[j] - middle;
                    const double series = ((((((d * (1.0 / 5040) + 1.0 / 720) * d + 1.0 / 120) * d + 1.0 / 24) * d + 1.0 / 6) * d + 0.5) * d + 1.0) * d + 1.0;
                    const double e = eMiddle * series;
                    runNum[j] = runS[j] * (e * e - 1.0);
                    runDen[j] = 2.0 * e;
                }
            }
            else
            {
                for (int j = 0; j < n; ++j)
                {
                    const double e = std::exp (x[j]);
                    runNum[j] = runS[j] * (e * e - 1.0);
                    runDen[j] = 2.0 * e;
                }
            }
        }
        else
        {
            const double inverseA0 = 1.0 / anchorA;
            double inverseQ = RBJ::shelfInverseQ (anchorA, inverseA0, 1.0 / widthStart);
            for (int j = 0; j < n; ++j)
            {
                if (gainMoving || widthMoving)
                {
                    const double inverseA = gainMoving ? inverseA0 * inverseGainPower[j + 1] : inverseA0;
                    inverseQ = RBJ::shelfInverseQ (runA[j], inverseA, 1.0 / (widthStart + widthStep * (first + j)));
                }
                runNum[j] = runS[j] * inverseQ;
                runDen[j] = 2.0;
            }
        }
    }

    void store (int j, const BiquadCoefficients& k) noexcept
    {
        runB0[j] = k.b0;
        runB1[j] = k.b1;
        runB2[j] = k.b2;
        runA1[j] = k.a1;
        runA2[j] = k.a2;
    }

    void filterRun (int n, float* const* channels, int offset) noexcept
    {
#if defined(__SSE2__)
        if constexpr (detail::stereoTaps<Channels, StateType>)
        {
            float* const left = channels[0] + offset;
            float* const right = channels[1] + offset;
            detail::StereoTaps taps (this->state);
            // Each pair of samples has its coefficients in an aligned pair of entries.
            using detail::broadcast;
            int j = 0;
            for (; j + 1 < n; j += 2)
            {
                const __m128 frames = detail::StereoTaps::loadTwo (left + j, right + j);
                const __m128d out0 = taps.step (detail::StereoTaps::frame0 (frames), broadcast<0> (runB0 + j), broadcast<0> (runB1 + j),
                                                broadcast<0> (runB2 + j), broadcast<0> (runA1 + j), broadcast<0> (runA2 + j));
                const __m128d out1 = taps.step (detail::StereoTaps::frame1 (frames), broadcast<1> (runB0 + j), broadcast<1> (runB1 + j),
                                                broadcast<1> (runB2 + j), broadcast<1> (runA1 + j), broadcast<1> (runA2 + j));
                detail::StereoTaps::storeTwo (left + j, right + j, out0, out1);
            }
            if (j < n)
                taps.tickOne (left + j, right + j, broadcast<0> (runB0 + j), broadcast<0> (runB1 + j), broadcast<0> (runB2 + j),
                              broadcast<0> (runA1 + j), broadcast<0> (runA2 + j));
            taps.clearIfSilent();
            taps.storeTo (this->state);
            return;
        }
#endif
        std::array<StateType, (size_t) Channels> st = this->state;
        float* x[(size_t) Channels];
        for (int c = 0; c < Channels; ++c)
            x[c] = channels[c] + offset;
        for (int j = 0; j < n; ++j)
        {
            const BiquadCoefficients k { runB0[j], runB1[j], runB2[j], runA1[j], runA2[j] };
            for (int c = 0; c < Channels; ++c)
                x[c][j] = (float) st[(size_t) c].tick (k, x[c][j]);
        }
        for (auto& one : st)
            one.clearIfSilent();
        this->state = st;
    }

    const int transitionLength;
    bool settled = false;
    // Whether the anchor values belong to the point the slots are at (`current`).
    bool anchorValid = false;
    int step, sinceResync = 0;
    Params current, start {}, delta {};

    bool angleMoving = false, widthMoving = false, gainMoving = false;
    double w0Start = 0.0, angleStep = 0.0;
    double scaledRate = 0.0, radiansPerHz = 0.0, stepRadiansPerHz = 0.0;
    double anchorS = 0.0, anchorV = 0.0, anchorA = 1.0, anchorSqrtA = 1.0;

    // Rotation by 1 ... chains angle steps, and the gain factor's j-th powers, j = 0 ... run.
    alignas (16) double turnSin[chains] {}, turnVersine[chains] {};
    double gainPower[run + 1] {}, sqrtGainPower[run + 1] {}, inverseGainPower[run + 1] {};

    // The run's shapes and coefficients, one entry per sample.
    // Aligned to pairs of samples, which are computed and read two at a time.
    alignas (16) double runS[run] {}, runV[run] {}, runNum[run] {}, runDen[run] {}, runA[run] {}, runSqrtA[run] {};
    alignas (16) double runB0[run] {}, runB1[run] {}, runB2[run] {}, runA1[run] {}, runA2[run] {};
};

} // namespace Dsp
