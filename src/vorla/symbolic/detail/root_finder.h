#pragma once
// Internal to vorla/symbolic: the numeric root finder behind implicit solutions (root_of).
// Free of GiNaC, so that tests can call it on plain functions.

#include <functional>

namespace vorla::symbolic::detail {

/// A value of a function with a bound on the error that rounding may have put into it.
struct Estimate {
    double value;
    double error;
};

/// A real root of g, searched over the whole real line.
///
/// From 0 the search moves outward on both sides through the magnitudes 2^k: octave by octave
/// for k = -40..64, coarser down to the smallest subnormal and up to the largest double; at
/// each magnitude the positive side first. A sign change of g between neighbouring points of
/// one side is refined with TOMS748. Where g is NaN or infinite (outside its domain, at a
/// pole), the search walks by bisection up to the edge of the piece of the domain it is in,
/// looking for a sign change on the way, and goes on past the edge on the next piece; a sign
/// change across a pole is no root, and the pieces on both sides of the pole are searched.
///
/// So it returns the root of least magnitude, up to the resolution of the scan, and NaN only
/// when g changes sign nowhere: no real root, a root of even multiplicity that touches zero,
/// or two roots (or a root and a pole) closer together than the scan's step. The number of
/// evaluations of g is bounded (a few hundred, plus the refinement).
double findRoot(const std::function<double(double)>& g);

/// The same, where `bounded` gives g with a bound on its rounding error. The scan then takes
/// the sign of g only where |g| exceeds that bound, and 0 for a root only where the bound is 0:
/// where the terms of g are huge and cancel (N^t/t - M^t/t near t = 0), the value is rounding
/// noise, and a zero or a sign change there is no root of the function written. Points whose
/// sign is unknown are passed over; where g(0) is one, the nearest points of known sign on
/// either side of 0 are compared with each other. The refinement of a sign change uses g.
double findRoot(const std::function<double(double)>& g, const std::function<Estimate(double)>& bounded);

}  // namespace vorla::symbolic::detail
