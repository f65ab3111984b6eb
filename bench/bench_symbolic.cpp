// Symbolic facility: compiled evaluation over arrays, and the per-prediction path of a model
// variable (parse, solve, compile, evaluate a grid of 1000 points).

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "vorla/symbolic/symbolic.h"

namespace {

using vorla::ScalarOrArray;
namespace sym = vorla::symbolic;

std::vector<double> grid(std::size_t n, double lo, double hi) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(n);
    return v;
}

// A transform of moderate size: logarithm, ratio, root, power and exponential.
void BM_SymbolicEval(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const sym::NumericFunction f(sym::parse("0.5*log(x/(1 - x)) + sqrt(x^2 + 1)*exp(-x/3)"), {"x"});
    const std::map<std::string, ScalarOrArray> args = {{"x", grid(n, 0.01, 0.99)}};
    for (auto _ : state) benchmark::DoNotOptimize(f(args));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SymbolicEval)->Arg(1000)->Arg(10000)->Arg(100000);

// What one back-transform of a model variable costs: parse the text, solve for the database
// key, compile the solution and evaluate it on a 1000-point grid.
void BM_SymbolicInvertCompile(benchmark::State& state) {
    const std::vector<std::string> keys = {"su"};
    const std::map<std::string, ScalarOrArray> args = {{"Y1", grid(1000, -3.0, 3.0)}};
    for (auto _ : state) {
        const sym::Expression forward = sym::parse("log(su/10)", keys);
        const std::vector<sym::Expression> solution = sym::solve({forward - sym::symbol("Y1")}, keys);
        const sym::NumericFunction f(solution[0], solution[0].freeSymbols());
        benchmark::DoNotOptimize(f(args));
    }
}
BENCHMARK(BM_SymbolicInvertCompile)->Unit(benchmark::kMicrosecond);

// The numeric fallback: a transform without closed-form inverse, solved per element.
void BM_SymbolicImplicitRoot(benchmark::State& state) {
    const sym::NumericFunction f(sym::invert(sym::parse("x + exp(x)"), "x", sym::symbol("Y1")), {"Y1"});
    const std::map<std::string, ScalarOrArray> args = {{"Y1", grid(1000, 0.5, 50.0)}};
    for (auto _ : state) benchmark::DoNotOptimize(f(args));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SymbolicImplicitRoot)->Unit(benchmark::kMicrosecond);

// An equation of the HSS tab or the equation model: parse, substitute, convert.
void BM_SymbolicParseEvaluate(benchmark::State& state) {
    const std::map<std::string, double> values = {{"E50ref", 25000.0}, {"m", 0.5}, {"pref", 100.0}};
    for (auto _ : state) {
        const sym::Expression e = sym::parse("3*E50ref*(pref/100)^m", {"E50ref", "m"});
        benchmark::DoNotOptimize(e.evaluate(values));
    }
}
BENCHMARK(BM_SymbolicParseEvaluate)->Unit(benchmark::kMicrosecond);

// Long equations: an equation-model equation of n terms (about 12 bytes each: 250 KB at
// 20,000) over 100 column keys, read with the keys declared. Time grows with n, not n^2.
std::vector<std::string> columnKeys(std::size_t n) {
    std::vector<std::string> keys;
    for (std::size_t k = 0; k < n; ++k) keys.push_back("c" + std::to_string(k));
    return keys;
}

std::string longSum(std::size_t terms, const std::vector<std::string>& keys) {
    std::string text;
    for (std::size_t i = 0; i < terms; ++i) {
        if (i > 0) text += i % 3 == 0 ? " - " : " + ";
        text += "0." + std::to_string(1 + (i * 7919) % 997) + "*" + keys[i % keys.size()] + "^" +
                std::to_string(1 + i / keys.size());
    }
    return text;
}

// What loading checks: the text read, its free symbols listed.
void BM_SymbolicLongEquationLoad(benchmark::State& state) {
    const std::vector<std::string> keys = columnKeys(100);
    const std::string text = longSum(static_cast<std::size_t>(state.range(0)), keys);
    for (auto _ : state) benchmark::DoNotOptimize(sym::parse(text, keys).freeSymbols());
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SymbolicLongEquationLoad)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

// What one equation-model prediction does: read the text, evaluate it at the inputs.
void BM_SymbolicLongEquationPredict(benchmark::State& state) {
    const std::vector<std::string> keys = columnKeys(100);
    const std::string text = longSum(static_cast<std::size_t>(state.range(0)), keys);
    std::map<std::string, double> values;
    for (const std::string& k : keys) values[k] = 0.99;
    for (auto _ : state) benchmark::DoNotOptimize(sym::parse(text, keys).evaluate(values));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SymbolicLongEquationPredict)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

// A linear combination with one key per term, every key declared and given.
void BM_SymbolicLongEquationManyKeys(benchmark::State& state) {
    const std::vector<std::string> keys = columnKeys(static_cast<std::size_t>(state.range(0)));
    std::string text;
    for (std::size_t i = 0; i < keys.size(); ++i)
        text += (i > 0 ? " + 0." : "0.") + std::to_string(1 + i % 97) + "*" + keys[i];
    std::map<std::string, double> values;
    for (const std::string& k : keys) values[k] = 0.5;
    for (auto _ : state) benchmark::DoNotOptimize(sym::parse(text, keys).evaluate(values));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SymbolicLongEquationManyKeys)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// A product of n factors over n keys.
void BM_SymbolicLongProduct(benchmark::State& state) {
    const std::vector<std::string> keys = columnKeys(static_cast<std::size_t>(state.range(0)));
    std::string text;
    for (std::size_t i = 0; i < keys.size(); ++i) text += (i == 0 ? "" : i % 5 == 0 ? "/" : "*") + keys[i];
    for (auto _ : state) benchmark::DoNotOptimize(sym::parse(text, keys));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SymbolicLongProduct)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

// A short equation read with 20,000 declared names (every column key of a wide database).
void BM_SymbolicParseManyDeclaredNames(benchmark::State& state) {
    std::vector<std::string> keys = columnKeys(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(sym::parse("0.009*(c17 - 10)*c3^0.8", keys));
}
BENCHMARK(BM_SymbolicParseManyDeclaredNames)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
