/*
 * Turns the lb and ub options into a box with one lower and one upper bound per parameter. The
 * parameter count comes first, from resolveDimension; Box::resolve then stretches both lists to
 * that count through broadcast and checks them pair by pair. Box::clip later relies on the bound
 * order established there.
 */
#include "vorla/models/optimize/heuristics/box.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "vorla/core/errors.h"
#include "vorla/models/optimize/heuristics/format.h"
#include "vorla/models/optimize/option_rules.h"

namespace vorla::models::optimize::heuristics {

std::size_t resolveDimension(std::optional<int> n_dim, const std::vector<double>& lb,
                             const std::vector<double>& ub) {
    if (n_dim) {
        if (*n_dim < 1)
            throw OptionValueError("n_dim", "n_dim must be at least 1, got " + std::to_string(*n_dim));
        return static_cast<std::size_t>(*n_dim);
    }
    // Only the longer list counts here: lb {0} with ub {1, 1, 1} gives 3. Lengths 2 and 3 also
    // give 3, and broadcast then rejects the shorter list.
    const std::size_t n = std::max(lb.size(), ub.size());
    if (n <= 1) throw OptionValueError("n_dim", "n_dim is required when lb and ub are single numbers");
    return n;
}

std::vector<double> broadcast(const std::vector<double>& values, std::size_t n, std::string_view name) {
    if (values.size() == n) return values;
    if (values.size() == 1) return std::vector<double>(n, values.front());
    throw OptionValueError(std::string(name), std::string(name) + " has " + std::to_string(values.size()) +
                                                  " entries; expected 1 or " + std::to_string(n));
}

Box Box::resolve(const std::vector<double>& lb, const std::vector<double>& ub, std::size_t n, bool finite) {
    Box box{broadcast(lb, n, "lb"), broadcast(ub, n, "ub")};
    for (std::size_t i = 0; i < n; ++i) {
        const double lo = box.lower[i], hi = box.upper[i];
        const std::string at = "[" + std::to_string(i) + "]";
        for (const auto& [name, value] : {std::pair{"lb", lo}, std::pair{"ub", hi}}) {
            // NaN has to be caught before the lo > hi test, since comparisons with NaN are false
            // and would let it through.
            if (std::isnan(value)) throw OptionValueError(name, std::string(name) + at + " must not be NaN");
            if (finite && std::isinf(value))
                throw OptionValueError(
                    name, std::string(name) + at + " must be finite, got " + formatNumber(value));
        }
        if (lo > hi)
            throw OptionValueError("lb", "lb" + at + " = " + formatNumber(lo) + " is greater than ub" + at +
                                             " = " + formatNumber(hi));
    }
    return box;
}

void Box::clip(std::span<double> x) const {
    // std::clamp requires lower <= upper, which resolve ensures; equal bounds pin the entry. x
    // must not be longer than the bounds.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::clamp(x[i], lower[i], upper[i]);
}

}  // namespace vorla::models::optimize::heuristics
