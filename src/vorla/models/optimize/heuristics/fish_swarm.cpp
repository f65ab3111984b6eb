/*
 * Minimises an objective with a school of fish that move one after another through unbounded
 * space. search() scatters the school, then for each fish tries swarm() and follow(), falling back
 * to prey() when neither yields a move; these share approach() for the actual step. Points go
 * through evaluate(), which keeps the best one seen in best_x_ and best_y_, so a fish may move to
 * a worse place without losing the result. Reach and step shrink after every iteration.
 */
#include "vorla/models/optimize/heuristics/fish_swarm.h"

#include <cmath>
#include <string>
#include <utility>

#include "vorla/core/errors.h"
#include "vorla/models/optimize/heuristics/format.h"
#include "vorla/models/optimize/heuristics/option_table.h"

namespace vorla::models::optimize::heuristics {

namespace {

double distance(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum);
}

}  // namespace

const OptionTable<FishSwarmOptions>& FishSwarmOptions::table() {
    using O = FishSwarmOptions;
    using K = OptionKind;
    static const OptionTable<O> fields{
        {{"size_pop", K::Integer, OptionRange::atLeast(1)}, &O::size_pop},
        {{"max_iter", K::Integer, OptionRange::atLeast(1)}, &O::max_iter},
        {{"max_try_num", K::Integer, OptionRange::atLeast(1)}, &O::max_try_num},
        {{"step", K::Number, OptionRange::above(0)}, &O::step},
        {{"visual", K::Number, OptionRange::above(0)}, &O::visual},
        {{"q", K::Number, OptionRange::between(0, false, 1, true)}, &O::q},
        {{"delta", K::Number, OptionRange::above(0)}, &O::delta},
        {{"n_dim", K::IntegerOrNull, OptionRange::atLeast(1)}, &O::n_dim},
        {{"seed", K::Seed}, &O::seed},
    };
    return fields;
}

FishSwarmOptions FishSwarmOptions::fromKeywords(const nlohmann::ordered_json& keywords) {
    return readOptions(keywords, "AFSA", table());
}

void FishSwarmOptions::validate() const {
    checkRanges(*this, table());
    // There are no bounds whose length could supply the count, and n_dim() dereferences this
    // optional without checking it.
    if (!n_dim) throw OptionValueError("n_dim", "n_dim is required");
}

FishSwarm::FishSwarm(Objective func, FishSwarmOptions options)
    : options_(validated(std::move(options))), func_(std::move(func)) {}

FishSwarm::FishSwarm(Objective func, const nlohmann::ordered_json& keywords)
    : FishSwarm(std::move(func), FishSwarmOptions::fromKeywords(keywords)) {}

double FishSwarm::evaluate(const std::vector<double>& x) {
    // The bulletin board of Li et al. (2002) keeps the best state; here every evaluated point counts.
    const double y = func_(x);
    // The empty test lets the first point in even when its value does not beat the initial
    // best_y_.
    if (better(y, best_y_) || best_x_.empty()) {
        best_x_ = x;
        best_y_ = y;
    }
    return y;
}

FishSwarm::Fish FishSwarm::approach(const Fish& fish, const std::vector<double>& target, const Sight& sight) {
    // X_next = X + Rand() * Step * (X_target - X) / ||X_target - X||.
    const double gap = distance(fish.x, target);
    // Drawn before the zero-gap test, so a call uses one random number whether or not the fish
    // moves.
    const double r = sight.random.uniform();
    // A fish already on the target stays put; going on would divide by zero.
    if (gap == 0.0) return fish;
    // The target sets only the direction, not the length of the move: from 0 towards 0.3 with step
    // 0.5 and r = 0.8 the fish lands on 0.4, beyond the target. The new value is not compared with
    // the old one.
    Fish next{fish.x, 0.0};
    for (std::size_t d = 0; d < next.x.size(); ++d)
        next.x[d] += r * sight.step * (target[d] - fish.x[d]) / gap;
    next.y = evaluate(next.x);
    return next;
}

// Probes fall in a cube of half-width visual around the fish, as each coordinate is drawn
// separately. With max_try_num = 100, one call costs at most 101 evaluations: the probes plus the
// final move.
FishSwarm::Fish FishSwarm::prey(const Fish& fish, const Sight& sight) {
    std::vector<double> probe(fish.x.size());
    for (int attempt = 0; attempt < options_.max_try_num; ++attempt) {
        for (std::size_t d = 0; d < probe.size(); ++d)
            probe[d] = fish.x[d] + sight.visual * sight.random.uniform(-1.0, 1.0);
        if (better(evaluate(probe), fish.y)) return approach(fish, probe, sight);
    }
    // Random behaviour: nothing better was seen, so the fish moves at random within its sight.
    Fish next{fish.x, 0.0};
    for (auto& coordinate : next.x) coordinate += sight.visual * sight.random.uniform(-1.0, 1.0);
    next.y = evaluate(next.x);
    return next;
}

bool FishSwarm::crowded(std::size_t neighbourCount) const {
    // With size_pop = 50 and delta = 0.5 the limit is 25: 24 neighbours pass, 25 are too many. A
    // delta of 1 or more never crowds, since a fish has at most size_pop - 1 neighbours.
    return static_cast<double>(neighbourCount) >= options_.delta * options_.size_pop;
}

std::optional<FishSwarm::Fish> FishSwarm::swarm(const Fish& fish, const std::vector<std::size_t>& neighbours,
                                                const Sight& sight) {
    // The empty test also protects the division by the neighbour count below. An empty result
    // tells search() that this behaviour does not apply.
    if (neighbours.empty() || crowded(neighbours.size())) return std::nullopt;
    std::vector<double> centre(fish.x.size(), 0.0);
    for (const std::size_t j : neighbours)
        for (std::size_t d = 0; d < centre.size(); ++d) centre[d] += school_[j].x[d];
    for (auto& coordinate : centre) coordinate /= static_cast<double>(neighbours.size());
    if (!better(evaluate(centre), fish.y)) return std::nullopt;
    return approach(fish, centre, sight);
}

std::optional<FishSwarm::Fish> FishSwarm::follow(const Fish& fish, const std::vector<std::size_t>& neighbours,
                                                 const Sight& sight) {
    if (neighbours.empty() || crowded(neighbours.size())) return std::nullopt;
    // Stored values suffice to choose the leader, so no evaluation is spent before the move; on a
    // tie the earlier neighbour stays leader.
    std::size_t leader = neighbours.front();
    for (const std::size_t j : neighbours)
        if (better(school_[j].y, school_[leader].y)) leader = j;
    if (!better(school_[leader].y, fish.y)) return std::nullopt;
    return approach(fish, school_[leader].x, sight);
}

std::vector<std::size_t> FishSwarm::neighbours(std::size_t i, double visual) const {
    std::vector<std::size_t> found;
    for (std::size_t j = 0; j < school_.size(); ++j)
        if (j != i && distance(school_[j].x, school_[i].x) < visual) found.push_back(j);
    return found;
}

HeuristicOptimizer::Outcome FishSwarm::search() {
    Random random(options_.seed);
    school_.assign(static_cast<std::size_t>(options_.size_pop), Fish{std::vector<double>(n_dim()), 0.0});
    for (auto& fish : school_) {
        for (auto& coordinate : fish.x) coordinate = random.uniform();
        fish.y = evaluate(fish.x);
    }
    // Sight holds copies of visual and step, so shrinking them leaves options_ unchanged for
    // another search.
    Sight sight{options_.visual, options_.step, random};
    for (int iteration = 0; iteration < options_.max_iter; ++iteration) {
        // Fish are updated in place: a later fish already sees the new positions of earlier ones,
        // so the order of the loop affects the result.
        for (std::size_t i = 0; i < school_.size(); ++i) {
            const auto near = neighbours(i, sight.visual);
            // Li et al. (2002): try swarming and following, keep the better; prey by default.
            auto swarmed = swarm(school_[i], near, sight);
            // Both behaviours start from the same unmoved fish, so school_[i] must not be assigned
            // until both have run. If their values tie, the swarming move wins.
            auto followed = follow(school_[i], near, sight);
            if (swarmed && followed)
                school_[i] = better(followed->y, swarmed->y) ? std::move(*followed) : std::move(*swarmed);
            else if (swarmed || followed)
                school_[i] = swarmed ? std::move(*swarmed) : std::move(*followed);
            else
                school_[i] = prey(school_[i], sight);
        }
        // Attenuating sight and step lets the school settle on a point ever more finely.
        sight.visual *= options_.q;
        // With q = 0.98, a step of 0.5 is down to about 0.066 after 100 iterations; q = 1 keeps
        // both lengths constant.
        sight.step *= options_.q;
    }
    return {best_x_, best_y_};
}

}  // namespace vorla::models::optimize::heuristics
