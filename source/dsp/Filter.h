#pragma once

// The filter layer the auto-filter is built on: biquad designs whose parameters live in numbered
// slots. A design is used from one thread at a time; nothing here allocates, locks or waits once
// the design exists, so every call is fit for the audio thread.

#include <array>
#include <cmath>
#include <complex>

namespace Dsp
{

// Slot identifiers. They stay stable across designs so that one design can take the slots of
// another by identifier.
namespace ParamId
{
    inline constexpr int sampleRate = 0;
    inline constexpr int frequency = 1;
    inline constexpr int q = 2;
    inline constexpr int bandwidth = 3;
    inline constexpr int gain = 5;
    inline constexpr int slope = 6;
} // namespace ParamId

inline constexpr int maxParams = 4;

// Slot values in their native units, indexed by slot.
using Params = std::array<double, maxParams>;

struct ParamInfo
{
    int id;
    const char* name;
    double minimum;
    double maximum;
    double defaultValue;
    bool logarithmic; // control 0 … 1 maps geometrically from minimum to maximum, else linearly

    // Native value for a control value 0 … 1 (clamped).
    double toNative (double control) const noexcept
    {
        const double c = control > 0.0 ? (control < 1.0 ? control : 1.0) : 0.0;
        return logarithmic ? minimum * std::pow (maximum / minimum, c) : minimum + (maximum - minimum) * c;
    }

    // Keeps a value inside the slot's range; a value that is not a number takes the default.
    double clamp (double value) const noexcept
    {
        if (std::isnan (value))
            return defaultValue;
        return value < minimum ? minimum : (value > maximum ? maximum : value);
    }
};

// Any rate a host may run at: a design clamped to another rate would put every frequency elsewhere.
inline constexpr ParamInfo sampleRateSlot { ParamId::sampleRate, "Fs", 8000.0, 768000.0, 44100.0, false };
inline constexpr ParamInfo frequencySlot { ParamId::frequency, "Fc", 10.0, 22040.0, 2000.0, true };
inline constexpr ParamInfo qSlot { ParamId::q, "Q", 1.0 / 16.0, 16.0, 1.0, true };
inline constexpr ParamInfo bandwidthSlot { ParamId::bandwidth, "BW", 1.0 / 16.0, 16.0, 1.0, true };
inline constexpr ParamInfo gainSlot { ParamId::gain, "Gain", -24.0, 24.0, -6.0, false };
inline constexpr ParamInfo slopeSlot { ParamId::slope, "Slope", 0.25, 4.0, 1.0, true };

// Normalised biquad coefficients (a0 = 1).
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    // Transfer function at an angular frequency in radians per sample.
    std::complex<double> response (double radiansPerSample) const
    {
        const auto z1 = std::polar (1.0, -radiansPerSample);
        const auto z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
    }
};

// State below this on every tap is treated as silence and cleared, so that a decaying filter
// never runs into denormal arithmetic.
inline constexpr double stateFloor = 1e-20;

// Direct form I: two input and two output taps per channel.
struct DirectFormI
{
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    void reset() noexcept { x1 = x2 = y1 = y2 = 0.0; }

    double tick (const BiquadCoefficients& k, double x) noexcept
    {
        // The newest output enters last, keeping the recursion's critical path to one multiply-add.
        const double y = k.b0 * x + k.b1 * x1 + k.b2 * x2 - k.a2 * y2 - k.a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void clearIfSilent() noexcept
    {
        if (std::abs (x1) + std::abs (x2) + std::abs (y1) + std::abs (y2) < stateFloor)
            reset();
    }
};

// Direct form II: two shared taps per channel.
struct DirectFormII
{
    double w1 = 0.0, w2 = 0.0;

    void reset() noexcept { w1 = w2 = 0.0; }

    double tick (const BiquadCoefficients& k, double x) noexcept
    {
        const double w = x - k.a2 * w2 - k.a1 * w1;
        const double y = k.b0 * w + k.b1 * w1 + k.b2 * w2;
        w2 = w1;
        w1 = w;
        return y;
    }

    void clearIfSilent() noexcept
    {
        if (std::abs (w1) + std::abs (w2) < stateFloor)
            reset();
    }
};

// A filter design: its slots, its settings and the filtering itself.
class Filter
{
public:
    virtual ~Filter() = default;

    virtual int getNumParams() const noexcept = 0;
    virtual ParamInfo getParamInfo (int index) const noexcept = 0;
    virtual int getNumChannels() const noexcept = 0;

    // Index of the slot with this identifier, or -1.
    int findParamId (int id) const noexcept;

    Params getDefaultParams() const noexcept;

    // The slots as last set (for a smoothed design, where its transition is heading).
    const Params& getParams() const noexcept { return params; }
    double getParam (int index) const noexcept;

    // Every setting clamps each slot to its range and recomputes the coefficients. Indices or
    // identifiers the design lacks are ignored.
    void setParams (const Params& newParams) noexcept;
    void setParam (int index, double nativeValue) noexcept;
    void setParamById (int id, double nativeValue) noexcept;

    // Takes the slots of another design: matched by identifier and clamped to this design's
    // ranges; slots the other lacks take their default.
    void copyParamsFrom (const Filter& other) noexcept;

    // Clears the filter state; the settings stay.
    virtual void reset() noexcept = 0;
    // Clears the filter state and plays the slots as they are from the first sample on, with no
    // transition from earlier ones: as a new filter would. While nothing is filtered.
    virtual void restart() noexcept { reset(); }

    // Filters numSamples of each of getNumChannels() channels in place.
    virtual void process (int numSamples, float* const* channels) noexcept = 0;

    // The coefficients of the current slot values; during a smoothed transition, those the last
    // sample was filtered with.
    virtual BiquadCoefficients getCoefficients() const noexcept = 0;

protected:
    // Called after every setting, with the clamped slots already in params.
    virtual void paramsChanged() noexcept = 0;

    Params params {};
};

} // namespace Dsp
