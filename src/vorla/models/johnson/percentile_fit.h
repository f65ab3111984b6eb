#pragma once
// The Slifker–Shapiro percentile fit of a Johnson distribution on a sorted sample.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vorla/models/johnson.h"

namespace vorla::models::johnson_detail {

/// The messages of the fit's two assertions: the spacings, and the precondition of SL.
inline constexpr const char* kSpacingsFailure = "m, n, and p must be positive";
inline constexpr const char* kSlFailure = "m / p > 1 and m >= 0 must be true";

/// The steps of one fit, for a message that says why it failed: the levels (in percent) and
/// values of the four percentiles, their spacings, D, the family that D and the tolerance chose,
/// and the error of the fit.
struct FitTrace {
    std::array<double, 4> levels{};       ///< 100·Φ(−3z), 100·Φ(−z), 100·Φ(z), 100·Φ(3z)
    std::array<double, 4> percentiles{};  ///< ya, yb, yc, yd
    double m = 0, n = 0, p = 0;           ///< yd − yc, yb − ya, yc − yb
    std::optional<double> D;              ///< m·n/p²; none when a spacing is not positive
    std::string family;                   ///< "su", "sb" or "sl"; empty when none was chosen
    std::string error;                    ///< the fit's error message; empty when the fit succeeds
};

/// The trace of fitSorted(sorted, z, tolerance), for a non-empty `sorted`.
FitTrace traceFit(std::span<const double> sorted, double z, double tolerance);

/// The fit of `sorted` (ascending, no NaN; empty allowed) at spacing z with the SL band
/// `tolerance`. Errors as Johnson::fit.
JohnsonParameters fitSorted(std::span<const double> sorted, double z, double tolerance);

}  // namespace vorla::models::johnson_detail
