#pragma once
// Internal to vorla/symbolic: a product of many factors built in time proportional to their
// number, the counterpart of SumBuilder.
//
// GiNaC multiplies a product by a factor by copying the whole product. While a product has few
// factors it is built that way, which keeps every rule of GiNaC's simplification (a number
// multiplied into a lone sum, the content taken out of a sum, powers of one base merged). Once
// it has many, those rules reduce to a few that this builder applies itself: numbers multiply
// the coefficient left to right, powers of one base add their exponents left to right, a sum
// gives up its content to the coefficient. A factor outside these rules (a power of a number
// or of a product) is multiplied the GiNaC way. Either way the result is the very expression
// that multiplying factor after factor with times() gives.

#include <map>

#include "vorla/symbolic/detail/ginac_bridge.h"

namespace vorla::symbolic::detail {

class ProductBuilder {
public:
    /// The product that is `first` alone. Caller holds GinacLock.
    explicit ProductBuilder(const GiNaC::ex& first);

    /// Multiplies by `factor` as times(product, factor) would, then makes the product's numbers
    /// fit as the parser does for every node: a number beyond the doubles throws OutOfRange,
    /// an exact one too long to print is rounded to a double.
    void multiply(const GiNaC::ex& factor);

    /// The product so far, in GiNaC's form. Caller holds GinacLock.
    GiNaC::ex result() const;

private:
    using Factors = std::map<GiNaC::ex, GiNaC::numeric, GiNaC::ex_is_less>;

    bool multiplyLarge(const GiNaC::ex& factor);
    void toLarge();
    void toSmall();

    GiNaC::ex small_;  // the product while it has few factors
    bool large_ = false;
    Factors factors_;  // base -> exponent, while it has many
    GiNaC::numeric coefficient_;
};

}  // namespace vorla::symbolic::detail
