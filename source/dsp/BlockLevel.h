#pragma once

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define PLOVIX_BLOCK_LEVEL_SSE2 1
#endif

// RMS levels as juce::AudioBuffer::getRMSLevel gives them: the sum of float squares in double,
// split into four running sums (sample i goes to sum i mod 4) so the additions do not wait for
// each other. The order of the additions only moves the sum within double precision, far below the
// float result's. Every way of computing the sums here adds the same products in the same order,
// so they agree to the bit.
namespace BlockLevel
{
struct Sums
{
    double s[4] {};

    double total() const noexcept { return (s[0] + s[1]) + (s[2] + s[3]); }
};

// Adds samples [from, n) one at a time (the tail after the groups of four).
inline void addTail (Sums& sums, const float* samples, int from, int n) noexcept
{
    for (int i = from; i < n; ++i)
    {
        const float x = samples[i];
        sums.s[0] += x * x;
    }
}

inline float rmsOf (const Sums& sums, int n) noexcept
{
    return (float) std::sqrt (sums.total() / n);
}

#if PLOVIX_BLOCK_LEVEL_SSE2
// Lanes 0 and 1 of `low` are sums 0 and 1, those of `high` sums 2 and 3.
struct Lanes
{
    __m128d low = _mm_setzero_pd(), high = _mm_setzero_pd();

    void add (const float* four) noexcept { add (_mm_loadu_ps (four)); }

    void add (__m128 x) noexcept
    {
        // Squared in float, then widened: the products the scalar loop adds.
        const __m128 squares = _mm_mul_ps (x, x);
        low = _mm_add_pd (low, _mm_cvtps_pd (squares));
        high = _mm_add_pd (high, _mm_cvtps_pd (_mm_movehl_ps (squares, squares)));
    }

    Sums sums() const noexcept
    {
        Sums result;
        _mm_storeu_pd (result.s, low);
        _mm_storeu_pd (result.s + 2, high);
        return result;
    }
};
#endif
} // namespace BlockLevel

// The RMS level of n samples, 0 for none.
inline float rmsLevel (const float* samples, int n) noexcept
{
    if (n <= 0)
        return 0.0f;

    const int groups = n & ~3;
#if PLOVIX_BLOCK_LEVEL_SSE2
    BlockLevel::Lanes lanes;
    for (int i = 0; i < groups; i += 4)
        lanes.add (samples + i);
    auto sums = lanes.sums();
#else
    BlockLevel::Sums sums;
    for (int i = 0; i < groups; i += 4)
        for (int j = 0; j < 4; ++j)
        {
            const float x = samples[i + j];
            sums.s[j] += x * x;
        }
#endif
    BlockLevel::addTail (sums, samples, groups, n);
    return BlockLevel::rmsOf (sums, n);
}

// The RMS levels of two channels of n samples in one pass over both; each is what rmsLevel gives.
inline void rmsLevels (const float* left, const float* right, int n, float& leftLevel, float& rightLevel) noexcept
{
    if (n <= 0)
    {
        leftLevel = rightLevel = 0.0f;
        return;
    }

#if PLOVIX_BLOCK_LEVEL_SSE2
    const int groups = n & ~3;
    BlockLevel::Lanes l, r;
    for (int i = 0; i < groups; i += 4)
    {
        l.add (left + i);
        r.add (right + i);
    }
    auto leftSums = l.sums(), rightSums = r.sums();
    BlockLevel::addTail (leftSums, left, groups, n);
    BlockLevel::addTail (rightSums, right, groups, n);
    // Both roots in one division and one square root: the same IEEE results as rmsOf, without
    // waiting for two of each in turn.
    const __m128d roots = _mm_sqrt_pd (_mm_div_pd (_mm_set_pd (rightSums.total(), leftSums.total()), _mm_set1_pd ((double) n)));
    leftLevel = (float) _mm_cvtsd_f64 (roots);
    rightLevel = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (roots, roots));
#else
    leftLevel = rmsLevel (left, n);
    rightLevel = rmsLevel (right, n);
#endif
}

// The RMS level of n samples as rmsLevel gives it (0 for none), and whether every one of them is
// within +-limit (none beyond it, none that is not a number): one pass for a reader that needs both.
inline bool rmsLevelWithin (const float* samples, int n, float limit, float& level) noexcept
{
    if (n <= 0)
    {
        level = 0.0f;
        return true;
    }

    const int groups = n & ~3;
    int outside = 0;
#if PLOVIX_BLOCK_LEVEL_SSE2
    BlockLevel::Lanes lanes;
    const __m128 magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 bound = _mm_set1_ps (limit);
    __m128 beyond = _mm_setzero_ps();
    for (int i = 0; i < groups; i += 4)
    {
        const __m128 x = _mm_loadu_ps (samples + i);
        lanes.add (x);
        // Not at most the limit: beyond it, or not a number.
        beyond = _mm_or_ps (beyond, _mm_cmpnle_ps (_mm_and_ps (x, magnitudeBits), bound));
    }
    auto sums = lanes.sums();
    outside = _mm_movemask_ps (beyond);
#else
    BlockLevel::Sums sums;
    for (int i = 0; i < groups; i += 4)
        for (int j = 0; j < 4; ++j)
        {
            const float x = samples[i + j];
            sums.s[j] += x * x;
            outside += ! (std::abs (x) <= limit);
        }
#endif
    for (int i = groups; i < n; ++i)
        outside += ! (std::abs (samples[i]) <= limit);
    BlockLevel::addTail (sums, samples, groups, n);
    level = BlockLevel::rmsOf (sums, n);
    return outside == 0;
}

// rmsLevelWithin for two channels of n samples in one pass over both: each level and each check
// is what rmsLevelWithin gives for its channel.
inline void rmsLevelsWithin (const float* left, const float* right, int n, float limit,
                             float& leftLevel, float& rightLevel, bool& leftWithin, bool& rightWithin) noexcept
{
#if PLOVIX_BLOCK_LEVEL_SSE2
    if (n <= 0)
    {
        leftLevel = rightLevel = 0.0f;
        leftWithin = rightWithin = true;
        return;
    }

    const int groups = n & ~3;
    BlockLevel::Lanes l, r;
    const __m128 magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 bound = _mm_set1_ps (limit);
    __m128 leftBeyond = _mm_setzero_ps(), rightBeyond = _mm_setzero_ps();
    for (int i = 0; i < groups; i += 4)
    {
        const __m128 x = _mm_loadu_ps (left + i), y = _mm_loadu_ps (right + i);
        l.add (x);
        r.add (y);
        leftBeyond = _mm_or_ps (leftBeyond, _mm_cmpnle_ps (_mm_and_ps (x, magnitudeBits), bound));
        rightBeyond = _mm_or_ps (rightBeyond, _mm_cmpnle_ps (_mm_and_ps (y, magnitudeBits), bound));
    }
    int leftOutside = _mm_movemask_ps (leftBeyond), rightOutside = _mm_movemask_ps (rightBeyond);
    for (int i = groups; i < n; ++i)
    {
        leftOutside += ! (std::abs (left[i]) <= limit);
        rightOutside += ! (std::abs (right[i]) <= limit);
    }
    auto leftSums = l.sums(), rightSums = r.sums();
    BlockLevel::addTail (leftSums, left, groups, n);
    BlockLevel::addTail (rightSums, right, groups, n);
    leftLevel = BlockLevel::rmsOf (leftSums, n);
    rightLevel = BlockLevel::rmsOf (rightSums, n);
    leftWithin = leftOutside == 0;
    rightWithin = rightOutside == 0;
#else
    leftWithin = rmsLevelWithin (left, n, limit, leftLevel);
    rightWithin = rmsLevelWithin (right, n, limit, rightLevel);
#endif
}
