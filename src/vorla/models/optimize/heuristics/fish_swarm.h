#pragma once
// Artificial fish swarm algorithm (Li, Shao & Qian 2002), for minimisation.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorla/models/optimize/heuristics/heuristic_optimizer.h"
#include "vorla/models/optimize/heuristics/objective.h"
#include "vorla/models/optimize/heuristics/option_table.h"
#include "vorla/models/optimize/heuristics/random.h"

namespace vorla::models::optimize::heuristics {

/// Options of the fish swarm; the names are the keyword option names.
struct FishSwarmOptions {
    int size_pop = 50;      ///< number of fish, at least 1
    int max_iter = 300;     ///< iterations, at least 1
    int max_try_num = 100;  ///< tries of the prey behaviour before a random move, at least 1
    double step = 0.5;      ///< largest move of one behaviour, > 0
    double visual = 0.3;    ///< distance within which a fish sees others and probes, > 0
    double q = 0.98;        ///< step and visual are multiplied by q after each iteration, in (0, 1]
    /// Crowding factor, > 0: a fish swarms or follows only while its neighbours are fewer than
    /// delta * size_pop.
    double delta = 0.5;
    std::optional<int> n_dim;           ///< number of parameters, required
    std::uint64_t seed = kDefaultSeed;  ///< seed of the random generator

    /// Every keyword option: its rule (name, kind, range) and the field it fills.
    static const OptionTable<FishSwarmOptions>& table();
    /// Options from keyword options (name -> value); absent names keep their defaults. Throws
    /// OptionTypeError for a value of the wrong kind or an unknown name (bounds included: the
    /// fish swarm takes none).
    static FishSwarmOptions fromKeywords(const nlohmann::ordered_json& keywords);
    /// Throws OptionValueError naming the first bad value.
    void validate() const;
};

/// Artificial fish swarm. Unbounded: the fish start uniform in [0, 1)^n_dim and may swim anywhere;
/// an objective with a bounded domain must itself penalise points outside it. Each iteration,
/// fish by fish: the swarm behaviour (towards the centre of the fish within `visual`) and the
/// follow behaviour (towards the best of them) are tried, each only when its target is better
/// and the neighbours are not crowded; the better of the two moves is kept, and when neither
/// applies the fish preys (probes up to max_try_num random points within `visual` and moves
/// towards the first better one, else moves at random within `visual`). A move goes a random
/// fraction of `step` towards its target. Members: best_x, best_y (the best point evaluated).
class FishSwarm final : public HeuristicOptimizer {
public:
    /// Throws vorla::ValueError for invalid options.
    FishSwarm(Objective func, FishSwarmOptions options);
    /// From keyword options (see FishSwarmOptions::fromKeywords).
    FishSwarm(Objective func, const nlohmann::ordered_json& keywords);

    std::string_view method() const override { return "AFSA"; }
    std::vector<std::string_view> memberNames() const override { return {"best_x", "best_y"}; }

    const FishSwarmOptions& options() const { return options_; }
    std::size_t n_dim() const { return static_cast<std::size_t>(*options_.n_dim); }

protected:
    Outcome search() override;
    nlohmann::ordered_json member(std::string_view) const override { return nullptr; }

private:
    struct Fish {
        std::vector<double> x;
        double y;
    };
    /// One iteration's reach and step, and the random source.
    struct Sight {
        double visual;
        double step;
        Random& random;
    };

    double evaluate(const std::vector<double>& x);
    Fish approach(const Fish& fish, const std::vector<double>& target, const Sight& sight);
    Fish prey(const Fish& fish, const Sight& sight);
    std::optional<Fish> swarm(const Fish& fish, const std::vector<std::size_t>& neighbours,
                              const Sight& sight);
    std::optional<Fish> follow(const Fish& fish, const std::vector<std::size_t>& neighbours,
                               const Sight& sight);
    std::vector<std::size_t> neighbours(std::size_t i, double visual) const;
    bool crowded(std::size_t neighbourCount) const;

    FishSwarmOptions options_;
    Objective func_;
    std::vector<Fish> school_;
};

}  // namespace vorla::models::optimize::heuristics
