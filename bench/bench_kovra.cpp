// Timings of the multivariate distribution model on the default database (10 clay variables,
// 3000 rows, about 10% missing).
//
// BM_KovraDist: KOVRA::dist from cold caches: calibration of z for every variable, the fits, the
// normal scores and a bootstrap of 1000 resamples. Each iteration builds a fresh record tree that
// differs from the others only in a note of `stats`, which nothing computes from but which is
// content, so every cache of the model misses while the work stays the same (the parsed and
// solved model-variable tables of io are keyed by the texts alone and stay warm, as in a running
// application). Target: under 1 s on 2 cores, and 20x faster than the numpy/scipy version in
// bench/numpy_reference/kovra_reference.py.
// BM_KovraDist/most-bootstraps: the same with the most bootstrap resamples a database file may ask
// for (vorla::kMaxBootstraps); the limit is chosen so that this stays within about a minute on a
// slow machine (15 to 20 s on two cores). One iteration.
// BM_KovraPredict: KOVRA::predict with 3 inputs after dist is cached, a predict miss each
// iteration (the inputs change in the ninth digit). Target: under 5 ms.
// BM_KovraPredictHit: the same prediction answered by the cache. Target: under 50 µs.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "vorla/database/database_file.h"
#include "vorla/database/database_rules.h"
#include "vorla/models/kovra.h"
#include "vorla/models/kovra/calibration.h"
#include "vorla/models/optimize/register_optimizers.h"

namespace {

using vorla::models::KOVRA;
using vorla::models::KOVRAInputs;

std::shared_ptr<vorla::VORLAIO> defaultRecord(long variant, std::int64_t bootstraps = 1000) {
    auto io = std::make_shared<vorla::VORLAIO>(vorla::loadDefaultDatabase());
    io->database.stats["bench"]["variant"] = variant;
    io->database.kovra.bootstraps = bootstraps;
    return io;
}

KOVRAInputs threeInputs(double shift) {
    return {{"w", 35.0 + shift}, {"LL", 42.0 + shift}, {"sv", 100.0 + shift}};
}

void BM_KovraDist(benchmark::State& state) {
    vorla::models::registerOptimizers();
    static long variant = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const KOVRA model(defaultRecord(++variant));
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.dist());
    }
    state.SetLabel("threads " + std::to_string(vorla::models::kovra_detail::usableCores()));
}
BENCHMARK(BM_KovraDist)->Name("BM_KovraDist/default")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KovraDistMostBootstraps(benchmark::State& state) {
    vorla::models::registerOptimizers();
    static long variant = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const KOVRA model(defaultRecord(--variant, vorla::kMaxBootstraps));
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.dist());
    }
}
BENCHMARK(BM_KovraDistMostBootstraps)
    ->Name("BM_KovraDist/most-bootstraps")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_KovraPredict(benchmark::State& state) {
    vorla::models::registerOptimizers();
    const KOVRA model(defaultRecord(-1));
    (void)model.dist();
    // Static: every run of this function (Google Benchmark makes several, one per repetition
    // and for its estimate of the iterations) must ask for inputs the predict cache has not seen.
    static long n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(model.predict(threeInputs(1e-9 * static_cast<double>(++n))));
}
BENCHMARK(BM_KovraPredict)->Name("BM_KovraPredict/default")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KovraPredictHit(benchmark::State& state) {
    vorla::models::registerOptimizers();
    const KOVRA model(defaultRecord(-1));
    const KOVRAInputs inputs = threeInputs(0.0);
    (void)model.predict(inputs);
    for (auto _ : state) benchmark::DoNotOptimize(model.predict(inputs));
}
BENCHMARK(BM_KovraPredictHit)
    ->Name("BM_KovraPredictHit/default")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
