#pragma once
// Internal to vorla/symbolic: the (base, number) pairs GiNaC keeps inside a sum or a product.
//
// op() shows them made anew as terms or powers, and then a coefficient or exponent 1.0 is gone
// (1.0*x shows as x), though the sum or product goes on with it: adding -7*x to a sum that holds
// 1.0*x gives -6.0*x, not -6*x. The builders of long sums and products read the pairs as kept.

#include "vorla/symbolic/detail/ginac_bridge.h"

namespace vorla::symbolic::detail {

/// A copy of a sum that shows its pairs (term, coefficient) and its constant.
class KeptSum : public GiNaC::add {
public:
    explicit KeptSum(const GiNaC::add& a) : GiNaC::add(a) {}
    const GiNaC::epvector& pairs() const { return seq; }
    const GiNaC::numeric& constant() const { return GiNaC::ex_to<GiNaC::numeric>(overall_coeff); }
};

/// A copy of a product that shows its pairs (base, exponent) and its coefficient.
class KeptProduct : public GiNaC::mul {
public:
    explicit KeptProduct(const GiNaC::mul& m) : GiNaC::mul(m) {}
    const GiNaC::epvector& pairs() const { return seq; }
    const GiNaC::numeric& coefficient() const { return GiNaC::ex_to<GiNaC::numeric>(overall_coeff); }
};

}  // namespace vorla::symbolic::detail
