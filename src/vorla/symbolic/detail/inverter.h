#pragma once
// Internal to vorla/symbolic: the single-unknown inverter on GiNaC expressions.

#include "vorla/symbolic/detail/ginac_bridge.h"

namespace vorla::symbolic::detail {

/// x with f(x) == target (see invert() in solve.h for the rules). `f` contains x and `target`
/// does not. May throw GiNaC::pole_error, OutOfRange and NoValue (folding.h). Caller holds
/// GinacLock.
GiNaC::ex invertFor(const GiNaC::ex& f, const GiNaC::symbol& x, const GiNaC::ex& target);

}  // namespace vorla::symbolic::detail
