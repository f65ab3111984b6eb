#pragma once
// Per-parameter bounds of a search, from options given as one number for all parameters or one
// number per parameter.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vorla::models::optimize::heuristics {

/// The number of parameters of a search: `n_dim` when given, otherwise the length of whichever of
/// `lb` and `ub` lists more than one number. Throws OptionValueError (naming n_dim, lb or ub) when `n_dim` is
/// below 1 or cannot be told (both bounds single numbers and no `n_dim`).
std::size_t resolveDimension(std::optional<int> n_dim, const std::vector<double>& lb,
                             const std::vector<double>& ub);

/// `values` stretched to `n` entries: one entry is repeated, `n` entries are taken as they are.
/// Throws OptionValueError naming `name` for any other length.
std::vector<double> broadcast(const std::vector<double>& values, std::size_t n, std::string_view name);

/// A box lower_i <= x_i <= upper_i.
struct Box {
    std::vector<double> lower;
    std::vector<double> upper;

    /// The box of `lb` and `ub` for `n` parameters (see broadcast). Throws OptionValueError when
    /// a lower bound exceeds its upper bound, a bound is NaN, or `finite` is set and a bound is
    /// infinite.
    static Box resolve(const std::vector<double>& lb, const std::vector<double>& ub, std::size_t n,
                       bool finite);

    /// Moves each entry of `x` to the nearest point of the box.
    void clip(std::span<double> x) const;
};

}  // namespace vorla::models::optimize::heuristics
