// Cost per stereo frame of the cookbook designs, three ways, timed side by side in one loop:
//   fixed_ns     the design with fixed coefficients,
//   smoothed_ns  the smoothed design kept permanently in transition (a new cutoff every block,
//                as an envelope drives it),
//   naive_ns     the same transition recomputing the cookbook coefficients directly every sample.
// smoothed_x and naive_x are those costs over fixed_ns.

#include <benchmark/benchmark.h>

#include "dsp/FilterDesign.h"

#include <chrono>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr int blocksPerRound = 64;

// A cutoff that wanders between roughly 150 Hz and 9 kHz, one value per block.
double cutoffForBlock (int block) { return 1200.0 * std::exp2 (3.0 * std::sin (0.37 * block)); }

template <class D>
void filterCost (benchmark::State& benchState)
{
    Dsp::FilterDesign<D, 2, Dsp::DirectFormI> fixed;
    Dsp::SmoothedFilterDesign<D, 2, Dsp::DirectFormI> smoothed (1024);

    // Width, gain and slope stay at settings inside every design's usual range.
    auto params = fixed.getDefaultParams();
    params[0] = 48000.0;
    params[1] = cutoffForBlock (0);
    if constexpr (D::width != Dsp::RBJ::Width::slope)
        params[(size_t) D::widthIndex] = 2.0;
    if constexpr (D::gainIndex >= 0)
        params[(size_t) D::gainIndex] = 9.0;
    fixed.setParams (params);
    smoothed.setParams (params);

    // The naive transition: the slots on the same straight lines, coefficients computed directly.
    Dsp::DirectFormI naiveState[2];
    Dsp::Params naiveFrom = params, naiveTo = params;
    int naiveStep = 1024;

    std::vector<float> input (2 * blockSize), left (blockSize), right (blockSize);
    std::mt19937 gen (7);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (auto& x : input)
        x = dist (gen);

    using Clock = std::chrono::steady_clock;
    Clock::duration fixedTime {}, smoothedTime {}, naiveTime {};
    std::int64_t frames = 0;
    int block = 0;

    const auto load = [&] {
        std::copy (input.begin(), input.begin() + blockSize, left.begin());
        std::copy (input.begin() + blockSize, input.end(), right.begin());
    };
    float* channels[] { left.data(), right.data() };

    for (auto _ : benchState)
    {
        for (int b = 0; b < blocksPerRound; ++b, ++block)
        {
            const double cutoff = cutoffForBlock (block + 1);

            load();
            auto t0 = Clock::now();
            fixed.process (blockSize, channels);
            fixedTime += Clock::now() - t0;
            benchmark::DoNotOptimize (left.data());

            load();
            t0 = Clock::now();
            smoothed.setParamById (Dsp::ParamId::frequency, cutoff);
            smoothed.process (blockSize, channels);
            smoothedTime += Clock::now() - t0;
            benchmark::DoNotOptimize (left.data());

            load();
            t0 = Clock::now();
            for (int i = 0; i < 4; ++i)
                naiveFrom[(size_t) i] += (naiveTo[(size_t) i] - naiveFrom[(size_t) i]) * (double) naiveStep / 1024.0;
            naiveTo[1] = cutoff;
            naiveStep = 0;
            for (int i = 0; i < blockSize; ++i)
            {
                Dsp::Params p = naiveFrom;
                ++naiveStep;
                for (size_t j = 0; j < 4; ++j)
                    p[j] += (naiveTo[j] - naiveFrom[j]) * (double) naiveStep / 1024.0;
                const auto k = Dsp::RBJ::exactCoefficients<D> (p);
                left[(size_t) i] = (float) naiveState[0].tick (k, left[(size_t) i]);
                right[(size_t) i] = (float) naiveState[1].tick (k, right[(size_t) i]);
            }
            naiveTime += Clock::now() - t0;
            benchmark::DoNotOptimize (left.data());

            frames += blockSize;
        }
    }

    const auto perFrame = [&] (Clock::duration d) { return std::chrono::duration<double, std::nano> (d).count() / (double) frames; };
    const double f = perFrame (fixedTime), s = perFrame (smoothedTime), n = perFrame (naiveTime);
    benchState.counters["fixed_ns"] = f;
    benchState.counters["smoothed_ns"] = s;
    benchState.counters["naive_ns"] = n;
    benchState.counters["smoothed_x"] = s / f;
    benchState.counters["naive_x"] = n / f;
}

using namespace Dsp::RBJ::Design;
BENCHMARK (filterCost<LowPass>)->Name ("FilterCost/LowPass");
BENCHMARK (filterCost<HighPass>)->Name ("FilterCost/HighPass");
BENCHMARK (filterCost<BandPass1>)->Name ("FilterCost/BandPass1");
BENCHMARK (filterCost<BandPass2>)->Name ("FilterCost/BandPass2");
BENCHMARK (filterCost<BandStop>)->Name ("FilterCost/BandStop");
BENCHMARK (filterCost<LowShelf>)->Name ("FilterCost/LowShelf");
BENCHMARK (filterCost<HighShelf>)->Name ("FilterCost/HighShelf");
BENCHMARK (filterCost<BandShelf>)->Name ("FilterCost/BandShelf");
BENCHMARK (filterCost<AllPass>)->Name ("FilterCost/AllPass");
} // namespace
