#pragma once

#include <cmath>

// The RMS level of n samples, 0 for none: juce::AudioBuffer::getRMSLevel's sum of float squares
// in double, split into four running sums so the additions do not wait for each other. The order
// of the additions only moves the sum within double precision, far below the float result's.
inline float rmsLevel (const float* samples, int n) noexcept
{
    if (n <= 0)
        return 0.0f;

    double sums[4] {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int j = 0; j < 4; ++j)
        {
            const float x = samples[i + j];
            sums[j] += x * x;
        }
    for (; i < n; ++i)
    {
        const float x = samples[i];
        sums[0] += x * x;
    }

    return (float) std::sqrt (((sums[0] + sums[1]) + (sums[2] + sums[3])) / n);
}
