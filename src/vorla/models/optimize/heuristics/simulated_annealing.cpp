#include "vorla/models/optimize/heuristics/simulated_annealing.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "vorla/core/errors.h"
#include "vorla/models/optimize/heuristics/format.h"
#include "vorla/models/optimize/heuristics/option_table.h"

namespace vorla::models::optimize::heuristics {

const OptionTable<SimulatedAnnealingOptions>& SimulatedAnnealingOptions::table() {
    using O = SimulatedAnnealingOptions;
    using K = OptionKind;
    static const OptionTable<O> fields{
        {{"T_max", K::Number, OptionRange::above(0)}, &O::T_max},
        // Also below T_max (validate).
        {{"T_min", K::Number, OptionRange::above(0)}, &O::T_min},
        {{"L", K::Integer, OptionRange::atLeast(1)}, &O::L},
        {{"max_stay_counter", K::Integer, OptionRange::atLeast(1)}, &O::max_stay_counter},
        {{"x0", K::NumberOrList}, &O::x0},
        {{"lb", K::NumberOrListOrNull}, &O::lb},
        {{"ub", K::NumberOrListOrNull}, &O::ub},
        {{"max_iter", K::IntegerOrNull, OptionRange::atLeast(1)}, &O::max_iter},
        {{"alpha", K::Number, OptionRange::between(0, false, 1, false)}, &O::alpha},
        {{"seed", K::Seed}, &O::seed},
    };
    return fields;
}

SimulatedAnnealingOptions SimulatedAnnealingOptions::fromKeywords(const nlohmann::ordered_json& keywords) {
    return readOptions(keywords, "SA", table());
}

void SimulatedAnnealingOptions::validate() const {
    checkRanges(*this, table());
    if (!(T_min < T_max))
        throw OptionValueError("T_min", "T_min must be in (0, T_max), got " + formatNumber(T_min));
    if (x0.empty()) throw OptionValueError("x0", "x0 is required: the start point has no entries");
    for (std::size_t i = 0; i < x0.size(); ++i)
        if (!std::isfinite(x0[i]))
            throw OptionValueError(
                "x0", "x0[" + std::to_string(i) + "] must be finite, got " + formatNumber(x0[i]));
    box();
}

Box SimulatedAnnealingOptions::box() const {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return Box::resolve(lb.value_or(std::vector<double>{-inf}), ub.value_or(std::vector<double>{inf}),
                        x0.size(), false);
}

SimulatedAnnealing::SimulatedAnnealing(Objective func, SimulatedAnnealingOptions options)
    : options_(validated(std::move(options))), box_(options_.box()), func_(std::move(func)) {
    for (std::size_t i = 0; i < box_.lower.size(); ++i) {
        const double span = box_.upper[i] - box_.lower[i];
        scale_.push_back(std::isfinite(span) ? span : 1.0);
    }
}

SimulatedAnnealing::SimulatedAnnealing(Objective func, const nlohmann::ordered_json& keywords)
    : SimulatedAnnealing(std::move(func), SimulatedAnnealingOptions::fromKeywords(keywords)) {}

std::vector<std::string_view> SimulatedAnnealing::memberNames() const {
    return {"best_x", "best_y", "generation_best_X", "generation_best_Y", "best_x_history", "best_y_history"};
}

nlohmann::ordered_json SimulatedAnnealing::member(std::string_view name) const {
    if (name == "generation_best_X") return generation_best_X_;
    if (name == "generation_best_Y") return generation_best_Y_;
    if (name == "best_x_history") return best_x_history_;
    return best_y_history_;
}

SimulatedAnnealing::State SimulatedAnnealing::stage(State& current, double T, Random& random) const {
    // Boltzmann annealing: a normal generating distribution whose variance is proportional to the
    // temperature (Geman & Geman 1984; Szu & Hartley 1987), so the steps shrink as T falls.
    const double spread = std::sqrt(T / options_.T_max);
    State best = current;
    std::vector<double> candidate(current.x.size());
    for (int trial = 0; trial < options_.L; ++trial) {
        for (std::size_t i = 0; i < candidate.size(); ++i)
            candidate[i] = current.x[i] + scale_[i] * spread * random.normal();
        box_.clip(candidate);
        const double value = func_(candidate);
        // Metropolis criterion (Kirkpatrick et al. 1983): a worse point is taken with probability
        // exp(-delta / T); a NaN value is never taken over a number.
        const double u = random.uniform();
        const bool accept =
            !std::isnan(value) && (!(value > current.y) || u < std::exp(-(value - current.y) / T));
        if (!accept) continue;
        current.x = candidate;
        current.y = value;
        if (better(current.y, best.y)) best = current;
    }
    return best;
}

HeuristicOptimizer::Outcome SimulatedAnnealing::search() {
    Random random(options_.seed);
    generation_best_X_.clear();
    generation_best_Y_.clear();
    best_x_history_.clear();
    best_y_history_.clear();
    State current{options_.x0, 0.0};
    box_.clip(current.x);
    current.y = func_(current.x);
    best_x_ = current.x;
    best_y_ = current.y;
    int stay = 0;
    // Geometric cooling T_k = alpha^k T_max, the schedule of Kirkpatrick et al. (1983).
    for (double T = options_.T_max; T > options_.T_min; T *= options_.alpha) {
        if (options_.max_iter && std::ssize(generation_best_Y_) >= *options_.max_iter) break;
        const State best = stage(current, T, random);
        generation_best_X_.push_back(best.x);
        generation_best_Y_.push_back(best.y);
        if (better(best.y, best_y_)) {
            best_x_ = best.x;
            best_y_ = best.y;
            stay = 0;
        } else {
            ++stay;
        }
        best_x_history_.push_back(best_x_);
        best_y_history_.push_back(best_y_);
        if (stay >= options_.max_stay_counter) break;
    }
    return {best_x_, best_y_};
}

}  // namespace vorla::models::optimize::heuristics
