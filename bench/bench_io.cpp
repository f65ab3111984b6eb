// Benchmarks of the model-variable transforms, the HSS equations and opening database files.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vorla/core/value.h"
#include "vorla/database/database_file.h"
#include "vorla/database/model_variables_over_data.h"
#include "vorla/io.h"
#include "vorla/models/ann.h"

namespace {

using vorla::DatabaseIO;

// n rows of 10 log-normal-ish columns with 10% missing cells; model variables log(k).
DatabaseIO generated(std::size_t rows) {
    DatabaseIO db;
    std::mt19937_64 rng(7);
    std::lognormal_distribution<double> value(1.0, 0.5);
    std::uniform_real_distribution<double> u;
    for (int j = 0; j < 10; ++j) {
        const std::string key = "k" + std::to_string(j);
        db.inputs.insert_or_assign(key, vorla::VariableIO{.name = key, .unit = "", .decimals = std::int64_t{2}});
        db.kovra.inputs.push_back("log(" + key + ")");
    }
    for (std::size_t i = 0; i < rows; ++i) {
        std::vector<std::optional<double>> row;
        for (int j = 0; j < 10; ++j) row.push_back(u(rng) < 0.1 ? std::nullopt : std::optional<double>(value(rng)));
        db.data.push_back(std::move(row));
    }
    return db;
}

void BM_DfKovra(benchmark::State& state) {
    const DatabaseIO db = generated(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(db.df_kovra());
}
BENCHMARK(BM_DfKovra)->Arg(10000)->Unit(benchmark::kMillisecond);

// One model variable back to its column, with the complete solve of all ten.
void BM_Xs(benchmark::State& state) {
    const DatabaseIO db = generated(0);
    std::vector<double> grid(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = -3 + 6.0 * static_cast<double>(i) / static_cast<double>(grid.size());
    const vorla::OrderedMap<std::string, vorla::ScalarOrArray> ys{{"log(k3)", grid}};
    for (auto _ : state) benchmark::DoNotOptimize(db.Xs(ys));
}
BENCHMARK(BM_Xs)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same with the parse and the complete solve in every call: the texts change each
// time, so the kept tables never match.
void BM_XsSolve(benchmark::State& state) {
    DatabaseIO db = generated(0);
    std::vector<double> grid(static_cast<std::size_t>(state.range(0)), 0.5);
    const vorla::OrderedMap<std::string, vorla::ScalarOrArray> ys{{"log(k3)", grid}};
    long n = 0;
    for (auto _ : state) {
        db.kovra.inputs[9] = "log(k9) + " + std::to_string(++n);
        benchmark::DoNotOptimize(db.Xs(ys));
    }
}
BENCHMARK(BM_XsSolve)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A soil type of 20 equations in four sets; every call misses the cache.
void BM_HssPredict(benchmark::State& state) {
    vorla::HSSIO hss;
    vorla::SoilParametersIO soil;
    for (int s = 0; s < 4; ++s) {
        vorla::HSSParametersIO set{.inputs = {"RD", "OCR"}};
        for (int e = 0; e < 5; ++e) {
            set.outputs.insert_or_assign("p" + std::to_string(s * 5 + e),
                                         std::to_string(e + 1) + "*RD/100 + log(OCR)^" + std::to_string(s) + " - sqrt(RD)");
        }
        (s < 3 ? soil.parameters : soil.updates).push_back(set);
    }
    hss.parameters.insert_or_assign("clay", soil);
    double rd = 1;
    for (auto _ : state) benchmark::DoNotOptimize(hss.predict("clay", {{"RD", rd += 1e-3}, {"OCR", 2.0}}));
}
BENCHMARK(BM_HssPredict)->Unit(benchmark::kMicrosecond);

void BM_LoadDefaultDatabase(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vorla::loadDefaultDatabase());
}
BENCHMARK(BM_LoadDefaultDatabase)->Unit(benchmark::kMillisecond);

// The same with a first model variable never read before (log(w) + 0*n, which is log(w)), so
// that nothing kept from an earlier load is found: what the one load of a start costs.
void BM_LoadDefaultDatabaseFirstTime(benchmark::State& state) {
    vorla::Value file = vorla::Value::parse(vorla::defaultDatabaseText());
    long n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        file["database"]["kovra"]["inputs"][0] = "log(w) + 0*" + std::to_string(++n);
        const std::string text = file.dump();
        state.ResumeTiming();
        benchmark::DoNotOptimize(vorla::parseDatabase(text, "built-in database"));
    }
}
BENCHMARK(BM_LoadDefaultDatabaseFirstTime)->Unit(benchmark::kMillisecond);

// The text of a database of `columns` columns c1, c2, ... and three rows; every other model
// variable a logarithm, one equation (`out`, by default 2*c1 over c1).
std::string wideDatabaseText(std::size_t columns, const std::string& equation = "2*c1",
                             const std::vector<std::string>& equationInputs = {"c1"}) {
    vorla::Value inputs = vorla::Value::object(), models = vorla::Value::array();
    vorla::Value rows =
        vorla::Value::array({vorla::Value::array(), vorla::Value::array(), vorla::Value::array()});
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> value(1.0, 100.0);
    for (std::size_t j = 1; j <= columns; ++j) {
        const std::string key = "c" + std::to_string(j);
        // Appended, not looked up: a map's operator[] searches its keys.
        inputs.get_ref<vorla::Value::object_t&>().emplace_back(
            key, vorla::Value{{"name", key}, {"unit", ""}, {"decimals", 2}});
        models.push_back(j % 2 == 0 ? "log(" + key + ")" : key);
        for (auto& row : rows) row.push_back(value(rng));
    }
    const vorla::Value file = {
        {"database",
         {{"inputs", inputs},
          {"data", rows},
          {"ann", {{"equations", {{"out", {{"inputs", equationInputs}, {"equation", equation}}}}}}},
          {"kovra", {{"inputs", models}}},
          {"hss",
           {{"inputs", vorla::Value::array()},
            {"outputs", vorla::Value::array()},
            {"parameters", vorla::Value::object()}}}}}};
    return file.dump();
}

// Reading and checking a database of many columns: time grows with the number of columns, not
// with its square (the fitted complexity is shown as BM_LoadWideDatabase_BigO).
void BM_LoadWideDatabase(benchmark::State& state) {
    const std::string text = wideDatabaseText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(vorla::parseDatabase(text, "wide.json"));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadWideDatabase)->Arg(2000)->Arg(20000)->Complexity()->Unit(benchmark::kMillisecond);

// The model-variable tables of such a database, made afresh each time (as for a database just
// opened): the data to model variables and every column's inverse from them.
void BM_WideDatabaseTables(benchmark::State& state) {
    vorla::DatabaseIO db =
        vorla::parseDatabase(wideDatabaseText(static_cast<std::size_t>(state.range(0))), "wide.json")
            .database;
    const std::string last = db.kovra.inputs.back();
    long n = 0;
    for (auto _ : state) {
        // A changed model variable makes the kept tables miss, as for a new database.
        db.kovra.inputs.back() = last + " + " + std::to_string(++n);
        const vorla::DataFrame ys = db.df_kovra();
        vorla::OrderedMap<std::string, vorla::ScalarOrArray> given;
        for (const auto& text : db.kovra.inputs) given.insert_or_assign(text, ys.column(text)[0]);
        benchmark::DoNotOptimize(db.Xs(given));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WideDatabaseTables)->Arg(2000)->Arg(20000)->Complexity()->Unit(benchmark::kMillisecond);

// An equation-model equation of `terms` terms (about 12 bytes each: 250 KB at 20,000) over the
// 100 columns of a database.
std::string longEquationDatabaseText(std::size_t terms) {
    std::vector<std::string> keys;
    for (std::size_t j = 1; j <= 100; ++j) keys.push_back("c" + std::to_string(j));
    std::string equation;
    for (std::size_t i = 0; i < terms; ++i) {
        if (i > 0) equation += i % 3 == 0 ? " - " : " + ";
        equation += "0." + std::to_string(1 + (i * 7919) % 997) + "*" + keys[i % keys.size()] + "^" +
                    std::to_string(1 + i / keys.size());
    }
    return wideDatabaseText(keys.size(), equation, keys);
}

// Opening a database that holds such an equation: read, checked, its names matched to its
// inputs. Time grows with the length of the equation.
void BM_LoadLongEquationDatabase(benchmark::State& state) {
    const std::string text = longEquationDatabaseText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(vorla::parseDatabase(text, "long-equation.json"));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_LoadLongEquationDatabase)->Arg(2000)->Arg(20000)->Complexity()->Unit(benchmark::kMillisecond);

// One equation-model prediction from it, every column given (new values each time, so that
// the model's memo never answers).
void BM_AnnPredictLongEquation(benchmark::State& state) {
    vorla::models::ANN ann;
    ann.io = std::make_shared<vorla::VORLAIO>(
        vorla::parseDatabase(longEquationDatabaseText(static_cast<std::size_t>(state.range(0))), "long.json"));
    vorla::models::ANNInputs inputs;
    for (const std::string& key : ann.io->database.keys()) inputs.insert_or_assign(key, 0.99);
    static double c1 = 0.5;  // never the same value twice, across repetitions too
    for (auto _ : state) {
        inputs.insert_or_assign("c1", c1 += 1e-9);
        benchmark::DoNotOptimize(ann.predict(inputs));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AnnPredictLongEquation)->Arg(2000)->Arg(20000)->Complexity()->Unit(benchmark::kMillisecond);

// The part of a load that checks every value of the built-in database through its model variable
// and back (its tables kept from the first iteration).
void BM_CheckModelVariablesOverData(benchmark::State& state) {
    const vorla::VORLAIO io = vorla::loadDefaultDatabase();
    for (auto _ : state) vorla::checkModelVariablesOverData(io.database);
}
BENCHMARK(BM_CheckModelVariablesOverData)->Unit(benchmark::kMillisecond);

}  // namespace
