// Calibration of z on the default database (10 clay variables, 3000 rows) with each optimizer at
// its default options and at the largest options a database file may give
// (docs/database-format.md, "Optimizer options"). The maxima are chosen from these figures: a
// calibration at the maxima must stay within about a minute on a slow machine and within about
// 1 GB.
//
// BM_KovraFit/<optimizer>/<case>: KOVRA::fit from cold caches (the calibration of every variable
// and its fit), one iteration. "largest-..." cases ask for the largest run a file may ask for,
// growing one option at a time. The counter max_rss_MB is the process's peak resident memory
// after the run; run one case per process (--benchmark_filter) to read it for that case alone.
// The cases take about a quarter of an hour together on two cores.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <string>

#include "vorla/core/value.h"
#include "vorla/database/database_file.h"
#include "vorla/models/kovra.h"
#include "vorla/models/kovra/calibration.h"
#include "vorla/models/optimize/register_optimizers.h"

namespace {

struct Case {
    const char* name;
    const char* optimizer;
    const char* options;  // JSON object
};

const Case kCases[] = {
    {"Scipy-LBFGSB/default", "Scipy-LBFGSB", "{}"},
    // The most corrections (memory) and function evaluations, with the stopping tests off.
    {"Scipy-LBFGSB/largest", "Scipy-LBFGSB", R"({"m": 1000, "maxfun": 50000, "factr": 0, "pgtol": 0})"},
    {"SKO-DE/default", "SKO-DE", "{}"},
    {"SKO-DE/largest-generations", "SKO-DE", R"({"size_pop": 99, "maxiter": 1000})"},
    {"SKO-DE/largest-population", "SKO-DE", R"({"size_pop": 50000, "maxiter": 1})"},
    {"SKO-GA/default", "SKO-GA", "{}"},
    {"SKO-GA/largest-generations", "SKO-GA", R"({"size_pop": 2, "maxiter": 50000})"},
    {"SKO-GA/largest-population", "SKO-GA", R"({"size_pop": 100000, "maxiter": 1})"},
    {"SKO-PSO/default", "SKO-PSO", "{}"},
    {"SKO-PSO/largest-generations", "SKO-PSO", R"({"pop": 40, "maxiter": 2499})"},
    {"SKO-SA/default", "SKO-SA", "{}"},
    {"SKO-SA/largest-temperatures", "SKO-SA", R"({"L": 507})"},
    {"SKO-SA/largest-trials", "SKO-SA", R"({"L": 100000, "maxiter": 1})"},
    // The fish swarm's default run is its largest; a school of 1000 for 50 iterations, which a
    // file may not ask for, takes longer although it asks for as many moves.
    {"SKO-AFSA/default", "SKO-AFSA", "{}"},
    {"SKO-AFSA/beyond-school", "SKO-AFSA", R"({"size_pop": 1000, "maxiter": 50})"},
};

double maxRssMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

void runCase(benchmark::State& state, const Case& c) {
    vorla::models::registerOptimizers();
    static long variant = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto io = std::make_shared<vorla::VORLAIO>(vorla::loadDefaultDatabase());
        io->database.stats["bench"]["variant"] = ++variant;
        io->database.kovra.optimizer = c.optimizer;
        const vorla::Value options = vorla::Value::parse(c.options);
        for (const auto& [key, value] : options.items())
            io->database.kovra.optimizer_options.insert_or_assign(key, value);
        const vorla::models::KOVRA model(io);
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.fit());
    }
    state.counters["max_rss_MB"] = maxRssMegabytes();
    state.SetLabel("threads " + std::to_string(vorla::models::kovra_detail::usableCores()));
}

const bool kRegistered = [] {
    for (const Case& c : kCases) {
        benchmark::RegisterBenchmark((std::string("BM_KovraFit/") + c.name).c_str(),
                                     [&c](benchmark::State& state) { runCase(state, c); })
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace
