#pragma once
// Differential evolution, DE/rand/1/bin (Storn & Price 1997).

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

/// Options of differential evolution; the names are the keyword option names.
struct DifferentialEvolutionOptions {
    double F = 0.5;                ///< differential weight, in (0, 2]
    int size_pop = 50;             ///< population size, at least 4
    int max_iter = 200;            ///< generations, at least 1
    double prob_mut = 0.3;         ///< crossover rate CR: chance a component comes from the mutant, [0, 1]
    std::vector<double> lb{-1.0};  ///< lower bounds: one for all parameters or one each
    std::vector<double> ub{1.0};   ///< upper bounds: one for all parameters or one each
    std::vector<Constraint> constraint_eq;   ///< h(x) == 0, as a penalty
    std::vector<Constraint> constraint_ueq;  ///< g(x) <= 0, as a penalty
    std::optional<int> n_dim;                ///< number of parameters; none: the length of lb or ub
    std::uint64_t seed = kDefaultSeed;       ///< seed of the random generator

    /// Every keyword option: its rule (name, kind, range) and the field it fills.
    static const OptionTable<DifferentialEvolutionOptions>& table();
    /// Options from keyword options (name -> value); absent names keep their defaults. Throws
    /// OptionTypeError for a value of the wrong kind or an unknown name.
    static DifferentialEvolutionOptions fromKeywords(const nlohmann::ordered_json& keywords);
    /// Throws OptionValueError naming the first bad value.
    void validate() const;
    /// The search box for n_dim parameters; throws vorla::ValueError as validate().
    Box box() const;
};

/// Differential evolution in the bounds lb..ub. Each generation builds one trial per member from the
/// previous generation (mutant x_r1 + F (x_r2 - x_r3), binomial crossover with rate prob_mut, trial
/// clipped into the bounds) and keeps the trial when it is not worse. Members: best_x, best_y,
/// generation_best_X, generation_best_Y, all_history_Y (each generation's values after selection),
/// all_history_FitV (their linear ranking fitness); one history entry per generation.
class DifferentialEvolution final : public HeuristicOptimizer {
public:
    /// Throws vorla::ValueError for invalid options.
    DifferentialEvolution(Objective func, DifferentialEvolutionOptions options = {});
    /// From keyword options (see DifferentialEvolutionOptions::fromKeywords).
    DifferentialEvolution(Objective func, const nlohmann::ordered_json& keywords);

    std::string_view method() const override { return "DE"; }
    std::vector<std::string_view> memberNames() const override;

    const DifferentialEvolutionOptions& options() const { return options_; }
    std::size_t n_dim() const { return box_.lower.size(); }
    const GenerationHistory& history() const { return history_; }

protected:
    Outcome search() override;
    nlohmann::ordered_json member(std::string_view name) const override { return history_.member(name); }

private:
    std::vector<double> trial(const std::vector<std::vector<double>>& population, std::size_t target,
                              Random& random) const;

    DifferentialEvolutionOptions options_;
    Box box_;
    PenalisedObjective func_;
    GenerationHistory history_;
};

}  // namespace vorla::models::optimize::heuristics
