#pragma once
// Simulated annealing (Kirkpatrick, Gelatt & Vecchi 1983) for continuous parameters.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorla/models/optimize/heuristics/box.h"
#include "vorla/models/optimize/heuristics/heuristic_optimizer.h"
#include "vorla/models/optimize/heuristics/objective.h"
#include "vorla/models/optimize/heuristics/option_table.h"
#include "vorla/models/optimize/heuristics/random.h"

namespace vorla::models::optimize::heuristics {

/// Options of simulated annealing; the names are the keyword option names.
struct SimulatedAnnealingOptions {
    double T_max = 100;          ///< initial temperature, > 0
    double T_min = 1e-7;         ///< the run stops once the temperature falls to T_min, in (0, T_max)
    int L = 300;                 ///< trials per temperature, at least 1
    int max_stay_counter = 150;  ///< stop after this many temperatures in a row without a better best
    std::vector<double> x0;      ///< start point, required; its length is the number of parameters
    std::optional<std::vector<double>> lb;  ///< lower bounds (one for all or one each); none: unbounded below
    std::optional<std::vector<double>> ub;  ///< upper bounds (one for all or one each); none: unbounded above
    std::optional<int> max_iter;            ///< limit on the number of temperatures; none: no limit
    double alpha = 0.9;                     ///< geometric cooling factor T <- alpha T, in (0, 1)
    std::uint64_t seed = kDefaultSeed;      ///< seed of the random generator

    /// Every keyword option: its rule (name, kind, range) and the field it fills.
    static const OptionTable<SimulatedAnnealingOptions>& table();
    /// Options from keyword options (name -> value); absent names keep their defaults. Throws
    /// OptionTypeError for a value of the wrong kind or an unknown name.
    static SimulatedAnnealingOptions fromKeywords(const nlohmann::ordered_json& keywords);
    /// Throws OptionValueError naming the first bad value.
    void validate() const;
    /// The box of lb and ub for x0's parameters (infinite where a bound is none).
    Box box() const;
};

/// Simulated annealing from x0. At temperature T it makes L trials; a trial adds to the current
/// point a normal deviate of standard deviation s_i sqrt(T / T_max) per parameter, where s_i is
/// ub_i - lb_i when both bounds are finite and 1 otherwise, clips it into the bounds, and accepts
/// it by the Metropolis rule (always when not worse, else with probability exp(-delta / T)).
/// Then T <- alpha T. The run stops when T <= T_min, after max_iter temperatures, or after
/// max_stay_counter temperatures in a row that did not improve the best value. x0 is clipped into
/// the bounds first. Members: best_x, best_y, generation_best_X and generation_best_Y (the best
/// point and value visited at each temperature), best_x_history and best_y_history (the best so
/// far after each temperature); one entry per temperature.
class SimulatedAnnealing final : public HeuristicOptimizer {
public:
    /// Throws vorla::ValueError for invalid options.
    explicit SimulatedAnnealing(Objective func, SimulatedAnnealingOptions options);
    /// From keyword options (see SimulatedAnnealingOptions::fromKeywords).
    SimulatedAnnealing(Objective func, const nlohmann::ordered_json& keywords);

    std::string_view method() const override { return "SA"; }
    std::vector<std::string_view> memberNames() const override;

    const SimulatedAnnealingOptions& options() const { return options_; }
    std::size_t n_dim() const { return box_.lower.size(); }
    const std::vector<std::vector<double>>& generation_best_X() const { return generation_best_X_; }
    const std::vector<double>& generation_best_Y() const { return generation_best_Y_; }
    const std::vector<std::vector<double>>& best_x_history() const { return best_x_history_; }
    const std::vector<double>& best_y_history() const { return best_y_history_; }

protected:
    Outcome search() override;
    nlohmann::ordered_json member(std::string_view name) const override;

private:
    struct State {
        std::vector<double> x;
        double y;
    };

    /// L Metropolis trials at temperature `T` from `current`; returns the best state visited.
    State stage(State& current, double T, Random& random) const;

    SimulatedAnnealingOptions options_;
    Box box_;
    std::vector<double> scale_;
    Objective func_;
    std::vector<std::vector<double>> generation_best_X_;
    std::vector<double> generation_best_Y_;
    std::vector<std::vector<double>> best_x_history_;
    std::vector<double> best_y_history_;
};

}  // namespace vorla::models::optimize::heuristics
