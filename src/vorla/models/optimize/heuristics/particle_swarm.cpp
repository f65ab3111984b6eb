#include "vorla/models/optimize/heuristics/particle_swarm.h"

#include <cmath>
#include <iostream>
#include <string>
#include <utility>

#include "vorla/core/errors.h"
#include "vorla/models/optimize/heuristics/format.h"
#include "vorla/models/optimize/heuristics/generation_history.h"
#include "vorla/models/optimize/heuristics/option_table.h"
#include "vorla/models/optimize/heuristics/population.h"

namespace vorla::models::optimize::heuristics {

const OptionTable<ParticleSwarmOptions>& ParticleSwarmOptions::table() {
    using O = ParticleSwarmOptions;
    using K = OptionKind;
    static const OptionTable<O> fields{
        {{"pop", K::Integer, OptionRange::atLeast(1)}, &O::pop},
        {{"max_iter", K::Integer, OptionRange::atLeast(1)}, &O::max_iter},
        {{"lb", K::NumberOrList}, &O::lb},
        {{"ub", K::NumberOrList}, &O::ub},
        {{"w", K::Number}, &O::w},
        {{"c1", K::Number, OptionRange::atLeast(0)}, &O::c1},
        {{"c2", K::Number, OptionRange::atLeast(0)}, &O::c2},
        {{"constraint_eq", K::NoFunctions}, &O::constraint_eq},
        {{"constraint_ueq", K::NoFunctions}, &O::constraint_ueq},
        {{"verbose", K::Boolean}, &O::verbose},
        {{"dim", K::IntegerOrNull, OptionRange::atLeast(1)}, &O::dim},
        {{"n_dim", K::IntegerOrNull, OptionRange::atLeast(1)}, &O::n_dim},
        {{"seed", K::Seed}, &O::seed},
    };
    return fields;
}

ParticleSwarmOptions ParticleSwarmOptions::fromKeywords(const nlohmann::ordered_json& keywords) {
    return readOptions(keywords, "PSO", table());
}

void ParticleSwarmOptions::validate() const {
    checkRanges(*this, table());
    if (n_dim && dim && *n_dim != *dim)
        throw OptionValueError(
            "dim", "n_dim = " + std::to_string(*n_dim) + " and dim = " + std::to_string(*dim) + " disagree");
    box();
}

Box ParticleSwarmOptions::box() const {
    return Box::resolve(lb, ub, resolveDimension(n_dim ? n_dim : dim, lb, ub), true);
}

ParticleSwarm::ParticleSwarm(Objective func, ParticleSwarmOptions options)
    : options_(validated(std::move(options))),
      box_(options_.box()),
      func_(std::move(func), options_.constraint_eq, options_.constraint_ueq) {}

ParticleSwarm::ParticleSwarm(Objective func, const nlohmann::ordered_json& keywords)
    : ParticleSwarm(std::move(func), ParticleSwarmOptions::fromKeywords(keywords)) {}

std::vector<std::string_view> ParticleSwarm::memberNames() const {
    return {"best_x", "best_y", "pbest_x", "pbest_y", "gbest_x", "gbest_y", "gbest_y_hist"};
}

nlohmann::ordered_json ParticleSwarm::member(std::string_view name) const {
    if (name == "pbest_x") return pbest_x_;
    if (name == "pbest_y") {
        // One value per particle, each as a list of one (one objective).
        auto rows = nlohmann::ordered_json::array();
        for (const double y : pbest_y_) rows.push_back(nlohmann::ordered_json::array({y}));
        return rows;
    }
    if (name == "gbest_x") return best_x_;
    if (name == "gbest_y") return best_y_;
    return gbest_y_hist_;
}

void ParticleSwarm::move(std::vector<double>& x, std::vector<double>& v, const std::vector<double>& pbest,
                         Random& random) const {
    // Shi & Eberhart (1998), eq. (1)-(2): inertia-weighted velocity update with fresh r1, r2 per component.
    for (std::size_t d = 0; d < x.size(); ++d) {
        const double r1 = random.uniform(), r2 = random.uniform();
        v[d] =
            options_.w * v[d] + options_.c1 * r1 * (pbest[d] - x[d]) + options_.c2 * r2 * (best_x_[d] - x[d]);
        x[d] += v[d];
    }
    box_.clip(x);
}

HeuristicOptimizer::Outcome ParticleSwarm::search() {
    Random random(options_.seed);
    const std::size_t count = static_cast<std::size_t>(options_.pop);
    auto positions = uniformPopulation(box_, count, random);
    Box speeds{box_.lower, box_.upper};
    for (std::size_t d = 0; d < speeds.lower.size(); ++d) {
        speeds.upper[d] = box_.upper[d] - box_.lower[d];
        speeds.lower[d] = -speeds.upper[d];
    }
    auto velocities = uniformPopulation(speeds, count, random);
    pbest_x_ = positions;
    pbest_y_ = evaluateAll(func_, positions);
    std::size_t leader = bestIndex(pbest_y_);
    best_x_ = pbest_x_[leader];
    best_y_ = pbest_y_[leader];
    gbest_y_hist_.clear();
    for (int iteration = 0; iteration < options_.max_iter; ++iteration) {
        for (std::size_t i = 0; i < count; ++i) move(positions[i], velocities[i], pbest_x_[i], random);
        for (std::size_t i = 0; i < count; ++i) {
            const double value = func_(positions[i]);
            if (better(value, pbest_y_[i])) {
                pbest_x_[i] = positions[i];
                pbest_y_[i] = value;
            }
        }
        // The swarm's best follows after the whole swarm has moved (synchronous update).
        leader = bestIndex(pbest_y_);
        if (better(pbest_y_[leader], best_y_)) {
            best_x_ = pbest_x_[leader];
            best_y_ = pbest_y_[leader];
        }
        gbest_y_hist_.push_back(best_y_);
        if (options_.verbose)
            std::cout << "Iter: " << iteration << ", Best fit: " << formatNumber(best_y_) << " at "
                      << nlohmann::ordered_json(best_x_).dump() << '\n';
    }
    return {best_x_, best_y_};
}

}  // namespace vorla::models::optimize::heuristics
