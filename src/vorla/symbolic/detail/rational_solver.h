#pragma once
// Internal to vorla/symbolic: closed-form solutions of equations that are rational in one
// kernel of the unknown.

#include <optional>

#include "vorla/symbolic/detail/ginac_bridge.h"

namespace vorla::symbolic::detail {

/// A kernel of the unknown and the value it must take.
struct Substitution {
    GiNaC::ex kernel;
    GiNaC::ex value;
};

/// Solves lhs == rhs (rhs free of x) where every occurrence of x in lhs lies in one kernel K:
/// x itself, a function of x (exp(x)), a power with x in its exponent (2^x), or a rational
/// power of one expression B in x (sqrt(x) and x together: K = x, through u = sqrt(x)). With u
/// standing for K (or for the root B^(1/m) that all powers of B are integer powers of),
/// lhs - rhs is a quotient of polynomials in u; its numerator must be of degree 1 or 2.
/// Degree 1 gives the one root; degree 2 the principal root (-b + sqrt(b^2 - 4ac))/(2a),
/// written without cancellation where b is a positive number (2c/(-b - sqrt(...))), so that
/// x^2 = y gives sqrt(y) as peeling would. Returns K (or B) and its value, or nothing when
/// lhs has no such form (then the caller falls back to a numeric root). Factors the numerator
/// shares with the denominator are cancelled first where both are small polynomials with
/// rational coefficients; a root shared only at particular values of other symbols is not
/// excluded.
///
/// The work is bounded: degrees above 8 before cancelling, and expansions of more than a few
/// thousand terms, are refused rather than computed. Caller holds GinacLock.
std::optional<Substitution> solveThroughKernel(const GiNaC::ex& lhs, const GiNaC::ex& rhs, const GiNaC::symbol& x);

}  // namespace vorla::symbolic::detail
