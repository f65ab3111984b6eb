/*
 * Minimises an objective by evolving a population inside a finite box. Options are read and
 * checked against one table, then fixed at construction together with the box and the penalised
 * objective. search() draws a population, and in each generation trial() proposes one candidate
 * per member, selection keeps or replaces the member, and the result goes into history_. The
 * answer is finally read back from that history, which stays available afterwards.
 */
#include "vorla/models/optimize/heuristics/differential_evolution.h"

#include <cmath>
#include <string>
#include <utility>

#include "vorla/core/errors.h"
#include "vorla/models/optimize/heuristics/format.h"
#include "vorla/models/optimize/heuristics/option_table.h"
#include "vorla/models/optimize/heuristics/population.h"

namespace vorla::models::optimize::heuristics {

const OptionTable<DifferentialEvolutionOptions>& DifferentialEvolutionOptions::table() {
    using O = DifferentialEvolutionOptions;
    using K = OptionKind;
    static const OptionTable<O> fields{
        {{"F", K::Number, OptionRange::between(0, false, 2, true)}, &O::F},
        {{"size_pop", K::Integer, OptionRange::atLeast(4)}, &O::size_pop},
        {{"max_iter", K::Integer, OptionRange::atLeast(1)}, &O::max_iter},
        {{"prob_mut", K::Number, OptionRange::between(0, true, 1, true)}, &O::prob_mut},
        {{"lb", K::NumberOrList}, &O::lb},
        {{"ub", K::NumberOrList}, &O::ub},
        {{"constraint_eq", K::NoFunctions}, &O::constraint_eq},
        {{"constraint_ueq", K::NoFunctions}, &O::constraint_ueq},
        {{"n_dim", K::IntegerOrNull, OptionRange::atLeast(1)}, &O::n_dim},
        {{"seed", K::Seed}, &O::seed},
    };
    return fields;
}

DifferentialEvolutionOptions DifferentialEvolutionOptions::fromKeywords(
    const nlohmann::ordered_json& keywords) {
    return readOptions(keywords, "DE", table());
}

void DifferentialEvolutionOptions::validate() const {
    checkRanges(*this, table());
    // The box is built only for its checks and then dropped: list lengths and lb against ub
    // involve several options at once, which a per-field range cannot express.
    box();
}

Box DifferentialEvolutionOptions::box() const {
    // Finite bounds are demanded because the starting population is drawn uniformly from the box.
    return Box::resolve(lb, ub, resolveDimension(n_dim, lb, ub), true);
}

// box_ and func_ are built from options_, so options_ must stay declared before them in the class.
DifferentialEvolution::DifferentialEvolution(Objective func, DifferentialEvolutionOptions options)
    : options_(validated(std::move(options))),
      box_(options_.box()),
      func_(std::move(func), options_.constraint_eq, options_.constraint_ueq) {}

DifferentialEvolution::DifferentialEvolution(Objective func, const nlohmann::ordered_json& keywords)
    : DifferentialEvolution(std::move(func), DifferentialEvolutionOptions::fromKeywords(keywords)) {}

std::vector<std::string_view> DifferentialEvolution::memberNames() const {
    std::vector<std::string_view> names{"best_x", "best_y"};
    names.insert(names.end(), GenerationHistory::kNames.begin(), GenerationHistory::kNames.end());
    return names;
}

std::vector<double> DifferentialEvolution::trial(const std::vector<std::vector<double>>& population,
                                                 std::size_t target, Random& random) const {
    // Storn & Price (1997), eq. (1)-(2): v = x_r1 + F (x_r2 - x_r3) with r1, r2, r3 and the target
    // mutually distinct; binomial crossover takes each component from v with probability CR and
    // component jrand always, so the trial differs from the target.
    const std::size_t n = population.size();
    std::size_t r[3];
    // Redraws until the index differs from the target and from the earlier picks. This ends only
    // if at least four members exist, hence the minimum of 4 for size_pop.
    for (std::size_t k = 0; k < 3; ++k) {
        bool distinct = false;
        while (!distinct) {
            r[k] = random.below(n);
            distinct = r[k] != target;
            for (std::size_t j = 0; j < k; ++j) distinct = distinct && r[k] != r[j];
        }
    }
    const auto& x = population[target];
    const std::size_t dims = x.size();
    const std::size_t jrand = random.below(dims);
    std::vector<double> u(x);
    // With F = 0.5 and picked components 0.2, 0.8 and 0.4, the new component is 0.2 + 0.5 * (0.8 -
    // 0.4) = 0.4. The uniform draw comes first in the test, so each component uses one draw, jrand
    // included.
    for (std::size_t j = 0; j < dims; ++j)
        if (random.uniform() < options_.prob_mut || j == jrand)
            u[j] = population[r[0]][j] + options_.F * (population[r[1]][j] - population[r[2]][j]);
    // Projection onto the box: keeps the search inside the bounds and lets it settle on a bound.
    box_.clip(u);
    return u;
}

HeuristicOptimizer::Outcome DifferentialEvolution::search() {
    Random random(options_.seed);
    history_.clear();
    auto population = uniformPopulation(box_, static_cast<std::size_t>(options_.size_pop), random);
    auto values = evaluateAll(func_, population);
    std::vector<std::vector<double>> trials(population.size());
    for (int generation = 0; generation < options_.max_iter; ++generation) {
        // All trials are built before any member is replaced, so each one mixes members of the
        // previous generation only. Merging the two loops would let early winners leak into later
        // trials.
        for (std::size_t i = 0; i < population.size(); ++i) trials[i] = trial(population, i, random);
        for (std::size_t i = 0; i < population.size(); ++i) {
            const double value = func_(trials[i]);
            // Greedy selection, eq. (3): the trial replaces its target unless it is worse.
            if (!better(values[i], value)) {
                // The moved-from trial is assigned afresh in the next generation before it is
                // read. values[i] must change together with population[i].
                population[i] = std::move(trials[i]);
                values[i] = value;
            }
        }
        history_.record(population, values);
    }
    // max_iter is at least 1, so at least one generation has been recorded here.
    const std::size_t best = history_.bestGeneration();
    best_x_ = history_.generation_best_X[best];
    best_y_ = history_.generation_best_Y[best];
    return {best_x_, best_y_};
}

}  // namespace vorla::models::optimize::heuristics
