#include "vorla/models/optimize/heuristics/genetic_algorithm.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#include "vorla/core/errors.h"
#include "vorla/models/optimize/heuristics/format.h"
#include "vorla/models/optimize/heuristics/option_table.h"

namespace vorla::models::optimize::heuristics {

namespace {

// Above 52 bits the grid is finer than a double can tell apart.
constexpr int kMaxBits = 52;

// Fewest bits b with span / (2^b - 1) <= precision; -1 when more than kMaxBits are needed.
int bitsFor(double span, double precision) {
    int bits = 0;
    while (bits <= kMaxBits && std::ldexp(1.0, bits) - 1.0 < span / precision) ++bits;
    return bits <= kMaxBits ? bits : -1;
}

}  // namespace

const OptionTable<GeneticAlgorithmOptions>& GeneticAlgorithmOptions::table() {
    using O = GeneticAlgorithmOptions;
    using K = OptionKind;
    static const OptionTable<O> fields{
        {{"size_pop", K::Integer, OptionRange::atLeast(2)}, &O::size_pop},
        {{"max_iter", K::Integer, OptionRange::atLeast(1)}, &O::max_iter},
        {{"prob_mut", K::Number, OptionRange::between(0, true, 1, true)}, &O::prob_mut},
        {{"lb", K::NumberOrList}, &O::lb},
        {{"ub", K::NumberOrList}, &O::ub},
        {{"constraint_eq", K::NoFunctions}, &O::constraint_eq},
        {{"constraint_ueq", K::NoFunctions}, &O::constraint_ueq},
        {{"precision", K::Number, OptionRange::above(0)}, &O::precision},
        // A boolean counts as the integer it stands for, as in the dynamic-language callers.
        {{"early_stop", K::IntegerBooleanOrNull, OptionRange::atLeast(1)}, &O::early_stop},
        {{"n_dim", K::IntegerOrNull, OptionRange::atLeast(1)}, &O::n_dim},
        {{"seed", K::Seed}, &O::seed},
    };
    return fields;
}

GeneticAlgorithmOptions GeneticAlgorithmOptions::fromKeywords(const nlohmann::ordered_json& keywords) {
    return readOptions(keywords, "GA", table());
}

void GeneticAlgorithmOptions::validate() const {
    checkRanges(*this, table());
    const Box b = box();
    for (std::size_t i = 0; i < b.lower.size(); ++i)
        if (bitsFor(b.upper[i] - b.lower[i], precision) < 0)
            throw OptionValueError("precision", "precision " + formatNumber(precision) +
                                                    " is too fine for parameter " + std::to_string(i) +
                                                    ": it needs more than 52 bits");
}

Box GeneticAlgorithmOptions::box() const {
    return Box::resolve(lb, ub, resolveDimension(n_dim, lb, ub), true);
}

GeneticAlgorithm::GeneticAlgorithm(Objective func, GeneticAlgorithmOptions options)
    : options_(validated(std::move(options))),
      box_(options_.box()),
      func_(std::move(func), options_.constraint_eq, options_.constraint_ueq) {
    for (std::size_t i = 0; i < box_.lower.size(); ++i)
        bits_.push_back(bitsFor(box_.upper[i] - box_.lower[i], options_.precision));
    length_ = static_cast<std::size_t>(std::accumulate(bits_.begin(), bits_.end(), 0));
}

GeneticAlgorithm::GeneticAlgorithm(Objective func, const nlohmann::ordered_json& keywords)
    : GeneticAlgorithm(std::move(func), GeneticAlgorithmOptions::fromKeywords(keywords)) {}

std::vector<std::string_view> GeneticAlgorithm::memberNames() const {
    std::vector<std::string_view> names{"best_x", "best_y"};
    names.insert(names.end(), GenerationHistory::kNames.begin(), GenerationHistory::kNames.end());
    return names;
}

std::vector<double> GeneticAlgorithm::decode(const Chromosome& chromosome) const {
    std::vector<double> x(bits_.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < bits_.size(); ++i) {
        std::uint64_t k = 0;
        // Reflected Gray code (Caruana & Schaffer 1988): neighbouring grid points differ in one
        // bit, so single flips can refine a parameter; binary bit i is the XOR of Gray bits 0..i.
        std::uint64_t gray = 0;
        for (int b = 0; b < bits_[i]; ++b) {
            gray ^= chromosome[at++];
            k = (k << 1) | gray;
        }
        const double levels = std::ldexp(1.0, bits_[i]) - 1.0;
        x[i] = bits_[i] == 0
                   ? box_.lower[i]
                   : box_.lower[i] + (box_.upper[i] - box_.lower[i]) * (static_cast<double>(k) / levels);
    }
    return x;
}

std::vector<GeneticAlgorithm::Chromosome> GeneticAlgorithm::breed(const std::vector<Chromosome>& parents,
                                                                  const std::vector<double>& fitness,
                                                                  Random& random) const {
    const std::size_t n = parents.size();
    std::vector<Chromosome> children(n);
    // Tournament selection of size 3 (Goldberg & Deb 1991): the fittest of three members drawn
    // with replacement; the first drawn wins ties.
    for (auto& child : children) {
        std::size_t winner = random.below(n);
        for (int k = 1; k < 3; ++k) {
            const std::size_t rival = random.below(n);
            if (fitness[rival] > fitness[winner]) winner = rival;
        }
        child = parents[winner];
    }
    if (length_ == 0) return children;
    // Two-point crossover of each consecutive pair (Goldberg 1989, ch. 3): the bits between two
    // cut points are swapped; an odd last member passes unchanged.
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        std::size_t a = random.below(length_ + 1), b = random.below(length_ + 1);
        if (a > b) std::swap(a, b);
        for (std::size_t j = a; j < b; ++j) std::swap(children[i][j], children[i + 1][j]);
    }
    // Mutation: a child chosen with probability prob_mut gets one sure bit flip, plus each bit
    // flipped with probability 1/L (the rate of Baeck 1993). The extra flips let a converged
    // population move several parameters at once, which single flips cannot (Rosenbrock's valley).
    for (auto& child : children) {
        if (!(random.uniform() < options_.prob_mut)) continue;
        child[random.below(length_)] ^= 1U;
        for (auto& bit : child)
            if (random.uniform() * static_cast<double>(length_) < 1.0) bit ^= 1U;
    }
    return children;
}

HeuristicOptimizer::Outcome GeneticAlgorithm::search() {
    Random random(options_.seed);
    history_.clear();
    std::vector<Chromosome> population(static_cast<std::size_t>(options_.size_pop), Chromosome(length_));
    for (auto& chromosome : population)
        for (auto& bit : chromosome) bit = static_cast<std::uint8_t>(random.below(2));
    std::vector<std::vector<double>> points(population.size());
    std::vector<double> values(population.size());
    double bestSoFar = 0.0;
    int stalled = 0;
    for (int generation = 0; generation < options_.max_iter; ++generation) {
        for (std::size_t i = 0; i < population.size(); ++i) {
            points[i] = decode(population[i]);
            values[i] = func_(points[i]);
        }
        history_.record(points, values);
        if (generation == 0 || better(history_.generation_best_Y.back(), bestSoFar)) {
            bestSoFar = history_.generation_best_Y.back();
            stalled = 0;
        } else {
            ++stalled;
        }
        if (options_.early_stop && stalled >= *options_.early_stop) break;
        if (generation + 1 == options_.max_iter) break;
        const Chromosome elite = population[bestIndex(values)];
        population = breed(population, history_.all_history_FitV.back(), random);
        // Elitism (De Jong 1975): the best member survives unchanged, so the best value never worsens.
        population.front() = elite;
    }
    const std::size_t best = history_.bestGeneration();
    best_x_ = history_.generation_best_X[best];
    best_y_ = history_.generation_best_Y[best];
    return {best_x_, best_y_};
}

}  // namespace vorla::models::optimize::heuristics
