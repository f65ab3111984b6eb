// Timings of the Johnson objective. BM_JohnsonObjective/10000 is one evaluation during a
// calibration: a column of 10,000 log-normal values, sorted once, fitted at z = 0.43 (the start
// value), mapped to normal scores and tested against N(0, 1). The target is 0.15 ms.
// bench/numpy_reference/johnson_reference.py times the same evaluation with numpy/scipy on the
// same data.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "../tests/support/split_mix64.h"
#include "vorla/models/johnson.h"
#include "vorla/stats/normal.h"

namespace {

using vorla::test_support::SplitMix64;

// Log-normal values y = exp(Φ⁻¹(u)), in drawing order.
std::vector<double> logNormalColumn(std::size_t n) {
    SplitMix64 g(20240611);
    std::vector<double> y(n);
    for (double& v : y) v = std::exp(vorla::stats::normalPpf(std::max(g.uniform(), 0x1p-53)));
    return y;
}

std::vector<double> sortedColumn(std::size_t n) {
    std::vector<double> y = logNormalColumn(n);
    std::sort(y.begin(), y.end());
    return y;
}

// The record as the distribution model configures it (tolerance 0.01).
vorla::models::Johnson configuredJohnson() {
    vorla::models::Johnson johnson;
    johnson.tolerance = 0.01;
    return johnson;
}

const std::vector<double> kStart = {0.43};

void BM_JohnsonObjective(benchmark::State& state) {
    const std::vector<double> column = sortedColumn(static_cast<std::size_t>(state.range(0)));
    const vorla::models::Johnson johnson = configuredJohnson();
    for (auto _ : state) benchmark::DoNotOptimize(johnson.kstest_statistic(kStart, column));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["D"] = johnson.kstest_statistic(kStart, column);  // to compare with johnson_reference.py
}
BENCHMARK(BM_JohnsonObjective)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One evaluation at other candidate z (the argument is 100·z): the family, and so the cost of the
// transform, changes with z.
void BM_JohnsonObjectiveAtZ(benchmark::State& state) {
    const std::vector<double> column = sortedColumn(10000);
    const vorla::models::Johnson johnson = configuredJohnson();
    const std::vector<double> z = {static_cast<double>(state.range(0)) / 100.0};
    state.SetLabel(johnson.fit(column, z[0]).type);
    for (auto _ : state) benchmark::DoNotOptimize(johnson.kstest_statistic(z, column));
}
BENCHMARK(BM_JohnsonObjectiveAtZ)->Arg(5)->Arg(20)->Arg(70)->Arg(100)->Unit(benchmark::kMicrosecond);

// The same evaluation on the column in drawing order: every call sorts it.
void BM_JohnsonObjectiveUnsorted(benchmark::State& state) {
    const std::vector<double> column = logNormalColumn(static_cast<std::size_t>(state.range(0)));
    const vorla::models::Johnson johnson = configuredJohnson();
    for (auto _ : state) benchmark::DoNotOptimize(johnson.kstest_statistic(kStart, column));
}
BENCHMARK(BM_JohnsonObjectiveUnsorted)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Statistic and exact p-value, as computed once per variable after a calibration.
void BM_JohnsonPvalue(benchmark::State& state) {
    const std::vector<double> column = sortedColumn(static_cast<std::size_t>(state.range(0)));
    const vorla::models::Johnson johnson = configuredJohnson();
    for (auto _ : state) benchmark::DoNotOptimize(johnson.kstest_pvalue(kStart, column));
}
BENCHMARK(BM_JohnsonPvalue)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The fit alone on a sorted column: the four percentiles and the closed forms.
void BM_JohnsonFit(benchmark::State& state) {
    const std::vector<double> column = sortedColumn(static_cast<std::size_t>(state.range(0)));
    const vorla::models::Johnson johnson = configuredJohnson();
    for (auto _ : state) benchmark::DoNotOptimize(johnson.fit(column, 0.43));
}
BENCHMARK(BM_JohnsonFit)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The score transform of a whole column, the bulk of an evaluation.
void BM_JohnsonY2X(benchmark::State& state) {
    const std::vector<double> column = sortedColumn(static_cast<std::size_t>(state.range(0)));
    const vorla::models::JohnsonParameters p = configuredJohnson().fit(column, 0.43);
    state.SetLabel(p.type);
    for (auto _ : state) benchmark::DoNotOptimize(vorla::models::Johnson::Y2X(column, p));
}
BENCHMARK(BM_JohnsonY2X)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
