#pragma once
// Internal to vorla/symbolic: a sum of many terms built in time proportional to their number.
//
// GiNaC adds a term to a sum by copying the whole sum into a new one, so that a text of n
// terms read one '+' at a time takes n^2 steps (an equation of 20,000 terms took most of a
// minute). This builder keeps the terms by their non-numeric part and makes the GiNaC sum once
// at the end. It combines what GiNaC combines, in the same order, so the result is the very
// expression that adding term after term gives: like terms have their coefficients added
// left to right (which fixes the rounding of floating-point coefficients), numbers are added
// into one constant, a term that is itself a sum is taken term by term.

#include <map>

#include "vorla/symbolic/detail/ginac_bridge.h"

namespace vorla::symbolic::detail {

class SumBuilder {
public:
    /// The sum that is `first` alone. Caller holds GinacLock.
    explicit SumBuilder(const GiNaC::ex& first);

    /// Adds `term`, as GiNaC's `sum + term` would. Numbers made on the way must fit: a number
    /// beyond the doubles throws OutOfRange (or cln::floating_point_overflow_exception), an
    /// exact one too long to print is rounded to a double, as withReadableNumbers() does.
    void add(const GiNaC::ex& term);

    /// The sum so far, in GiNaC's form. Caller holds GinacLock.
    GiNaC::ex result() const;

private:
    void addPair(const GiNaC::ex& rest, const GiNaC::numeric& coefficient);
    void addNumber(const GiNaC::numeric& n);

    std::map<GiNaC::ex, GiNaC::numeric, GiNaC::ex_is_less> terms_;
    GiNaC::numeric constant_;
};

}  // namespace vorla::symbolic::detail
