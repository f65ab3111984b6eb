#include "vorla/models/johnson/percentile_fit.h"

#include <cmath>
#include <limits>

#include "vorla/core/errors.h"
#include "vorla/stats/normal.h"
#include "vorla/stats/percentile.h"

namespace vorla::models::johnson_detail {
namespace {

// The elementary functions of the fit refuse an argument outside their domain with a value error,
// which the objective turns into its worst score; NaN passes through without an error.
constexpr const char* kDomainError = "math domain error";

double checkedSqrt(double x) {
    if (x < 0.0) throw ValueError(kDomainError);
    return std::sqrt(x);
}

double checkedLog(double x) {
    if (x <= 0.0) throw ValueError(kDomainError);
    return std::log(x);
}

double checkedAcosh(double x) {
    if (x < 1.0) throw ValueError(kDomainError);
    return std::acosh(x);
}

// The four percentiles of the fit and their spacings.
struct Spacings {
    double ya, yb, yc, yd;
    double m, n, p;  // upper yd − yc, lower yb − ya, middle yc − yb
};

// Percentiles at the levels 100·Φ(−3z), 100·Φ(−z), 100·Φ(z), 100·Φ(3z). An empty sample is read
// as a sample of one missing value: the levels are still checked (a NaN z is the percentile's value
// error) and every percentile is NaN, so an all-missing column fails like one without spread.
Spacings spacingsOf(std::span<const double> sorted, double z) {
    static constexpr double kMissing[1] = {std::numeric_limits<double>::quiet_NaN()};
    const std::span<const double> sample = sorted.empty() ? std::span<const double>(kMissing) : sorted;
    const auto at = [&](double probability) { return stats::percentileSorted(sample, 100.0 * probability); };
    Spacings s{};
    s.ya = at(stats::normalCdf(-3.0 * z));
    s.yb = at(stats::normalCdf(-z));
    s.yc = at(stats::normalCdf(z));
    s.yd = at(stats::normalCdf(3.0 * z));
    s.m = s.yd - s.yc;
    s.n = s.yb - s.ya;
    s.p = s.yc - s.yb;
    return s;
}

// The closed forms below are those of Slifker and Shapiro (1980), "The Johnson System: Selection
// and Parameter Estimation", Technometrics 22(2), 239–246, for the percentiles at −3z, −z, z, 3z.
// Each is evaluated left to right exactly as written, so that a numpy evaluation of the same
// formulas agrees to the last bit wherever the elementary functions do.

JohnsonParameters fitSU(const Spacings& s, double z, double D) {
    const double mp = s.m / s.p;
    const double np = s.n / s.p;
    const double aX = (2.0 * z) / checkedAcosh(0.5 * (mp + np));
    const double bX = aX * std::asinh((np - mp) / (2.0 * checkedSqrt(D - 1.0)));
    const double aY = (2.0 * s.p * checkedSqrt(D - 1.0)) / ((mp + np - 2.0) * checkedSqrt(mp + np + 2.0));
    const double bY = (s.yc + s.yb) / 2.0 + s.p * (np - mp) / (2.0 * (mp + np - 2.0));
    return {"su", aX, bX, aY, bY};
}

JohnsonParameters fitSB(const Spacings& s, double z, double D) {
    const double pm = s.p / s.m;
    const double pn = s.p / s.n;
    const double product = (1.0 + pm) * (1.0 + pn);
    const double aX = z / checkedAcosh(0.5 * checkedSqrt(product));
    const double bX = aX * std::asinh((pn - pm) * checkedSqrt(product - 4.0) / (2.0 * (1.0 / D - 1.0)));
    const double shifted = product - 2.0;
    const double aY = s.p * checkedSqrt(shifted * shifted - 4.0) / (1.0 / D - 1.0);
    const double bY = (s.yc + s.yb) / 2.0 - aY / 2.0 + s.p * (pn - pm) / (2.0 * (1.0 / D - 1.0));
    return {"sb", aX, bX, aY, bY};
}

JohnsonParameters fitSL(const Spacings& s, double z) {
    const double mp = s.m / s.p;
    if (!(mp > 1.0 && s.m >= 0.0)) throw AssertionError(kSlFailure);
    const double aX = (2.0 * z) / checkedLog(mp);
    const double bX = aX * checkedLog((mp - 1.0) / (s.p * checkedSqrt(mp)));
    const double bY = (s.yc + s.yb) / 2.0 - 0.5 * s.p * (mp + 1.0) / (mp - 1.0);
    return {"sl", aX, bX, 0.0, bY};
}

// NaN fails each comparison, so a NaN percentile fails here too.
bool spacingsArePositive(const Spacings& s) {
    return s.m > 0.0 && s.n > 0.0 && s.p > 0.0;
}

double ratioD(const Spacings& s) {
    return (s.m * s.n) / (s.p * s.p);
}

// The family: SU above the band around D = 1, SB below it, SL inside it (both ends included).
const char* familyFor(double D, double tolerance) {
    if (D - 1.0 > tolerance) return "su";
    if (D - 1.0 < -tolerance) return "sb";
    return "sl";
}

JohnsonParameters fitFamily(std::string_view family, const Spacings& s, double z, double D) {
    if (family == "su") return fitSU(s, z, D);
    if (family == "sb") return fitSB(s, z, D);
    return fitSL(s, z);
}

}  // namespace

JohnsonParameters fitSorted(std::span<const double> sorted, double z, double tolerance) {
    const Spacings s = spacingsOf(sorted, z);
    if (!spacingsArePositive(s)) throw AssertionError(kSpacingsFailure);
    const double D = ratioD(s);
    return fitFamily(familyFor(D, tolerance), s, z, D);
}

FitTrace traceFit(std::span<const double> sorted, double z, double tolerance) {
    const Spacings s = spacingsOf(sorted, z);
    FitTrace trace;
    trace.levels = {100.0 * stats::normalCdf(-3.0 * z), 100.0 * stats::normalCdf(-z),
                    100.0 * stats::normalCdf(z), 100.0 * stats::normalCdf(3.0 * z)};
    trace.percentiles = {s.ya, s.yb, s.yc, s.yd};
    trace.m = s.m;
    trace.n = s.n;
    trace.p = s.p;
    if (!spacingsArePositive(s)) {
        trace.error = kSpacingsFailure;
        return trace;
    }
    trace.D = ratioD(s);
    trace.family = familyFor(*trace.D, tolerance);
    try {
        (void)fitFamily(trace.family, s, z, *trace.D);
    } catch (const Error& e) {
        trace.error = e.what();
    }
    return trace;
}

}  // namespace vorla::models::johnson_detail
