#pragma once

#include <cmath>

// Triangle of amplitude 1 over a phase in radians: 0 at phase 0, +1 at pi/2, -1 at 3pi/2.
// Pure maths, shared by the oscillator (its shape 3) and the wave-shape icons.
inline float triangleWave (float phase) noexcept
{
    constexpr float twoPi = 6.28318530717958647692f;
    constexpr float halfPi = 1.57079632679489661923f;

    const float t = std::fmod (phase + halfPi, twoPi) / twoPi;
    return ((t < 0.5f ? 2.0f * t : 1.0f - 2.0f * (t - 0.5f)) - 0.5f) * 2.0f;
}
