// Timings of the statistics layer. BM_KsStatisticSorted/10000 is the statistic's share of one
// evaluation of the Johnson objective: the normal scores of a column of 10,000 values, sorted
// once per calibration, against N(0, 1). bench/numpy_reference/ks_reference.py times the same
// evaluation with numpy/scipy on the same data.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "../tests/support/split_mix64.h"
#include "vorla/stats/kolmogorov_smirnov.h"
#include "vorla/stats/ks_distribution.h"
#include "vorla/stats/normal.h"
#include "vorla/stats/percentile.h"

namespace {

using vorla::test_support::SplitMix64;

// A log-normal column y = exp(Φ⁻¹(u)) mapped to normal scores by a Johnson SU transform
// γ + δ·asinh((y − ξ)/λ) with λ small, where asinh((y − ξ)/λ) ≈ ln(2y/λ): the scores of a good
// fit, nearly standard normal (D ≈ 0.006), the case in which the statistic can skip the least.
// Sorted, as the objective sorts a column once per calibration.
std::vector<double> sortedScores(std::size_t n) {
    SplitMix64 g(20240611);
    std::vector<double> z(n);
    const double gamma = -std::log(200.0), delta = 1.0, xi = 0.0, lambda = 0.01;
    for (double& v : z) {
        const double u = std::max(g.uniform(), 0x1p-53);
        const double y = std::exp(vorla::stats::normalPpf(u));
        v = gamma + delta * std::asinh((y - xi) / lambda);
    }
    std::sort(z.begin(), z.end());
    return z;
}

void BM_KsStatisticSorted(benchmark::State& state) {
    const std::vector<double> z = sortedScores(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(vorla::stats::ksStatisticSorted(z));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["D"] = vorla::stats::ksStatisticSorted(z);  // to compare with ks_reference.py
}
BENCHMARK(BM_KsStatisticSorted)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Every Φ evaluated, sort included: what the pruned pass saves.
void BM_KsStatisticUnsorted(benchmark::State& state) {
    const std::vector<double> z = sortedScores(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(vorla::stats::ksStatistic(z));
}
BENCHMARK(BM_KsStatisticUnsorted)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_KsPvalue(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const double d = vorla::stats::ksStatisticSorted(sortedScores(n));
    for (auto _ : state) benchmark::DoNotOptimize(vorla::stats::ksPvalue(d, n));
}
BENCHMARK(BM_KsPvalue)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_NormalCdf(benchmark::State& state) {
    const std::vector<double> z = sortedScores(10000);
    for (auto _ : state) {
        double sum = 0.0;
        for (double v : z) sum += vorla::stats::normalCdf(v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_NormalCdf)->Unit(benchmark::kMicrosecond);

void BM_PercentileSorted(benchmark::State& state) {
    const std::vector<double> z = sortedScores(10000);
    for (auto _ : state) benchmark::DoNotOptimize(vorla::stats::percentileSorted(z, 6.68));
}
BENCHMARK(BM_PercentileSorted);

}  // namespace
