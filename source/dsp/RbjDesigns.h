#pragma once

// The nine second-order responses of the audio-EQ cookbook (bilinear transform of the analogue
// prototypes, with the cookbook's frequency pre-warping of bandwidths).

#include "dsp/Filter.h"

#include <algorithm>
#include <numbers>
#include <type_traits>

namespace Dsp
{

// Cutoffs at or above Nyquist would put the poles on or outside the unit circle; they are held
// just below it.
inline constexpr double maxCutoffRatio = 0.499;

// Limits of the cookbook's width terms where the closed form leaves the stable region: the
// bandwidth term's sinh argument (it grows without bound as the cutoff nears Nyquist) and the
// shelf's 1/Q, which a slope steeper than the gain allows would take below zero.
inline constexpr double maxBandwidthArgument = 12.0;
inline constexpr double minShelfInverseQ = 1.0 / 16.0;

// Everything a design's coefficients depend on, for one set of slot values. The cookbook's alpha
// is kept as a fraction so that each design needs a single division.
struct Shape
{
    double c = 1.0;        // cos w0
    double v = 0.0;        // 1 - cos w0, kept separately for its precision at low cutoffs
    double s = 0.0;        // sin w0
    double alphaNum = 0.0; // alpha = alphaNum / alphaDen
    double alphaDen = 1.0;
    double A = 1.0;        // 10^(gain / 40)
    double sqrtA = 1.0;    // 10^(gain / 80)
};

// Shape for several samples side by side, every member a vector of doubles.
template <class T>
struct ShapeOf
{
    T c, v, s, alphaNum, alphaDen, A, sqrtA;
};

namespace RBJ
{
    // How a design derives alpha: from a quality factor, from a bandwidth in octaves, or from a
    // shelf slope together with its gain.
    enum class Width
    {
        q,
        bandwidth,
        slope
    };

    inline constexpr double bandwidthScale = 0.5 * std::numbers::ln2;

    inline double cutoffGuard (double sampleRate) noexcept { return maxCutoffRatio * sampleRate; }

    inline double effectiveCutoff (double frequency, double sampleRate) noexcept
    {
        return std::min (frequency, cutoffGuard (sampleRate));
    }

    // The sinh argument of the bandwidth form, limited.
    inline double bandwidthArgument (double s, double w0, double octaves) noexcept
    {
        return std::min (bandwidthScale * octaves * w0 / s, maxBandwidthArgument);
    }

    // alpha = s sinh x = s (e^2x - 1) / (2 e^x), given e = e^x.
    inline void setBandwidthAlpha (Shape& shape, double e, double eSquaredMinusOne) noexcept
    {
        shape.alphaNum = shape.s * eSquaredMinusOne;
        shape.alphaDen = 2.0 * e;
    }

    inline double shelfInverseQ (double A, double inverseA, double inverseSlope) noexcept
    {
        const double squared = (A + inverseA) * (inverseSlope - 1.0) + 2.0;
        return std::sqrt (std::max (squared, minShelfInverseQ * minShelfInverseQ));
    }

    inline double gainFactor (double decibels) noexcept { return std::pow (10.0, decibels / 40.0); }

    // The denominator 1 + alpha - 2 cos z^-1 + (1 - alpha) z^-2 shared by the designs other than
    // the shelves, normalised: n = 1 / (1 + alpha), r = n / alphaDen.
    template <class T>
    struct Normalised
    {
        T n, r, a1, a2;
    };

    template <class ShapeType>
    auto normalise (const ShapeType& p) noexcept
    {
        using T = decltype (p.c);
        const T r = 1.0 / (p.alphaDen + p.alphaNum), n = p.alphaDen * r;
        return Normalised<T> { n, r, -2.0 * p.c * n, (p.alphaDen - p.alphaNum) * r };
    }

    // A design's coefficients are computed from a Shape of doubles for one sample, or from a
    // ShapeOf<T> whose T holds several samples side by side (a vector of doubles): the same
    // operations in the same order on every element.
    template <class T>
    struct CoefficientSet
    {
        T b0, b1, b2, a1, a2;
    };

    template <class T>
    using CoefficientsOf = std::conditional_t<std::is_same_v<T, double>, BiquadCoefficients, CoefficientSet<T>>;

    template <class T>
    T constant (double x) noexcept
    {
        if constexpr (std::is_same_v<T, double>)
            return x;
        else
            return T {} + x;
    }

    namespace Design
    {
        // Slot layouts: Fs, Fc and then the width, or the gain and the width.
        struct QSlots
        {
            static constexpr std::array<ParamInfo, 3> slots { sampleRateSlot, frequencySlot, qSlot };
            static constexpr Width width = Width::q;
            static constexpr int widthIndex = 2, gainIndex = -1;
        };

        struct BandwidthSlots
        {
            static constexpr std::array<ParamInfo, 3> slots { sampleRateSlot, frequencySlot, bandwidthSlot };
            static constexpr Width width = Width::bandwidth;
            static constexpr int widthIndex = 2, gainIndex = -1;
        };

        struct ShelfSlots
        {
            static constexpr std::array<ParamInfo, 4> slots { sampleRateSlot, frequencySlot, gainSlot, slopeSlot };
            static constexpr Width width = Width::slope;
            static constexpr int widthIndex = 3, gainIndex = 2;
        };

        struct LowPass : QSlots
        {
            static constexpr const char* name = "Low Pass";

            template <class ShapeType>
            static auto coefficients (const ShapeType& p) noexcept
            {
                using T = decltype (p.c);
                const auto d = normalise (p);
                const T b1 = p.v * d.n;
                return CoefficientsOf<T> { 0.5 * b1, b1, 0.5 * b1, d.a1, d.a2 };
            }
        };

        struct HighPass : QSlots
        {
            static constexpr const char* name = "High Pass";

            template <class ShapeType>
            static auto coefficients (const ShapeType& p) noexcept
            {
                using T = decltype (p.c);
                const auto d = normalise (p);
                const T b1 = (2.0 - p.v) * d.n;
                return CoefficientsOf<T> { 0.5 * b1, -b1, 0.5 * b1, d.a1, d.a2 };
            }
        };

        // Constant skirt gain: the peak gain equals the design's Q.
        struct BandPass1 : BandwidthSlots
        {
            static constexpr const char* name = "Band Pass 1";

            template <class ShapeType>
            static auto coefficients (const ShapeType& p) noexcept
            {
                using T = decltype (p.c);
                const auto d = normalise (p);
                const T b0 = 0.5 * p.s * d.n;
                return CoefficientsOf<T> { b0, constant<T> (0.0), -b0, d.a1, d.a2 };
            }
        };

        // 0 dB peak gain.
        struct BandPass2 : BandwidthSlots
        {
            static constexpr const char* name = "Band Pass 2";

            template <class ShapeType>
            static auto coefficients (const ShapeType& p) noexcept
            {
                using T = decltype (p.c);
                const auto d = normalise (p);
                const T b0 = p.alphaNum * d.r;
                return CoefficientsOf<T> { b0, constant<T> (0.0), -b0, d.a1, d.a2 };
            }
        };

        struct BandStop : BandwidthSlots
        {
            static constexpr const char* name = "Band Stop";

            template <class ShapeType>
            static auto coefficients (const ShapeType& p) noexcept
            {
                using T = decltype (p.c);
                const auto d = normalise (p);
                return CoefficientsOf<T> { d.n, d.a1, d.n, d.a1, d.a2 };
            }
        };

        // The cookbook's (A±1)±(A∓1)cos terms are rewritten around 1 - cos, and every
        // coefficient is scaled by alpha's denominator.
        struct LowShelf : ShelfSlots
        {
            static constexpr const char* name = "Low Shelf";

            template <class ShapeType>
            static auto coefficients (const ShapeType& p) noexcept
            {
                using T = decltype (p.c);
                const T A = p.A, ap = A + 1.0, am = A - 1.0, d = p.alphaDen, t = 2.0 * p.sqrtA * p.alphaNum;
                const T r = 1.0 / ((2.0 * A - am * p.v) * d + t);
                const T Ar = A * r, dr = d * r;
                return CoefficientsOf<T> { Ar * ((2.0 + am * p.v) * d + t),
                         2.0 * Ar * (ap * p.v - 2.0) * d,
                         Ar * ((2.0 + am * p.v) * d - t),
                         -2.0 * dr * (2.0 * A - ap * p.v),
                         r * ((2.0 * A - am * p.v) * d - t) };
            }
        };

        struct HighShelf : ShelfSlots
        {
            static constexpr const char* name = "High Shelf";

            template <class ShapeType>
            static auto coefficients (const ShapeType& p) noexcept
            {
                using T = decltype (p.c);
                const T A = p.A, ap = A + 1.0, am = A - 1.0, d = p.alphaDen, t = 2.0 * p.sqrtA * p.alphaNum;
                const T r = 1.0 / ((2.0 + am * p.v) * d + t);
                const T Ar = A * r, dr = d * r;
                return CoefficientsOf<T> { Ar * ((2.0 * A - am * p.v) * d + t),
                         -2.0 * Ar * (2.0 * A - ap * p.v) * d,
                         Ar * ((2.0 * A - am * p.v) * d - t),
                         2.0 * dr * (ap * p.v - 2.0),
                         r * ((2.0 + am * p.v) * d - t) };
            }
        };

        // A peak or dip of the given gain over a band of the given width.
        struct BandShelf
        {
            static constexpr const char* name = "Band Shelf";
            static constexpr std::array<ParamInfo, 4> slots { sampleRateSlot, frequencySlot, gainSlot, bandwidthSlot };
            static constexpr Width width = Width::bandwidth;
            static constexpr int widthIndex = 3, gainIndex = 2;

            template <class ShapeType>
            static auto coefficients (const ShapeType& p) noexcept
            {
                using T = decltype (p.c);
                // Scaled by A and alpha's denominator: 1 + alpha/A becomes d A + alphaNum.
                const T A = p.A, d = p.alphaDen, numA = p.alphaNum * A;
                const T r = 1.0 / (d * A + p.alphaNum), Ar = A * r;
                const T a1 = -2.0 * p.c * d * Ar;
                return CoefficientsOf<T> { (d + numA) * Ar, a1, (d - numA) * Ar, a1, (d * A - p.alphaNum) * r };
            }
        };

        struct AllPass : QSlots
        {
            static constexpr const char* name = "All Pass";

            template <class ShapeType>
            static auto coefficients (const ShapeType& p) noexcept
            {
                using T = decltype (p.c);
                const auto d = normalise (p);
                return CoefficientsOf<T> { d.a2, d.a1, constant<T> (1.0), d.a1, d.a2 };
            }
        };
    } // namespace Design

    // The shape of a design for the given slots, computed directly.
    template <class DesignType>
    Shape exactShape (const Params& p) noexcept
    {
        const double w0 = 2.0 * std::numbers::pi * effectiveCutoff (p[1], p[0]) / p[0];
        const double half = std::sin (0.5 * w0);
        Shape shape;
        shape.c = std::cos (w0);
        shape.v = 2.0 * half * half;
        shape.s = std::sin (w0);
        if constexpr (DesignType::gainIndex >= 0)
        {
            shape.A = gainFactor (p[DesignType::gainIndex]);
            shape.sqrtA = std::sqrt (shape.A);
        }
        const double width = p[DesignType::widthIndex];
        if constexpr (DesignType::width == Width::q)
        {
            shape.alphaNum = shape.s;
            shape.alphaDen = 2.0 * width;
        }
        else if constexpr (DesignType::width == Width::bandwidth)
        {
            const double x = bandwidthArgument (shape.s, w0, width);
            setBandwidthAlpha (shape, std::exp (x), std::expm1 (2.0 * x));
        }
        else
        {
            shape.alphaNum = shape.s * shelfInverseQ (shape.A, 1.0 / shape.A, 1.0 / width);
            shape.alphaDen = 2.0;
        }
        return shape;
    }

    template <class DesignType>
    BiquadCoefficients exactCoefficients (const Params& p) noexcept
    {
        return DesignType::coefficients (exactShape<DesignType> (p));
    }
} // namespace RBJ

} // namespace Dsp
