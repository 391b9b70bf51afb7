#pragma once

#include <JuceHeader.h>

#include <cmath>

// The auto-filter's cutoff scale: 20 Hz … 20 kHz on the mel scale.

// Hz -> 0..1 on the mel scale of 20 Hz..20 kHz. The range start is deliberately not subtracted
// (20 Hz maps to 0.008318), and the range arguments are ignored: stored values depend on it.
inline constexpr auto convertSpectrumNormalized_Mel = [] (float /*rangeStart*/, float /*rangeEnd*/, float hz)
{
    return 2595.0f * std::log10 (hz / 700.0f + 1.0f) / 3816.9136f;
};

// 0..1 -> Hz: inverse mel of mel(20) + x * (mel(20000) - mel(20)). Not the exact inverse of the
// conversion above; both are kept as they are so saved settings sound the same.
inline constexpr auto convertSpectrumFullRange_Mel = [] (float /*rangeStart*/, float /*rangeEnd*/, float x)
{
    return (std::pow (10.0f, (x * 3785.165f + 31.748415f) / 2595.0f) - 1.0f) * 700.0f;
};

inline const juce::NormalisableRange<float> melSpectrumRange { 20.0f, 20000.0f,
                                                               convertSpectrumFullRange_Mel,
                                                               convertSpectrumNormalized_Mel };

// A normalised cutoff in Hz, as the range converts it: the control clamped to 0 … 1, through the
// formula, snapped into the limits.
inline float melCutoffHz (float control) noexcept
{
    constexpr float low = 20.0f, high = 20000.0f;
    const auto hz = convertSpectrumFullRange_Mel (low, high, juce::jlimit (0.0f, 1.0f, control));
    return hz <= low ? low : (hz >= high ? high : hz);
}
