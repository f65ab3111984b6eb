#pragma once
// Solving equations for named unknowns: a single-unknown inverter and a solver for systems
// whose equations can be solved one unknown at a time.

#include <string>
#include <string_view>
#include <vector>

#include "vorla/symbolic/expression.h"

namespace vorla::symbolic {

/// Solves f == target for the symbol named `unknown` (which `target` must not contain), in
/// closed form wherever one of these steps finds it:
///
/// - Peeling the expression tree of f from the outside in, applying inverse operations to
///   the target: sums and products with terms free of the unknown, powers with a constant
///   exponent (x^n gives target^(1/n): the principal, non-negative root for even n, the real
///   root for odd n, negative for a negative target; a sum under an integer power takes the
///   sign it prints with, so (1 - x)^2 peels as (x - 1)^2),
///   powers with a constant base (b^x gives log(target)/log(b)), log, exp, log10, sinh,
///   asinh, cosh, acosh, tanh, atanh, sin, asin, cos, acos, tan, atan (principal branches:
///   acosh for cosh, asin for sin, ...), and abs (the non-negative solution).
/// - Combining a sum of logarithms (or of log10s) of the unknown, with rational factors, into
///   the logarithm of one product: log(a) - log(1 - a) becomes log(a/(1 - a)).
/// - Clearing denominators: where every occurrence of the unknown lies in one kernel (the
///   unknown itself, a function of it, or rational powers of one expression in it), and the
///   numerator is then a polynomial of degree 1 or 2 in the kernel, its root: a/(1 - a) = y
///   gives y/(y + 1); of a quadratic the principal root (-b + sqrt(b^2 - 4ac))/(2a).
///
/// Otherwise (x + exp(x), x^x, a cubic) the rest is left as an implicit solution
/// root_of(g(t), t), solved numerically per value by a search over the whole real line that
/// finds the root of least magnitude and passes poles and the edges of g's domain (see
/// root_finder.h). Where g has no real root, evaluation gives NaN (compiled) or a
/// vorla::TypeError (Expression::evaluate).
///
/// The work is bounded whatever the expression: expansions that would be large are not
/// attempted (the numeric solution takes over). Divisions by factors that depend on other
/// symbols assume those factors non-zero. Throws vorla::ValueError when `unknown` does not
/// occur in f or occurs in `target`, or when an inverse step meets a pole (1/x == 0 has no
/// solution) or a constant beyond the doubles.
Expression invert(const Expression& f, std::string_view unknown, const Expression& target);

/// Solves the system {equations[i] == 0} for `unknowns` by repeated inversion: it takes the
/// first equation that holds exactly one unknown not yet solved, inverts it for that unknown,
/// substitutes the solution into the remaining equations, and repeats. This solves one-to-one
/// systems (each equation holding its own unknown) and triangular couplings.
///
/// Returns one expression per unknown, in the order of `unknowns`, free of every unknown.
/// Equations left over once every unknown is solved are not checked. Throws
/// vorla::ValueError when `unknowns` repeats a name or an unknown occurs in no equation that
/// is left, and vorla::NotImplementedError when every remaining equation couples two or more
/// unsolved unknowns, or when an unknown's solution has no closed form and holds another
/// unknown's solution that has none either (its evaluation would run a root search at every
/// step of another); the messages name the unknowns concerned.
std::vector<Expression> solve(const std::vector<Expression>& equations,
                              const std::vector<std::string>& unknowns);

}  // namespace vorla::symbolic
