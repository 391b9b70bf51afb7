/*
 * Maps raw values onto legal ones in two independent ways. quantiseValue works on the magnitude
 * and puts the sign back at the end, so negative lengths mirror positive ones; snapToScale
 * searches a mask of scale degrees upwards from the base key.
 */
#include "parameters/Quantisation.h"

#include <cmath>

namespace
{
double nearestHalfAway (double x) noexcept { return std::round (x); }

// Remainder with the sign of the dividend.
double signedMod (double a, double n) noexcept { return std::fmod (a, n); }
} // namespace

double nearestPowerOfTwo (double x) noexcept
{
    if (x == 0.0)
        return 0.0;

    return std::pow (2.0, nearestHalfAway (std::log (std::abs (x)) / std::log (2.0)));
}

double quantiseValue (double value, int mode) noexcept
{
    const double sign = value < 0.0 ? -1.0 : 1.0;
    double x = std::abs (value);

    // Magnitudes below 1/256 count as zero before any mode sees them, which also keeps 1/x small
    // in mode 10.
    if (x > 0.0 && x < 1.0 / 256.0)
        x = 0.0;

    double r;

    switch (mode)
    {
        case 2:
        {
            // The factor 1.1 decides when to go up: 0.3 has p = 0.25 and exceeds 0.275, so it
            // becomes 0.5 * 0.75 = 0.375.
            const auto p = nearestPowerOfTwo (x);
            r = (x > 1.1 * p ? 2.0 * p : p) * 0.75;
            break;
        }
        case 3:
            r = nearestPowerOfTwo (x);
            break;
        case 4:
        {
            const auto p = nearestPowerOfTwo (x);
            r = (x > 1.1 * p ? 2.0 * p : p) * 2.0 / 3.0;
            break;
        }
        case 5:
        {
            // Picks b, then two thirds, three quarters or all of it: 0.35 gives b = 0.5, lies
            // between 0.34 and 0.4, and becomes 0.375.
            const auto p = nearestPowerOfTwo (x);
            const auto b = x >= 1.1 * p ? 2.0 * p : p;
            r = x <= 0.68 * b ? 2.0 * b / 3.0 : (x <= 0.8 * b ? 0.75 * b : b);
            break;
        }
        case 6:
        case 9:
            r = nearestHalfAway (x);
            break;
        case 7:
        {
            const auto c = std::trunc (x);
            r = c - signedMod (c, 2.0) + 2.0;
            break;
        }
        case 8:
            r = std::trunc (x) - signedMod (std::trunc (x - 1.0), 2.0) + 1.0;
            break;
        case 10:
            if (x == 0.0)
                r = 0.0;
            else
                r = (double) (float) (x > 1.0 ? nearestHalfAway (x) : 1.0 / nearestHalfAway (1.0 / x));
            break;
        case 11:
        {
            // The steps are 1, 6, 11 and so on: 7 gives 7 - 2 + 1 = 6.
            const auto c = std::trunc (x);
            r = c - signedMod (c, 5.0) + 1.0;
            break;
        }
        default:
            return value;
    }

    return sign * r;
}

double snapToScale (int baseKey, int mask, double x) noexcept
{
    if (mask <= 1 || ! std::isfinite (x))
        return x;

    int highest = 0;
    for (int bit = 0; bit < 31; ++bit)
        if ((mask >> bit) & 1)
            highest = bit;

    // The base key moved down by whole octaves until it is not above x, in one step.
    double k = baseKey;
    if (k > x)
        k -= 12.0 * std::ceil ((k - x) / 12.0);

    const double t = std::trunc (x);
    double j = std::fmod (t - k, 12.0);
    if (j < 0.0)
        j += 12.0;

    for (int n = (int) j; n <= highest; ++n)
        if ((mask >> n) & 1)
            return t - j + n;

    // No degree is left in this octave, so the lowest one of the next is taken: mask 145 (degrees
    // 0, 4, 7), key 60 and x = 69 give 72.
    int lowest = 0;
    while (((mask >> lowest) & 1) == 0)
        ++lowest;

    return t - j + lowest + 12.0;
}
