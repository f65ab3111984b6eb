#pragma once
// Genetic algorithm on a binary encoding of the parameters (Holland 1975; Goldberg 1989).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorla/models/optimize/heuristics/box.h"
#include "vorla/models/optimize/heuristics/generation_history.h"
#include "vorla/models/optimize/heuristics/heuristic_optimizer.h"
#include "vorla/models/optimize/heuristics/objective.h"
#include "vorla/models/optimize/heuristics/option_table.h"
#include "vorla/models/optimize/heuristics/random.h"

namespace vorla::models::optimize::heuristics {

/// Options of the genetic algorithm; the names are the keyword option names.
struct GeneticAlgorithmOptions {
    int size_pop = 50;                       ///< population size, at least 2
    int max_iter = 200;                      ///< generations, at least 1
    double prob_mut = 0.3;                   ///< chance that a child is mutated, [0, 1]
    std::vector<double> lb{-1.0};            ///< lower bounds: one for all parameters or one each
    std::vector<double> ub{1.0};             ///< upper bounds: one for all parameters or one each
    std::vector<Constraint> constraint_eq;   ///< h(x) == 0, as a penalty
    std::vector<Constraint> constraint_ueq;  ///< g(x) <= 0, as a penalty
    double precision = 1e-7;                 ///< largest grid step of the encoding, in parameter units
    /// Stop after this many generations in a row without a better best value; none: never. The
    /// keyword form also takes a boolean, read as an integer (false: never, true: 1).
    std::optional<int> early_stop;
    std::optional<int> n_dim;           ///< number of parameters; none: the length of lb or ub
    std::uint64_t seed = kDefaultSeed;  ///< seed of the random generator

    /// Every keyword option: its rule (name, kind, range) and the field it fills.
    static const OptionTable<GeneticAlgorithmOptions>& table();
    /// Options from keyword options (name -> value); absent names keep their defaults. Throws
    /// OptionTypeError for a value of the wrong kind or an unknown name.
    static GeneticAlgorithmOptions fromKeywords(const nlohmann::ordered_json& keywords);
    /// Throws OptionValueError naming the first bad value.
    void validate() const;
    /// The search box for n_dim parameters; throws vorla::ValueError as validate().
    Box box() const;
};

/// Genetic algorithm in the bounds lb..ub. Parameter i is coded on the fewest bits b_i with
/// (ub_i - lb_i) / (2^b_i - 1) <= precision, read as a reflected Gray code of an integer k and
/// decoded as lb_i + (ub_i - lb_i) k / (2^b_i - 1), so both bounds are reachable. Each generation:
/// evaluation, linear ranking fitness, tournament selection of size 3, two-point crossover of
/// consecutive pairs, mutation (a child chosen with probability prob_mut gets one random bit
/// flipped and every bit flipped with probability 1/L, L the chromosome length), and the best
/// member carried over unchanged. Members: best_x, best_y, generation_best_X, generation_best_Y,
/// all_history_Y, all_history_FitV; one entry per evaluated generation (max_iter, or fewer after
/// an early stop).
class GeneticAlgorithm final : public HeuristicOptimizer {
public:
    /// Throws vorla::ValueError for invalid options.
    GeneticAlgorithm(Objective func, GeneticAlgorithmOptions options = {});
    /// From keyword options (see GeneticAlgorithmOptions::fromKeywords).
    GeneticAlgorithm(Objective func, const nlohmann::ordered_json& keywords);

    std::string_view method() const override { return "GA"; }
    std::vector<std::string_view> memberNames() const override;

    const GeneticAlgorithmOptions& options() const { return options_; }
    std::size_t n_dim() const { return box_.lower.size(); }
    /// Bits coding each parameter.
    const std::vector<int>& bits() const { return bits_; }
    const GenerationHistory& history() const { return history_; }

protected:
    Outcome search() override;
    nlohmann::ordered_json member(std::string_view name) const override { return history_.member(name); }

private:
    using Chromosome = std::vector<std::uint8_t>;

    std::vector<double> decode(const Chromosome& chromosome) const;
    std::vector<Chromosome> breed(const std::vector<Chromosome>& parents, const std::vector<double>& fitness,
                                  Random& random) const;

    GeneticAlgorithmOptions options_;
    Box box_;
    PenalisedObjective func_;
    std::vector<int> bits_;
    std::size_t length_ = 0;
    GenerationHistory history_;
};

}  // namespace vorla::models::optimize::heuristics
