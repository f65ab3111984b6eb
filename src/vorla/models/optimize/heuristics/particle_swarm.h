#pragma once
// Particle swarm optimisation (Kennedy & Eberhart 1995) with inertia weight (Shi & Eberhart 1998).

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

/// Options of the particle swarm; the names are the keyword option names.
struct ParticleSwarmOptions {
    int pop = 40;                            ///< swarm size, at least 1
    int max_iter = 150;                      ///< iterations, at least 1
    std::vector<double> lb{-100000.0};       ///< lower bounds: one for all parameters or one each
    std::vector<double> ub{100000.0};        ///< upper bounds: one for all parameters or one each
    double w = 0.8;                          ///< inertia weight
    double c1 = 0.5;                         ///< acceleration towards each particle's own best, >= 0
    double c2 = 0.5;                         ///< acceleration towards the swarm's best, >= 0
    std::vector<Constraint> constraint_eq;   ///< h(x) == 0, as a penalty
    std::vector<Constraint> constraint_ueq;  ///< g(x) <= 0, as a penalty
    bool verbose = false;                    ///< one progress line per iteration on standard output
    std::optional<int> dim;                  ///< number of parameters, older name of n_dim
    std::optional<int> n_dim;                ///< number of parameters; none: dim, else the length of lb or ub
    std::uint64_t seed = kDefaultSeed;       ///< seed of the random generator

    /// Every keyword option: its rule (name, kind, range) and the field it fills.
    static const OptionTable<ParticleSwarmOptions>& table();
    /// Options from keyword options (name -> value); absent names keep their defaults. Throws
    /// OptionTypeError for a value of the wrong kind or an unknown name.
    static ParticleSwarmOptions fromKeywords(const nlohmann::ordered_json& keywords);
    /// Throws OptionValueError naming the first bad value (also when n_dim and dim disagree).
    void validate() const;
    /// The search box for the number of parameters; throws vorla::ValueError as validate().
    Box box() const;
};

/// Particle swarm in the bounds lb..ub. Positions start uniform in the bounds, velocities uniform
/// in +-(ub - lb). Each iteration moves every particle by v <- w v + c1 r1 (pbest - x) +
/// c2 r2 (gbest - x), x <- x + v clipped into the bounds, then updates the particles' and the
/// swarm's bests. Members: best_x, best_y (the swarm's best), pbest_x (each particle's best point),
/// pbest_y (each particle's best value, as a list of one), gbest_x, gbest_y, gbest_y_hist (the
/// swarm's best value after each iteration: max_iter entries).
class ParticleSwarm final : public HeuristicOptimizer {
public:
    /// Throws vorla::ValueError for invalid options.
    ParticleSwarm(Objective func, ParticleSwarmOptions options = {});
    /// From keyword options (see ParticleSwarmOptions::fromKeywords).
    ParticleSwarm(Objective func, const nlohmann::ordered_json& keywords);

    std::string_view method() const override { return "PSO"; }
    std::vector<std::string_view> memberNames() const override;

    const ParticleSwarmOptions& options() const { return options_; }
    std::size_t n_dim() const { return box_.lower.size(); }
    const std::vector<std::vector<double>>& pbest_x() const { return pbest_x_; }
    const std::vector<double>& pbest_y() const { return pbest_y_; }
    const std::vector<double>& gbest_x() const { return best_x_; }
    double gbest_y() const { return best_y_; }
    const std::vector<double>& gbest_y_hist() const { return gbest_y_hist_; }

protected:
    Outcome search() override;
    nlohmann::ordered_json member(std::string_view name) const override;

private:
    void move(std::vector<double>& x, std::vector<double>& v, const std::vector<double>& pbest,
              Random& random) const;

    ParticleSwarmOptions options_;
    Box box_;
    PenalisedObjective func_;
    std::vector<std::vector<double>> pbest_x_;
    std::vector<double> pbest_y_;
    std::vector<double> gbest_y_hist_;
};

}  // namespace vorla::models::optimize::heuristics
