#pragma once
// Internal to vorla/symbolic: turns a GiNaC expression into a numeric Program.

#include <vector>

#include "vorla/symbolic/detail/ginac_bridge.h"
#include "vorla/symbolic/detail/program.h"

namespace vorla::symbolic::detail {

/// Compiles `e` into a program whose inputs are `parameters`, in that order. Sub-expressions
/// without free symbols are computed once, in double precision like the rest, and folded into
/// their value (NaN where it is not real, ±inf beyond the doubles). Operands of
/// sums and products are visited in the order of their printed text, so that the rounding of
/// a result does not depend on GiNaC's run-dependent term order. Throws vorla::KeyError
/// carrying the name of a free symbol that is not a parameter, vorla::NotImplementedError for
/// a node the evaluator does not know. Caller holds GinacLock.
Program compileProgram(const GiNaC::ex& e, const std::vector<GiNaC::ex>& parameters);

/// The root in t of g(t) = 0 by findRoot(); g has no free symbol but t. NaN when none is
/// found. Caller holds GinacLock.
double solveRootNumerically(const GiNaC::ex& g, const GiNaC::symbol& t);

}  // namespace vorla::symbolic::detail
