#pragma once
// Internal to vorla/symbolic: the deterministic text form of an expression (see
// Expression::str() for the rules).

#include <string>
#include <utility>
#include <vector>

#include "vorla/symbolic/detail/ginac_bridge.h"

namespace vorla::symbolic::detail {

/// The text of `e`. Caller holds GinacLock.
std::string printExpression(const GiNaC::ex& e);

/// The text of base^exponent without building the power (GiNaC would re-normalise it).
std::string printPower(const GiNaC::ex& base, const GiNaC::ex& exponent);

/// A product as a numeric coefficient times factors base^exponent.
struct Product {
    GiNaC::numeric coefficient;
    std::vector<std::pair<GiNaC::ex, GiNaC::ex>> factors;
};

/// The coefficient and factors of the product `e` as GiNaC holds them (their order and the
/// signs of sums under a power follow GiNaC's run-dependent term order).
Product rawProduct(const GiNaC::ex& e);

/// The product `e` (a mul, a power or any other single factor) in a run-independent form.
/// GiNaC gives a sum raised to an integer power (also to the power 1 inside a product) the
/// sign that makes its leading term positive in GiNaC's own term order, which changes from run
/// to run: (c - d)*a in one run is -(d - c)*a in the next. Here such a sum gets the sign that
/// makes its first term in text order positive, the coefficient taking the sign change. A sum
/// with an imaginary coefficient, whose scale GiNaC also leaves to its term order
/// ((2*x - sqrt(-1)*pi)/2 or x - sqrt(-1)*pi/2), is moreover divided by the content of its
/// coefficients. Caller holds GinacLock.
Product canonicalProduct(const GiNaC::ex& e);

/// A term of a sum with its sort key: its text without the numeric coefficient.
struct SumTerm {
    std::string key;
    std::string text;  ///< the whole term's text, where asked for
    GiNaC::ex term;
    bool negative;  ///< its coefficient is a negative real number (its text starts with '-')
    GiNaC::numeric coefficient;  ///< the numeric factor its text starts with
};

/// The terms of the sum `e` that are not numbers, ordered by key, then text. The texts are
/// made only `withText` (or to order equal keys). Caller holds GinacLock.
std::vector<SumTerm> sortedSumTerms(const GiNaC::ex& e, bool withText = true);

/// The shortest decimal text that reads back as `value`, with ".0" added to whole numbers so
/// that the text stays a floating-point literal ("2.0", "0.009", "1e-05").
std::string printDouble(double value);

}  // namespace vorla::symbolic::detail
